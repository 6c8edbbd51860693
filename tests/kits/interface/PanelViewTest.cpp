/*
 * Puts string views, boxes, tab views and status bars into a window under a headless application
 * and checks both what their accessors return and what they paint. Tests that look at pixels build
 * the view tree, show the window, wait for the application to go idle and only then take a
 * snapshot, so that drawing is finished. View state that is read or changed directly after Show()
 * is accessed with the window locked, and the lock is released again before input is simulated or
 * a snapshot is taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Application.h"
#include "Box.h"
#include "Message.h"
#include "Messenger.h"
#include "QuillbrookTest.h"
#include "ReferenceImages.h"
#include "StatusBar.h"
#include "String.h"
#include "StringView.h"
#include "TabView.h"
#include "Window.h"

using qbtest::HeadlessApp;
using qbtest::Image;

namespace {

// Frames include their last pixel, so the default of 100 to 399 by 100 to 299 gives 300 by 200
// pixels. A child of (0, 0, 299, 199) fills it exactly.
BWindow*
MakeWindow(BRect frame = BRect(100, 100, 399, 299))
{
	return new BWindow(frame, "panel", B_TITLED_WINDOW, 0);
}

// The columns of the area that hold dark (text) pixels.
void
DarkColumns(const Image& image, BRect area, float* first, float* last)
{
	*first = -1;
	*last = -1;
	// Columns are visited left to right, so the first hit fixes *first while each later one moves
	// *last. Both stay -1 when the area has no dark pixel.
	for (int32 x = (int32)area.left; x <= (int32)area.right; x++) {
		for (int32 y = (int32)area.top; y <= (int32)area.bottom; y++) {
			rgb_color pixel = image.GetPixel(x, y);
			// All three channels must be below 100, which keeps the 194 grey background out.
			// Lighter smoothed glyph edges are skipped too, so callers compare with a tolerance.
			if (pixel.red < 100 && pixel.green < 100 && pixel.blue < 100) {
				if (*first < 0)
					*first = x;
				*last = x;
				// One dark pixel settles the column.
				break;
			}
		}
	}
}

}  // namespace

// #pragma mark - string views and boxes

TEST(BStringView, AlignsItsTextAndTakesItsParentsColour)
{
	HeadlessApp app;
	BWindow* window = MakeWindow();
	BView* parent = new BView(BRect(0, 0, 299, 199), "parent", B_FOLLOW_ALL, B_WILL_DRAW);
	// The grey is set before any label is added, so it is already there whenever a label takes it
	// over.
	parent->SetViewColor(194, 194, 194);
	window->AddChild(parent);
	const alignment alignments[] = {B_ALIGN_LEFT, B_ALIGN_CENTER, B_ALIGN_RIGHT};
	std::vector<BStringView*> views;
	for (int32 i = 0; i < 3; i++) {
		// Rows start at y 10, 30 and 50 and are 16 pixels high; the areas scanned below repeat
		// these rectangles.
		BStringView* view = new BStringView(BRect(50, 10 + 20 * i, 249, 25 + 20 * i), "label", "Label");
		view->SetAlignment(alignments[i]);
		parent->AddChild(view);
		views.push_back(view);
	}
	// Has a colour of its own before it is attached, which must win over the parent's grey.
	BStringView* own = new BStringView(BRect(50, 80, 249, 95), "own", "x");
	own->SetViewColor(255, 0, 0);
	parent->AddChild(own);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	Image image = app.Snapshot(window);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(views[0]->ViewColor(), make_color(194, 194, 194));
	EXPECT_EQ(own->ViewColor(), make_color(255, 0, 0));
	float width = views[0]->StringWidth("Label");
	window->Unlock();
	float first;
	float last;
	DarkColumns(image, BRect(50, 10, 249, 25), &first, &last);
	EXPECT_NEAR(first, 50, 1.5);
	DarkColumns(image, BRect(50, 30, 249, 45), &first, &last);
	// The label spans x 50 to 249, so its middle is 149.5; the tolerance covers this half pixel
	// and uneven glyph margins.
	EXPECT_NEAR((first + last) / 2, 150, 2);
	DarkColumns(image, BRect(50, 50, 249, 65), &first, &last);
	EXPECT_NEAR(last, 249, 1.5);
	// first and last still describe the right-aligned row here.
	EXPECT_NEAR(last - first, width, 3);
	// The background is the parent's grey around the text.
	EXPECT_EQ(image.GetPixel(240, 12), make_color(194, 194, 194));
}

TEST(BStringView, TruncatesOnlyWhenAsked)
{
	HeadlessApp app;
	BWindow* window = MakeWindow();
	const char* text = "A rather long line that cannot fit";
	BString expected(text);
	// 70 is the pixel width of the views below (10 to 79). The reference view then draws the
	// already shortened string without any truncation of its own.
	be_plain_font->TruncateString(&expected, B_TRUNCATE_END, 70);
	BStringView* cut = new BStringView(BRect(10, 10, 79, 25), "cut", text);
	BStringView* shortened = new BStringView(BRect(10, 40, 79, 55), "short", text);
	shortened->SetTruncation(B_TRUNCATE_END);
	BStringView* reference = new BStringView(BRect(10, 70, 79, 85), "reference", expected.String());
	window->AddChild(cut);
	window->AddChild(shortened);
	window->AddChild(reference);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(cut->Truncation(), B_NO_TRUNCATION);
	// Truncation affects only what is drawn; Text() keeps the full string.
	EXPECT_STREQ(shortened->Text(), text);
	float width;
	float height;
	cut->GetPreferredSize(&width, &height);
	EXPECT_EQ(width, std::ceil(be_plain_font->StringWidth(text)));
	cut->ResizeToPreferred();
	// The preferred width counts pixels, while a rect's Width() is right minus left, hence one
	// less: 150 pixels would give 149.
	EXPECT_EQ(cut->Bounds().Width(), width - 1);
	// Back to 70 by 16 pixels, so that the crop taken from the snapshot fits the view again.
	cut->ResizeTo(69, 15);
	window->Unlock();
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	Image image = app.Snapshot(window);
	Image cutPixels = image.Crop(BRect(10, 10, 79, 25));
	Image shortPixels = image.Crop(BRect(10, 40, 79, 55));
	// Makes sure the text really was too long; otherwise the image comparisons would prove
	// nothing.
	EXPECT_NE(expected, text);
	EXPECT_EQ(shortPixels.CountDifferences(image.Crop(BRect(10, 70, 79, 85))), 0);
	EXPECT_GT(shortPixels.CountDifferences(cutPixels, 40), 20);
}

TEST(BBox, InnerFrameLeavesTheBorderAndTheLabel)
{
	HeadlessApp app;
	BWindow* window = MakeWindow();
	BBox* fancy = new BBox(BRect(10, 10, 109, 89), "fancy");
	BBox* plain = new BBox(BRect(120, 10, 219, 89), "plain", B_FOLLOW_LEFT | B_FOLLOW_TOP,
		B_WILL_DRAW, B_PLAIN_BORDER);
	window->AddChild(fancy);
	window->AddChild(plain);
	ASSERT_TRUE(window->Lock());
	// The box is 100 by 80 pixels, so its bounds end at (99, 79). The default border takes 2
	// pixels on each side, ending the inside at (97, 77); the plain one takes 1, ending it at (98,
	// 78).
	EXPECT_EQ(fancy->InnerFrame(), BRect(2, 2, 97, 77));
	EXPECT_EQ(plain->InnerFrame(), BRect(1, 1, 98, 78));
	EXPECT_EQ(fancy->Label(), nullptr);
	fancy->SetLabel("Postal:");
	EXPECT_STREQ(fancy->Label(), "Postal:");
	font_height height;
	be_bold_font->GetHeight(&height);
	// With a text label the inside starts below the bold font's line, rounded up to a whole pixel.
	EXPECT_EQ(fancy->InnerFrame().top, std::ceil(height.ascent + height.descent));
	BStringView* labelView = new BStringView(BRect(0, 0, 39, 19), "labelView", "view");
	fancy->SetLabel(labelView);
	EXPECT_EQ(fancy->Label(), nullptr);
	EXPECT_EQ(fancy->LabelView(), labelView);
	EXPECT_EQ(labelView->Parent(), fancy);
	// The label view covers rows 0 to 19, so row 20 is the first one free.
	EXPECT_EQ(fancy->InnerFrame().top, 20);
	// A text label takes the place of the label view, so LabelView() is null again.
	fancy->SetLabel("Internet:");
	EXPECT_EQ(fancy->LabelView(), nullptr);
	window->Unlock();
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	Image image = app.Snapshot(window);
	// Etched: a dark line, a light one inside it, along the left edge.
	rgb_color outer = image.GetPixel(10, 60);
	rgb_color inner = image.GetPixel(11, 60);
	EXPECT_LT(outer.red, 160);
	EXPECT_EQ(inner, make_color(255, 255, 255));
}

// #pragma mark - tabs

TEST(BTabView, ShowsOnlyTheSelectedTabsView)
{
	HeadlessApp app;
	BWindow* window = MakeWindow();
	BTabView* tabs = new BTabView(BRect(0, 0, 299, 199), "fTabView", B_WIDTH_FROM_WIDEST);
	std::vector<BView*> views;
	for (const char* name : {"General", "Credits", "Contact"}) {
		BView* view = new BView(tabs->Bounds().InsetByCopy(5, 5), name, B_FOLLOW_ALL, B_WILL_DRAW);
		// No label is passed: the tab shows the view's name, which the check for "Credits" relies
		// on.
		tabs->AddTab(view);
		views.push_back(view);
	}
	window->AddChild(tabs);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	// Takes and releases the lock itself. A failing ASSERT_TRUE leaves only this lambda, not the
	// test around it.
	auto expectShown = [&](int32 shown) {
		ASSERT_TRUE(window->Lock());
		EXPECT_EQ(tabs->Selection(), shown);
		for (int32 i = 0; i < 3; i++) {
			// Views of unselected tabs are detached from the window, not merely hidden.
			EXPECT_EQ(views[i]->Window() != nullptr, i == shown) << "view " << i;
			EXPECT_EQ(tabs->TabAt(i)->IsSelected(), i == shown) << "tab " << i;
		}
		EXPECT_EQ(views[shown]->Parent(), tabs->ContainerView());
		window->Unlock();
	};
	expectShown(0);
	ASSERT_TRUE(window->Lock());
	EXPECT_STREQ(tabs->TabAt(1)->Label(), "Credits");
	EXPECT_EQ(tabs->TabHeight(), 22.0f);
	// As wide as the widest label, side by side.
	EXPECT_EQ(tabs->TabFrame(0).Width(), tabs->TabFrame(2).Width());
	// Frames include their right edge, so the neighbour starts one pixel further on.
	EXPECT_EQ(tabs->TabFrame(1).left, tabs->TabFrame(0).right + 1);
	BRect third = tabs->TabFrame(2);
	window->Unlock();

	// The click is sent without the lock, because the window's own thread needs it to handle the
	// event.
	app.Click(tabs, third.LeftTop() + BPoint(10, 10));
	ASSERT_TRUE(app.WaitForIdle());
	expectShown(2);
	ASSERT_TRUE(window->Lock());
	// Key presses go to the focus view, so the tab view needs the focus before the arrows can
	// work.
	tabs->MakeFocus(true);
	window->Unlock();
	app.PressKey(B_LEFT_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	expectShown(1);
	// From tab 1 the first press reaches tab 2, the last one; the second must stay there and not
	// wrap round to 0.
	app.PressKey(B_RIGHT_ARROW);
	app.PressKey(B_RIGHT_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	expectShown(2);

	ASSERT_TRUE(window->Lock());
	tabs->Select(0);
	// Removing the selected tab moves the old tab 1 to index 0 and selects it, so its view gets
	// attached while the removed one is detached.
	BTab* removed = tabs->RemoveTab(0);
	EXPECT_EQ(tabs->CountTabs(), 2);
	EXPECT_EQ(tabs->Selection(), 0);
	EXPECT_EQ(tabs->TabAt(0)->View()->Window(), window);
	EXPECT_EQ(removed->View()->Window(), nullptr);
	// RemoveTab() hands the tab to the caller, who has to delete it.
	delete removed;
	window->Unlock();
}

TEST(BTabView, LooksLikeATabView)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(BRect(100, 100, 339, 259));
	BTabView* tabs = new BTabView(window->Bounds(), "fTabView", B_WIDTH_FROM_WIDEST);
	BView* general = new BView(tabs->Bounds().InsetByCopy(5, 5), "General", B_FOLLOW_ALL, B_WILL_DRAW);
	general->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	BBox* box = new BBox(BRect(5, 5, 195, 90), "fBox");
	box->SetLabel("Postal:");
	box->AddChild(new BStringView(BRect(10, 25, 180, 40), "line", "Quillbrook"));
	general->AddChild(box);
	tabs->AddTab(general);
	// Never selected, so only its tab shows up in the picture, not its view.
	tabs->AddTab(new BView(BRect(0, 0, 10, 10), "Credits", B_FOLLOW_ALL, B_WILL_DRAW));
	window->AddChild(tabs);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, window, window->Bounds(), "tab-view.png"));
}

// #pragma mark - status bars

TEST(BStatusBar, UpdateKeepsTheValueWithinTheMaximum)
{
	HeadlessApp app;
	BWindow* window = MakeWindow();
	BStatusBar* bar = new BStatusBar(BRect(40, 5, 300, 23), "fStatusBar", "Moving: ", nullptr);
	window->AddChild(bar);
	ASSERT_TRUE(window->Lock());
	bar->SetBarHeight(12);
	EXPECT_EQ(bar->BarHeight(), 12.0f);
	bar->SetMaxValue(10);
	bar->SetTrailingText("Checking...");
	// The steps build on each other: 0 + 4 = 4, 4 + 3 = 7, 7 + 20 = 27 is cut to the maximum of
	// 10, and 10 - 50 = -40 is raised to 0. A null text keeps the previous one, while an empty
	// text clears it.
	struct Step {
		float delta;
		const char* text;
		const char* trailing;
		float value;
		const char* expectedText;
		const char* expectedTrailing;
	} steps[] = {
		{4, "", "1 of 3", 4, "", "1 of 3"},
		{3, nullptr, nullptr, 7, "", "1 of 3"},
		{20, "main", "3 of 3", 10, "main", "3 of 3"},
		{-50, nullptr, "", 0, "main", ""},
	};
	for (const Step& step : steps) {
		bar->Update(step.delta, step.text, step.trailing);
		EXPECT_EQ(bar->CurrentValue(), step.value);
		EXPECT_STREQ(bar->Text(), step.expectedText);
		EXPECT_STREQ(bar->TrailingText(), step.expectedTrailing);
	}
	EXPECT_EQ(bar->MaxValue(), 10.0f);
	// The value goes from 0 to 8; lowering the maximum to 5 must pull it down as well.
	bar->Update(8);
	bar->SetMaxValue(5);
	EXPECT_EQ(bar->CurrentValue(), 5.0f);
	bar->Reset("Sending: ", "done");
	EXPECT_EQ(bar->CurrentValue(), 0.0f);
	EXPECT_STREQ(bar->Label(), "Sending: ");
	EXPECT_STREQ(bar->TrailingLabel(), "done");
	EXPECT_STREQ(bar->TrailingText(), "");
	window->Unlock();
}

TEST(BStatusBar, HandlesUpdateAndResetMessages)
{
	HeadlessApp app;
	BWindow* window = MakeWindow();
	BStatusBar* bar = new BStatusBar(BRect(40, 5, 300, 23), "fStatusBar", "Downloading Message:");
	window->AddChild(bar);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	BMessenger messenger(bar);
	BMessage update(B_UPDATE_STATUS_BAR);
	update.AddFloat("delta", 25);
	update.AddString("text", "inbox");
	update.AddString("trailing_text", "1 of 4");
	// Sending only queues the message for the window's thread, so the test waits for idle before
	// it reads the bar.
	ASSERT_EQ(messenger.SendMessage(&update), B_OK);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// No maximum was set, so this also needs the default to be at least 25.
	EXPECT_EQ(bar->CurrentValue(), 25.0f);
	EXPECT_STREQ(bar->Text(), "inbox");
	EXPECT_STREQ(bar->TrailingText(), "1 of 4");
	window->Unlock();
	BMessage reset(B_RESET_STATUS_BAR);
	reset.AddString("label", "Moving: ");
	reset.AddString("trailing_label", "end");
	ASSERT_EQ(messenger.SendMessage(&reset), B_OK);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(bar->CurrentValue(), 0.0f);
	EXPECT_STREQ(bar->Label(), "Moving: ");
	EXPECT_STREQ(bar->TrailingLabel(), "end");
	window->Unlock();
}

TEST(BStatusBar, LooksLikeAHalfFullBar)
{
	HeadlessApp app;
	BWindow* window = MakeWindow(BRect(100, 100, 439, 149));
	BView* row = new BView(window->Bounds(), "row", B_FOLLOW_ALL, B_WILL_DRAW);
	row->SetViewColor(216, 216, 216);
	BStatusBar* bar = new BStatusBar(BRect(40, 5, 300, 23), "fStatusBar", "Downloading Message:");
	bar->SetViewColor(216, 216, 216);
	bar->SetBarHeight(12);
	bar->SetMaxValue(10);
	bar->Update(5, "", "5 of 10");
	row->AddChild(bar);
	window->AddChild(row);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// The row fills the window from (0, 0), so the bar's frame in the row also serves as an area
	// of the snapshot.
	BRect frame = bar->Frame();
	window->Unlock();
	Image image = app.Snapshot(window);
	// Half of the inside of the well is the bar's colour.
	int32 filled = image.CountPixels(make_color(50, 150, 255), frame);
	// A one-pixel border is taken off each side: a frame from 40 to 300 has 261 columns, leaving
	// 259 by 10, or 2590 pixels. Half is 1295, and the tolerance of 0.01 allows about 26 pixels,
	// under three columns.
	float inside = (frame.Width() + 1 - 2) * (12 - 2);
	EXPECT_NEAR(filled / inside, 0.5, 0.01);
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, window, window->Bounds(), "status-bar.png"));
}
