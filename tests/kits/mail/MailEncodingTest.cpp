/*
 * Tests encode_base64 and decode_base64 through two helpers that own the buffers and check the
 * returned lengths. Body mode breaks the text into lines of 76 characters, header mode keeps it on
 * one line. The decoder is lenient: it skips characters outside the alphabet, accepts missing
 * padding and stops at the first padding. It may write over its own input and can turn CRLF into
 * LF on the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail_encoding.h"

namespace {

std::string
Encode(const std::string& data, bool headerMode = false)
{
	// The 8 extra characters act as a guard area: they must still be there after encoding.
	std::string out(base64_encoded_length(data.size(), headerMode) + 8, '#');
	ssize_t length = encode_base64(out.data(), data.data(), data.size(), headerMode);
	EXPECT_EQ(base64_encoded_length(data.size(), headerMode), length);
	// Nothing is written past the length it gives.
	EXPECT_EQ(std::string(8, '#'), out.substr(length));
	out.resize(length < 0 ? 0 : length);
	return out;
}

std::string
Decode(const std::string& text, bool replaceCR = false)
{
	// Decoded data is never longer than its text, so the size of the text is enough.
	std::string out(text.size() + 1, '\0');
	ssize_t length = decode_base64(out.data(), text.data(), text.size(), replaceCR);
	EXPECT_GE(length, 0);
	out.resize(length < 0 ? 0 : length);
	return out;
}

}  // namespace

TEST(Base64, Rfc4648VectorsBothWays)
{
	const struct {
		const char* data;
		const char* text;
	} vectors[] = {
		{"", ""},
		{"f", "Zg=="},
		{"fo", "Zm8="},
		{"foo", "Zm9v"},
		{"foob", "Zm9vYg=="},
		{"fooba", "Zm9vYmE="},
		{"foobar", "Zm9vYmFy"},
	};
	for (const auto& vector : vectors) {
		EXPECT_EQ(vector.text, Encode(vector.data)) << vector.data;
		EXPECT_EQ(vector.text, Encode(vector.data, true)) << vector.data;
		EXPECT_EQ(vector.data, Decode(vector.text)) << vector.text;
	}
}

TEST(Base64, EveryByteValueRoundTrips)
{
	std::string data;
	for (int i = 0; i < 256; i++)
		data += (char)i;
	// With all 256 byte values the text also holds + and /, the two signs that are neither letters
	// nor digits.
	std::string text = Encode(data, true);
	EXPECT_NE(std::string::npos, text.find('+'));
	EXPECT_NE(std::string::npos, text.find('/'));
	EXPECT_EQ(data, Decode(text));
	EXPECT_EQ(data, Decode(Encode(data)));
}

TEST(Base64, BodyLinesHoldSeventySixCharacters)
{
	// 57 bytes are 19 groups of 3 and give 19 * 4 = 76 characters, one full line. Byte 58 starts a
	// second line with a padded group of 4.
	struct Case {
		size_t bytes;
		std::vector<size_t> lines;
	} cases[] = {
		{57, {76}},
		{58, {76, 4}},
		{114, {76, 76}},
		{115, {76, 76, 4}},
		{1, {4}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.bytes);
		std::string data(c.bytes, 'x');
		std::string text = Encode(data);
		std::vector<size_t> lines;
		size_t start = 0, end;
		while ((end = text.find("\r\n", start)) != std::string::npos) {
			lines.push_back(end - start);
			start = end + 2;
		}
		lines.push_back(text.size() - start);
		EXPECT_EQ(c.lines, lines);
		// Line breaks stand only between lines: even 114 bytes, exactly two full lines, end
		// without one.
		EXPECT_EQ(std::string::npos, text.find('\n', text.size() - 1));
		EXPECT_EQ(data, Decode(text));

		std::string header = Encode(data, true);
		EXPECT_EQ(std::string::npos, header.find('\r'));
		// Rounds up to whole groups: 58 bytes give 20 groups and 80 characters.
		EXPECT_EQ((c.bytes + 2) / 3 * 4, header.size());
	}
}

TEST(Base64, DecodingSkipsWhiteSpaceAndGarbage)
{
	EXPECT_EQ("foobar", Decode("Zm9v\r\nYmFy\r\n"));
	EXPECT_EQ("foobar", Decode(" Zm 9v\tYm\nFy "));
	// - and _ are skipped like other garbage, not read as the digits of the URL variant.
	EXPECT_EQ("foobar", Decode("Zm9v!!*Ym-Fy_"));
	// The length 9 keeps the null character inside the string, so the decoder must go by size and
	// not stop there.
	EXPECT_EQ("foobar", Decode(std::string("Zm9v\0YmFy", 9)));
	EXPECT_EQ("", Decode("!!!\r\n"));
}

TEST(Base64, DecodingWithoutPadding)
{
	// Two characters left over hold 12 bits, enough for one byte; three hold 18 bits, enough for
	// two.
	EXPECT_EQ("foob", Decode("Zm9vYg"));
	EXPECT_EQ("fooba", Decode("Zm9vYmE"));
	// A single character left over carries no whole byte.
	EXPECT_EQ("foo", Decode("Zm9vY"));
}

TEST(Base64, DecodingStopsAtPadding)
{
	EXPECT_EQ("f", Decode("Zg==Zm9v"));
	EXPECT_EQ("fo", Decode("Zm8=\r\nZm9v"));
}

TEST(Base64, DecodesInPlace)
{
	std::string data;
	for (int i = 0; i < 1000; i++)
		data += (char)(i * 37);
	for (bool headerMode : {false, true}) {
		std::string text = Encode(data, headerMode);
		// Works because 4 characters become at most 3 bytes, so writing never overtakes reading.
		ssize_t length = decode_base64(text.data(), text.data(), text.size(), false);
		ASSERT_EQ((ssize_t)data.size(), length);
		EXPECT_EQ(data, text.substr(0, length));
	}
}

TEST(Base64, ReplaceCRTurnsCRLFIntoLF)
{
	// Only a CR directly before an LF is dropped, so "\r\r\n" keeps its first CR.
	const struct {
		const char* data;
		const char* withReplace;
	} cases[] = {
		{"a\r\nb\r\n", "a\nb\n"},
		{"a\rb", "a\rb"},              // a CR alone stays
		{"a\r", "a\r"},                // also at the end
		{"\r\r\n", "\r\n"},
		{"\n\r\n\r\n", "\n\n\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.data);
		std::string text = Encode(c.data);
		EXPECT_EQ(c.withReplace, Decode(text, true));
		EXPECT_EQ(c.data, Decode(text, false));
	}

	// In place too, as message bodies are decoded.
	std::string body;
	// The changing line lengths also put a CR and its LF into different groups of three: in the
	// second line they are bytes 14 and 15. The decoder must remember the CR across groups.
	for (int i = 0; i < 200; i++)
		body += "line " + std::to_string(i) + "\r\n";
	std::string text = Encode(body);
	ssize_t length = decode_base64(text.data(), text.data(), text.size(), true);
	std::string expected;
	for (int i = 0; i < 200; i++)
		expected += "line " + std::to_string(i) + "\n";
	ASSERT_EQ((ssize_t)expected.size(), length);
	EXPECT_EQ(expected, text.substr(0, length));
}

TEST(Base64, BadArgumentsFail)
{
	char out[8];
	EXPECT_LT(decode_base64(out, "Zg==", -1), 0);
	EXPECT_LT(decode_base64(nullptr, "Zg==", 4), 0);
	EXPECT_LT(encode_base64(out, nullptr, 3), 0);
	// Null pointers are accepted when the size is 0, as there is nothing to read or write.
	EXPECT_EQ(0, decode_base64(nullptr, nullptr, 0));
	EXPECT_EQ(0, encode_base64(nullptr, nullptr, 0));
}
