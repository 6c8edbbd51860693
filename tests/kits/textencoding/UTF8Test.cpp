/*
 * Checks conversion between UTF-8 and numbered encodings in both directions. Two helpers wrap a
 * single call each and return its status, output, consumed byte count and new state; the tests
 * pass the last two on to the next call when text comes in pieces. Covered are known byte samples,
 * substitution of bad input, output that runs out of room, input cut inside a character, the
 * escape state of ISO-2022-JP, and concurrent use.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "UTF8.h"

namespace {

// The outcome of one call. A caller that goes on with the same text must skip the consumed bytes
// and pass the state back in.
struct Result {
	status_t status;
	std::string text;
	int32 consumed;
	int32 state;
};

// room < 0: as much room as any conversion can need.
Result
ToUtf8(uint32 encoding, std::string_view source, int32 room = -1, int32 state = 0)
{
	std::string out(room < 0 ? source.size() * 4 + 8 : room, '\0');
	// The lengths are in and out: bytes available before the call, bytes consumed and written
	// after it.
	int32 sourceLength = source.size();
	int32 outLength = out.size();
	status_t status = convert_to_utf8(encoding, source.data(), &sourceLength, out.data(),
		&outLength, &state, B_SUBSTITUTE);
	// Cuts the buffer to what was written, so the zero fill does not show up in comparisons.
	out.resize(outLength);
	return Result{status, out, sourceLength, state};
}

Result
FromUtf8(uint32 encoding, std::string_view source, int32 room = -1, int32 state = 0)
{
	std::string out(room < 0 ? source.size() * 4 + 8 : room, '\0');
	int32 sourceLength = source.size();
	int32 outLength = out.size();
	status_t status = convert_from_utf8(encoding, source.data(), &sourceLength, out.data(),
		&outLength, &state, B_SUBSTITUTE);
	out.resize(outLength);
	// The state parameter is a local copy that the call updated, so it reaches the caller only
	// through the result.
	return Result{status, out, sourceLength, state};
}

std::string
Bytes(std::string_view hex)
{
	std::string bytes;
	// Takes two digits at a time, so "1a20" gives 0x1a and 0x20. An odd digit at the end is
	// ignored.
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes += (char)std::stoi(std::string(hex.substr(i, 2)), nullptr, 16);
	return bytes;
}

std::string
Hex(std::string_view bytes)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string hex;
	// Unsigned is needed here: with a signed char, a byte such as 0xe9 would shift to a negative
	// index.
	for (unsigned char c : bytes) {
		hex += kDigits[c >> 4];
		hex += kDigits[c & 15];
	}
	return hex;
}

// Converts all of source through output chunks of the given size, carrying
// the state and the unconsumed rest as a caller streaming text would.
std::string
Stream(bool toUtf8, uint32 encoding, std::string_view source, int32 chunk)
{
	std::string result;
	int32 state = 0;
	size_t position = 0;
	int rounds = 0;
	// The round limit ends the loop even if a conversion keeps giving output without consuming
	// input.
	while (position < source.size() && rounds++ < 10000) {
		Result r = toUtf8 ? ToUtf8(encoding, source.substr(position), chunk, state)
			: FromUtf8(encoding, source.substr(position), chunk, state);
		EXPECT_EQ(B_OK, r.status);
		// Neither input nor output moved, so another round would do the same. The position check
		// after the loop then reports the unread rest.
		if (r.consumed == 0 && r.text.empty())
			break;
		result += r.text;
		position += r.consumed;
		state = r.state;
	}
	EXPECT_EQ(source.size(), position);
	return result;
}

// One text in both forms. The encoded side is in hex because its bytes are not valid UTF-8 in
// general and would be unreadable in a failure message.
struct Sample {
	uint32 encoding;
	const char* utf8;
	const char* encodedHex;
};

// Each text must be fully representable in its encoding, since it is compared after conversion in
// both directions. The JIS entry also fixes the escapes: 1b2442 before the Kanji and 1b284a before
// the space.
const Sample kSamples[] = {
	{B_ISO1_CONVERSION, "café", "636166e9"},
	{B_ISO2_CONVERSION, "Łódź", "a3f364bc"},
	{B_ISO3_CONVERSION, "ĝis ĉu", "f8697320e675"},
	{B_ISO4_CONVERSION, "ā ķ", "e020f3"},
	{B_ISO5_CONVERSION, "Привет", "bfe0d8d2d5e2"},
	{B_ISO6_CONVERSION, "عربي", "d9d1c8ea"},
	{B_ISO7_CONVERSION, "Ελλάδα", "c5ebebdce4e1"},
	{B_ISO8_CONVERSION, "שלום", "f9ece5ed"},
	{B_ISO9_CONVERSION, "ğüş", "f0fcfe"},
	{B_ISO10_CONVERSION, "ŋ ð", "bf20f0"},
	{B_MAC_ROMAN_CONVERSION, "café", "6361668e"},
	// A backslash stays a backslash; the NEC circled digit is CP932's.
	{B_SJIS_CONVERSION, "日本語 ① \\", "93fa967b8cea20874020" "5c"},
	{B_EUC_CONVERSION, "日本語", "c6fccbdcb8ec"},
	{B_JIS_CONVERSION, "日本語 text", "1b244246" "7c4b5c386c1b284a" "2074657874"},
	{B_MS_WINDOWS_CONVERSION, "€ “x”", "8020937894"},
	{B_UNICODE_CONVERSION, "Aé日😀", "41c3a9e697a5f09f9880"},
	{B_KOI8R_CONVERSION, "Привет", "f0d2c9d7c5d4"},
	{B_MS_WINDOWS_1251_CONVERSION, "Привет", "cff0e8e2e5f2"},
	{B_MS_DOS_866_CONVERSION, "Привет", "8fe0a8a2a5e2"},
	{B_MS_DOS_CONVERSION, "café ░", "6361668220b0"},
	{B_EUC_KR_CONVERSION, "한국어", "c7d1b1b9beee"},
};

}  // namespace

TEST(ConvertUtf8, EveryConstantRoundTripsItsSample)
{
	for (const Sample& sample : kSamples) {
		SCOPED_TRACE(testing::Message() << "encoding " << sample.encoding);
		Result encoded = FromUtf8(sample.encoding, sample.utf8);
		ASSERT_EQ(B_OK, encoded.status);
		EXPECT_EQ(sample.encodedHex, Hex(encoded.text));
		// The text is counted in UTF-8 bytes, not characters: "café" must report 5.
		EXPECT_EQ((int32)strlen(sample.utf8), encoded.consumed);

		Result decoded = ToUtf8(sample.encoding, Bytes(sample.encodedHex));
		ASSERT_EQ(B_OK, decoded.status);
		EXPECT_EQ(sample.utf8, decoded.text);
		// Two hex digits stand for one encoded byte.
		EXPECT_EQ((int32)strlen(sample.encodedHex) / 2, decoded.consumed);
	}
}

TEST(ConvertUtf8, EucKrReadsTheExtendedSyllablesOfCp949)
{
	// Reading accepts more than writing produces: 8c63 decodes to a syllable that comes out as the
	// substitute when encoded.
	EXPECT_EQ("똠", ToUtf8(B_EUC_KR_CONVERSION, Bytes("8c63")).text);
	// Written mail stays within EUC-KR proper.
	EXPECT_EQ("1a", Hex(FromUtf8(B_EUC_KR_CONVERSION, "똠").text));
}

TEST(ConvertUtf8, UnknownEncodingFails)
{
	for (uint32 encoding : {21u, 99u, 0xffffffffu}) {
		EXPECT_EQ(B_ERROR, ToUtf8(encoding, "abc").status);
		EXPECT_EQ(B_ERROR, FromUtf8(encoding, "abc").status);
	}
}

TEST(ConvertUtf8, BadArgumentsFail)
{
	char out[8];
	int32 srcLen = 3, dstLen = sizeof(out), state = 0;
	EXPECT_EQ(B_BAD_VALUE, convert_to_utf8(0, nullptr, &srcLen, out, &dstLen, &state));
	EXPECT_EQ(B_BAD_VALUE, convert_from_utf8(0, "abc", nullptr, out, &dstLen, &state));
	srcLen = -1;
	// A negative length has to be refused before it is used as a size.
	EXPECT_EQ(B_BAD_VALUE, convert_to_utf8(0, "abc", &srcLen, out, &dstLen, &state));
}

TEST(ConvertUtf8, EmptyInputGivesEmptyOutput)
{
	// No input must mean no output at all, so neither a substitute nor an escape may appear.
	for (uint32 encoding : {0u, 11u, 13u, 15u}) {
		Result r = ToUtf8(encoding, "");
		EXPECT_EQ(B_OK, r.status);
		EXPECT_EQ("", r.text);
		EXPECT_EQ(0, r.consumed);
		EXPECT_EQ("", FromUtf8(encoding, "").text);
	}
}

TEST(ConvertUtf8, UnconvertibleInputBecomesTheSubstitute)
{
	// Malformed input costs one substitute for each lost byte, while a valid character that the
	// target lacks costs one in total. So the three bytes edb080 give 1a1a1a, but the four bytes
	// f09f9880 written as JIS give a single 1a. After an unknown escape only the ESC is lost:
	// 1b284361 gives 1a284361.
	struct Case {
		bool toUtf8;
		uint32 encoding;
		const char* inputHex;
		const char* outputHex;
	} cases[] = {
		// windows-1252 leaves 0x81 undefined.
		{true, B_MS_WINDOWS_CONVERSION, "61818d62", "611a1a62"},
		// A Shift-JIS lead byte followed by ASCII: only the lead byte is lost.
		{true, B_SJIS_CONVERSION, "8120", "1a20"},
		{true, B_EUC_CONVERSION, "a1", ""},  // cut off, not bad
		{true, B_EUC_CONVERSION, "a12162", "1a2162"},
		// UTF-8 is checked: stray, overlong and surrogate bytes are each lost.
		{true, B_UNICODE_CONVERSION, "61ff62", "611a62"},
		{true, B_UNICODE_CONVERSION, "c0af41", "1a1a41"},
		{true, B_UNICODE_CONVERSION, "eda08041", "1a1a1a41"},
		{true, B_UNICODE_CONVERSION, "80c3a9", "1ac3a9"},
		// 8-bit bytes and unknown escapes have no place in ISO-2022-JP.
		{true, B_JIS_CONVERSION, "61e962", "611a62"},
		{true, B_JIS_CONVERSION, "1b2843" "61", "1a284361"},
		// Row 13 of the NEC extensions is not in JIS X 0208.
		{true, B_JIS_CONVERSION, "1b24422d211b284a", "1a"},
		{false, B_ISO1_CONVERSION, "e282ac", "1a"},                 // €
		{false, B_KOI8R_CONVERSION, "61e697a562", "611a62"},        // 日
		{false, B_UNICODE_CONVERSION, "f09f9880", "f09f9880"},      // kept whole
		{false, B_UNICODE_CONVERSION, "61ff62", "611a62"},          // not UTF-8
		{false, B_ISO1_CONVERSION, "61ff62", "611a62"},             // not UTF-8
		{false, B_ISO1_CONVERSION, "edb080", "1a1a1a"},             // a surrogate
		{false, B_EUC_CONVERSION, "e0808061", "1a1a1a61"},          // overlong
		{false, B_JIS_CONVERSION, "f09f9880", "1a"},
		// Half-width katakana have no place in ISO-2022-JP either.
		{false, B_JIS_CONVERSION, "efbdb1", "1a"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.encoding << " " << c.inputHex);
		std::string input = Bytes(c.inputHex);
		Result r = c.toUtf8 ? ToUtf8(c.encoding, input) : FromUtf8(c.encoding, input);
		EXPECT_EQ(B_OK, r.status);
		EXPECT_EQ(c.outputHex, Hex(r.text));
	}
}

TEST(ConvertUtf8, TextAfterManyBadBytesIsKept)
{
	std::string kanji, sjis, bad, expected;
	for (int i = 0; i < 200; i++) {
		kanji += "日";
		sjis += "\x93\xfa";
		bad += "\x81\x20";
		expected += "\x1a ";
	}
	// 400 bytes of bad pairs come first and turn into 400 bytes of output; the 200 Kanji behind
	// them must still arrive, at 600 bytes.
	EXPECT_EQ(expected + kanji, ToUtf8(B_SJIS_CONVERSION, bad + sjis).text);

	std::string emoji, substitutes;
	for (int i = 0; i < 100; i++) {
		emoji += "😀";
		substitutes += "\x1a";
	}
	// Here the output shrinks: 400 bytes of emoji become 100 substitutes, followed by 400 bytes of
	// Kanji.
	EXPECT_EQ(substitutes + sjis, FromUtf8(B_SJIS_CONVERSION, emoji + kanji).text);
}

TEST(ConvertUtf8, SubstituteIsTheCallersCharacter)
{
	char out[16];
	int32 srcLen = 3, dstLen = sizeof(out), state = 0;
	ASSERT_EQ(B_OK, convert_to_utf8(B_MS_WINDOWS_CONVERSION, "a\x81" "b", &srcLen, out, &dstLen,
		&state, '?'));
	EXPECT_EQ("a?b", std::string(out, dstLen));

	// One above 127 is the Latin-1 character of that code, in UTF-8.
	srcLen = 3, dstLen = sizeof(out);
	// The character 0xbf is written as c2 bf, so the output is four bytes long.
	ASSERT_EQ(B_OK, convert_to_utf8(B_MS_WINDOWS_CONVERSION, "a\x81" "b", &srcLen, out, &dstLen,
		&state, (char)0xbf));
	EXPECT_EQ("a¿b", std::string(out, dstLen));
}

TEST(ConvertUtf8, StopsBeforeACharacterThatDoesNotFit)
{
	// Each of the three Kanji takes three bytes of UTF-8.
	Result r = ToUtf8(B_EUC_CONVERSION, Bytes("c6fccbdcb8ec"), 8);
	EXPECT_EQ(B_OK, r.status);
	EXPECT_EQ("日本", r.text);
	EXPECT_EQ(4, r.consumed);

	// Not even the first Kanji fits, so nothing is written and nothing consumed. Stream() treats
	// that as the end of progress.
	r = ToUtf8(B_EUC_CONVERSION, Bytes("c6fccbdcb8ec"), 2);
	EXPECT_EQ("", r.text);
	EXPECT_EQ(0, r.consumed);

	// Five bytes hold two double-byte codes. The count consumed is in UTF-8 bytes, 3 for each
	// Kanji.
	r = FromUtf8(B_SJIS_CONVERSION, "日本語", 5);
	EXPECT_EQ("93fa967b", Hex(r.text));
	EXPECT_EQ(6, r.consumed);

	// A substitute that does not fit is not written, and its byte not consumed.
	r = ToUtf8(B_MS_WINDOWS_CONVERSION, Bytes("61816c"), 1);
	EXPECT_EQ("a", r.text);
	EXPECT_EQ(1, r.consumed);

	r = FromUtf8(B_UNICODE_CONVERSION, "a😀", 3);
	EXPECT_EQ("61", Hex(r.text));
	EXPECT_EQ(1, r.consumed);
	// After the "a" three bytes remain, one too few for the emoji.
	r = ToUtf8(B_UNICODE_CONVERSION, "a😀", 4);
	EXPECT_EQ("61", Hex(r.text));
	EXPECT_EQ(1, r.consumed);
}

TEST(ConvertUtf8, SmallOutputChunksGiveTheWholeConversion)
{
	const char* text = "Grüße, 日本語のテキスト ① \\ ok 😀 done";
	for (uint32 encoding : {B_SJIS_CONVERSION, B_EUC_CONVERSION, B_JIS_CONVERSION,
			B_UNICODE_CONVERSION, B_ISO1_CONVERSION}) {
		SCOPED_TRACE(testing::Message() << "encoding " << encoding);
		// A single call with ample room gives the reference for all chunk sizes.
		std::string whole = FromUtf8(encoding, text).text;
		// Five bytes hold the longest step: an escape and a Kanji.
		for (int32 chunk : {5, 6, 7, 11}) {
			SCOPED_TRACE(testing::Message() << "chunk " << chunk);
			EXPECT_EQ(whole, Stream(false, encoding, text, chunk));
			// Compared with the decoded form of the whole and not with the text itself, because
			// characters an encoding lacks have already become substitutes.
			std::string back = ToUtf8(encoding, whole).text;
			EXPECT_EQ(back, Stream(true, encoding, whole, chunk + 3));
		}
	}
}

TEST(ConvertUtf8, CutOffSequenceIsLeftForTheNextCall)
{
	// Shift-JIS: the lead byte of the second Kanji ends the first piece.
	std::string sjis = Bytes("93fa967b");
	// The piece is 93 fa 96. The first two bytes form a Kanji; 96 is not consumed, so the next
	// call sees it together with 7b.
	Result first = ToUtf8(B_SJIS_CONVERSION, sjis.substr(0, 3));
	EXPECT_EQ("日", first.text);
	EXPECT_EQ(2, first.consumed);
	Result second = ToUtf8(B_SJIS_CONVERSION, sjis.substr(first.consumed));
	EXPECT_EQ("本", second.text);

	// UTF-8 cut inside a character.
	Result utf8 = FromUtf8(B_EUC_CONVERSION, std::string_view("a日", 3));
	EXPECT_EQ("a", utf8.text);
	EXPECT_EQ(1, utf8.consumed);

	// Checked UTF-8: the first byte of a character at the end.
	Result checked = ToUtf8(B_UNICODE_CONVERSION, Bytes("41c3"));
	EXPECT_EQ("A", checked.text);
	EXPECT_EQ(1, checked.consumed);
}

TEST(ConvertUtf8, InputFedByteByByteDecodesAsWhole)
{
	struct Case {
		uint32 encoding;
		const char* text;
	} cases[] = {
		{B_SJIS_CONVERSION, "日本語 ok ①"},
		{B_EUC_CONVERSION, "日本語 ok"},
		{B_JIS_CONVERSION, "日本語 ok テスト."},
		{B_EUC_KR_CONVERSION, "한국어 ok"},
		{B_UNICODE_CONVERSION, "Aé日"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "encoding " << c.encoding);
		std::string encoded = FromUtf8(c.encoding, c.text).text;
		std::string decoded, pending;
		int32 state = 0;
		for (char byte : encoded) {
			pending += byte;
			// Bytes not yet consumed stay in pending and are offered again with the next one. The
			// state must travel along, as an escape read in an earlier call decides how later
			// bytes are read.
			Result r = ToUtf8(c.encoding, pending, -1, state);
			ASSERT_EQ(B_OK, r.status);
			decoded += r.text;
			pending.erase(0, r.consumed);
			state = r.state;
		}
		// Anything left here would be a sequence the converter never completed.
		EXPECT_EQ("", pending);
		EXPECT_EQ(c.text, decoded);
	}
}

TEST(ConvertUtf8, JisKanjiRunsEndWithEscToRoman)
{
	Result r = FromUtf8(B_JIS_CONVERSION, "a 日本 b 語");
	// The first two characters, "a ", are skipped. The escape to Roman comes before the space, and
	// "b " needs no further one.
	EXPECT_EQ("\x1b$BF|K\\\x1b(J b \x1b$B8l", r.text.substr(2));
	// The call ended inside Kanji; one more space with the same state closes it.
	Result space = FromUtf8(B_JIS_CONVERSION, " ", -1, r.state);
	EXPECT_EQ("\x1b(J ", space.text);
}

TEST(ConvertUtf8, JisAsciiNeedsNoEscapes)
{
	Result r = FromUtf8(B_JIS_CONVERSION, "plain text\r\n");
	EXPECT_EQ("plain text\r\n", r.text);
	// ASCII text leaves the state where it needs no escape, so the next call writes the space
	// alone.
	EXPECT_EQ(" ", FromUtf8(B_JIS_CONVERSION, " ", -1, r.state).text);
}

TEST(ConvertUtf8, JisYenSignIsRoman)
{
	// JIS Roman has the yen sign at 0x5c, where ASCII has the backslash, so the encoder must
	// switch sets first.
	EXPECT_EQ("\x1b(J\\", FromUtf8(B_JIS_CONVERSION, "¥").text);
}

TEST(ConvertUtf8, JisBothRomanAndAsciiEscapesEndKanji)
{
	// ESC ( B selects ASCII and ESC ( J selects Roman; letters have the same codes in both.
	std::string jis = "\x1b$BF|\x1b(Bab\x1b$BK\\\x1b(Jcd";
	EXPECT_EQ("日ab本cd", ToUtf8(B_JIS_CONVERSION, jis).text);
	// The older Kanji escape, the 1990 announcer, half-width katakana and JIS X 0212.
	EXPECT_EQ("日", ToUtf8(B_JIS_CONVERSION, "\x1b$@F|").text);
	EXPECT_EQ("日", ToUtf8(B_JIS_CONVERSION, "\x1b&@\x1b$BF|").text);
	EXPECT_EQ("ｱx", ToUtf8(B_JIS_CONVERSION, "\x1b(I1\x1b(Bx").text);
	EXPECT_EQ("丂", ToUtf8(B_JIS_CONVERSION, "\x1b$(D0!").text);
	// Line ends inside Kanji are still line ends.
	EXPECT_EQ("日\r\n本", ToUtf8(B_JIS_CONVERSION, "\x1b$BF|\r\nK\\").text);
}

TEST(ConvertUtf8, JisStateCarriesAcrossDecodingCalls)
{
	Result first = ToUtf8(B_JIS_CONVERSION, "\x1b$BF|");
	EXPECT_EQ("日", first.text);
	// K and backslash are the bytes 4b 5c. They read as one Kanji only because the first call's
	// state says that Kanji mode is still on.
	Result second = ToUtf8(B_JIS_CONVERSION, "K\\\x1b(J!", -1, first.state);
	EXPECT_EQ("本!", second.text);
	// The escape to Roman must be in the returned state, or "!" would be taken for the first half
	// of a Kanji.
	EXPECT_EQ("!", ToUtf8(B_JIS_CONVERSION, "!", -1, second.state).text);

	// A fresh state reads plain text, and garbage in the state is a fresh one.
	EXPECT_EQ("K\\", ToUtf8(B_JIS_CONVERSION, "K\\", -1, 0).text);
	EXPECT_EQ("K\\", ToUtf8(B_JIS_CONVERSION, "K\\", -1, 12345).text);
}

TEST(ConvertUtf8, JisEscapeThatDoesNotFitIsNotWritten)
{
	// The first Kanji needs 3 bytes of escape and 2 of code. With room for 4 the escape is held
	// back too, and the state stays 0 so that the next call writes it.
	Result r = FromUtf8(B_JIS_CONVERSION, "日本", 4);
	EXPECT_EQ("", r.text);
	EXPECT_EQ(0, r.consumed);
	EXPECT_EQ(0, r.state);

	// The first step takes 5 of the 6 bytes, and the second Kanji needs two more.
	r = FromUtf8(B_JIS_CONVERSION, "日本", 6);
	EXPECT_EQ("\x1b$BF|", r.text);
	EXPECT_EQ(3, r.consumed);
}

TEST(ConvertUtf8, ThreadsConvertAtTheSameTime)
{
	const char* text = "日本語のテキストと English text, 한국어 ";
	// The Hangul in the text exists in neither encoding, so these references contain substitutes.
	std::string sjis = FromUtf8(B_SJIS_CONVERSION, text).text;
	std::string euc = FromUtf8(B_EUC_CONVERSION, text).text;
	std::vector<std::thread> threads;
	// Each thread writes only its own element, and the counts are read after the joins, so no lock
	// is needed.
	std::vector<int> failures(8, 0);
	for (int t = 0; t < 8; t++) {
		// The index is captured by value because the loop goes on changing it while the thread
		// runs.
		threads.emplace_back([&, t] {
			for (int i = 0; i < 300; i++) {
				// Neighbouring threads start with different encodings and each alternates, so both
				// converters are in use at once.
				uint32 encoding = (i + t) % 2 ? B_SJIS_CONVERSION : B_EUC_CONVERSION;
				const std::string& expected = encoding == B_SJIS_CONVERSION ? sjis : euc;
				if (FromUtf8(encoding, text).text != expected)
					failures[t]++;
				// Only the start is checked, because the Hangul at the end does not survive the
				// encoding.
				if (ToUtf8(encoding, expected).text.find("日本語") != 0)
					failures[t]++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < 8; t++)
		EXPECT_EQ(0, failures[t]) << "thread " << t;
}
