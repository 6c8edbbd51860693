#include "String.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Gives the number of bytes to take from text: "abcdef" with limit 3 gives 3, "ab" with limit 10
// gives 2. It looks at no more than maxLength bytes, so text needs no terminator within that
// limit.
size_t
_SafeLength(const char* text, int32 maxLength)
{
	if (text == nullptr || maxLength <= 0)
		return 0;
	const void* end = memchr(text, 0, (size_t)maxLength);
	return end ? (size_t)((const char*)end - text) : (size_t)maxLength;
}

// Finds needle from an offset on by trying each position in turn. An empty needle matches at the
// offset itself, as std::string::find does.
size_t
_IFind(const std::string& hay, const char* needle, size_t from)
{
	size_t n = strlen(needle);
	if (n == 0)
		return from <= hay.size() ? from : std::string::npos;
	if (hay.size() < n)
		return std::string::npos;
	for (size_t i = from; i + n <= hay.size(); i++) {
		if (strncasecmp(hay.data() + i, needle, n) == 0)
			return i;
	}
	return std::string::npos;
}

// A fixed set instead of isspace, so the result doesn't depend on the locale.
bool
_IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

BString::BString(const char* text)
	: fData(text ? text : "")
{
}

BString::BString(const char* text, int32 maxLength)
	: fData(text ? text : "", _SafeLength(text, maxLength))
{
}

int32
BString::CountChars() const
{
	int32 count = 0;
	for (unsigned char c : fData) {
		// UTF-8 continuation bytes have the form 10xxxxxx and are skipped. The two bytes C3 A9 of
		// one accented letter thus count once.
		if ((c & 0xC0) != 0x80)
			count++;
	}
	return count;
}

BString&
BString::operator=(const char* text)
{
	return SetTo(text);
}

BString&
BString::operator=(char c)
{
	fData.assign(1, c);
	return *this;
}

BString&
BString::SetTo(const char* text)
{
	fData.assign(text ? text : "");
	return *this;
}

BString&
BString::SetTo(const char* text, int32 maxLength)
{
	fData.assign(text ? text : "", _SafeLength(text, maxLength));
	return *this;
}

// Takes at most maxLength bytes; a larger limit just copies the whole string.
BString&
BString::SetTo(const BString& other, int32 maxLength)
{
	fData.assign(other.fData, 0, (size_t)std::max<int32>(0, maxLength));
	return *this;
}

BString&
BString::SetTo(char c, int32 count)
{
	fData.assign((size_t)std::max<int32>(0, count), c);
	return *this;
}

BString&
BString::Adopt(BString& from)
{
	fData = std::move(from.fData);
	// A moved-from std::string is valid but its content is unspecified, so it is emptied
	// explicitly.
	from.fData.clear();
	return *this;
}

BString&
BString::operator+=(const char* text)
{
	if (text)
		fData += text;
	return *this;
}

BString&
BString::Append(const char* text, int32 length)
{
	fData.append(text ? text : "", _SafeLength(text, length));
	return *this;
}

BString&
BString::Append(char c, int32 count)
{
	fData.append((size_t)std::max<int32>(0, count), c);
	return *this;
}

BString&
BString::Prepend(const char* text)
{
	if (text)
		fData.insert(0, text);
	return *this;
}

BString&
BString::Prepend(const char* text, int32 length)
{
	fData.insert(0, text ? text : "", _SafeLength(text, length));
	return *this;
}

BString&
BString::Prepend(char c, int32 count)
{
	fData.insert((size_t)0, (size_t)std::max<int32>(0, count), c);
	return *this;
}

BString&
BString::Insert(const char* text, int32 pos)
{
	// A position equal to the length is allowed and appends; one outside the string leaves it
	// unchanged.
	if (text && pos >= 0 && pos <= Length())
		fData.insert((size_t)pos, text);
	return *this;
}

BString&
BString::Insert(const char* text, int32 length, int32 pos)
{
	if (text && pos >= 0 && pos <= Length())
		fData.insert((size_t)pos, text, _SafeLength(text, length));
	return *this;
}

BString&
BString::Insert(char c, int32 count, int32 pos)
{
	if (pos >= 0 && pos <= Length())
		fData.insert((size_t)pos, (size_t)std::max<int32>(0, count), c);
	return *this;
}

BString& BString::operator<<(int value) { fData += std::to_string(value); return *this; }
BString& BString::operator<<(unsigned int value) { fData += std::to_string(value); return *this; }
BString& BString::operator<<(long value) { fData += std::to_string(value); return *this; }
BString& BString::operator<<(unsigned long value) { fData += std::to_string(value); return *this; }
BString& BString::operator<<(long long value) { fData += std::to_string(value); return *this; }
BString& BString::operator<<(unsigned long long value) { fData += std::to_string(value); return *this; }

BString&
BString::operator<<(float value)
{
	return *this << (double)value;
}

BString&
BString::operator<<(double value)
{
	char buffer[64];
	// Keeps two decimals: 3.14159 is appended as 3.14.
	snprintf(buffer, sizeof(buffer), "%.2f", value);
	fData += buffer;
	return *this;
}

// Only ever shortens the string. The unnamed bool has no effect.
BString&
BString::Truncate(int32 newLength, bool)
{
	if (newLength < 0)
		newLength = 0;
	if (newLength < Length())
		fData.resize((size_t)newLength);
	return *this;
}

BString&
BString::Remove(int32 from, int32 length)
{
	// The erase stops at the end of the string by itself, so length may reach past it.
	if (from >= 0 && from < Length() && length > 0)
		fData.erase((size_t)from, (size_t)length);
	return *this;
}

BString&
BString::RemoveFirst(const char* text)
{
	return Replace(text, "", 1);
}

BString&
BString::RemoveLast(const char* text)
{
	return ReplaceLast(text, "");
}

BString&
BString::RemoveAll(const char* text)
{
	return ReplaceAll(text, "");
}

BString&
BString::RemoveSet(const char* setOfChars)
{
	if (setOfChars == nullptr)
		return *this;
	fData.erase(std::remove_if(fData.begin(), fData.end(),
					[&](char c) { return c != 0 && strchr(setOfChars, c) != nullptr; }),
		fData.end());
	return *this;
}

BString&
BString::MoveInto(BString& into, int32 from, int32 length)
{
	// The copy has to come before the removal, which destroys the range.
	CopyInto(into, from, length);
	Remove(from, length);
	return into;
}

void
BString::MoveInto(char* into, int32 from, int32 length)
{
	CopyInto(into, from, length);
	Remove(from, length);
}

BString&
BString::CopyInto(BString& into, int32 from, int32 length) const
{
	if (&into == this)
		return into;
	// An offset equal to the length is accepted and yields an empty result.
	if (from < 0 || from > Length() || length < 0)
		into.fData.clear();
	else
		into.fData.assign(fData, (size_t)from, (size_t)length);
	return into;
}

// The caller's buffer must hold the copied bytes plus a terminator, so length + 1 bytes are always
// enough. A bad range still writes an empty string.
void
BString::CopyInto(char* into, int32 from, int32 length) const
{
	if (into == nullptr)
		return;
	if (from < 0 || from > Length() || length < 0) {
		into[0] = 0;
		return;
	}
	size_t n = std::min((size_t)length, fData.size() - (size_t)from);
	memcpy(into, fData.data() + from, n);
	into[n] = 0;
}

BString&
BString::ReplaceFirst(const char* replaceThis, const char* withThis)
{
	return Replace(replaceThis, withThis, 1);
}

BString&
BString::ReplaceLast(const char* replaceThis, const char* withThis)
{
	if (replaceThis == nullptr || *replaceThis == 0 || withThis == nullptr)
		return *this;
	// Searches from the end, so just the last occurrence is replaced.
	size_t at = fData.rfind(replaceThis);
	if (at != std::string::npos)
		fData.replace(at, strlen(replaceThis), withThis);
	return *this;
}

BString&
BString::ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset)
{
	return Replace(replaceThis, withThis, INT32_MAX, fromOffset);
}

// Replaces from left to right, up to maxReplaceCount times, and serves as the base of the other
// case-sensitive text replacements except ReplaceLast. An empty search text is refused because it
// would match everywhere.
BString&
BString::Replace(const char* replaceThis, const char* withThis, int32 maxReplaceCount,
	int32 fromOffset)
{
	if (replaceThis == nullptr || *replaceThis == 0 || withThis == nullptr || fromOffset < 0)
		return *this;
	size_t n = strlen(replaceThis), m = strlen(withThis);
	size_t at = (size_t)fromOffset;
	for (int32 done = 0; done < maxReplaceCount; done++) {
		at = fData.find(replaceThis, at);
		if (at == std::string::npos)
			break;
		fData.replace(at, n, withThis);
		// Continues behind the inserted text, so it isn't searched again: replacing "a" with "ab"
		// in "aa" gives "abab" and ends.
		at += m;
	}
	return *this;
}

BString&
BString::IReplaceFirst(const char* replaceThis, const char* withThis)
{
	if (replaceThis == nullptr || *replaceThis == 0 || withThis == nullptr)
		return *this;
	size_t at = _IFind(fData, replaceThis, 0);
	if (at != std::string::npos)
		fData.replace(at, strlen(replaceThis), withThis);
	return *this;
}

BString&
BString::IReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset)
{
	if (replaceThis == nullptr || *replaceThis == 0 || withThis == nullptr || fromOffset < 0)
		return *this;
	size_t n = strlen(replaceThis), m = strlen(withThis);
	size_t at = (size_t)fromOffset;
	// An offset past the end finds nothing, so the loop doesn't start.
	while ((at = _IFind(fData, replaceThis, at)) != std::string::npos) {
		fData.replace(at, n, withThis);
		at += m;
	}
	return *this;
}

BString&
BString::ReplaceFirst(char replaceThis, char withThis)
{
	size_t at = fData.find(replaceThis);
	if (at != std::string::npos)
		fData[at] = withThis;
	return *this;
}

BString&
BString::ReplaceAll(char replaceThis, char withThis, int32 fromOffset)
{
	for (size_t i = (size_t)std::max<int32>(0, fromOffset); i < fData.size(); i++) {
		if (fData[i] == replaceThis)
			fData[i] = withThis;
	}
	return *this;
}

BString&
BString::ReplaceSet(const char* setOfChars, char with)
{
	if (setOfChars == nullptr)
		return *this;
	for (char& c : fData) {
		if (c != 0 && strchr(setOfChars, c))
			c = with;
	}
	return *this;
}

// Returns the byte offset of the match, or B_ERROR if there is none or the arguments are invalid.
int32
BString::FindFirst(const char* text, int32 fromOffset) const
{
	if (text == nullptr || fromOffset < 0 || fromOffset > Length())
		return B_ERROR;
	size_t at = fData.find(text, (size_t)fromOffset);
	return at == std::string::npos ? B_ERROR : (int32)at;
}

int32
BString::FindFirst(char c, int32 fromOffset) const
{
	if (fromOffset < 0 || fromOffset > Length())
		return B_ERROR;
	size_t at = fData.find(c, (size_t)fromOffset);
	return at == std::string::npos ? B_ERROR : (int32)at;
}

int32
BString::FindLast(const char* text) const
{
	if (text == nullptr)
		return B_ERROR;
	size_t at = fData.rfind(text);
	return at == std::string::npos ? B_ERROR : (int32)at;
}

int32
BString::FindLast(const char* text, int32 beforeOffset) const
{
	if (text == nullptr || beforeOffset < 0)
		return B_ERROR;
	size_t n = strlen(text);
	if ((size_t)beforeOffset < n)
		return B_ERROR;
	// The whole match must end at or before beforeOffset: for "abc" in "abcabc" with 5, the search
	// starts at 5 - 3 = 2 and finds 0.
	size_t at = fData.rfind(text, (size_t)beforeOffset - n);
	return at == std::string::npos ? B_ERROR : (int32)at;
}

int32
BString::FindLast(char c) const
{
	size_t at = fData.rfind(c);
	return at == std::string::npos ? B_ERROR : (int32)at;
}

int32
BString::FindLast(char c, int32 beforeOffset) const
{
	if (beforeOffset <= 0)
		return B_ERROR;
	// The byte at beforeOffset itself is excluded: in "a/b/c" with 3, the slash at 3 is passed
	// over and 1 is returned.
	size_t at = fData.rfind(c, (size_t)beforeOffset - 1);
	return at == std::string::npos ? B_ERROR : (int32)at;
}

int32
BString::IFindFirst(const char* text, int32 fromOffset) const
{
	if (text == nullptr || fromOffset < 0 || fromOffset > Length())
		return B_ERROR;
	size_t at = _IFind(fData, text, (size_t)fromOffset);
	return at == std::string::npos ? B_ERROR : (int32)at;
}

int32
BString::IFindLast(const char* text) const
{
	if (text == nullptr)
		return B_ERROR;
	size_t n = strlen(text);
	if (n > fData.size())
		return B_ERROR;
	// The index is unsigned, so it is tested before the decrement; the loop runs from the last
	// possible start down to 0 without wrapping.
	for (size_t i = fData.size() - n + 1; i-- > 0;) {
		if (strncasecmp(fData.data() + i, text, n) == 0)
			return (int32)i;
	}
	return B_ERROR;
}

bool
BString::StartsWith(const char* text) const
{
	// If the string is shorter than text, compare sees fewer bytes and reports a difference.
	return text && fData.compare(0, strlen(text), text) == 0;
}

bool
BString::EndsWith(const char* text) const
{
	if (text == nullptr)
		return false;
	size_t n = strlen(text);
	// The length test must come first, or the subtraction would wrap around.
	return n <= fData.size() && fData.compare(fData.size() - n, n, text) == 0;
}

bool
BString::IStartsWith(const char* text) const
{
	if (text == nullptr)
		return false;
	size_t n = strlen(text);
	return n <= fData.size() && strncasecmp(fData.data(), text, n) == 0;
}

bool
BString::IEndsWith(const char* text) const
{
	if (text == nullptr)
		return false;
	size_t n = strlen(text);
	return n <= fData.size() && strncasecmp(fData.data() + fData.size() - n, text, n) == 0;
}

// Null compares like an empty string. As with strcmp, the sign tells the order and a zero byte
// ends the comparison.
int
BString::Compare(const char* text) const
{
	return strcmp(String(), text ? text : "");
}

int
BString::Compare(const char* text, int32 length) const
{
	return strncmp(String(), text ? text : "", (size_t)std::max<int32>(0, length));
}

int
BString::ICompare(const char* text) const
{
	return strcasecmp(String(), text ? text : "");
}

int
BString::ICompare(const char* text, int32 length) const
{
	return strncasecmp(String(), text ? text : "", (size_t)std::max<int32>(0, length));
}

char
BString::ByteAt(int32 index) const
{
	// An index outside the string gives 0, which a zero byte stored in it gives too.
	return index >= 0 && index < Length() ? fData[(size_t)index] : 0;
}

BString&
BString::ToLower()
{
	for (char& c : fData)
		c = (char)tolower((unsigned char)c);
	return *this;
}

BString&
BString::ToUpper()
{
	for (char& c : fData)
		c = (char)toupper((unsigned char)c);
	return *this;
}

// Only the first byte ends up in upper case: "hELLO wORLD" becomes "Hello world".
BString&
BString::Capitalize()
{
	ToLower();
	if (!fData.empty())
		fData[0] = (char)toupper((unsigned char)fData[0]);
	return *this;
}

BString&
BString::Trim()
{
	size_t start = 0, end = fData.size();
	while (start < end && _IsSpace(fData[start]))
		start++;
	// Stopping at start keeps the range valid when the string is all whitespace, which leaves it
	// empty.
	while (end > start && _IsSpace(fData[end - 1]))
		end--;
	fData = fData.substr(start, end - start);
	return *this;
}

// Puts escapeWith before each byte found in the set. The escape character is itself escaped only
// if the set contains it, which CharacterDeescape needs to restore the text.
BString&
BString::CharacterEscape(const char* setOfCharsToEscape, char escapeWith)
{
	if (setOfCharsToEscape == nullptr)
		return *this;
	std::string out;
	out.reserve(fData.size());
	for (char c : fData) {
		if (c != 0 && strchr(setOfCharsToEscape, c))
			out += escapeWith;
		out += c;
	}
	fData.swap(out);
	return *this;
}

BString&
BString::CharacterDeescape(char escapeChar)
{
	std::string out;
	out.reserve(fData.size());
	for (size_t i = 0; i < fData.size(); i++) {
		// Drops the escape and keeps the next byte whatever it is; an escape at the very end
		// stays. With '%', "a%%b%" becomes "a%b%".
		if (fData[i] == escapeChar && i + 1 < fData.size())
			i++;
		out += fData[i];
	}
	fData.swap(out);
	return *this;
}

// Gives direct write access to at least maxLength bytes, filling added space with zeros; a smaller
// value doesn't shrink the string. Call UnlockBuffer after writing to set the real length, and
// don't change the string in between, since that may move the buffer.
char*
BString::LockBuffer(int32 maxLength)
{
	if (maxLength > Length())
		fData.resize((size_t)maxLength);
	return fData.data();
}

BString&
BString::UnlockBuffer(int32 length)
{
	// A negative length means up to the first zero byte: after writing "hello" into 100 zeroed
	// bytes, the length becomes 5.
	if (length < 0)
		length = (int32)strnlen(fData.data(), fData.size());
	// The length can't grow here, so it must fit what LockBuffer provided.
	fData.resize((size_t)std::min<int32>(length, Length()));
	return *this;
}

bool
operator==(const char* text, const BString& s)
{
	return s == text;
}

bool
operator!=(const char* text, const BString& s)
{
	return s != text;
}

// Compares bytewise up to the first zero byte, so content behind one is not considered.
int
Compare(const BString& a, const BString& b)
{
	return strcmp(a.String(), b.String());
}

int
ICompare(const BString& a, const BString& b)
{
	return strcasecmp(a.String(), b.String());
}
