#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "CPreferences.h"
#include "CToken.h"
#include "CoreTestSupport.h"
#include "Font.h"
#include "GraphicsDefs.h"
#include "Screen.h"
#include "TemporaryVolume.h"
#include "Utilities.h"

TEST(StringCompare, IgnoresCaseAndStopsAtTheFirstDifference)
{
	struct Case {
		const char* a;
		const char* b;
		int32 n;
		int32 result;
	} cases[] = {
		{"mailto:", "MAILTO:x", 7, 0},
		{"abc", "ABD", 3, -1},
		{"abd", "ABC", 3, 1},
		{"abc", "abd", 2, 0},
		{"ab", "abc", 3, -1},
		{"abc", "ab", 3, 1},
		{"abc", "abc", 10, 0},
		{"x", "y", 0, 0},
		{"x", "y", -1, 0},
		{"[", "{", 1, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.n);
		EXPECT_EQ(c.result, strincmp(c.a, c.b, c.n));
	}
	EXPECT_EQ(0, stricmp("Subject:", "SUBJECT:"));
	EXPECT_EQ(-1, stricmp("subject", "subjects"));
	EXPECT_EQ(1, stricmp("subjects", "subject"));
}

TEST(StringSearch, FindsIgnoringCase)
{
	const char* text = "From: a\r\nContent-TYPE: text/plain";
	EXPECT_EQ(text + 9, stristr(text, "content-type:"));
	EXPECT_EQ(nullptr, stristr(text, "Subject:"));
	EXPECT_EQ(text, stristr(text, ""));
	EXPECT_EQ(nullptr, stristr("", "a"));
}

TEST(StringReplace, ReplacesEveryOccurrenceInPlace)
{
	struct Case {
		const char* text;
		const char* find;
		const char* replacement;
		const char* result;
	} cases[] = {
		{"a\r\n b\r\n\tc", "\r\n ", " ", "a b\r\n\tc"},
		{"x,,y,,,z", ",,", ",", "x,y,,z"},
		{"ABCabc", "b", "", "ACac"},
		{"aaaa", "aa", "a", "aa"},
		{"none here", "zz", "z", "none here"},
		{"short", "o", "longer", "short"},
		{"empty find", "", "x", "empty find"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		std::string text = c.text;
		EXPECT_EQ(text.data(), SearchReplace(text.data(), c.find, c.replacement));
		EXPECT_STREQ(c.result, text.c_str());
	}
}

TEST(StringTrim, RemovesSurroundingWhiteSpace)
{
	struct Case {
		const char* text;
		const char* result;
	} cases[] = {
		{"  Work \t\r\n", "Work"}, {"Work", "Work"}, {"   ", ""}, {"", ""}, {" a b ", "a b"},
	};
	for (const Case& c : cases) {
		std::string text = c.text;
		EXPECT_STREQ(c.result, Trim(text.data()));
	}
}

TEST(StripWhiteSpace, KeepsSpacesInsideBrackets)
{
	struct Case {
		const char* text;
		const char* result;
	} cases[] = {
		{"ann@a.org , bob@b.org,  [My Friends] , {Old Pals}", "ann@a.org,bob@b.org,[My Friends],{Old Pals}"},
		{"a b\tc", "ab\tc"},
		{"[a b] c [d e", "[a b]c[d e"},
		{"", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		char* result = StripWhiteSpace(c.text);
		EXPECT_STREQ(c.result, result);
		delete[] result;
	}
}

TEST(ValidURLCharacter, EndsLinksAtTheUsualCharacters)
{
	for (char c : std::string("\t\n \"()<>[\\]`{|}", 16))
		EXPECT_FALSE(ValidURLCharacter(c)) << (int)c;
	EXPECT_FALSE(ValidURLCharacter('\0'));
	for (char c : std::string("aZ09:/?#@!$&'*+,;=%-._~"))
		EXPECT_TRUE(ValidURLCharacter(c)) << c;
}

TEST(Tokenizer, SplitsAtEverySeparator)
{
	struct Case {
		const char* text;
		std::vector<std::string> tokens;
	} cases[] = {
		{"a,b", {"a", "b"}},
		{"a,,b", {"a", "", "b"}},
		{",a", {"", "a"}},
		{"a,", {"a"}},
		{"a,,", {"a", ""}},
		{"", {}},
		{",", {""}},
		{"Friends,Family,Work", {"Friends", "Family", "Work"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		CToken token(c.text, ',');
		std::vector<std::string> tokens;
		while (const char* t = token.NextToken())
			tokens.push_back(t);
		EXPECT_EQ(c.tokens, tokens);
		EXPECT_EQ(nullptr, token.NextToken());
		token.Reset();
		if (!c.tokens.empty()) {
			EXPECT_EQ(c.tokens[0], token.NextToken());
		}
	}
}

TEST(UniqueName, TakesTheFirstFreeNumber)
{
	TemporaryVolume volume;
	ASSERT_EQ(B_OK, create_directory(PREF_FILTERS_PATH, 0755));
	BDirectory folder(PREF_FILTERS_PATH);

	char* name = GetNewUniqueName(folder, "Untitled");
	EXPECT_STREQ("Untitled 1", name);
	MakeFile(PREF_FILTERS_PATH, name, nullptr);
	delete[] name;
	name = GetNewUniqueName(folder, "Untitled");
	EXPECT_STREQ("Untitled 2", name);
	delete[] name;

	MakeFile(PREF_FILTERS_PATH, "Work", nullptr);
	name = GetNewUniqueName(folder, "Work");
	EXPECT_STREQ("Work 1", name);
	delete[] name;

	// A folder of that name counts too, and a long base is cut to fit.
	ASSERT_EQ(B_OK, create_directory((std::string(PREF_FILTERS_PATH) + "/Work 1").c_str(), 0755));
	name = GetNewUniqueName(folder, "Work");
	EXPECT_STREQ("Work 2", name);
	delete[] name;

	// The cut falls inside the "é" at bytes 252 and 253: it goes whole.
	std::string longBase(300, 'x');
	longBase.replace(252, 2, "é");
	name = GetNewUniqueName(folder, longBase.c_str());
	EXPECT_EQ(std::string(252, 'x') + " 1", name);
	MakeFile(PREF_FILTERS_PATH, name, nullptr);
	delete[] name;
}

TEST(Screen, CentredRectangleUsesTheScreenSize)
{
	BRect screen = BScreen().Frame();
	BRect frame = CenteredScreenRect(600, 450);
	EXPECT_FLOAT_EQ((screen.right - screen.left) / 2 - 300, frame.left);
	EXPECT_FLOAT_EQ((screen.bottom - screen.top) / 2 - 225, frame.top);
	EXPECT_FLOAT_EQ(frame.left + 600, frame.right);
	EXPECT_FLOAT_EQ(frame.top + 450, frame.bottom);
}

TEST(Icons, TintKeepsTheTransparentIndex)
{
	BRect bounds(0, 0, 15, 15);
	BBitmap source(bounds, B_CMAP8);
	BBitmap target(bounds, B_CMAP8);
	ASSERT_EQ(256, source.BitsLength());
	uint8* bits = static_cast<uint8*>(source.Bits());
	for (int i = 0; i < 256; i++)
		bits[i] = (uint8)i;

	TintIcon(&source, &target, B_DARKEN_2_TINT);
	BScreen screen;
	const uint8* tinted = static_cast<const uint8*>(target.Bits());
	EXPECT_EQ(255, tinted[255]);
	int changed = 0;
	for (int i = 0; i < 255; i++) {
		uint8 expected = screen.IndexForColor(tint_color(screen.ColorForIndex(i), B_DARKEN_2_TINT));
		EXPECT_EQ(expected, tinted[i]) << i;
		changed += expected != i;
	}
	EXPECT_GT(changed, 100);

	TintIcon(&source, &target, B_NO_TINT);
	for (int i = 0; i < 256; i++)
		EXPECT_EQ(i, static_cast<const uint8*>(target.Bits())[i]);
}

TEST(Fonts, PlainFontHeightIsAscentPlusDescent)
{
	font_height height;
	be_plain_font->GetHeight(&height);
	EXPECT_FLOAT_EQ(height.ascent + height.descent, GetBePlainFontHeight());
	EXPECT_GT(GetBePlainFontHeight(), 5);
}

namespace {

// Dates in a fixed zone, with a settings store for the 12/24-hour choice.
class Dates : public testing::Test {
protected:
	void SetUp() override
	{
		setenv("TZ", "UTC", 1);
		tzset();
		fPreferences = new CPreferences;
		gPreferences = fPreferences;
	}

	void TearDown() override
	{
		gPreferences = nullptr;
		delete fPreferences;
	}

	static std::string Date(float width, time_t when)
	{
		BString out;
		DateToString(width, &out, when);
		return out.String();
	}

	static std::string Relative(time_t when)
	{
		BString out;
		CalculateRelativeTime(10000, &out, when);
		return out.String();
	}

	// Today at 00:00:01 here.
	static time_t StartOfToday()
	{
		time_t now = time(nullptr);
		struct tm local;
		localtime_r(&now, &local);
		local.tm_hour = 0;
		local.tm_min = 0;
		local.tm_sec = 1;
		return mktime(&local);
	}

	CPreferences* fPreferences;
};

// Tuesday, 1 December 2026, 15:07:00 UTC.
const time_t kWhen = 1796137620;

}  // namespace

TEST_F(Dates, LongestTextThatFitsIsChosen)
{
	const char* ladder[] = {
		"Tuesday, December 01 2026, 03:07 PM",
		"Tuesday, Dec 01 2026, 03:07 PM",
		"Tue, December 01 2026, 03:07 PM",
		"Tue, Dec 01 2026, 03:07 PM",
		"Dec 01 2026, 03:07 PM",
		"12/01/26, 03:07 PM",
	};
	EXPECT_EQ(ladder[0], Date(100000, kWhen));
	// The first of the ladder narrower than the width, whichever that is.
	for (const char* text : ladder) {
		SCOPED_TRACE(text);
		float width = be_plain_font->StringWidth(text) + 0.5f;
		const char* expected = nullptr;
		for (const char* candidate : ladder) {
			if (be_plain_font->StringWidth(candidate) < width) {
				expected = candidate;
				break;
			}
		}
		ASSERT_NE(nullptr, expected);
		EXPECT_EQ(expected, Date(width, kWhen));
	}
	EXPECT_EQ(ladder[5], Date(be_plain_font->StringWidth(ladder[5]) + 0.5f, kWhen));
	// Nothing fits: the shortest, unmeasured.
	EXPECT_EQ("12/01/26", Date(0, kWhen));
	EXPECT_EQ("12/01/26", Date(be_plain_font->StringWidth(ladder[5]), kWhen));
}

TEST_F(Dates, TwentyFourHourFormatFollowsTheSetting)
{
	fPreferences->SetBool(PREF_USE_24_HOUR_FORMAT, true);
	EXPECT_EQ("Tuesday, December 01 2026, 15:07", Date(100000, kWhen));
	EXPECT_EQ("12/01/26, 15:07", Date(be_plain_font->StringWidth("12/01/26, 15:07") + 0.5f, kWhen));
}

TEST_F(Dates, RecentDatesAreRelative)
{
	time_t start = StartOfToday();
	struct tm local;
	time_t noonYesterday = start - 86400 + 12 * 3600;
	localtime_r(&noonYesterday, &local);
	char weekday[32];
	strftime(weekday, sizeof(weekday), "%A", &local);

	EXPECT_EQ("Today, 12:00 PM", Relative(start + 12 * 3600 - 1));
	EXPECT_EQ(std::string(weekday) + ", 12:00 PM", Relative(noonYesterday - 1));
	fPreferences->SetBool(PREF_USE_24_HOUR_FORMAT, true);
	EXPECT_EQ("Today, 09:30", Relative(start + 9 * 3600 + 30 * 60 - 1));
	EXPECT_EQ(std::string(weekday) + ", 12:00", Relative(noonYesterday - 1));
	fPreferences->SetBool(PREF_USE_24_HOUR_FORMAT, false);

	// Seven days ago, the start of today itself and tomorrow give the date.
	BString full;
	for (time_t when : {start - 7 * 86400 + 3600, start, start + 86400 + 60}) {
		DateToString(10000, &full, when);
		EXPECT_EQ(full.String(), Relative(when));
		EXPECT_EQ(std::string::npos, Relative(when).find("Today"));
	}
	// Six days ago is still a weekday.
	time_t sixDays = start - 6 * 86400 + 60;
	localtime_r(&sixDays, &local);
	strftime(weekday, sizeof(weekday), "%A, %I:%M %p", &local);
	EXPECT_EQ(weekday, Relative(sixDays));
}
