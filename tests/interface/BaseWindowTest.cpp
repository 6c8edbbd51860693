/*
 * Sends key presses and messages to a CBaseWindow in a headless application and compares the
 * window's frame and the beep count before and after. Every test shows its window, waits until it
 * is there, acts, and waits for the application to fall idle before it reads the outcome. The two
 * table tests build a new window per case and quit it at the end of the turn, because all of them
 * share one title.
 */
#include <gtest/gtest.h>

#include <string>

#include "CBaseWindow.h"
#include "Constants.h"
#include "InterfaceConstants.h"
#include "InterfaceTestSupport.h"
#include "Screen.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

// Fixes the title the tests wait for, so that only the frame varies.
class TestWindow : public CBaseWindow {
public:
	explicit TestWindow(BRect frame)
		: CBaseWindow(frame, "base window", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0)
	{
	}
};

// Reads the frame under the window's lock, since the window's own thread may be changing it.
BRect
FrameOf(BWindow* window)
{
	BRect frame;
	Locked(window, [&] { frame = window->Frame(); });
	return frame;
}

struct KeyCase {
	const char* name;
	uint32 key;
	uint32 modifiers;
	// Expected change of the frame: Control steps keep the left top corner, Option steps keep the
	// size.
	float dLeft, dTop, dWidth, dHeight;
};

const KeyCase kKeyCases[] = {
	{"Control+Down grows", B_DOWN_ARROW, B_CONTROL_KEY, 0, 0, 0, 15},
	{"Control+Up shrinks", B_UP_ARROW, B_CONTROL_KEY, 0, 0, 0, -15},
	{"Control+Right widens", B_RIGHT_ARROW, B_CONTROL_KEY, 0, 0, 15, 0},
	{"Control+Left narrows", B_LEFT_ARROW, B_CONTROL_KEY, 0, 0, -15, 0},
	{"Option+Right moves right", B_RIGHT_ARROW, B_OPTION_KEY, 15, 0, 0, 0},
	{"Option+Left moves left", B_LEFT_ARROW, B_OPTION_KEY, -15, 0, 0, 0},
	{"Option+Up moves up", B_UP_ARROW, B_OPTION_KEY, 0, -15, 0, 0},
	{"Option+Down moves down", B_DOWN_ARROW, B_OPTION_KEY, 0, 15, 0, 0},
};

}  // namespace

TEST(CBaseWindow, CommandKeysMoveAndResizeInFifteenPixelSteps)
{
	HeadlessApp app;
	for (const KeyCase& c : kKeyCases) {
		SCOPED_TRACE(c.name);
		TestWindow* window = new TestWindow(BRect(200, 200, 499, 399));
		window->Show();
		ASSERT_NE(app.WaitForWindow("base window"), nullptr);
		BRect before = FrameOf(window);
		int32 beeps = app.Backend()->BeepCount();
		app.PressKey(c.key, B_COMMAND_KEY | c.modifiers);
		ASSERT_TRUE(app.WaitForIdle());
		BRect after = FrameOf(window);
		EXPECT_EQ(after.left, before.left + c.dLeft);
		EXPECT_EQ(after.top, before.top + c.dTop);
		EXPECT_EQ(after.Width(), before.Width() + c.dWidth);
		EXPECT_EQ(after.Height(), before.Height() + c.dHeight);
		// A step that is carried out must stay silent; only refused ones beep.
		EXPECT_EQ(app.Backend()->BeepCount(), beeps);
		// Quit() must be called with the lock held and deletes the window, so there is no Unlock()
		// and the pointer is dead afterwards.
		ASSERT_TRUE(window->Lock());
		window->Quit();
		ASSERT_TRUE(app.WaitForIdle());
	}
}

TEST(CBaseWindow, StepsThatReachTheScreenEdgeOrALimitBeepAndChangeNothing)
{
	HeadlessApp app;
	BRect screen = BScreen().Frame();
	struct RefusedCase {
		const char* name;
		// Each frame is exactly one 15 pixel step from its edge or limit, so merely reaching it is
		// already refused: a width of 385 + 15 = 400 equals the maximum, and a left side of 15 -
		// 15 = 0 equals the screen's edge. The frames at the right are 300 wide, so 315 stays
		// below the maximum and only the edge can refuse them.
		BRect frame;
		uint32 key;
		uint32 modifiers;
	} cases[] = {
		{"taller at the bottom", BRect(200, 300, 499, screen.bottom - 15), B_DOWN_ARROW,
			B_CONTROL_KEY},
		{"down at the bottom", BRect(200, 300, 499, screen.bottom - 15), B_DOWN_ARROW,
			B_OPTION_KEY},
		{"shorter at the minimum", BRect(200, 200, 499, 200 + 100 + 15), B_UP_ARROW,
			B_CONTROL_KEY},
		{"narrower at the minimum", BRect(200, 200, 200 + 100 + 15, 399), B_LEFT_ARROW,
			B_CONTROL_KEY},
		{"wider at the maximum", BRect(200, 200, 200 + 400 - 15, 399), B_RIGHT_ARROW,
			B_CONTROL_KEY},
		{"wider at the right", BRect(screen.right - 315, 200, screen.right - 15, 399),
			B_RIGHT_ARROW, B_CONTROL_KEY},
		{"right at the right", BRect(screen.right - 315, 200, screen.right - 15, 399),
			B_RIGHT_ARROW, B_OPTION_KEY},
		{"left at the left", BRect(15, 200, 315, 399), B_LEFT_ARROW, B_OPTION_KEY},
		{"up at the top", BRect(200, 15, 499, 299), B_UP_ARROW, B_OPTION_KEY},
	};
	for (const RefusedCase& c : cases) {
		SCOPED_TRACE(c.name);
		TestWindow* window = new TestWindow(c.frame);
		// The starting sizes fit these limits, so setting them does not alter the frame under
		// test.
		window->SetSizeLimits(100, 400, 100, 1000);
		window->Show();
		ASSERT_NE(app.WaitForWindow("base window"), nullptr);
		BRect before = FrameOf(window);
		int32 beeps = app.Backend()->BeepCount();
		app.PressKey(c.key, B_COMMAND_KEY | c.modifiers);
		ASSERT_TRUE(app.WaitForIdle());
		EXPECT_EQ(FrameOf(window), before);
		EXPECT_EQ(app.Backend()->BeepCount(), beeps + 1);
		ASSERT_TRUE(window->Lock());
		window->Quit();
		ASSERT_TRUE(app.WaitForIdle());
	}
}

TEST(CBaseWindow, CommandShiftUpAndDownZoomAndZoomBack)
{
	HeadlessApp app;
	TestWindow* window = new TestWindow(BRect(200, 200, 499, 399));
	window->Show();
	ASSERT_NE(app.WaitForWindow("base window"), nullptr);
	BRect before = FrameOf(window);
	app.PressKey(B_UP_ARROW, B_COMMAND_KEY | B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	BRect zoomed = FrameOf(window);
	// The zoomed size depends on the screen, so only growth is checked here; the way back must
	// restore the exact frame.
	EXPECT_GT(zoomed.Width(), before.Width());
	EXPECT_GT(zoomed.Height(), before.Height());
	app.PressKey(B_DOWN_ARROW, B_COMMAND_KEY | B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(FrameOf(window), before);
}

TEST(CBaseWindow, SendAllReachesTheApplicationUnchanged)
{
	RecordingApplication* recorder = nullptr;
	// The recorder stays null until the harness calls this lambda.
	HeadlessApp app([&] {
		recorder = new RecordingApplication;
		return recorder;
	});
	TestWindow* window = new TestWindow(BRect(200, 200, 499, 399));
	window->Show();
	ASSERT_NE(app.WaitForWindow("base window"), nullptr);
	BMessage sendAll(MSG_SEND_ALL);
	// The marker shows that the posted message itself arrived, not a new one with the same code.
	sendAll.AddString("Marker", "from the window");
	window->PostMessage(&sendAll);
	ASSERT_TRUE(app.WaitForIdle());
	std::vector<BMessage> received = recorder->Received(MSG_SEND_ALL);
	ASSERT_EQ(received.size(), 1u);
	EXPECT_STREQ(received[0].GetString("Marker", ""), "from the window");
	EXPECT_TRUE(window->QuitRequested());
}
