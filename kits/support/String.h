/*
 * Declares a text class that keeps its bytes in one std::string and puts an interface of int32
 * offsets and C strings on top. Calls such as Append(), Truncate() and ReplaceAll() return a
 * BString reference, so edits can be chained. Searches yield byte offsets, which fit the position
 * arguments of calls such as Insert() and Remove(). Pointers and views handed out look into the
 * same string, so a later change to the object can leave them dangling.
 */
#pragma once

#include <string>
#include <string_view>

#include "SupportDefs.h"

// A growable byte string. Offsets and lengths are in bytes; the text is
// usually UTF-8. String() never returns null.
class BString {
public:
	BString() = default;
	BString(const char* text);
	BString(const char* text, int32 maxLength);
	BString(const BString& other) = default;
	// Leaves the source valid but with unspecified content, so assign to it before reading it
	// again. Being noexcept lets a std::vector move its strings rather than copy them when it
	// grows.
	BString(BString&& other) noexcept = default;
	// Uses the view's own length, so the text needs no terminator and NUL bytes inside it are
	// kept.
	BString(std::string_view text) : fData(text) {}
	~BString() = default;

	// The pointer belongs to this object: copy the text if it must outlive the next edit.
	const char* String() const { return fData.c_str(); }
	// Counts bytes, not characters: "é" in UTF-8 gives 2. The cast keeps the value right up to
	// 2147483647 bytes.
	int32 Length() const { return (int32)fData.size(); }
	int32 CountChars() const;  // UTF-8 characters
	bool IsEmpty() const { return fData.empty(); }
	std::string_view View() const { return fData; }
	const std::string& StdString() const { return fData; }

	BString& operator=(const BString& other) = default;
	BString& operator=(BString&& other) noexcept = default;
	BString& operator=(const char* text);
	BString& operator=(char c);
	BString& SetTo(const char* text);
	BString& SetTo(const char* text, int32 maxLength);
	BString& SetTo(const BString& other, int32 maxLength);
	BString& SetTo(char c, int32 count);
	BString& Adopt(BString& from);

	// Takes all the bytes of s, embedded NULs included. Appending a string to itself works, as
	// std::string allows for it.
	BString& operator+=(const BString& s) { fData += s.fData; return *this; }
	BString& operator+=(const char* text);
	// Adds a single byte; a character beyond ASCII needs the text form, as it takes several.
	BString& operator+=(char c) { fData += c; return *this; }
	BString& Append(const BString& s) { return *this += s; }
	BString& Append(const char* text) { return *this += text; }
	BString& Append(const char* text, int32 length);
	BString& Append(char c, int32 count);
	BString& Prepend(const char* text);
	// Passes a bare pointer, so the length of s is not handed on as it is in Append().
	BString& Prepend(const BString& s) { return Prepend(s.String()); }
	BString& Prepend(const char* text, int32 length);
	BString& Prepend(char c, int32 count);
	BString& Insert(const char* text, int32 pos);
	BString& Insert(const char* text, int32 length, int32 pos);
	BString& Insert(char c, int32 count, int32 pos);

	// The stream forms append in the order written and return this object: on an empty string, <<
	// "a" << 'b' leaves "ab".
	BString& operator<<(const char* text) { return *this += text; }
	BString& operator<<(const BString& s) { return *this += s; }
	BString& operator<<(char c) { return *this += c; }
	BString& operator<<(int value);
	BString& operator<<(unsigned int value);
	BString& operator<<(long value);
	BString& operator<<(unsigned long value);
	BString& operator<<(long long value);
	BString& operator<<(unsigned long long value);
	BString& operator<<(float value);
	BString& operator<<(double value);

	BString& Truncate(int32 newLength, bool lazy = true);
	BString& Remove(int32 from, int32 length);
	BString& RemoveFirst(const char* text);
	BString& RemoveLast(const char* text);
	BString& RemoveAll(const char* text);
	BString& RemoveSet(const char* setOfChars);
	BString& MoveInto(BString& into, int32 from, int32 length);
	void MoveInto(char* into, int32 from, int32 length);
	BString& CopyInto(BString& into, int32 from, int32 length) const;
	void CopyInto(char* into, int32 from, int32 length) const;

	BString& ReplaceFirst(const char* replaceThis, const char* withThis);
	BString& ReplaceLast(const char* replaceThis, const char* withThis);
	BString& ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset = 0);
	BString& Replace(const char* replaceThis, const char* withThis, int32 maxReplaceCount,
		int32 fromOffset = 0);
	BString& IReplaceFirst(const char* replaceThis, const char* withThis);
	BString& IReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset = 0);
	BString& ReplaceFirst(char replaceThis, char withThis);
	BString& ReplaceAll(char replaceThis, char withThis, int32 fromOffset = 0);
	BString& ReplaceSet(const char* setOfChars, char with);

	// Offsets of the first/last match, or B_ERROR.
	int32 FindFirst(const char* text, int32 fromOffset = 0) const;
	int32 FindFirst(const BString& s, int32 fromOffset = 0) const { return FindFirst(s.String(), fromOffset); }
	int32 FindFirst(char c, int32 fromOffset = 0) const;
	int32 FindLast(const char* text) const;
	int32 FindLast(const char* text, int32 beforeOffset) const;
	int32 FindLast(char c) const;
	int32 FindLast(char c, int32 beforeOffset) const;
	int32 IFindFirst(const char* text, int32 fromOffset = 0) const;
	int32 IFindLast(const char* text) const;
	bool StartsWith(const char* text) const;
	bool EndsWith(const char* text) const;
	bool IStartsWith(const char* text) const;
	bool IEndsWith(const char* text) const;

	int Compare(const char* text) const;
	int Compare(const char* text, int32 length) const;
	int ICompare(const char* text) const;
	int ICompare(const char* text, int32 length) const;
	// Equal means the same length and the same bytes, with no folding of case or of Unicode forms.
	bool operator==(const BString& s) const { return fData == s.fData; }
	bool operator!=(const BString& s) const { return fData != s.fData; }
	// Orders by unsigned byte value, not by locale: "Z" (0x5a) sorts before "a" (0x61), and a
	// prefix before the longer text.
	bool operator<(const BString& s) const { return fData < s.fData; }
	bool operator<=(const BString& s) const { return fData <= s.fData; }
	bool operator>(const BString& s) const { return fData > s.fData; }
	bool operator>=(const BString& s) const { return fData >= s.fData; }
	// Compares with the C string directly, so no temporary BString is built.
	bool operator==(const char* text) const { return Compare(text) == 0; }
	bool operator!=(const char* text) const { return Compare(text) != 0; }

	// The index is not checked. Length() itself reads the terminating NUL; a negative or larger
	// index is undefined behaviour.
	char operator[](int32 index) const { return fData[index]; }
	char& operator[](int32 index) { return fData[index]; }
	char ByteAt(int32 index) const;

	BString& ToLower();
	BString& ToUpper();
	BString& Capitalize();
	BString& Trim();  // leading and trailing white space
	BString& CharacterEscape(const char* setOfCharsToEscape, char escapeWith);
	BString& CharacterDeescape(char escapeChar);

	// Direct access to the bytes: the buffer holds maxLength bytes plus a NUL
	// until UnlockBuffer, which takes the new length (or strlen for -1).
	char* LockBuffer(int32 maxLength);
	BString& UnlockBuffer(int32 length = -1);

private:
	// The only state, which is why the defaulted copy, move and destructor are enough.
	std::string fData;
};

bool operator==(const char* text, const BString& s);
bool operator!=(const char* text, const BString& s);
int Compare(const BString& a, const BString& b);
int ICompare(const BString& a, const BString& b);
