/*
 * Checks that a scroll bar's value and its target's position stay in step, whichever of the two
 * moves first, and that a scroll view lays out its target, bars and border. TargetView and
 * ValueBar record the calls they get and pass them on, so a test can count them without changing
 * the behaviour. Tests that send input to a shown window take the window's lock before they read
 * its views. They wait for idle first, except while an arrow is held down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QuillbrookTest.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "View.h"
#include "Window.h"

using qbtest::HeadlessApp;
using qbtest::Image;

namespace {

// Notes every ScrollTo it gets.
class TargetView : public BView {
public:
	TargetView(BRect frame, const char* name = "target")
		: BView(frame, name, B_FOLLOW_ALL, B_WILL_DRAW)
	{
	}

	// Passing the call on is what moves the bounds; the tests check both the record and the
	// bounds.
	void ScrollTo(BPoint where) override
	{
		scrolls.push_back(where);
		BView::ScrollTo(where);
	}

	void TargetedByScrollView(BScrollView* scrollView) override { scroller = scrollView; }

	std::vector<BPoint> scrolls;
	// Stays null until a scroll view takes this view as its target.
	BScrollView* scroller = nullptr;
};

// Records the values reported to ValueChanged. The range starts as 0 to 1000, which the paging and
// dragging tests rely on.
class ValueBar : public BScrollBar {
public:
	ValueBar(BRect frame, BView* target, orientation direction)
		: BScrollBar(frame, "bar", target, 0, 1000, direction)
	{
	}
	void ValueChanged(float value) override
	{
		values.push_back(value);
		BScrollBar::ValueChanged(value);
	}
	std::vector<float> values;
};

// Plain pointers into one window. The window owns both views once they are added, so none of the
// three may be used after it has quit.
struct BarWindow {
	BWindow* window;
	TargetView* target;
	ValueBar* bar;
};

// A 200-pixel-high vertical bar beside its target.
BarWindow
MakeBarWindow()
{
	BarWindow result;
	result.window = new BWindow(BRect(100, 100, 299, 299), "bars", B_TITLED_WINDOW, 0);
	result.target = new TargetView(BRect(0, 0, 185, 199));
	// BRect edges are inclusive: columns 186 to 199 make a bar 14 pixels wide, right beside the
	// target's last column 185.
	result.bar = new ValueBar(BRect(186, 0, 199, 199), result.target, B_VERTICAL);
	result.window->AddChild(result.target);
	result.window->AddChild(result.bar);
	return result;
}

}  // namespace

TEST(ScrollBar, ValueStaysInTheRangeAndScrollsTheTarget)
{
	HeadlessApp app;
	BarWindow w = MakeBarWindow();
	EXPECT_EQ(w.target->ScrollBar(B_VERTICAL), w.bar);
	EXPECT_EQ(w.target->ScrollBar(B_HORIZONTAL), nullptr);
	// Gives x a value other than 0, so that a vertical scroll which resets it would be noticed.
	w.target->ScrollTo(BPoint(7, 0));
	w.bar->SetRange(0, 100);
	w.bar->SetValue(150);
	EXPECT_EQ(w.bar->Value(), 100);
	// The other coordinate is kept.
	EXPECT_EQ(w.target->Bounds().LeftTop(), BPoint(7, 100));
	w.bar->SetValue(-5);
	EXPECT_EQ(w.bar->Value(), 0);
	EXPECT_EQ(w.target->Bounds().top, 0);

	// Scrolling the target moves the bar without a second scroll.
	w.target->scrolls.clear();
	// Both records hold entries from the calls above and must be empty before the counting starts.
	w.bar->values.clear();
	w.target->ScrollTo(BPoint(7, 40));
	EXPECT_EQ(w.bar->Value(), 40);
	EXPECT_EQ(w.target->scrolls.size(), 1u);
	EXPECT_TRUE(w.bar->values.empty());

	// A smaller range pulls the value in, and the target with it.
	w.bar->SetRange(0, 30);
	EXPECT_EQ(w.bar->Value(), 30);
	EXPECT_EQ(w.target->Bounds().top, 30);
	float min, max;
	w.bar->GetRange(&min, &max);
	EXPECT_EQ(min, 0);
	EXPECT_EQ(max, 30);
	w.window->Quit();
}

TEST(ScrollBar, ArrowsStepAndTheTrackPages)
{
	HeadlessApp app;
	BarWindow w = MakeBarWindow();
	// From here an arrow click moves the value by 5 and a click in the track by 50.
	w.bar->SetSteps(5, 50);
	w.bar->SetProportion(0.1f);
	w.window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	// Uses EXPECT and not ASSERT, because ASSERT returns without a value and the lambda has to
	// return a float.
	auto valueAfterClick = [&](BPoint where) {
		app.Click(w.bar, where);
		EXPECT_TRUE(app.WaitForIdle());
		EXPECT_TRUE(w.window->Lock());
		float value = w.bar->Value();
		w.window->Unlock();
		return value;
	};
	// The arrows take the first and last 14 rows of the 200, so y 6 hits the upper one and y 193
	// the lower one.
	EXPECT_EQ(valueAfterClick(BPoint(7, 193)), 5);   // down arrow
	EXPECT_EQ(valueAfterClick(BPoint(7, 193)), 10);
	EXPECT_EQ(valueAfterClick(BPoint(7, 6)), 5);     // up arrow
	EXPECT_EQ(valueAfterClick(BPoint(7, 150)), 55);  // below the thumb
	EXPECT_EQ(valueAfterClick(BPoint(7, 150)), 105);
	// At 105 the thumb has moved down by about 16 pixels and starts near y 30, so y 15 is track
	// above it.
	EXPECT_EQ(valueAfterClick(BPoint(7, 15)), 55);   // above the thumb
	EXPECT_EQ(valueAfterClick(BPoint(7, 6)), 50);
	ASSERT_TRUE(w.window->Lock());
	EXPECT_EQ(w.target->Bounds().top, 50);
	w.window->Unlock();
}

TEST(ScrollBar, HoldingAnArrowRepeats)
{
	HeadlessApp app;
	BarWindow w = MakeBarWindow();
	w.window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.MoveTo(w.bar, BPoint(7, 193));
	app.Press();
	float value = 0;
	// Ends as soon as the value reaches 4 and gives up after 3000 waits of a millisecond. The lock
	// is taken afresh in each round, because the window could not handle the repeats if the test
	// kept it.
	for (int i = 0; i < 3000 && value < 4; i++) {
		snooze(1000);
		ASSERT_TRUE(w.window->Lock());
		value = w.bar->Value();
		w.window->Unlock();
	}
	EXPECT_GE(value, 4);
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(w.window->Lock());
	float released = w.bar->Value();
	w.window->Unlock();
	// Waits 150 milliseconds, so that a repeat still running after the release would show as a
	// changed value.
	snooze(150000);
	ASSERT_TRUE(w.window->Lock());
	EXPECT_EQ(w.bar->Value(), released);
	w.window->Unlock();
}

TEST(ScrollBar, DraggingTheThumbScrollsInProportion)
{
	HeadlessApp app;
	BarWindow w = MakeBarWindow();
	w.bar->SetProportion(0.5f);
	w.window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// The track is 200 - 2 * 14 = 172 pixels; the thumb half of it, 86.
	Image image = app.Snapshot(w.window);
	// Counts the rows in the thumb's grey, one column in from the bar's left edge. Two of the
	// thumb's 86 rows have another colour there.
	int32 thumbRows = 0;
	for (int32 y = 14; y < 186; y++) {
		if (image.GetPixel(186 + 1, y) == rgb_color{216, 216, 216, 255})
			thumbRows++;
	}
	EXPECT_EQ(thumbRows, 86 - 2);

	// The thumb covers rows 14 to 99 at value 0, so the drag takes hold of it at y 40.
	app.Drag(w.bar, BPoint(7, 40), w.bar, BPoint(7, 83));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(w.window->Lock());
	// 43 of the 86 pixels the thumb can travel.
	EXPECT_EQ(w.bar->Value(), 500);
	EXPECT_EQ(w.target->Bounds().top, 500);
	w.window->Unlock();
}

TEST(ScrollView, WrapsItsTargetWithBarsAndBorder)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 399, 399), "scroll", B_TITLED_WINDOW, 0);
	TargetView* target = new TargetView(BRect(10, 10, 109, 109));
	BScrollView* scroller = new BScrollView("scroller", target, B_FOLLOW_ALL, 0, true, true,
		B_FANCY_BORDER);
	window->AddChild(scroller);
	// The scroll view grows around its target: 2 border + 100 target + 14 bar + 2 border = 118
	// pixels, which is 8 to 125. The target's frame is then relative to the scroll view and starts
	// at 2.
	EXPECT_EQ(scroller->Frame(), BRect(8, 8, 125, 125));
	EXPECT_EQ(target->Frame(), BRect(2, 2, 101, 101));
	ASSERT_NE(scroller->ScrollBar(B_VERTICAL), nullptr);
	EXPECT_EQ(scroller->ScrollBar(B_VERTICAL)->Frame(), BRect(102, 2, 115, 101));
	EXPECT_EQ(scroller->ScrollBar(B_HORIZONTAL)->Frame(), BRect(2, 102, 101, 115));
	EXPECT_EQ(target->ScrollBar(B_VERTICAL), scroller->ScrollBar(B_VERTICAL));
	EXPECT_EQ(target->scroller, scroller);
	EXPECT_EQ(target->ResizingMode(), B_FOLLOW_ALL);

	scroller->SetBorder(B_NO_BORDER);
	// The outer size stays at 118, so the target gains the border's pixels: 118 - 14 = 104, or 0
	// to 103.
	EXPECT_EQ(target->Frame(), BRect(0, 0, 103, 103));
	EXPECT_EQ(scroller->ScrollBar(B_VERTICAL)->Frame(), BRect(104, 0, 117, 103));

	// The target and the bars follow the scroll view.
	scroller->ResizeBy(20, 10);
	// The target takes the whole growth of 20 columns and 10 rows, while the bars keep their width
	// of 14.
	EXPECT_EQ(target->Frame(), BRect(0, 0, 123, 113));
	EXPECT_EQ(scroller->ScrollBar(B_VERTICAL)->Frame(), BRect(124, 0, 137, 113));
	EXPECT_EQ(scroller->ScrollBar(B_HORIZONTAL)->Frame(), BRect(0, 114, 123, 127));
	window->Quit();
}

TEST(ScrollView, TheWheelScrollsTheTarget)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 399, 399), "wheel", B_TITLED_WINDOW, 0);
	TargetView* target = new TargetView(BRect(0, 0, 199, 199));
	BScrollView* scroller = new BScrollView("scroller", target, B_FOLLOW_ALL, 0, false, true,
		B_PLAIN_BORDER);
	window->AddChild(scroller);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.Wheel(target, BPoint(50, 50), 0, 2);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// Two wheel steps give 6, so one step moves the bar by 3 here.
	EXPECT_EQ(scroller->ScrollBar(B_VERTICAL)->Value(), 6);
	EXPECT_EQ(target->Bounds().top, 6);
	window->Unlock();
}

TEST(ScrollBar, LooksLikeItsReference)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 239, 239), "look", B_TITLED_WINDOW, 0);
	TargetView* target = new TargetView(BRect(10, 10, 105, 105));
	BScrollView* scroller = new BScrollView("scroller", target, B_FOLLOW_ALL, 0, true, true,
		B_FANCY_BORDER);
	window->AddChild(scroller);
	scroller->ScrollBar(B_VERTICAL)->SetProportion(0.25f);
	scroller->ScrollBar(B_VERTICAL)->SetValue(250);
	// An empty range leaves nothing to scroll, so the picture shows one bar in use and one without
	// a range.
	scroller->ScrollBar(B_HORIZONTAL)->SetRange(0, 0);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// No text: the pixels are the same on every machine.
	EXPECT_TRUE(app.MatchesReference(window, scroller->Frame(),
		QB_REFERENCES "/scroll-view.png"));
}
