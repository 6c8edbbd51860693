/*
 * Cuts the text into tokens once, in the constructor, and then hands them out in order by a
 * running index.
 */
#include "CToken.h"

#include <cstring>

#include "String.h"

CToken::CToken(const char* text, char separator)
{
	if (text == nullptr)
		return;
	const char* position = text;
	while (*position != '\0') {
		// A separator found where a token should start adds an empty one: ",a" gives "" and "a".
		if (*position == separator) {
			fTokens.AddString("Token", "");
			position++;
			continue;
		}
		const char* end = strchr(position, separator);
		size_t length = end != nullptr ? (size_t)(end - position) : strlen(position);
		fTokens.AddString("Token", BString(position, length));
		position += length;
		if (*position == separator)
			position++;
	}
}

const char*
CToken::NextToken()
{
	const char* token = nullptr;
	if (fTokens.FindString("Token", fNext, &token) != B_OK)
		return nullptr;
	fNext++;
	return token;
}
