#pragma once

#include "Message.h"
#include "SupportDefs.h"

// Splits a text at a separator character. Every separator starts a new token,
// so "a,,b" gives "a", "", "b"; one separator at the very end adds nothing.
class CToken {
public:
	CToken(const char* text, char separator);
	~CToken() = default;

	// The next token, owned by the tokenizer; null after the last one.
	const char* NextToken();
	// The next NextToken starts again at the first token.
	void Reset() { fNext = 0; }

private:
	BMessage fTokens;  // the string array "Token"
	int32 fNext = 0;
};
