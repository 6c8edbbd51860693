// The helpers that measure with the plain font or use the screen: no volume,
// but the font machinery, whose caches live until exit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Bitmap.h"
#include "CPreferences.h"
#include "Constants.h"
#include "Font.h"
#include "GraphicsDefs.h"
#include "Screen.h"
#include "Utilities.h"

TEST(Screen, CentredRectangleUsesTheScreenSize)
{
	BRect screen = BScreen().Frame();
	BRect frame = CenteredScreenRect(600, 450);
	// Half of 600 is 300 and half of 450 is 225, so the middle of the rectangle must fall on the
	// middle of the screen. Taking the frame from BScreen keeps the check valid whatever size the
	// display has.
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
	// A rectangle from 0 to 15 is 16 pixels wide, and at one byte a pixel its rows need no
	// padding: 16 * 16 = 256 bytes, one for each palette index.
	ASSERT_EQ(256, source.BitsLength());
	uint8* bits = static_cast<uint8*>(source.Bits());
	for (int i = 0; i < 256; i++)
		bits[i] = (uint8)i;

	TintIcon(&source, &target, B_DARKEN_2_TINT);
	BScreen screen;
	const uint8* tinted = static_cast<const uint8*>(target.Bits());
	// Index 255 is the transparent one in B_CMAP8. Tinted like a colour, it would turn the clear
	// area around an icon into a visible box.
	EXPECT_EQ(255, tinted[255]);
	int changed = 0;
	for (int i = 0; i < 255; i++) {
		uint8 expected = screen.IndexForColor(tint_color(screen.ColorForIndex(i), B_DARKEN_2_TINT));
		EXPECT_EQ(expected, tinted[i]) << i;
		changed += expected != i;
	}
	// Without this count the loop would also pass if the palette mapped each tinted colour back to
	// its own index.
	EXPECT_GT(changed, 100);

	// The target still holds the darkened icon, so this also shows that B_NO_TINT writes the
	// source's bytes over it instead of leaving the target alone.
	TintIcon(&source, &target, B_NO_TINT);
	for (int i = 0; i < 256; i++)
		EXPECT_EQ(i, static_cast<const uint8*>(target.Bits())[i]);
}

// Leading is not part of the height, so a caller that stacks lines has to add any gap itself.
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
		// The global is cleared before the delete so that it never points at a deleted store.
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
		// The one second is why callers subtract 1: start + 12 * 3600 is 12:00:01, and one less is
		// noon exactly.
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
		// A text is taken only when it is narrower than the width, hence the extra half. At
		// exactly its own width it is passed over, as the last check of this test shows.
		float width = be_plain_font->StringWidth(text) + 0.5f;
		const char* expected = nullptr;
		// In a proportional font a form higher up may be narrower than this one, so the expected
		// text is searched from the top instead of being taken to be this text.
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
	// A time has to be later than start to count as today, so 00:00:01 itself still gets the full
	// date.
	for (time_t when : {start - 7 * 86400 + 3600, start, start + 86400 + 60}) {
		DateToString(10000, &full, when);
		EXPECT_EQ(full.String(), Relative(when));
		EXPECT_EQ(std::string::npos, Relative(when).find("Today"));
	}
	// Six days ago is still a weekday.
	time_t sixDays = start - 6 * 86400 + 60;
	localtime_r(&sixDays, &local);
	// The buffer takes the time along with the weekday here: 60 seconds past start is 00:01:01,
	// which reads 12:01 AM.
	strftime(weekday, sizeof(weekday), "%A, %I:%M %p", &local);
	EXPECT_EQ(weekday, Relative(sixDays));
}
