/*
 * Checks decoding to UTF-8 by charset name, as mail headers give it. A helper makes one complete
 * call with ample room and returns the status, the text and the bytes consumed. The tests then
 * cover correct decoding, independence of successive calls, and the refusal of malformed or
 * unknown names.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "CharsetConversion.h"

namespace {

struct Result {
	status_t status;
	std::string text;
	int32 consumed;
};

Result
ByName(const char* charset, std::string_view source)
{
	// Four bytes for each source byte, plus some spare, means that lack of room does not cut a
	// result short.
	std::string out(source.size() * 4 + 8, '\0');
	// Both lengths go in as the bytes available and come back as the bytes consumed and written.
	int32 sourceLength = source.size();
	int32 outLength = out.size();
	status_t status = convert_to_utf8_by_name(charset, source.data(), &sourceLength, out.data(),
		&outLength, B_SUBSTITUTE);
	out.resize(outLength);
	return Result{status, out, sourceLength};
}

}  // namespace

// Names must match in either case, and a byte the charset does not define becomes 0x1a. One
// ISO-2022-JP input ends while still in Kanji mode, which must count as success with the whole
// input consumed.
TEST(ConvertByName, MailCharsetsDecode)
{
	struct Case {
		const char* charset;
		const char* input;
		const char* expected;
	} cases[] = {
		{"windows-1252", "\x80 \x93x\x94", "€ “x”"},
		{"WINDOWS-1252", "caf\xe9", "café"},
		{"iso-8859-15", "\xa4", "€"},
		{"ISO-8859-1", "caf\xe9", "café"},
		{"us-ascii", "plain", "plain"},
		{"us-ascii", "caf\xe9", "caf\x1a"},
		{"utf-8", "caf\xc3\xa9", "café"},
		{"UTF-8", "a\xff" "b", "a\x1a" "b"},
		{"gb2312", "\xd6\xd0\xce\xc4", "中文"},
		{"big5", "\xa4\xa4\xa4\xe5", "中文"},
		{"shift_jis", "\x93\xfa\\", "日\\"},
		{"x-sjis", "\x93\xfa", "日"},
		{"euc-kr", "\xc7\xd1", "한"},
		{"ks_c_5601-1987", "\x8c\x63", "똠"},
		{"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", "Привет"},
		{"iso-2022-jp", "\x1b$BF|K\\\x1b(B ok", "日本 ok"},
		{"ISO-2022-JP", "\x1b$BF|", "日"},
		{"utf-16be", "\x00" "A\xd8\x3d\xde\x00", "A😀"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.charset);
		// The UTF-16 input holds a NUL.
		std::string_view input(c.input, c.charset == std::string_view("utf-16be") ? 6
			: strlen(c.input));
		Result r = ByName(c.charset, input);
		EXPECT_EQ(B_OK, r.status);
		EXPECT_EQ(c.expected, r.text);
		EXPECT_EQ((int32)input.size(), r.consumed);
	}
}

TEST(ConvertByName, EveryCallStartsFromTheInitialState)
{
	// The first call ends inside Kanji; the second must read ASCII.
	ByName("iso-2022-jp", "\x1b$BF|");
	EXPECT_EQ("F|", ByName("iso-2022-jp", "F|").text);
	// A byte order mark read before does not decide how later text is read.
	std::string_view unmarked("\x00" "A", 2);
	// The order used for unmarked text is not spelled out here; the first result serves as the
	// reference for the calls after each byte order mark.
	std::string fresh = ByName("utf-16", unmarked).text;
	EXPECT_EQ("", ByName("utf-16", "\xfe\xff").text);
	EXPECT_EQ(fresh, ByName("utf-16", unmarked).text);
	ByName("utf-16", "\xff\xfe");
	EXPECT_EQ(fresh, ByName("utf-16", unmarked).text);
	// ISO-2022-KR: a call that ends shifted out leaves the next one unshifted.
	EXPECT_EQ("한", ByName("iso-2022-kr", "\x1b$)C\x0eGQ").text);
	EXPECT_EQ("GQ", ByName("iso-2022-kr", "GQ").text);
}

TEST(ConvertByName, UnknownOrMalformedNamesFail)
{
	// The // suffixes are iconv options, not parts of a charset name. Names with slashes, spaces
	// or line ends must be refused along with empty ones.
	for (const char* name : {"x-bogus", "", "utf-8//TRANSLIT", "utf-8//IGNORE", "../../etc/passwd",
			"iso 8859-1", "iso-8859-1\n"}) {
		SCOPED_TRACE(name);
		EXPECT_FALSE(charset_is_known(name));
		EXPECT_EQ(B_ERROR, ByName(name, "abc").status);
	}
	EXPECT_FALSE(charset_is_known(nullptr));
	// An overlong name must fail cleanly too, here one of 100 characters.
	EXPECT_EQ(B_ERROR, ByName(std::string(100, 'a').c_str(), "abc").status);
}

TEST(ConvertByName, KnownNamesAreKnown)
{
	for (const char* name : {"utf-8", "us-ascii", "iso-8859-1", "ISO-8859-15", "windows-1252",
			"gb2312", "big5", "shift_jis", "x-sjis", "euc-jp", "iso-2022-jp", "koi8-u",
			"ks_c_5601-1987", "x-mac-roman", "dos-866", "utf-7"}) {
		EXPECT_TRUE(charset_is_known(name)) << name;
	}
}
