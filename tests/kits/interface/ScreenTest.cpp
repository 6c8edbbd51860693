/*
 * Checks palette lookups in both directions, the screen frame, tinting, the UI colours, the beep
 * hook and cursor data. The colour tests turn a colour into an index and back, and compare the
 * result with the tables that the screen shares with system_colors(). The screen frame and the
 * beep hook live outside the objects under test, so the tests that change them put them back
 * before they end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Beep.h"
#include "Cursor.h"
#include "GraphicsDefs.h"
#include "Screen.h"
#include "private/BeepPrivate.h"
#include "private/CursorAccess.h"
#include "private/ScreenPrivate.h"

TEST(BScreen, EveryPaletteIndexRoundTrips)
{
	BScreen screen;
	// Stops before 255, the transparent entry. A colour stored twice could come back as just one
	// of its indices, so the round trip also shows that these 255 entries differ from one another.
	for (int i = 0; i < 255; i++) {
		rgb_color color = screen.ColorForIndex((uint8)i);
		EXPECT_EQ(color.alpha, 255) << i;
		EXPECT_EQ(screen.IndexForColor(color), i) << i;
		EXPECT_EQ(screen.IndexForColor(color.red, color.green, color.blue), i) << i;
	}
}

TEST(BScreen, IndexTwoFiftyFiveIsTransparent)
{
	BScreen screen;
	EXPECT_EQ(screen.ColorForIndex(B_TRANSPARENT_MAGIC_CMAP8), B_TRANSPARENT_COLOR);
	EXPECT_EQ(screen.IndexForColor(B_TRANSPARENT_COLOR), 255);
	// Any colour without alpha is "no pixel".
	EXPECT_EQ(screen.IndexForColor(make_color(10, 200, 30, 0)), 255);
	EXPECT_EQ(screen.ColorMap()->color_list[255], B_TRANSPARENT_COLOR);
}

TEST(BScreen, PaletteHoldsThePanelGreysAndNearestColours)
{
	BScreen screen;
	// The colour goes to an index and back and must come out unchanged, so a palette with merely
	// similar greys fails.
	for (int grey : {0, 96, 152, 184, 192, 216, 224, 232, 240, 248, 255}) {
		uint8 index = screen.IndexForColor((uint8)grey, (uint8)grey, (uint8)grey);
		EXPECT_EQ(screen.ColorForIndex(index), make_color(grey, grey, grey)) << grey;
	}
	// Off-palette colours go to the closest entry.
	rgb_color nearest = screen.ColorForIndex(screen.IndexForColor(217, 215, 216));
	// The request was one step off in red and in green, and the match is still the exact grey 216.
	EXPECT_EQ(nearest, make_color(216, 216, 216));
	nearest = screen.ColorForIndex(screen.IndexForColor(250, 2, 3));
	EXPECT_EQ(nearest, make_color(255, 0, 0));
}

TEST(BScreen, ColorMapTablesAgreeWithLookups)
{
	const color_map* map = system_colors();
	BScreen screen;
	EXPECT_EQ(screen.ColorMap(), map);
	// The 5-bit table and the inversion table point at sensible entries.
	EXPECT_EQ(map->color_list[map->index_map[0]], make_color(0, 0, 0));
	// 32767 has all fifteen bits set, five for each channel, so it stands for white as 0 does for
	// black.
	EXPECT_EQ(map->color_list[map->index_map[32767]], make_color(255, 255, 255));
	uint8 white = screen.IndexForColor(255, 255, 255);
	uint8 black = screen.IndexForColor(0, 0, 0);
	EXPECT_EQ(map->inversion_map[white], black);
	EXPECT_EQ(screen.InvertIndex(black), white);
	// Transparent stays transparent when inverted.
	EXPECT_EQ(map->inversion_map[255], 255);
}

TEST(BScreen, FrameDefaultsAndFollowsTheBackend)
{
	BScreen screen;
	EXPECT_TRUE(screen.IsValid());
	EXPECT_EQ(screen.ColorSpace(), B_RGB32);
	EXPECT_EQ(screen.Frame(), BRect(0, 0, 1023, 767));
	BPrivate::set_screen_frame(BRect(0, 0, 1919, 1079));
	// Reads the frame through a new BScreen, which must see the size set a line earlier.
	EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1919, 1079));
	// Puts the default back, since other tests in the process would see the changed frame.
	BPrivate::set_screen_frame(BRect(0, 0, 1023, 767));
	EXPECT_FALSE(BScreen(screen_id{3}).IsValid());
}

TEST(TintColor, LighterBelowOneDarkerAboveAndMonotone)
{
	// The last colour has an alpha of 77, to show that tinting leaves alpha alone.
	const rgb_color colors[] = {make_color(216, 216, 216), make_color(0, 0, 0),
		make_color(255, 255, 255), make_color(10, 128, 250, 77)};
	for (const rgb_color& color : colors) {
		// Tint 0 gives white for any of these colours and is the starting point for the
		// comparisons below.
		rgb_color previous = tint_color(color, 0.0f);
		EXPECT_EQ(previous, make_color(255, 255, 255, color.alpha));
		// Adding 0.05 forty times gathers rounding errors, so the limit lies a little above 2 to
		// keep the last step in.
		for (float tint = 0.05f; tint <= 2.0001f; tint += 0.05f) {
			rgb_color tinted = tint_color(color, tint);
			// Equal values are allowed because a channel can stay flat: black, for instance,
			// remains black from tint 1 to tint 2.
			EXPECT_LE(tinted.red, previous.red) << tint;
			EXPECT_LE(tinted.green, previous.green) << tint;
			EXPECT_LE(tinted.blue, previous.blue) << tint;
			EXPECT_EQ(tinted.alpha, color.alpha);
			previous = tinted;
		}
		EXPECT_EQ(tint_color(color, B_NO_TINT), color);
		EXPECT_EQ(tint_color(color, B_DARKEN_MAX_TINT), make_color(0, 0, 0, color.alpha));
	}
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	rgb_color lighter = tint_color(panel, B_LIGHTEN_1_TINT);
	rgb_color darker = tint_color(panel, B_DARKEN_2_TINT);
	EXPECT_GT(lighter.red, panel.red);
	EXPECT_LT(darker.red, panel.red);
	EXPECT_EQ(darker, make_color(152, 152, 152));
}

TEST(UIColor, GreyPanelLook)
{
	EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), make_color(216, 216, 216));
	EXPECT_EQ(ui_color(B_DOCUMENT_BACKGROUND_COLOR), make_color(255, 255, 255));
	EXPECT_EQ(ui_color(B_DOCUMENT_TEXT_COLOR), make_color(0, 0, 0));
	EXPECT_EQ(ui_color(B_MENU_ITEM_TEXT_COLOR), make_color(0, 0, 0));
	EXPECT_EQ(ui_color(B_KEYBOARD_NAVIGATION_COLOR), ui_color(B_NAVIGATION_BASE_COLOR));
	EXPECT_NE(ui_color(B_MENU_SELECTION_BACKGROUND_COLOR), ui_color(B_MENU_BACKGROUND_COLOR));
	for (int which = B_PANEL_BACKGROUND_COLOR; which <= B_LINK_TEXT_COLOR; which++)
		EXPECT_EQ(ui_color((color_which)which).alpha, 255) << which;
}

namespace {

// The hook takes no arguments, so its count has to be kept outside the function.
int sBeeps = 0;

void
count_beep()
{
	sBeeps++;
}

}  // namespace

TEST(Beep, GoesThroughTheBackendHook)
{
	EXPECT_EQ(beep(), B_OK);
	BPrivate::set_beep_hook(count_beep);
	beep();
	beep();
	// With the hook gone the next beep must not be counted, which leaves the total at 2.
	BPrivate::set_beep_hook(nullptr);
	beep();
	EXPECT_EQ(sBeeps, 2);
}

TEST(BCursor, SystemCursorsAndCustomData)
{
	using BPrivate::CursorAccess;
	EXPECT_EQ(CursorAccess::ID(*B_CURSOR_SYSTEM_DEFAULT), B_CURSOR_ID_SYSTEM_DEFAULT);
	EXPECT_EQ(CursorAccess::ID(*B_CURSOR_I_BEAM), B_CURSOR_ID_I_BEAM);
	EXPECT_EQ(BCursor(B_HAND_CURSOR), *B_CURSOR_SYSTEM_DEFAULT);
	EXPECT_EQ(BCursor(B_I_BEAM_CURSOR), *B_CURSOR_I_BEAM);

	// The first two bytes give the size and the depth; 16 and 1 are what the class accepts.
	uint8 data[B_CURSOR_DATA_SIZE] = {16, 1, 7, 7};
	// Fills the rest with a running pattern, so that bytes stored in the wrong place show up in
	// the memcmp.
	for (int i = 4; i < B_CURSOR_DATA_SIZE; i++)
		data[i] = (uint8)i;
	BCursor custom(data);
	EXPECT_EQ(CursorAccess::ID(custom), B_CURSOR_ID_CUSTOM);
	EXPECT_EQ(memcmp(CursorAccess::Data(custom), data, sizeof(data)), 0);
	BCursor copy(custom);
	EXPECT_EQ(copy, custom);
	// Changes the caller's array after custom was built. Had custom merely pointed at the array,
	// the new cursor would still equal it.
	data[40] ^= 0xff;
	EXPECT_NE(BCursor(data), custom);
	// Data that is not a 16x16 one-bit cursor falls back to the arrow.
	uint8 bad[B_CURSOR_DATA_SIZE] = {32, 1};
	EXPECT_EQ(CursorAccess::ID(BCursor(bad)), B_CURSOR_ID_SYSTEM_DEFAULT);
	EXPECT_EQ(CursorAccess::ID(BCursor(B_CURSOR_ID_RESIZE_EAST_WEST)),
		B_CURSOR_ID_RESIZE_EAST_WEST);
}
