/*
 * Checks the text codecs behind mail headers and bodies: encoded words to and from UTF-8,
 * quoted-printable, Base64, boundaries and reading by lines. Decoded(), Encoded() and Unqp() wrap
 * the conversion functions, so that cases can compare strings without handling buffers and
 * lengths. Most cases walk a table of input and expected output. The round trips feed the result
 * of Encoded() to Decoded(), so a failure there can come from either direction. No fixture or
 * shared state ties the cases together.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "UTF8.h"
#include "Utilities.h"

namespace {

std::string
Decoded(const char* value)
{
	// The old text must be gone after every call, even for null or empty input.
	BString out("left over");
	ConvertHeaderToUtf8(value, &out);
	return out.String();
}

std::string
Encoded(int32 conversion, const std::string& utf8)
{
	// The length goes in as the size of the UTF-8 text and comes back as the size of the result,
	// which the caller releases with free().
	int32 length = utf8.size();
	char* result = utf8_to_rfc2047(conversion, utf8.data(), &length);
	EXPECT_NE(nullptr, result);
	std::string text(result, length);
	// Equal lengths show that the result ends in a NUL and has none inside.
	EXPECT_EQ(strlen(result), (size_t)length);
	free(result);
	return text;
}

std::string
Unqp(const std::string& text)
{
	int32 length = text.size();
	char* result = unqp(text.data(), &length);
	// Built from the returned length, because decoded text may hold NUL bytes, as "=G1x" does.
	std::string decoded(result, length);
	free(result);
	return decoded;
}

}  // namespace

TEST(HeaderDecoding, EncodedWordsBecomeUtf8)
{
	// Blank space between two encoded words disappears, folds included, but stays next to plain
	// text. Malformed words are left as they are, while an unknown encoding letter gives an empty
	// text. Words of the same charset, compared without regard to case, are joined as bytes before
	// conversion: "caf=C3" and "=A9!" form C3 A9 and give "café!". Converting each word alone
	// would yield two substitutes.
	struct Case {
		const char* value;
		const char* decoded;
	} cases[] = {
		{"Re: =?ISO-8859-1?Q?caf=E9?=", "Re: café"},
		{"=?iso-8859-1?q?caf=E9?= =?iso-8859-1?q?cr=E8me?=", "cafécrème"},
		{"=?utf-8?q?a?=\r\n =?utf-8?q?b?=\t=?utf-8?q?c?=", "abc"},
		{"=?utf-8?q?a?= and =?utf-8?q?b?=", "a and b"},
		{"  =?utf-8?q?a?=  ", "  a  "},
		{"plain text, no words", "plain text, no words"},
		{"a =? b ?= c", "a =? b ?= c"},
		{"50% off =?", "50% off =?"},
		{"=?utf-8?q?not closed", "=?utf-8?q?not closed"},
		{"=?utf-8?q?a?b?=", "=?utf-8?q?a?b?="},
		{"=??q?empty charset?=", "=??q?empty charset?="},
		{"=?utf-8??x?=", "=?utf-8??x?="},
		{"=?utf 8?q?space?=", "=?utf 8?q?space?="},
		{"=?UTF-8?B?Q2Fmw6k=?=", "Café"},
		{"=?utf-8?b?Q2Fmw6k=?=", "Café"},
		{"=?utf-8?Q?_under_score_?=", " under score "},
		{"=?utf-8?x?abc?=", ""},
		{"=?utf-8?q?" "?=", ""},
		{"=?utf-8*en?q?hi?=", "hi"},
		{"x=?utf-8?q?y?=z", "xyz"},
		// A B-encoded word whose text begins with "_" has it shown as a space.
		{"=?utf-8?b?X2E=?=", " a"},
		// Words in two charsets side by side, each decoded in its own.
		{"=?iso-8859-1?q?caf=E9?= =?utf-8?b?4oKs?=", "café€"},
		{"=?iso-8859-2?q?=B3?= =?windows-1252?q?=80?= =?koi8-r?q?=F0?=", "ł€П"},
		{"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "日本語"},
		{"=?iso-2022-jp?b?GyRCRnxLXBsoQg==?= abc", "日本 abc"},
		// A character cut between two words of the same charset is whole again.
		{"=?utf-8?q?caf=C3?= =?utf-8?q?=A9!?=", "café!"},
		{"=?shift_jis?b?k/qWew==?= =?shift_jis?b?jOo=?=", "日本語"},
		{"=?shift_jis?b?k/qW?= =?Shift_JIS?b?e4zq?=", "日本語"},
		// Bytes that are not UTF-8 in a UTF-8 word become the substitute.
		{"=?utf-8?q?a=FFb?=", "a\x1a" "b"},
		{"=?utf-8?q?a=C3?=", "a\x1a"},
		{"=?utf-8?q?a=C3?= =?iso-8859-1?q?b?=", "a\x1a" "b"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(c.decoded, Decoded(c.value));
	}
	EXPECT_EQ("", Decoded(""));
	EXPECT_EQ("", Decoded(nullptr));
}

TEST(HeaderDecoding, EveryCharsetTheLibraryKnowsIsDecodedWithItself)
{
	// Each expected text depends on the named charset being used: byte A4 is "€" in iso-8859-15
	// but "¤" in iso-8859-1, as the last row shows with both side by side.
	struct Case {
		const char* value;
		const char* decoded;
	} cases[] = {
		{"=?windows-1252?q?=80_=93x=94?=", "€ “x”"},
		{"=?iso-8859-15?q?=A4uro?=", "€uro"},
		{"=?us-ascii?q?hello_world?=", "hello world"},
		{"=?US-ASCII?B?aGk=?=", "hi"},
		{"=?shift_jis?b?k/qWe4zq?=", "日本語"},
		{"=?Shift_JIS?q?=93=FA?=", "日"},
		{"=?gb2312?b?1tDOxA==?=", "中文"},
		{"=?GB2312?q?=D6=D0=CE=C4?=", "中文"},
		{"=?big5?b?pKSk5Q==?=", "中文"},
		{"=?iso-8859-13?q?=E0?=", "ą"},
		{"=?windows-1250?q?=9A?=", "š"},
		{"=?cp1251?q?=CF?=", "П"},
		{"=?euc-jp?b?xvzL3Ljs?=", "日本語"},
		{"=?ks_c_5601-1987?b?x9Gxub7u?=", "한국어"},
		{"=?utf-16be?b?AEEA6Q==?=", "Aé"},
		// The word after an unusual charset keeps its own charset.
		{"=?iso-8859-15?q?=A4?= =?iso-8859-1?q?=A4?=", "€¤"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(c.decoded, Decoded(c.value));
	}
}

TEST(HeaderDecoding, UnknownCharsetIsReadAsUtf8OrWindows1252)
{
	EXPECT_EQ("café", Decoded("=?x-unknown?q?caf=C3=A9?="));
	// E9 followed by a space is not valid UTF-8, so the word is read as windows-1252, where E9 is
	// "é" and 80 is "€". The word above is valid UTF-8 and stays so.
	EXPECT_EQ("café €", Decoded("=?x-unknown?q?caf=E9_=80?="));
	EXPECT_EQ("hello", Decoded("=?unknown-8bit?q?hello?="));
	// Names the library lacks but the old prefixes know.
	EXPECT_EQ("é", Decoded("=?iso-8859-1-x?q?=E9?="));
	EXPECT_EQ("é", Decoded("=?utf-8-x?q?=C3=A9?="));
}

TEST(HeaderDecoding, OverlongNamesDoNotMakeAWord)
{
	// A charset name of 51 characters is the longest accepted; with 52 the text is not taken for a
	// word and comes back unchanged. An overlong encoding name has the same effect.
	std::string charset(52, 'a');
	std::string value = "=?" + charset + "?q?x?=";
	EXPECT_EQ(value, Decoded(value.c_str()));
	std::string fits = "=?" + std::string(51, 'a') + "?q?x?=";
	EXPECT_EQ("x", Decoded(fits.c_str()));
	EXPECT_EQ("=?utf-8?base64xx?x?=", Decoded("=?utf-8?base64xx?x?="));
	// A long text is still decoded, whatever the standard's limit.
	std::string text(400, 'b');
	EXPECT_EQ(text, Decoded(("=?utf-8?q?" + text + "?=").c_str()));
}

TEST(HeaderEncoding, EachCharsetOfTheTableRoundTrips)
{
	// The numbers are the conversion codes that utf8_to_rfc2047 takes; 19 has no row here.
	struct Case {
		int32 conversion;
		const char* text;
	} cases[] = {
		{0, "Café crème"}, {1, "Łódź"}, {2, "Ĝis ĉu"}, {3, "ā ķ"}, {4, "Привет мир"},
		{5, "عربي"}, {6, "Ελλάδα"}, {7, "שלום"}, {8, "ğüş"}, {9, "ŋ ð"}, {10, "Mac café"},
		{11, "日本語のテキスト"}, {12, "日本語"}, {13, "日本語 text 本"}, {14, "Café"},
		{15, "Grüße 😀"}, {16, "Привет"}, {17, "Привет"}, {18, "Привет"}, {20, "한국어"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "conversion " << c.conversion);
		std::string encoded = Encoded(c.conversion, c.text);
		// Without this check, text passed through unencoded would also survive the round trip.
		EXPECT_NE(std::string::npos, encoded.find("=?")) << encoded;
		EXPECT_EQ(c.text, Decoded(encoded.c_str())) << encoded;
	}
}

TEST(HeaderEncoding, AsciiStaysAndOtherTextBecomesOneQWord)
{
	EXPECT_EQ("Plain subject", Encoded(0, "Plain subject"));
	// Marks such as "=", "_" and "?" need no escape while the text is pure ASCII, because no
	// encoded word is made.
	EXPECT_EQ("a=b_c?", Encoded(0, "a=b_c?"));
	// Once one character needs encoding, the whole value becomes a word: a space turns into "_",
	// and real "=", "_" and "?" become =3D, =5F and =3F so they cannot be mistaken for syntax.
	EXPECT_EQ("=?ISO-8859-1?Q?caf=E9_=3D_=5F_=3F?=", Encoded(0, "café = _ ?"));
	EXPECT_EQ("=?ISO-8859-1?Q?tab=09=E9?=", Encoded(0, "tab\té"));
	EXPECT_EQ("=?KOI8-R?Q?=F0?=", Encoded(16, "П"));
	// What the charset cannot hold becomes the substitute.
	EXPECT_EQ("=?ISO-8859-1?Q?=E9\x1a?=", Encoded(0, "é日"));
	EXPECT_EQ("", Encoded(0, ""));
	// No line length limit: one long word.
	std::string longText(200, 'x');
	longText += "é";
	std::string encoded = Encoded(0, longText);
	EXPECT_EQ(0u, encoded.find("=?ISO-8859-1?Q?xxx"));
	// The first "?=" is also the end of the text, so there is exactly one word.
	EXPECT_EQ(encoded.size() - 2, encoded.find("?="));
	EXPECT_EQ(std::string::npos, encoded.find('\n'));
}

TEST(HeaderEncoding, KanjiRunsBecomeBase64Words)
{
	// Only the Kanji run goes into the word. The space before "abc" stays outside as plain text,
	// where decoding keeps it.
	EXPECT_EQ("=?ISO-2022-JP?B?GyRCRnxLXBsoSg==?= abc", Encoded(13, "日本 abc"));
	// A value that ends inside Kanji is closed by the escape to Roman.
	EXPECT_EQ("abc =?ISO-2022-JP?B?GyRCRnxLXBsoSg==?=", Encoded(13, "abc 日本"));
	EXPECT_EQ("plain", Encoded(13, "plain"));
	EXPECT_EQ("日本 abc", Decoded(Encoded(13, "日本 abc").c_str()));
}

TEST(QuotedPrintable, DecodesEscapesAndSoftBreaks)
{
	// An escape takes the two characters after "=" and reads hex up to the first bad digit: "4G"
	// gives 4, "G1" gives 0. Both characters are used up even then, so "=\nab" leaves a NUL and
	// "b". Only "=" before CR LF is a soft break, and an escape cut short by the end stays as
	// text.
	struct Case {
		std::string encoded;
		std::string decoded;
	} cases[] = {
		{"a=3Db=\r\nc", "a=bc"},
		{"x=", "x="},
		{"x=4", "x=4"},
		{"=41", "A"},
		{"=e9=E9", "\xe9\xe9"},
		{"=4G", "\x04"},
		{"=G1x", std::string("\0x", 2)},
		{"=\nab", std::string("\0b", 2)},
		{"=\r\n", ""},
		{"a=\r", "a=\r"},
		{"no escapes_here", "no escapes_here"},
		{"", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.encoded);
		EXPECT_EQ(c.decoded, Unqp(c.encoded));
	}
	// The nine input bytes shrink to the four of "a=bc", and a NUL follows them although the
	// length does not count it.
	int32 length = 9;
	char* decoded = unqp("a=3Db=\r\nc", &length);
	EXPECT_EQ(4, length);
	EXPECT_EQ('\0', decoded[4]);
	free(decoded);
}

TEST(Base64, EncodesGroupsOfThreeWithPadding)
{
	struct Case {
		std::string data;
		const char* encoded;
	} cases[] = {
		{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""},
		{"Hello, World!", "SGVsbG8sIFdvcmxkIQ=="},
		{std::string("\0\xff\xfe", 3), "AP/+"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.encoded);
		char out[64];
		// Filling with "x" means the comparison below passes only if the encoder writes the
		// closing NUL itself. The returned count leaves it out.
		memset(out, 'x', sizeof(out));
		int32 written = b64_encode(out, c.data.data(), c.data.size());
		EXPECT_EQ((int32)strlen(c.encoded), written);
		EXPECT_STREQ(c.encoded, out);
	}
	EXPECT_EQ(64u, strlen(basis_64));
}

TEST(QuotedPrintable, BytesThatNeedEncoding)
{
	for (int c = 0; c < 256; c++) {
		bool body = c >= 128 || c == '=';
		// A header also escapes tab, "_" and "?". A space is in neither set, since the encoder
		// writes it as "_".
		bool header = body || c == '\t' || c == '_' || c == '?';
		EXPECT_EQ(body, needs_qp_encode((uchar)c, false)) << c;
		EXPECT_EQ(header, needs_qp_encode((uchar)c, true)) << c;
	}
}

TEST(Boundary, HasTheProgramsShape)
{
	char buffer[65];
	memset(buffer, 'x', sizeof(buffer));
	CreateBoundary(buffer);
	EXPECT_TRUE(std::regex_match(buffer, std::regex("__Boundary_ZRV_[0-9]{1,3}_[0-9]{1,3}_[0-9]{1,3}__")))
		<< buffer;
	// The name takes at most 28 characters, and the function has to clear the rest of the 65
	// bytes, not just end the string.
	for (size_t i = strlen(buffer); i < sizeof(buffer); i++)
		EXPECT_EQ('\0', buffer[i]);
}

TEST(GetLine, ReturnsLinesWithTheirEnds)
{
	const char* buffer = "ab\r\ncd";
	char line[16];
	int64 position = 0;
	// The limit of 15 leaves one byte of the 16 for the NUL. Position moves on by the returned
	// count, and 0 means the end of the text.
	EXPECT_EQ(4, GetLine(buffer, line, 15, &position));
	EXPECT_STREQ("ab\r\n", line);
	EXPECT_EQ(2, GetLine(buffer, line, 15, &position));
	EXPECT_STREQ("cd", line);
	EXPECT_EQ(0, GetLine(buffer, line, 15, &position));
	EXPECT_STREQ("", line);
	EXPECT_EQ(6, position);

	// A long line comes in pieces of max characters.
	position = 0;
	// With a limit of 3 the eight characters come as 3, 3 and 2. The line end counts as one of
	// them, so only a piece that ends in it completes the line.
	EXPECT_EQ(3, GetLine("abcdefg\n", line, 3, &position));
	EXPECT_STREQ("abc", line);
	EXPECT_EQ(3, GetLine("abcdefg\n", line, 3, &position));
	EXPECT_STREQ("def", line);
	EXPECT_EQ(2, GetLine("abcdefg\n", line, 3, &position));
	EXPECT_STREQ("g\n", line);
}
