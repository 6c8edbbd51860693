// Header and body encoding: RFC 2047 words, quoted-printable, base64, MIME
// boundaries and line reading.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "CharsetConversion.h"
#include "UTF8.h"
#include "Utilities.h"
#include "mail_encoding.h"

// Indexed by conversion constant, so the order is fixed. utf8_to_rfc2047 does not use the entries
// at 19 and at B_UNICODE_CONVERSION but puts its own names there.
const char* const kCHARSETS[21] = {
	"ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5", "ISO-8859-6",
	"ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10", "x-mac-roman", "x-sjis",
	"x-euc-jp", "ISO-2022-JP", "ISO-8859-1", "UNICODE", "KOI8-R", "windows-1251", "dos-866",
	"", "euc-kr",
};

const char basis_64[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Longest names name_length accepts. A word with a longer one is not taken as encoded and stays in
// the header as plain text.
const size_t kMaxCharsetName = 51;
const size_t kMaxEncodingName = 7;

bool
is_white(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// text points into the header being parsed and is valid only as long as that is; charset is a
// copy.
struct EncodedWord {
	std::string charset;  // without an RFC 2231 language suffix
	char encoding = 0;    // 'B', 'Q', or 0 for any other
	std::string_view text;
	size_t end = 0;       // just after "?="
};

// A name part of an encoded word: printable ASCII without "?" or space.
size_t
name_length(std::string_view value, size_t start, size_t limit)
{
	size_t i = start;
	while (i < value.size() && value[i] != '?') {
		uchar c = value[i];
		if (c <= ' ' || c >= 0x7f || i - start >= limit)
			return 0;
		i++;
	}
	// Zero stands for each failure alike: an empty name, a bad character, too many characters, or
	// no "?" after the name.
	return i < value.size() ? i - start : 0;
}

// The fields are set only once the whole word has been checked, so on false word is unchanged.
// "=?utf-8*en?Q?a_b?=" at 0 gives charset "utf-8", encoding 'Q', text "a_b" and end 18.
bool
parse_encoded_word(std::string_view value, size_t start, EncodedWord* word)
{
	if (value.compare(start, 2, "=?") != 0)
		return false;
	size_t charsetStart = start + 2;
	size_t charsetLength = name_length(value, charsetStart, kMaxCharsetName);
	if (charsetLength == 0)
		return false;
	size_t encodingStart = charsetStart + charsetLength + 1;
	size_t encodingLength = name_length(value, encodingStart, kMaxEncodingName);
	if (encodingLength == 0)
		return false;
	size_t textStart = encodingStart + encodingLength + 1;
	// The first "?" after the encoding has to begin the closing "?="; a word with a lone "?" in
	// its text is refused.
	size_t textEnd = value.find('?', textStart);
	if (textEnd == std::string_view::npos || textEnd + 1 >= value.size()
		|| value[textEnd + 1] != '=') {
		return false;
	}

	std::string_view charset = value.substr(charsetStart, charsetLength);
	word->charset = std::string(charset.substr(0, charset.find('*')));
	word->encoding = 0;
	if (encodingLength == 1) {
		// Clearing bit 0x20 turns "b" and "q" into capitals. Any other encoding stays 0, for which
		// decode_word_text returns no bytes.
		char e = value[encodingStart] & ~0x20;
		if (e == 'B' || e == 'Q')
			word->encoding = e;
	}
	word->text = value.substr(textStart, textEnd - textStart);
	word->end = textEnd + 2;
	return true;
}

std::string
decode_word_text(const EncodedWord& word)
{
	if (word.encoding == 'B') {
		// Four characters hold three bytes, and the 4 extra bytes cover the rounding: 6 characters
		// get room for 8 bytes.
		std::string bytes(word.text.size() * 3 / 4 + 4, '\0');
		ssize_t length = decode_base64(bytes.data(), word.text.data(), word.text.size(), true);
		bytes.resize(length > 0 ? length : 0);
		return bytes;
	}
	if (word.encoding == 'Q') {
		// Underscores become spaces before unqp runs. The other way round, a real underscore
		// written as "=5F" would turn into a space as well.
		std::string text(word.text);
		for (char& c : text) {
			if (c == '_')
				c = ' ';
		}
		int32 length = text.size();
		char* decoded = unqp(text.c_str(), &length);
		std::string bytes(decoded, length);
		free(decoded);
		return bytes;
	}
	return std::string();
}

bool
starts_with_ignoring_case(const std::string& text, const char* prefix)
{
	return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// The conversion constant of a charset name the C library does not know,
// by the old prefixes; -1 for none, B_UNICODE_CONVERSION for UTF-8.
int32
conversion_by_prefix(const std::string& charset)
{
	if (starts_with_ignoring_case(charset, "iso-2022-jp"))
		return B_JIS_CONVERSION;
	if (starts_with_ignoring_case(charset, "iso-8859-")) {
		const char* digits = charset.c_str() + strlen("iso-8859-");
		int number = 0, count = 0;
		// The constants for parts 1 to 10 are 0 to 9: "iso-8859-10" gives 9 and "iso-8859-8-i"
		// gives 7. "iso-8859-15" is out of range and ends at -1, which makes convert_word guess.
		while (digits[count] >= '0' && digits[count] <= '9' && count < 3)
			number = number * 10 + (digits[count++] - '0');
		if (count > 0 && number >= 1 && number <= 10)
			return number - 1;
	}
	if (starts_with_ignoring_case(charset, "koi8-r"))
		return B_KOI8R_CONVERSION;
	if (starts_with_ignoring_case(charset, "utf-8"))
		return B_UNICODE_CONVERSION;
	if (starts_with_ignoring_case(charset, "windows-1251"))
		return B_MS_WINDOWS_1251_CONVERSION;
	if (starts_with_ignoring_case(charset, "euc-kr"))
		return B_EUC_KR_CONVERSION;
	return -1;
}

// Converts UTF-8 to UTF-8 and compares. A substituted character changes the output and a cut one
// leaves source bytes over, so either makes the answer false.
bool
is_valid_utf8(std::string_view bytes)
{
	std::string out(bytes.size() * 4 + 8, '\0');
	int32 sourceLength = bytes.size();
	int32 outLength = out.size();
	int32 state = 0;
	if (convert_to_utf8(B_UNICODE_CONVERSION, bytes.data(), &sourceLength, out.data(),
			&outLength, &state, B_SUBSTITUTE) != B_OK) {
		return false;
	}
	return sourceLength == (int32)bytes.size()
		&& std::string_view(out.data(), outLength) == bytes;
}

// Converts bytes of the charset to UTF-8, appending to out. Returns the bytes
// consumed: what is left is a character cut off by the end of the word.
size_t
convert_word(const std::string& charset, std::string_view bytes, std::string* out)
{
	std::string converted(bytes.size() * 4 + 16, '\0');
	int32 sourceLength = bytes.size();
	int32 outLength = converted.size();
	status_t status;

	// The C library's converter has first call, the prefixes second, and a guess from the bytes
	// comes last.
	if (charset_is_known(charset.c_str())) {
		status = convert_to_utf8_by_name(charset.c_str(), bytes.data(), &sourceLength,
			converted.data(), &outLength, B_SUBSTITUTE);
	} else {
		int32 conversion = conversion_by_prefix(charset);
		if (conversion < 0) {
			// A charset nobody knows: UTF-8 if the bytes are, else what most
			// mislabelled mail is.
			conversion = is_valid_utf8(bytes) ? B_UNICODE_CONVERSION : B_MS_WINDOWS_CONVERSION;
		}
		int32 state = 0;
		status = convert_to_utf8(conversion, bytes.data(), &sourceLength, converted.data(),
			&outLength, &state, B_SUBSTITUTE);
	}
	// With 0 consumed the caller treats the whole word as left over and carries it on or puts a
	// substitute in its place.
	if (status != B_OK)
		return 0;
	out->append(converted.data(), outLength);
	return sourceLength;
}

// Both views point into the value given to ConvertHeaderToUtf8, so segments must not outlive that
// call.
struct Segment {
	bool isWord;
	std::string_view text;  // plain text, or the whole encoded word
	EncodedWord word;
};

}  // namespace

// Works in two passes, splitting first and decoding second, because decoding a word needs to know
// whether its neighbour is a word of the same charset.
void
ConvertHeaderToUtf8(const char* value, BString* out)
{
	if (value == nullptr) {
		out->SetTo("");
		return;
	}
	std::string_view text(value);
	// Without "=?" there is nothing to decode, and the value is copied as it is, bytes above 127
	// included.
	if (text.find("=?") == std::string_view::npos) {
		out->SetTo(value);
		return;
	}

	// Split into encoded words and the plain text between them; white space
	// alone between two words is dropped.
	std::vector<Segment> segments;
	size_t plainStart = 0;
	size_t i = 0;
	while (i < text.size()) {
		EncodedWord word;
		// What does not parse as a word stays in the plain text, and the search goes on at the
		// next character.
		if (text[i] != '=' || !parse_encoded_word(text, i, &word)) {
			i++;
			continue;
		}
		std::string_view plain = text.substr(plainStart, i - plainStart);
		bool gapIsWhite = true;
		for (char c : plain)
			gapIsWhite = gapIsWhite && is_white(c);
		bool afterWord = !segments.empty() && segments.back().isWord;
		if (!plain.empty() && !(afterWord && gapIsWhite))
			segments.push_back(Segment{false, plain, {}});
		segments.push_back(Segment{true, text.substr(i, word.end - i), word});
		i = plainStart = word.end;
	}
	if (plainStart < text.size())
		segments.push_back(Segment{false, text.substr(plainStart), {}});

	std::string result;
	std::string carried;  // a character cut between two words of one charset
	for (size_t s = 0; s < segments.size(); s++) {
		const Segment& segment = segments[s];
		if (!segment.isWord) {
			result.append(segment.text);
			continue;
		}
		// If one word ends with two bytes of a three-byte character and the next begins with the
		// third, the bytes are joined here and converted as one.
		std::string bytes = carried + decode_word_text(segment.word);
		carried.clear();
		std::string converted;
		size_t consumed = convert_word(segment.word.charset, bytes, &converted);
		if (!converted.empty() && converted[0] == '_')
			converted[0] = ' ';
		result += converted;
		if (consumed < bytes.size()) {
			bool nextIsSameCharset = s + 1 < segments.size() && segments[s + 1].isWord
				&& strcasecmp(segments[s + 1].word.charset.c_str(),
					segment.word.charset.c_str()) == 0;
			// Only a short rest, at most 8 bytes, can be a cut character. A longer rest, or one
			// with no matching word after it, becomes a single substitute however many bytes it
			// has.
			if (nextIsSameCharset && bytes.size() - consumed <= 8)
				carried = bytes.substr(consumed);
			else
				result += (char)B_SUBSTITUTE;
		}
	}
	out->SetTo(result.c_str(), result.size());
}

// length is read as the input size and then set to the result's size. A null text or a length of 0
// or less gives an empty result; null comes back only when malloc fails. The caller releases the
// result with free().
char*
utf8_to_rfc2047(int32 conversion, const char* utf8, int32* length)
{
	int32 sourceSize = (utf8 != nullptr && *length > 0) ? *length : 0;
	std::string converted;
	int32 state = 0;
	bool convertible = conversion >= 0 && conversion <= B_EUC_KR_CONVERSION;
	if (convertible) {
		int32 done = 0;
		std::string buffer(sourceSize * 3 + 16, '\0');
		// The converter may stop before the end, so each round continues where the last one
		// stopped. state is kept between rounds because a JIS shift can still be open.
		while (done < sourceSize) {
			int32 sourceLength = sourceSize - done;
			int32 outLength = buffer.size();
			if (convert_from_utf8(conversion, utf8 + done, &sourceLength, buffer.data(),
					&outLength, &state, B_SUBSTITUTE) != B_OK) {
				convertible = false;
				break;
			}
			converted.append(buffer.data(), outLength);
			done += sourceLength;
			// No progress would repeat this round forever.
			if (sourceLength == 0) {
				// A character cut off by the end of the text.
				converted += (char)B_SUBSTITUTE;
				break;
			}
		}
	}
	const char* charset = convertible ? kCHARSETS[conversion] : "UTF-8";
	// After a failure the part already converted is thrown away, and the original bytes go out
	// labelled UTF-8.
	if (!convertible)
		converted.assign(utf8 != nullptr ? utf8 : "", sourceSize);
	else if (conversion == 19)
		charset = "IBM437";
	else if (conversion == B_UNICODE_CONVERSION)
		charset = "UTF-8";  // the bytes are UTF-8, whatever the table calls them

	std::string result;
	if (convertible && conversion == B_JIS_CONVERSION) {
		// One more space closes a Kanji shift left open; the space goes again.
		char closing[8];
		int32 spaceLength = 1;
		int32 closingLength = sizeof(closing);
		if (convert_from_utf8(conversion, " ", &spaceLength, closing, &closingLength, &state,
				B_SUBSTITUTE) == B_OK && closingLength > 0) {
			// Drops the space but keeps an escape in front of it: of ESC ( J and a space, four
			// bytes, three are appended; of a bare space, none.
			converted.append(closing, closingLength - 1);
		}
		size_t position = 0;
		// Text outside the Kanji runs is copied as it is, and each run from ESC $ B through ESC (
		// J becomes a base64 word of its own, so a mixed value can hold several words.
		while (position < converted.size()) {
			size_t kanji = converted.find("\x1b$B", position);
			if (kanji == std::string::npos) {
				result.append(converted, position, std::string::npos);
				break;
			}
			result.append(converted, position, kanji - position);
			size_t roman = converted.find("\x1b(J", kanji);
			size_t end = roman == std::string::npos ? converted.size() : roman + 3;
			// Room for the padded base64 and its NUL: a run of 10 bytes needs 16 + 1.
			std::string encoded(((end - kanji) + 2) / 3 * 4 + 1, '\0');
			int32 encodedLength = b64_encode(encoded.data(), converted.data() + kanji,
				end - kanji);
			result += "=?";
			result += kCHARSETS[B_JIS_CONVERSION];
			result += "?B?";
			result.append(encoded.data(), encodedLength);
			result += "?=";
			position = end;
		}
	} else {
		bool ascii = true;
		for (char c : converted)
			ascii = ascii && (uchar)c < 128;
		if (ascii)
			result = converted;
		else {
			static const char kHex[] = "0123456789ABCDEF";
			result = "=?";
			result += charset;
			result += "?Q?";
			// In ISO-8859-1 the bytes "a", space, 0xE9 become "=?ISO-8859-1?Q?a_=E9?=".
			for (char c : converted) {
				uchar byte = c;
				if (needs_qp_encode(byte, true)) {
					result += '=';
					result += kHex[byte >> 4];
					result += kHex[byte & 15];
				} else if (byte == ' ')
					result += '_';
				else
					result += c;
			}
			result += "?=";
		}
	}

	char* buffer = (char*)malloc(result.size() + 1);
	if (buffer == nullptr) {
		*length = 0;
		return nullptr;
	}
	memcpy(buffer, result.data(), result.size());
	buffer[result.size()] = '\0';
	*length = result.size();
	return buffer;
}

namespace {

int
hex_digit(char c)
{
	c = toupper((uchar)c);
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The value of the two characters read as a hexadecimal number, reading
// stopping at the first that is no digit.
uchar
hex_pair(char high, char low)
{
	// "3D" gives 61, "4G" gives 4 and "G4" gives 0.
	int first = hex_digit(high);
	if (first < 0)
		return 0;
	int second = hex_digit(low);
	if (second < 0)
		return first;
	return first * 16 + second;
}

// Walks the quoted-printable text; with out null it only counts.
int32
decode_qp(const char* src, int32 length, char* out)
{
	int32 written = 0;
	int32 i = 0;
	while (i < length) {
		char c = src[i];
		// An "=" with fewer than two characters after it cannot be an escape and is copied: "a=4"
		// stays "a=4".
		if (c != '=' || i >= length - 2) {
			if (out != nullptr)
				out[written] = c;
			written++;
			i++;
			continue;
		}
		// "=" before a line end is a soft break: the line goes on and nothing is written.
		if (src[i + 1] == '\r' && src[i + 2] == '\n') {
			i += 3;
			continue;
		}
		if (out != nullptr)
			out[written] = hex_pair(src[i + 1], src[i + 2]);
		written++;
		i += 3;
	}
	return written;
}

}  // namespace

// Runs decode_qp twice, first to learn the size and then to fill the buffer; both runs must take
// the same branches or the buffer would not fit. The result may contain NULs from "=00", so go by
// length and not by strlen.
char*
unqp(const char* src, int32* length)
{
	int32 sourceLength = (src != nullptr && *length > 0) ? *length : 0;
	int32 decodedLength = decode_qp(src, sourceLength, nullptr);
	char* out = (char*)malloc(decodedLength + 1);
	if (out == nullptr) {
		*length = 0;
		return nullptr;
	}
	decode_qp(src, sourceLength, out);
	out[decodedLength] = '\0';
	*length = decodedLength;
	return out;
}

int32
b64_encode(char* out, const char* data, int32 length)
{
	const uchar* in = reinterpret_cast<const uchar*>(data);
	int32 written = 0;
	int32 i = 0;
	// Three bytes become four six-bit indices: "Man" gives "TWFu".
	for (; i + 2 < length; i += 3) {
		out[written++] = basis_64[in[i] >> 2];
		out[written++] = basis_64[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
		out[written++] = basis_64[((in[i + 1] & 0x0f) << 2) | (in[i + 2] >> 6)];
		out[written++] = basis_64[in[i + 2] & 0x3f];
	}
	// One or two bytes left over are padded to four characters: "M" gives "TQ==" and "Ma" gives
	// "TWE=".
	if (i < length) {
		out[written++] = basis_64[in[i] >> 2];
		if (i + 1 < length) {
			out[written++] = basis_64[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
			out[written++] = basis_64[(in[i + 1] & 0x0f) << 2];
		} else {
			out[written++] = basis_64[(in[i] & 0x03) << 4];
			out[written++] = '=';
		}
		out[written++] = '=';
	}
	out[written] = '\0';
	return written;
}

bool
needs_qp_encode(uchar c, bool inHeader)
{
	if (c >= 128 || c == '=')
		return true;
	// In a header word "_" stands for a space and "?" ends a part, so neither can appear as
	// itself. The space is not listed because utf8_to_rfc2047 writes it as "_".
	return inHeader && (c == '\t' || c == '_' || c == '?');
}

void
CreateBoundary(char* buf)
{
	memset(buf, 0, 65);
	char numbers[3][16];
	for (auto& number : numbers)
		snprintf(number, sizeof(number), "%d", rand());
	// %.3s takes the first three digits of each number, so 1804289383 gives "180". The text comes
	// to at most 28 characters.
	snprintf(buf, 65, "__Boundary_ZRV_%.3s_%.3s_%.3s__", numbers[0], numbers[1], numbers[2]);
}

int32
GetLine(const char* buffer, char* line, int32 max, int64* position)
{
	const char* start = buffer + *position;
	int32 count = 0;
	// A line longer than max is split and the next call returns the rest, so a piece without LF
	// need not be the last one.
	while (count < max && start[count] != '\0') {
		line[count] = start[count];
		count++;
		if (start[count - 1] == '\n')
			break;
	}
	line[count] = '\0';
	*position += count;
	return count;
}
