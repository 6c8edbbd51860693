/*
 * Runs real views in windows under HeadlessApp, which stands in for the desktop, and checks what
 * they draw, how they are laid out and how they are attached. The drawing tests build a window,
 * add views that paint through a passed function, show it, wait for idle and then count pixels in
 * a snapshot, so a snapshot taken before the wait could miss the drawing. Rectangles include both
 * edges, which is why a span of 2 to 5 is four pixels. Once a window is shown its own thread works
 * on the views, so later calls on them are made with the window locked. Tests that need no screen
 * use bare views without a window.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Bitmap.h"
#include "Message.h"
#include "QuillbrookTest.h"
#include "View.h"
#include "Window.h"

using qbtest::HeadlessApp;
using qbtest::Image;

namespace {

// Snapshots are compared with these colours exactly, alpha included, so a blended or half covered
// pixel counts as none of them.
constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kGreen = {0, 255, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

// A view that draws with a function.
class DrawView : public BView {
public:
	// The draw function may be null, in which case the view shows nothing but its view colour.
	// With B_FOLLOW_NONE as the default, a view keeps its frame unless a test asks for something
	// else.
	DrawView(BRect frame, std::function<void(BView*)> draw, rgb_color color = kWhite,
		uint32 mode = B_FOLLOW_NONE, uint32 flags = B_WILL_DRAW, const char* name = "draw")
		: BView(frame, name, mode, flags),
		  fDraw(std::move(draw))
	{
		SetViewColor(color);
	}

	void Draw(BRect update) override
	{
		// The count is raised on the window's thread and read from the test's thread, so it is
		// atomic. The update rectangle beside it is a plain BRect and has to be read after the
		// window has gone idle.
		draws++;
		lastUpdate = update;
		if (fDraw)
			fDraw(this);
	}

	std::atomic<int32> draws{0};
	BRect lastUpdate;

private:
	std::function<void(BView*)> fDraw;
};

// A window of the given content size at (100, 100).
BWindow*
MakeWindow(float width, float height, const char* title = "test")
{
	// The right and bottom edges belong to the rectangle, hence the minus one: a width of 40 gives
	// 100 to 139, which is 40 columns, and Bounds() then runs from 0 to 39.
	return new BWindow(BRect(100, 100, 100 + width - 1, 100 + height - 1), title,
		B_TITLED_WINDOW, 0);
}

// The pixels of a colour, as (x, y) pairs in reading order.
std::vector<std::pair<int32, int32>>
PixelsOf(const Image& image, rgb_color color)
{
	std::vector<std::pair<int32, int32>> pixels;
	// Rows are the outer loop, so an expected list has to be built row by row, left to right
	// within a row, to compare equal.
	for (int32 y = 0; y < image.Height(); y++) {
		for (int32 x = 0; x < image.Width(); x++) {
			if (image.GetPixel(x, y) == color)
				pixels.emplace_back(x, y);
		}
	}
	return pixels;
}

}  // namespace

// #pragma mark - drawing

TEST(ViewDrawing, FillRectSetsExactPixels)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(40, 30);
	window->AddChild(new DrawView(window->Bounds(), [](BView* view) {
		view->SetHighColor(kRed);
		// Columns 2 to 5 and rows 2 to 3 are filled, so 4 * 2 = 8 pixels.
		view->FillRect(BRect(2, 2, 5, 3));
	}));
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	Image image = app.Snapshot(window);
	ASSERT_EQ(image.Width(), 40);
	ASSERT_EQ(image.Height(), 30);
	EXPECT_EQ(image.CountPixels(kRed), 8);
	// The same count inside the rectangle as in the whole image means that no red lies outside it.
	EXPECT_EQ(image.CountPixels(kRed, BRect(2, 2, 5, 3)), 8);
}

TEST(ViewDrawing, OnePixelLineIncludesBothEnds)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(40, 30);
	// In a child view away from the window's corner, so the view's origin
	// is taken into account.
	window->AddChild(new DrawView(BRect(10, 7, 29, 19), [](BView* view) {
		view->SetHighColor(kBlack);
		// The view starts at (10, 7), so the line from (0, 5) to (9, 5) lands on row 12, columns
		// 10 to 19: ten pixels, with both end points drawn.
		view->StrokeLine(BPoint(0, 5), BPoint(9, 5));
	}));
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	Image image = app.Snapshot(window);
	std::vector<std::pair<int32, int32>> expected;
	for (int32 x = 10; x <= 19; x++)
		expected.emplace_back(x, 12);
	EXPECT_EQ(PixelsOf(image, kBlack), expected);
}

TEST(ViewDrawing, TextSitsOnItsBaseline)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(120, 40);
	window->AddChild(new DrawView(window->Bounds(), [](BView* view) {
		view->SetHighColor(kBlack);
		BFont font(be_plain_font);
		font.SetSize(20);
		view->SetFont(&font);
		view->DrawString("HIHI", BPoint(10, 30));
	}));
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	Image image = app.Snapshot(window);
	// Both start outside the possible range. If no text is drawn they stay at -1 and 1000 and the
	// checks below fail.
	int32 lowest = -1;
	int32 leftmost = 1000;
	for (int32 y = 0; y < image.Height(); y++) {
		for (int32 x = 0; x < image.Width(); x++) {
			// Black text on white has grey edges where it is smoothed. Taking only the darker half
			// as ink keeps a faint edge pixel from moving the extremes.
			if (image.GetPixel(x, y).red < 128) {
				lowest = std::max(lowest, y);
				leftmost = std::min(leftmost, x);
			}
		}
	}
	// Capitals without descenders end on the baseline's row and start near
	// the pen.
	EXPECT_EQ(lowest, 30);
	EXPECT_GE(leftmost, 10);
	EXPECT_LE(leftmost, 13);
}

TEST(ViewDrawing, ChildIsClippedByItsParent)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(60, 60);
	// The null function leaves the parent white, so red in the snapshot can come only from the
	// child.
	BView* parent = new DrawView(BRect(10, 10, 29, 29), nullptr, kWhite);
	// The child reaches far outside its parent and fills all of itself.
	parent->AddChild(new DrawView(BRect(5, 5, 100, 100), [](BView* view) {
		view->SetHighColor(kRed);
		view->FillRect(view->Bounds());
	}, kWhite));
	window->AddChild(parent);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	Image image = app.Snapshot(window);
	// Parent pixels 15..29 in both directions.
	EXPECT_EQ(image.CountPixels(kRed), 15 * 15);
	EXPECT_EQ(image.CountPixels(kRed, BRect(15, 15, 29, 29)), 15 * 15);
}

TEST(ViewDrawing, ViewColorIsErasedBeforeDraw)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(30, 30);
	// Without B_WILL_DRAW and without a draw function, the blue must come from the erase itself.
	// Frame 5 to 14 is 10 by 10, so 100 pixels.
	window->AddChild(new DrawView(BRect(5, 5, 14, 14), nullptr, kBlue, B_FOLLOW_NONE, 0));
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	Image image = app.Snapshot(window);
	EXPECT_EQ(image.CountPixels(kBlue), 100);
	EXPECT_EQ(image.CountPixels(kBlue, BRect(5, 5, 14, 14)), 100);
}

TEST(ViewDrawing, TransparentViewColorKeepsWhatIsBeneath)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(30, 30);
	BView* parent = new DrawView(window->Bounds(), [](BView* view) {
		view->SetHighColor(kGreen);
		view->FillRect(BRect(0, 0, 29, 29));
	}, kWhite);
	// Draws one red pixel and never erases.
	DrawView* child = new DrawView(BRect(5, 5, 14, 14), [](BView* view) {
		view->SetHighColor(kRed);
		// A rectangle whose corners are the same point still covers one pixel.
		view->FillRect(BRect(0, 0, 0, 0));
	}, B_TRANSPARENT_COLOR);
	parent->AddChild(child);
	window->AddChild(parent);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// Without a draw by the child, the green count below would say nothing about whether the child
	// had erased its area.
	ASSERT_GE(child->draws.load(), 1);
	Image image = app.Snapshot(window);
	EXPECT_EQ(image.GetPixel(5, 5), kRed);
	// The child covers 100 pixels and paints one of them red, so 99 must still show the parent's
	// green.
	EXPECT_EQ(image.CountPixels(kGreen, BRect(5, 5, 14, 14)), 99);
	// The parent's white view colour is painted over with green, so white here would mean that
	// something was erased after the parent drew.
	EXPECT_EQ(image.CountPixels(kWhite), 0);
}

TEST(ViewDrawing, ScrollingMovesContentAndChildren)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(50, 50);
	BView* scroller = new DrawView(window->Bounds(), [](BView* view) {
		view->SetHighColor(kRed);
		view->FillRect(BRect(20, 20, 21, 21));
	}, kWhite);
	scroller->AddChild(new DrawView(BRect(30, 10, 33, 13), nullptr, kBlue, B_FOLLOW_NONE, 0));
	window->AddChild(scroller);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	Image before = app.Snapshot(window);
	EXPECT_EQ(before.CountPixels(kRed, BRect(20, 20, 21, 21)), 4);
	EXPECT_EQ(before.CountPixels(kBlue, BRect(30, 10, 33, 13)), 16);

	ASSERT_TRUE(window->Lock());
	// Scrolling shifts the origin of the bounds and so moves content the other way: the red square
	// at (20, 20) shows at (10, 15), and the blue child at (30, 10) shows at (20, 5).
	scroller->ScrollTo(BPoint(10, 5));
	// The size stays at 50 by 50 pixels, so the far corner is 10 + 49 = 59 and 5 + 49 = 54.
	EXPECT_EQ(scroller->Bounds(), BRect(10, 5, 59, 54));
	// A child's frame is in its parent's coordinates, which scroll along with it, so the frame
	// does not change.
	EXPECT_EQ(scroller->ChildAt(0)->Frame(), BRect(30, 10, 33, 13));
	window->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	Image after = app.Snapshot(window);
	// Counting over the whole image also catches pixels left behind at the old places.
	EXPECT_EQ(after.CountPixels(kRed), 4);
	EXPECT_EQ(after.CountPixels(kRed, BRect(10, 15, 11, 16)), 4);
	EXPECT_EQ(after.CountPixels(kBlue), 16);
	EXPECT_EQ(after.CountPixels(kBlue, BRect(20, 5, 23, 8)), 16);
}

TEST(ViewDrawing, InvalidateRedrawsOnlyWhatIsAsked)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(50, 50);
	DrawView* view = new DrawView(window->Bounds(), nullptr);
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// Showing the window may take more than one draw, so the test compares with the count so far
	// and not with a fixed number.
	int32 draws = view->draws;

	ASSERT_TRUE(window->Lock());
	view->Invalidate(BRect(10, 10, 19, 14));
	window->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(view->draws, draws + 1);
	// The update rectangle must be the invalid part and not the view's whole bounds of 0 to 49.
	EXPECT_EQ(view->lastUpdate, BRect(10, 10, 19, 14));
}

// A MouseDown that draws a pressed state and then polls the pointer, as
// buttons and list rows do: the pressed state must reach the screen while
// the window's thread is still in the loop.
class PressView : public BView {
public:
	PressView(BRect frame) : BView(frame, "press", B_FOLLOW_NONE, B_WILL_DRAW)
	{
		SetViewColor(kWhite);
	}

	void Draw(BRect) override
	{
		// Draw works from the state alone, so it gives the right picture whenever an update
		// happens to run.
		SetHighColor(pressed ? kRed : kWhite);
		FillRect(Bounds());
	}

	void MouseDown(BPoint) override
	{
		// The order matters: the state is set, the view is marked invalid and the window is then
		// made to draw at once. Without UpdateIfNeeded the update would wait until this method
		// returns, which is after the button is released.
		pressed = true;
		Invalidate();
		Window()->UpdateIfNeeded();
		inLoop = true;
		BPoint where;
		uint32 buttons;
		do {
			// The pause keeps the loop from using a whole processor while the button is held.
			snooze(2000);
			GetMouse(&where, &buttons);
		} while (buttons != 0);
		inLoop = false;
		pressed = false;
		// No forced update is needed here, since the window's thread leaves MouseDown next and can
		// handle the redraw in its normal loop.
		Invalidate();
	}

	// The test reads inLoop from its own thread, so that one is atomic. This flag is used within
	// the view's own hooks.
	bool pressed = false;
	std::atomic<bool> inLoop{false};
};

TEST(ViewDrawing, RedrawBeforeAPollingLoopReachesTheScreen)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(20, 20);
	PressView* view = new PressView(window->Bounds());
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.MoveTo(view, BPoint(5, 5));
	app.Press();
	// The window thread polls now; idle counts a thread that waits for the
	// user.
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(view->inLoop);
	// The whole view of 20 by 20 pixels is red while the button is still down.
	EXPECT_EQ(app.Snapshot(window).CountPixels(kRed), 400);
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_FALSE(view->inLoop);
	EXPECT_EQ(app.Snapshot(window).CountPixels(kRed), 0);
}

// #pragma mark - layout

struct ModeCase {
	const char* name;
	uint32 mode;
	BRect expected;  // the child (10, 10, 29, 19) after the window grows by (20, 10)
};

TEST(ViewLayout, ResizingModesFollowTheWindow)
{
	// With growth of (20, 10), following right moves the child's left edge from 10 to 30,
	// following both sides moves only the right edge from 29 to 49, and centring moves it by half,
	// to (20, 15).
	const ModeCase cases[] = {
		{"none", B_FOLLOW_NONE, BRect(10, 10, 29, 19)},
		{"left|top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 29, 19)},
		{"right", B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(30, 10, 49, 19)},
		{"bottom", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(10, 20, 29, 29)},
		{"right|bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(30, 20, 49, 29)},
		{"left_right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 49, 19)},
		{"top_bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 29, 29)},
		{"all", B_FOLLOW_ALL, BRect(10, 10, 49, 29)},
		{"left_right|bottom", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, BRect(10, 20, 49, 29)},
		{"centres", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(20, 15, 39, 24)},
	};
	HeadlessApp app;
	BWindow* window = MakeWindow(60, 40);
	std::vector<BView*> views;
	for (const ModeCase& c : cases) {
		// The views all start in the same place and overlap. That does no harm, as the test reads
		// frames and no pixels.
		BView* view = new BView(BRect(10, 10, 29, 19), c.name, c.mode, 0);
		views.push_back(view);
		window->AddChild(view);
	}
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// The sizes are spans and not pixel counts: the window's bounds go from (59, 39) to (79, 49),
	// which is the growth the table assumes.
	app.ResizeWindow(window, 79, 49);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 79, 49));
	for (size_t i = 0; i < views.size(); i++)
		EXPECT_EQ(views[i]->Frame(), cases[i].expected) << cases[i].name;
	window->Unlock();
}

class FrameView : public BView {
public:
	// Both views follow all sides and differ in the flags alone, so only B_FRAME_EVENTS can
	// explain a difference in the calls.
	FrameView(BRect frame, uint32 flags) : BView(frame, "frame", B_FOLLOW_ALL, flags) {}
	void FrameResized(float width, float height) override
	{
		sizes.push_back(BPoint(width, height));
	}
	std::vector<BPoint> sizes;
};

TEST(ViewLayout, FrameResizedOnlyWithFrameEvents)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(60, 40);
	FrameView* withEvents = new FrameView(BRect(0, 0, 59, 39), B_FRAME_EVENTS);
	FrameView* without = new FrameView(BRect(0, 0, 59, 39), 0);
	window->AddChild(withEvents);
	window->AddChild(without);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	ASSERT_TRUE(window->Lock());
	window->ResizeTo(89, 59);
	// Children follow at once, on the calling thread.
	ASSERT_EQ(withEvents->sizes.size(), 1u);
	EXPECT_EQ(withEvents->sizes[0], BPoint(89, 59));
	// Resizing the view directly has to call the hook just as a resize through the window does.
	withEvents->ResizeTo(40, 30);
	ASSERT_EQ(withEvents->sizes.size(), 2u);
	EXPECT_EQ(withEvents->sizes[1], BPoint(40, 30));
	EXPECT_EQ(withEvents->Bounds(), BRect(0, 0, 40, 30));
	EXPECT_TRUE(without->sizes.empty());
	window->Unlock();
}

// #pragma mark - hierarchy

class HookView : public BView {
public:
	HookView(const char* name, std::vector<std::string>* log)
		: BView(BRect(0, 0, 9, 9), name, B_FOLLOW_NONE, 0),
		  fLog(log)
	{
	}
	// The name can still be read here, because the BView part is destroyed after this body has
	// run.
	~HookView() override { fLog->push_back(std::string("~") + Name()); }
	void AttachedToWindow() override { fLog->push_back(std::string("attached ") + Name()); }
	void AllAttached() override { fLog->push_back(std::string("all attached ") + Name()); }
	void DetachedFromWindow() override { fLog->push_back(std::string("detached ") + Name()); }

private:
	std::vector<std::string>* fLog;
};

TEST(ViewHierarchy, HooksRunParentsFirstAndDestructorsRunAtQuit)
{
	// The views write to the log from their destructors, so it is declared before the app and
	// outlives it.
	std::vector<std::string> log;
	HeadlessApp app;
	BWindow* window = MakeWindow(40, 40);
	HookView* parent = new HookView("parent", &log);
	parent->AddChild(new HookView("child", &log));
	window->AddChild(parent);
	// AttachedToWindow runs from the parent down and AllAttached from the child up. The window has
	// not been shown yet, so the hooks run inside AddChild.
	EXPECT_EQ(log, (std::vector<std::string>{"attached parent", "attached child",
		"all attached child", "all attached parent"}));
	EXPECT_EQ(window->FindView("child"), parent->ChildAt(0));
	EXPECT_EQ(parent->ChildAt(0)->Parent(), parent);
	// A view added straight to the window has no parent, though it does have a window.
	EXPECT_EQ(parent->Parent(), nullptr);
	EXPECT_EQ(parent->Window(), window);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	log.clear();
	ASSERT_TRUE(window->Lock());
	// Quit is called with the lock held and takes the window with it, so there is no Unlock
	// afterwards and neither pointer may be used again.
	window->Quit();
	EXPECT_EQ(log, (std::vector<std::string>{"detached parent", "detached child", "~parent",
		"~child"}));
}

TEST(ViewHierarchy, ArchiveKeepsFrameModeFlagsAndChildren)
{
	BView parent(BRect(1, 2, 30, 40), "parent", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE);
	parent.SetViewColor(kBlue);
	parent.AddChild(new BView(BRect(3, 4, 5, 6), "child", B_FOLLOW_RIGHT, B_FRAME_EVENTS));
	BMessage archive;
	// The second argument asks for a deep archive. The child count checked on the copy depends on
	// it.
	ASSERT_EQ(parent.Archive(&archive, true), B_OK);
	EXPECT_STREQ(archive.FindString("class"), "BView");

	BView* copy = dynamic_cast<BView*>(instantiate_object(&archive));
	ASSERT_NE(copy, nullptr);
	EXPECT_STREQ(copy->Name(), "parent");
	EXPECT_EQ(copy->Frame(), BRect(1, 2, 30, 40));
	EXPECT_EQ(copy->ResizingMode(), B_FOLLOW_ALL);
	EXPECT_EQ(copy->Flags(), B_WILL_DRAW | B_NAVIGABLE);
	EXPECT_EQ(copy->ViewColor(), kBlue);
	ASSERT_EQ(copy->CountChildren(), 1);
	EXPECT_STREQ(copy->ChildAt(0)->Name(), "child");
	EXPECT_EQ(copy->ChildAt(0)->Frame(), BRect(3, 4, 5, 6));
	// The copy was never added to a window or a parent, so the test has to delete it.
	delete copy;
}

TEST(ViewHierarchy, CoordinatesConvertThroughParentsScrollingAndWindow)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(100, 100);
	BView* outer = new BView(BRect(10, 20, 89, 89), "outer", B_FOLLOW_NONE, 0);
	BView* inner = new BView(BRect(5, 5, 30, 30), "inner", B_FOLLOW_NONE, 0);
	outer->AddChild(inner);
	window->AddChild(outer);
	outer->ScrollTo(BPoint(2, 3));
	EXPECT_EQ(inner->ConvertToParent(BPoint(1, 1)), BPoint(6, 6));
	// Leaving a scrolled view takes off its scroll offset and adds its position: 6 - 2 + 10 = 14
	// and 6 - 3 + 20 = 23. The window at (100, 100) then gives (114, 123) on the screen.
	EXPECT_EQ(outer->ConvertToParent(BPoint(6, 6)), BPoint(14, 23));
	EXPECT_EQ(inner->ConvertToScreen(BPoint(1, 1)), BPoint(114, 123));
	EXPECT_EQ(inner->ConvertFromScreen(BPoint(114, 123)), BPoint(1, 1));
	EXPECT_EQ(inner->ConvertToScreen(BRect(0, 0, 4, 4)), BRect(113, 122, 117, 126));
	window->Quit();
}

TEST(ViewHierarchy, HideNestsAndShowOfShownIsHarmless)
{
	BView parent(BRect(0, 0, 9, 9), "parent", B_FOLLOW_NONE, 0);
	BView* child = new BView(BRect(0, 0, 4, 4), "child", B_FOLLOW_NONE, 0);
	parent.AddChild(child);
	// This Show must not be saved up. If it were, it would cancel one of the two Hide calls below,
	// and a single Show would already bring the child back.
	child->Show();
	EXPECT_FALSE(child->IsHidden());
	child->Hide();
	child->Hide();
	child->Show();
	EXPECT_TRUE(child->IsHidden());
	child->Show();
	EXPECT_FALSE(child->IsHidden());
	parent.Hide();
	EXPECT_TRUE(child->IsHidden());
	// Asked from the parent's point of view, the parent's own hiding does not count.
	EXPECT_FALSE(child->IsHidden(&parent));
}

TEST(ViewDrawing, ViewsDrawIntoABitmap)
{
	HeadlessApp app;
	// The last argument lets the bitmap take views, which then draw into its memory.
	BBitmap* bitmap = new BBitmap(BRect(0, 0, 19, 9), B_RGB32, true);
	BView* view = new BView(bitmap->Bounds(), "bitView", B_FOLLOW_NONE, B_WILL_DRAW);
	bitmap->AddChild(view);
	EXPECT_EQ(bitmap->CountChildren(), 1);
	EXPECT_EQ(bitmap->FindView("bitView"), view);
	ASSERT_TRUE(bitmap->Lock());
	EXPECT_NE(view->Window(), nullptr);
	view->SetHighColor(kRed);
	view->FillRect(BRect(2, 2, 5, 3));
	// Drawing may still be queued, so Sync comes before the bits are read.
	view->Sync();
	bitmap->Unlock();
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	int32 red = 0;
	for (int32 y = 0; y < 10; y++) {
		for (int32 x = 0; x < 20; x++) {
			// A row may be longer than its pixels, so rows are stepped by BytesPerRow. Each pixel
			// has four bytes in the order blue, green, red, alpha.
			const uint8* pixel = bits + y * bitmap->BytesPerRow() + x * 4;
			if (pixel[2] == 255 && pixel[1] == 0 && pixel[0] == 0 && pixel[3] == 255) {
				red++;
				EXPECT_TRUE(x >= 2 && x <= 5 && y >= 2 && y <= 3) << x << "," << y;
			}
		}
	}
	EXPECT_EQ(red, 8);

	// The bitmap shows in a window as it was drawn.
	BWindow* window = MakeWindow(30, 20);
	// The function keeps a bare pointer to the bitmap, so the window has to quit before the bitmap
	// is deleted, as it does at the end.
	window->AddChild(new DrawView(window->Bounds(), [bitmap](BView* target) {
		target->DrawBitmap(bitmap, BPoint(5, 5));
	}));
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// Drawn at (5, 5), the red area of 2 to 5 by 2 to 3 moves to 7 to 10 by 7 to 8.
	EXPECT_EQ(app.Snapshot(window).CountPixels(kRed, BRect(7, 7, 10, 8)), 8);
	ASSERT_TRUE(window->Lock());
	window->Quit();
	// Its views go with it.
	delete bitmap;
}
