// String, naming, date, screen and icon helpers.

#include "Utilities.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Bitmap.h"
#include "CPreferences.h"
#include "Constants.h"
#include "Font.h"
#include "GraphicsDefs.h"
#include "Screen.h"
#include "parsedate.h"

namespace {

// Takes uchar because toupper is undefined for the negative values a plain char can have.
int32
compare_upper(uchar a, uchar b)
{
	int ua = toupper(a), ub = toupper(b);
	return ua < ub ? -1 : ua > ub ? 1 : 0;
}

// The 12-hour form is the answer while there are no preferences or the setting is missing.
bool
use_24_hour_format()
{
	bool value = false;
	if (gPreferences != nullptr && gPreferences->FindBool(PREF_USE_24_HOUR_FORMAT, &value) != B_OK)
		value = false;
	return value;
}

void
format_time(const char* format, time_t when, BString* out)
{
	struct tm local;
	char text[256];
	// strftime leaves the buffer undefined when it returns 0, hence the explicit empty text.
	if (localtime_r(&when, &local) == nullptr || strftime(text, sizeof(text), format, &local) == 0)
		text[0] = '\0';
	out->SetTo(text);
}

}  // namespace

int32
strincmp(const char* a, const char* b, int32 n)
{
	for (int32 i = 0; i < n; i++) {
		int32 result = compare_upper(a[i], b[i]);
		if (result != 0)
			return result;
		// Both texts end here, since the characters were equal. If only one ends, the comparison
		// above has already returned, so neither is read past its NUL.
		if (a[i] == '\0')
			return 0;
	}
	return 0;
}

int32
stricmp(const char* a, const char* b)
{
	// The count includes a's NUL, so "New" and "Newer" differ at the fourth character instead of
	// matching as a prefix.
	return strincmp(a, b, strlen(a) + 1);
}

char*
stristr(const char* text, const char* find)
{
	if (find[0] == '\0')
		return const_cast<char*>(text);
	size_t length = strlen(find);
	for (const char* p = text; *p != '\0'; p++) {
		if (strincmp(p, find, length) == 0)
			return const_cast<char*>(p);
	}
	return nullptr;
}

char*
SearchReplace(char* text, const char* find, const char* replacement)
{
	size_t findLength = strlen(find);
	size_t replacementLength = strlen(replacement);
	if (findLength == 0 || replacementLength > findLength)
		return text;
	char* position = text;
	// The search resumes after the inserted text, so a replacement that contains find is not
	// replaced again. The tail moves with its NUL, and memmove is needed because the ranges
	// overlap.
	while ((position = stristr(position, find)) != nullptr) {
		memmove(position + replacementLength, position + findLength,
			strlen(position + findLength) + 1);
		memcpy(position, replacement, replacementLength);
		position += replacementLength;
	}
	return text;
}

// Works in place and returns text itself, so a caller that allocated it still frees the same
// pointer. Text of nothing but white space becomes empty.
char*
Trim(char* text)
{
	size_t start = 0;
	while (text[start] != '\0' && isspace((uchar)text[start]))
		start++;
	size_t length = strlen(text + start);
	while (length > 0 && isspace((uchar)text[start + length - 1]))
		length--;
	memmove(text, text + start, length);
	text[length] = '\0';
	return text;
}

char*
StripWhiteSpace(const char* text)
{
	char* result = new char[strlen(text) + 1];
	size_t written = 0;
	bool inBrackets = false;
	for (const char* p = text; *p != '\0'; p++) {
		// A single flag, without nesting or matching of kinds: "[a b} c d" becomes "[a b}cd". Only
		// the space character is dropped; tabs and line ends stay.
		if (*p == '[' || *p == '{')
			inBrackets = true;
		else if (*p == ']' || *p == '}')
			inBrackets = false;
		if (*p == ' ' && !inBrackets)
			continue;
		result[written++] = *p;
	}
	result[written] = '\0';
	return result;
}

bool
ValidURLCharacter(char c)
{
	return c != '\0' && strchr("\t\n \"()<>[\\]`{|}", c) == nullptr;
}

char*
GetNewUniqueName(BDirectory dir, const char* base)
{
	char* name = new char[B_FILE_NAME_LENGTH];
	for (int32 number = 1;; number++) {
		char suffix[16];
		int suffixLength = snprintf(suffix, sizeof(suffix), " %d", (int)number);
		// Cut a long base at a character boundary so that the number fits.
		size_t room = B_FILE_NAME_LENGTH - 1 - suffixLength;
		size_t baseLength = strlen(base);
		if (baseLength > room) {
			baseLength = room;
			// base[baseLength] is the first byte cut off. While it is a UTF-8 continuation byte
			// the cut lies inside a character, so it moves back to that character's first byte.
			while (baseLength > 0 && ((uchar)base[baseLength] & 0xc0) == 0x80)
				baseLength--;
		}
		memcpy(name, base, baseLength);
		memcpy(name + baseLength, suffix, suffixLength + 1);
		// The name is free only at this moment; nothing is created to reserve it.
		if (!dir.Contains(name))
			return name;
	}
}

BRect
CenteredScreenRect(float width, float height)
{
	BRect screen = BScreen().Frame();
	float screenWidth = screen.right - screen.left;
	float screenHeight = screen.bottom - screen.top;
	BRect frame;
	// On a screen 1023 wide, a width of 400 gives left 311.5 and right 711.5. A frame larger than
	// the screen gets a negative left or top.
	frame.left = screenWidth / 2 - width / 2;
	frame.top = screenHeight / 2 - height / 2;
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	return frame;
}

void
TintIcon(const BBitmap* source, BBitmap* target, float tint)
{
	int32 length = source->BitsLength();
	if (target->BitsLength() < length)
		length = target->BitsLength();
	const uint8* from = static_cast<const uint8*>(source->Bits());
	uint8* to = static_cast<uint8*>(target->Bits());
	if (from == nullptr || to == nullptr)
		return;
	BScreen screen;
	for (int32 i = 0; i < length; i++) {
		uint8 index = from[i];
		// Index 255 is copied untouched, since tinting it would turn the transparent pixels into a
		// visible colour. The others go from index to colour, are tinted, and return to the
		// palette's closest index.
		to[i] = index == 255 ? index
			: screen.IndexForColor(tint_color(screen.ColorForIndex(index), tint));
	}
}

float
GetBePlainFontHeight()
{
	font_height height;
	be_plain_font->GetHeight(&height);
	return height.ascent + height.descent;
}

void
DateToString(float width, BString* out, time_t when)
{
	static const char* const kFormats[][2] = {
		{"%A, %B %d %Y, %H:%M", "%A, %B %d %Y, %I:%M %p"},
		{"%A, %b %d %Y, %H:%M", "%A, %b %d %Y, %I:%M %p"},
		{"%a, %B %d %Y, %H:%M", "%a, %B %d %Y, %I:%M %p"},
		{"%a, %b %d %Y, %H:%M", "%a, %b %d %Y, %I:%M %p"},
		{"%b %d %Y, %H:%M", "%b %d %Y, %I:%M %p"},
		{"%m/%d/%y, %H:%M", "%m/%d/%y, %I:%M %p"},
	};
	int form = use_24_hour_format() ? 0 : 1;
	// The formats run from long to short, so the first that fits is the longest. If none fits, the
	// bare date is used even when it is wider than width.
	for (const auto& formats : kFormats) {
		format_time(formats[form], when, out);
		if (be_plain_font->StringWidth(out->String()) < width)
			return;
	}
	format_time("%m/%d/%y", when, out);
}

void
CalculateRelativeTime(float width, BString* out, time_t when)
{
	time_t now = time(nullptr);
	BString today;
	format_time("%a %b %d 00:00:01", now, &today);
	time_t start = parsedate(today.String(), -1);
	if (start == -1) {
		struct tm local;
		localtime_r(&now, &local);
		local.tm_hour = 0;
		local.tm_min = 0;
		local.tm_sec = 1;
		// Lets mktime work out whether daylight saving time applies.
		local.tm_isdst = -1;
		start = mktime(&local);
	}

	bool hours24 = use_24_hour_format();
	// start is one second past midnight today. 518400 seconds are six days, so on a Monday the
	// weekday names reach back to Tuesday and none stands for two dates. width matters only to the
	// DateToString branch.
	if (when > start && when < start + 86400)
		format_time(hours24 ? "Today, %H:%M" : "Today, %I:%M %p", when, out);
	else if (when > start - 518400 && when < start)
		format_time(hours24 ? "%A, %H:%M" : "%A, %I:%M %p", when, out);
	else
		DateToString(width, out, when);
}
