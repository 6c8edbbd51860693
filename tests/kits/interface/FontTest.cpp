/*
 * Checks font enumeration, name lookup, measuring and truncation. Widths depend on the installed
 * fonts, so most expectations compare one measurement with another instead of with a fixed number.
 * The helpers turn the name buffers of a BFont into strings, look a family up in the enumeration
 * and check that truncated text is still well formed. No test creates an application, so the
 * global system fonts must be usable without one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Font.h"
#include "String.h"

namespace {

// GetFamilyAndStyle() fills both buffers, so the style is fetched and dropped. The return converts
// the local array to a string, which copies it.
std::string
family_of(const BFont& font)
{
	font_family family;
	font_style style;
	font.GetFamilyAndStyle(&family, &style);
	return family;
}

std::string
style_of(const BFont& font)
{
	font_family family;
	font_style style;
	font.GetFamilyAndStyle(&family, &style);
	return style;
}

// Walks the whole enumeration and compares names exactly, including case. The flags are written
// only on a match, so callers should initialise their variable.
bool
is_installed(const std::string& name, uint32* flags = nullptr)
{
	for (int32 i = 0; i < count_font_families(); i++) {
		font_family family;
		uint32 familyFlags = 0;
		if (get_font_family(i, &family, &familyFlags) == B_OK && name == family) {
			if (flags != nullptr)
				*flags = familyFlags;
			return true;
		}
	}
	return false;
}

// The UTF-8 form of U+2026, three bytes long, so a search for it matches only the complete
// character.
const char* kEllipsis = "\xe2\x80\xa6";

// Checks lead bytes and the number of continuation bytes after each, which is what a cut inside a
// character would break. A string ending in a lone 0xc3 fails at the terminator, since 0 is not a
// continuation byte, so the loop does not run past the end.
bool
is_valid_utf8(const char* text)
{
	const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
	while (*s != 0) {
		// Number of continuation bytes the lead byte calls for: 0xd7 gives 1 and 0xe2 gives 2. A
		// stray continuation byte such as 0xa9 matches no pattern and gives -1.
		int follow = *s < 0x80 ? 0 : (*s & 0xe0) == 0xc0 ? 1 : (*s & 0xf0) == 0xe0 ? 2
			: (*s & 0xf8) == 0xf0 ? 3 : -1;
		if (follow < 0)
			return false;
		s++;
		for (int i = 0; i < follow; i++, s++) {
			if ((*s & 0xc0) != 0x80)
				return false;
		}
	}
	return true;
}

}  // namespace

TEST(BFont, EnumerationIsNonEmptyAndSorted)
{
	int32 families = count_font_families();
	ASSERT_GT(families, 0);
	std::string previous;
	for (int32 i = 0; i < families; i++) {
		font_family family;
		ASSERT_EQ(get_font_family(i, &family), B_OK);
		if (i > 0) {
			// Strictly less, ignoring case, so this rules out duplicates as well as wrong order.
			EXPECT_LT(strcasecmp(previous.c_str(), family), 0) << previous << " / " << family;
		}
		previous = family;
		int32 styles = count_font_styles(family);
		EXPECT_GT(styles, 0) << family;
		std::string previousStyle;
		for (int32 j = 0; j < styles; j++) {
			font_style style;
			uint16 face = 0;
			ASSERT_EQ(get_font_style(family, j, &style, &face), B_OK);
			// A regular style must also report a face bit; zero is not a valid answer.
			EXPECT_NE(face, 0);
			if (j > 0) {
				EXPECT_LT(strcasecmp(previousStyle.c_str(), style), 0);
			}
			previousStyle = style;
		}
	}
	font_family family;
	// Valid indices end at families - 1, so the count itself is the first one out of range.
	EXPECT_NE(get_font_family(families, &family), B_OK);
	EXPECT_NE(get_font_family(-1, &family), B_OK);
	font_style style;
	EXPECT_NE(get_font_style("No Such Family", 0, &style), B_OK);
	EXPECT_EQ(count_font_styles("No Such Family"), 0);
}

TEST(BFont, StoredFamilyNamesMapToInstalledFamilies)
{
	// A stored name, and whether the family it resolves to must be fixed width.
	struct Case {
		const char* family;
		const char* style;
		bool fixed;
	};
	const Case cases[] = {
		{"Swis721 BT", "Roman", false},
		{"Dutch801 Rm BT", "Roman", false},
		{"Courier10 BT", "Roman", true},
		{"No Such Family At All", "Regular", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.family);
		BFont font;
		// Succeeds even for a name that matches nothing; the font then takes an installed family,
		// and family_of() returns that one rather than the name passed in.
		ASSERT_EQ(font.SetFamilyAndStyle(c.family, c.style), B_OK);
		uint32 flags = 0;
		EXPECT_TRUE(is_installed(family_of(font), &flags)) << family_of(font);
		EXPECT_EQ((flags & B_IS_FIXED) != 0, c.fixed) << family_of(font);
		EXPECT_EQ(font.Face() & (B_BOLD_FACE | B_ITALIC_FACE), 0);
		EXPECT_GT(font.StringWidth("Mail"), 0);
	}
	BFont swiss;
	swiss.SetFamilyAndStyle("Swis721 BT", "Roman");
	EXPECT_EQ(family_of(swiss), family_of(*be_plain_font));
	EXPECT_EQ(style_of(swiss), style_of(*be_plain_font));
}

TEST(BFont, StylesAndFacesResolveWithinTheFamily)
{
	BFont font;
	// Needs DejaVu Sans and, further down, DejaVu Serif on the machine, since the resolved names
	// are compared exactly.
	font.SetFamilyAndStyle("DejaVu Sans", "Bold");
	EXPECT_EQ(style_of(font), "Bold");
	EXPECT_NE(font.Face() & B_BOLD_FACE, 0);
	font.SetFamilyAndStyle("DejaVu Sans", "Italic");  // the family calls it Oblique
	EXPECT_NE(font.Face() & B_ITALIC_FACE, 0);
	EXPECT_EQ(font.Face() & B_BOLD_FACE, 0);
	// Changes the style by face bits alone and must not leave the family to find a match.
	font.SetFace(B_BOLD_FACE | B_ITALIC_FACE);
	EXPECT_EQ(font.Face() & (B_BOLD_FACE | B_ITALIC_FACE), B_BOLD_FACE | B_ITALIC_FACE);
	EXPECT_EQ(family_of(font), "DejaVu Sans");
	// The requested face replaces the bold and italic left from the step above; nothing carries
	// over.
	font.SetFamilyAndFace("DejaVu Serif", B_REGULAR_FACE);
	EXPECT_EQ(family_of(font), "DejaVu Serif");
	EXPECT_EQ(font.Face(), B_REGULAR_FACE);
	EXPECT_EQ(font.SetFamilyAndStyle(nullptr, nullptr), B_BAD_VALUE);
}

TEST(BFont, SystemFonts)
{
	EXPECT_EQ(be_plain_font->Size(), 10.0f);
	EXPECT_EQ(be_plain_font->Face(), B_REGULAR_FACE);
	EXPECT_EQ(be_bold_font->Size(), 12.0f);
	EXPECT_NE(be_bold_font->Face() & B_BOLD_FACE, 0);
	EXPECT_EQ(be_fixed_font->Size(), 12.0f);
	EXPECT_TRUE(be_fixed_font->IsFixed());
	EXPECT_FALSE(be_plain_font->IsFixed());
	// The narrowest and widest letters come out equal only if every advance is the same.
	EXPECT_EQ(be_fixed_font->StringWidth("iiii"), be_fixed_font->StringWidth("MMMM"));
	BFont copy(be_bold_font);
	EXPECT_EQ(copy, *be_bold_font);
	EXPECT_NE(copy, *be_plain_font);
	// A default constructed font starts out as the plain system font.
	BFont defaultFont;
	EXPECT_EQ(defaultFont, *be_plain_font);
}

TEST(BFont, SizeIsInPixels)
{
	BFont font(be_plain_font);
	font_height height;
	font.GetHeight(&height);
	// Ascent plus descent at size 10, kept because the height structure is filled again for size
	// 20.
	float em10 = height.ascent + height.descent;
	EXPECT_GT(height.ascent, 7.0f);
	EXPECT_GT(height.descent, 1.0f);
	EXPECT_GT(em10, 9.0f);
	EXPECT_LT(em10, 15.0f);
	EXPECT_GE(height.leading, 0.0f);
	float width10 = font.StringWidth("The quick brown fox");
	font.SetSize(20);
	font.GetHeight(&height);
	// Doubling the size must double the metrics almost exactly, which rounding to whole pixels
	// would normally spoil.
	EXPECT_NEAR(height.ascent + height.descent, 2 * em10, 0.01f);
	EXPECT_NEAR(font.StringWidth("The quick brown fox"), 2 * width10, 0.05f);
}

TEST(BFont, StringWidthCountsBytesAndCharacters)
{
	const BFont& font = *be_plain_font;
	EXPECT_EQ(font.StringWidth(""), 0.0f);
	EXPECT_EQ(font.StringWidth(nullptr), 0.0f);
	EXPECT_EQ(font.StringWidth("Hello", 0), 0.0f);
	// The length is in bytes and limits what is measured. The next line passes more than the
	// string holds, and measuring stops at the terminator.
	EXPECT_FLOAT_EQ(font.StringWidth("Hello world", 5), font.StringWidth("Hello"));
	EXPECT_FLOAT_EQ(font.StringWidth("Hello", 50), font.StringWidth("Hello"));
	EXPECT_GT(font.StringWidth("W"), font.StringWidth("i"));
	// Accented, Greek and Cyrillic letters, and a two-byte character cut in half.
	EXPECT_GT(font.StringWidth("caf\xc3\xa9 \xce\xb1\xce\xb2 \xd0\xb4"), font.StringWidth("caf"));
	// Four bytes cover "caf" and only the first half of the last character, which must still
	// measure.
	EXPECT_GT(font.StringWidth("caf\xc3\xa9", 4), 0.0f);
	// Invalid bytes and control characters still measure.
	EXPECT_GT(font.StringWidth("bad \xff\xfe bytes"), font.StringWidth("bad  bytes"));
	EXPECT_FLOAT_EQ(font.StringWidth("a\tb"), font.StringWidth("a b"));

	// Strings, byte lengths and results are parallel arrays; each width must match a single
	// StringWidth() call.
	const char* strings[] = {"one", "two words", ""};
	int32 lengths[] = {3, 9, 0};
	float widths[3];
	font.GetStringWidths(strings, lengths, 3, widths);
	EXPECT_FLOAT_EQ(widths[0], font.StringWidth("one"));
	EXPECT_FLOAT_EQ(widths[1], font.StringWidth("two words"));
	EXPECT_EQ(widths[2], 0.0f);
}

TEST(BFont, ShapedTextMeasures)
{
	const BFont& font = *be_plain_font;
	// Hebrew, a combining accent and a character no font may have.
	const char* texts[] = {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "e\xcc\x81", "\xf0\x9f\x98\x80 x"};
	for (const char* text : texts) {
		float width = font.StringWidth(text);
		EXPECT_GT(width, 0.0f) << text;
		// Measuring the same text again must give the identical value, so the comparison is exact.
		EXPECT_EQ(font.StringWidth(text), width);
	}
}

TEST(BFont, TruncationModes)
{
	const BFont& font = *be_plain_font;
	const char* text = "Re: the quarterly figures for the northern region";
	float full = font.StringWidth(text);
	// The text starts with 'R' and ends with 'n', so looking at the first and last byte shows
	// which ends survived the cut. With the ellipsis at an end, that byte belongs to the ellipsis
	// instead.
	struct Case {
		uint32 mode;
		bool keepsStart;
		bool keepsEnd;
	};
	const Case cases[] = {
		{B_TRUNCATE_END, true, false},
		{B_TRUNCATE_BEGINNING, false, true},
		{B_TRUNCATE_MIDDLE, true, true},
		{B_TRUNCATE_SMART, true, true},
	};
	for (const Case& c : cases) {
		// The last width is one pixel too narrow for the full text, the smallest case here that
		// still has to cut.
		for (float width : {full * 0.3f, full * 0.6f, full - 1}) {
			SCOPED_TRACE(testing::Message() << "mode " << c.mode << " width " << width);
			BString result(text);
			font.TruncateString(&result, c.mode, width);
			EXPECT_LE(font.StringWidth(result.String()), width);
			// Guards against cutting too much: the unused space must stay below two wide letters.
			EXPECT_GT(font.StringWidth(result.String()), width - 2 * font.StringWidth("W"));
			ASSERT_NE(result.FindFirst(kEllipsis), -1) << result.String();
			EXPECT_EQ(result.String()[0] == 'R', c.keepsStart) << result.String();
			EXPECT_EQ(result.String()[result.Length() - 1] == 'n', c.keepsEnd) << result.String();
		}
	}
	BString fits(text);
	// A width equal to the text's own is enough, so nothing is cut.
	font.TruncateString(&fits, B_TRUNCATE_END, full);
	EXPECT_EQ(fits, text);
	BString none(text);
	// Not even the ellipsis fits into one pixel, and the result is empty.
	font.TruncateString(&none, B_TRUNCATE_END, 1);
	EXPECT_EQ(none, "");

	const char* inputs[] = {text, "short"};
	BString results[2];
	font.GetTruncatedStrings(inputs, 2, B_TRUNCATE_END, full / 2, results);
	BString expected(text);
	font.TruncateString(&expected, B_TRUNCATE_END, full / 2);
	EXPECT_EQ(results[0], expected);
	EXPECT_EQ(results[1], "short");
	// The caller provides the buffers. The text is 49 bytes and the ellipsis adds 3, so 128 leaves
	// room for the terminator.
	char buffer0[128];
	char buffer1[128];
	char* buffers[] = {buffer0, buffer1};
	font.GetTruncatedStrings(inputs, 2, B_TRUNCATE_END, full / 2, buffers);
	EXPECT_STREQ(buffer0, expected.String());
	EXPECT_STREQ(buffer1, "short");
}

TEST(BFont, TruncationKeepsCharactersWhole)
{
	const BFont& font = *be_plain_font;
	// French and Hebrew text with many two-byte characters, so a cut made by bytes would be likely
	// to split one.
	const char* texts[] = {"\xc3\xa9t\xc3\xa9 \xc3\xa0 la plage pendant tout le mois",
		"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d \xd7\x9e\xd7\x94"};
	for (const char* text : texts) {
		for (uint32 mode : {B_TRUNCATE_END, B_TRUNCATE_BEGINNING, B_TRUNCATE_MIDDLE}) {
			BString result(text);
			float width = font.StringWidth(text) / 2;
			font.TruncateString(&result, mode, width);
			EXPECT_LE(font.StringWidth(result.String()), width);
			EXPECT_TRUE(is_valid_utf8(result.String())) << result.String();
		}
	}
}

TEST(BFont, MeasuringFromManyThreadsAgrees)
{
	const char* texts[] = {"Inbox", "Re: lunch?", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "e\xcc\x81t\xc3\xa9"};
	// Measured on this thread before any other starts and only read afterwards, so it needs no
	// lock.
	std::vector<float> expected;
	for (const char* text : texts)
		expected.push_back(be_plain_font->StringWidth(text));
	std::vector<std::thread> threads;
	// One slot per thread, never resized while they run, so the counters need no lock either.
	std::vector<int> failures(8, 0);
	for (int t = 0; t < 8; t++) {
		// The index is captured by value because the loop changes it; the rest is captured by
		// reference and outlives the threads, which are joined below.
		threads.emplace_back([&, t] {
			BFont font(be_plain_font);
			// Sizes 10, 11 and 12 in turn: threads 0, 3 and 6 share size 10, so equal and
			// different sizes are in use at the same time.
			font.SetSize(10 + t % 3);
			for (int i = 0; i < 2000; i++) {
				size_t k = i % 4;
				if (be_plain_font->StringWidth(texts[k]) != expected[k])
					failures[t]++;
				BString truncated("A long subject that needs truncating in the list");
				font.TruncateString(&truncated, B_TRUNCATE_END, 80);
				if (font.StringWidth(truncated.String()) > 80)
					failures[t]++;
			}
		});
	}
	// All threads must have finished before the counters are read.
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < 8; t++)
		EXPECT_EQ(failures[t], 0) << t;
}
