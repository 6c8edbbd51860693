/*
 * Puts each custom control into a window of a headless application, works it with simulated mouse
 * and keyboard input, and checks its state, the messages its window received and the pixels it
 * drew. The order is the same throughout: build the control, add it, show the window, wait for it,
 * act, wait for idle, then read. State is read through Locked, because the window's thread works
 * on the same views. Drawing is checked by single pixels, by comparing two snapshots, or against a
 * stored reference image.
 */
#include <gtest/gtest.h>

#include <string>

#include "CBufferedStringView.h"
#include "CMenuField.h"
#include "CPanelBox.h"
#include "CReadOnlyTextControl.h"
#include "CResizeView.h"
#include "CTab.h"
#include "CTabView.h"
#include "CTransparentTextControl.h"
#include "CWindowShadeButton.h"
#include "InterfaceConstants.h"
#include "InterfaceTestSupport.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "ReferenceImages.h"
#include "TextView.h"

using qbtest::HeadlessApp;

namespace {

// The grey expected behind the controls, compared exactly with drawn pixels.
const rgb_color kPanel = {216, 216, 216, 255};

// Gives the frame in the parent's coordinates. The tests use it directly as a position in the
// window's snapshot, which holds only while the parent starts at the window's left top corner.
BRect
FrameOf(BView* view)
{
	BRect frame;
	Locked(view->Window(), [&] { frame = view->Frame(); });
	return frame;
}

}  // namespace

// #pragma mark - resize toggle

TEST(CResizeView, AClickFlipsTheStateAndTellsTheWindow)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	CResizeView* toggle = new CResizeView(BRect(280, 130, 295, 145), "toggle");
	window->Add(toggle);
	window->Show();
	ASSERT_NE(app.WaitForWindow("controls"), nullptr);
	EXPECT_EQ(toggle->ResizingMode(), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);

	app.Click(toggle, BPoint(7, 7));
	ASSERT_TRUE(app.WaitForIdle());
	app.Click(toggle, BPoint(7, 7));
	ASSERT_TRUE(app.WaitForIdle());
	std::vector<BMessage> received = window->Received(MSG_PANE_EXPANDED);
	ASSERT_EQ(received.size(), 2u);
	// The toggle starts expanded, so the first click reports false. The default passed to GetBool
	// is the opposite of the expected value, so a message without the field fails too.
	EXPECT_FALSE(received[0].GetBool("State", true));
	EXPECT_TRUE(received[1].GetBool("State", false));

	// The owner's own change is followed without a message.
	Locked(window, [&] { toggle->SetExpanded(false); });
	app.Click(toggle, BPoint(7, 7));
	ASSERT_TRUE(app.WaitForIdle());
	received = window->Received(MSG_PANE_EXPANDED);
	ASSERT_EQ(received.size(), 3u);
	// Two clicks left the state at true and SetExpanded made it false, so this click reports true.
	// The total of three shows that SetExpanded itself sent nothing.
	EXPECT_TRUE(received[2].GetBool("State", false));
}

TEST(CResizeView, LooksPressedWhileHeldAndSendsNothingWhenReleasedOutside)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	CResizeView* toggle = new CResizeView(BRect(280, 130, 295, 145), "toggle");
	window->Add(toggle);
	window->Show();
	ASSERT_NE(app.WaitForWindow("controls"), nullptr);
	BRect frame = FrameOf(toggle);

	// Pressing and releasing are separate steps here, so that the held button can be captured in
	// between.
	app.MoveTo(toggle, BPoint(7, 7));
	app.Press();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.Snapshot(window).GetPixel(frame.left + 7, frame.top + 7),
		make_color(208, 208, 208));
	// While held, the top edge is dark; once released it is white again with a darker right edge,
	// which gives the raised look.
	EXPECT_EQ(app.Snapshot(window).GetPixel(frame.left + 1, frame.top),
		make_color(176, 176, 176));
	// Leaving the view with the button still down must already bring back the normal look, before
	// the release.
	app.MoveTo(toggle, BPoint(-40, -40));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.Snapshot(window).GetPixel(frame.left + 7, frame.top + 7), kPanel);
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(window->Received(MSG_PANE_EXPANDED).empty());
	qbtest::Image shown = app.Snapshot(window);
	EXPECT_EQ(shown.GetPixel(frame.left + 1, frame.top), make_color(255, 255, 255));
	EXPECT_EQ(shown.GetPixel(frame.right, frame.top + 3), make_color(152, 152, 152));

	// A disabled toggle ignores even a complete click inside it.
	Locked(window, [&] { toggle->SetEnabled(false); });
	app.Click(toggle, BPoint(7, 7));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(window->Received(MSG_PANE_EXPANDED).empty());
}

// #pragma mark - menu field

TEST(CMenuField, HasNoLabelAndShowsOnlyThePanelUntilItHasTheFocus)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	BPopUpMenu* menu = new BPopUpMenu("Choose");
	menu->AddItem(new BMenuItem("First", new BMessage('1111')));
	menu->AddItem(new BMenuItem("Second", new BMessage('2222')));
	// Starting from a marked first item makes one press of the down arrow land on the second.
	menu->ItemAt(0)->SetMarked(true);
	CMenuField* field = new CMenuField(BRect(10, 10, 200, 30), "field", menu);
	window->Add(field);
	window->Show();
	ASSERT_NE(app.WaitForWindow("controls"), nullptr);
	Locked(window, [&] {
		EXPECT_STREQ(field->Label(), "");
		// A divider of 0 leaves no room for a label, so the menu starts at the left side.
		EXPECT_EQ(field->Divider(), 0);
		EXPECT_EQ(field->LowColor(), kPanel);
	});
	BRect frame = FrameOf(field);
	// Cropped to the field, so that changes elsewhere in the window do not count as a focus mark.
	qbtest::Image unfocused = app.Snapshot(window).Crop(frame);
	Locked(window, [&] { field->MakeFocus(true); });
	ASSERT_TRUE(app.WaitForIdle());
	qbtest::Image focused = app.Snapshot(window).Crop(frame);
	EXPECT_GT(unfocused.CountDifferences(focused), 0);

	// It opens and chooses like the platform's.
	app.PressKey(B_SPACE);
	// The open menu is found as a window under the menu's name; the timeout is 3 seconds.
	ASSERT_NE(app.WaitForWindow("Choose", 3000000), nullptr);
	app.PressKey(B_DOWN_ARROW);
	app.PressKey(B_ENTER);
	// Polls for the chosen item's message for up to 5 seconds. If it never comes, the count below
	// fails instead of the test hanging.
	bigtime_t deadline = system_time() + 5000000;
	while (window->Received('2222').empty() && system_time() < deadline)
		snooze(2000);
	EXPECT_EQ(window->Received('2222').size(), 1u);
	ASSERT_TRUE(app.WaitForIdle());
	Locked(window, [&] { EXPECT_STREQ(field->MenuItem()->Label(), "Second"); });
}

// #pragma mark - tab view

TEST(CTabView, ClickingATabShowsItsView)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	CTabView* tabs = new CTabView(BRect(5, 5, 290, 140), "fTabView");
	window->Add(tabs);
	BView* people = new BView(BRect(0, 0, 100, 50), "people", B_FOLLOW_ALL, B_WILL_DRAW);
	BView* groups = new BView(BRect(0, 0, 100, 50), "groups", B_FOLLOW_ALL, B_WILL_DRAW);
	CTab* first = new CTab;
	tabs->AddTab(people, first);
	first->SetLabel("People");
	CTab* second = new CTab;
	tabs->AddTab(groups, second);
	second->SetLabel("Groups");
	window->Show();
	ASSERT_NE(app.WaitForWindow("controls"), nullptr);
	Locked(window, [&] {
		EXPECT_EQ(tabs->ResizingMode(), B_FOLLOW_ALL);
		// B_NAVIGABLE lets the keyboard reach the tabs, and B_FRAME_EVENTS makes the view hear
		// about changes of its frame.
		EXPECT_NE(tabs->Flags() & B_NAVIGABLE, 0u);
		EXPECT_NE(tabs->Flags() & B_FRAME_EVENTS, 0u);
		EXPECT_EQ(tabs->Selection(), 0);
		EXPECT_FALSE(people->IsHidden());
	});
	// The second tab is right of the first, along the top.
	app.Click(tabs, BPoint(110, 10));
	ASSERT_TRUE(app.WaitForIdle());
	Locked(window, [&] {
		EXPECT_EQ(tabs->Selection(), 1);
		EXPECT_TRUE(second->IsSelected());
		EXPECT_FALSE(groups->IsHidden());
		// The view of the tab left behind may be detached or just hidden; either counts as not
		// shown.
		EXPECT_TRUE(people->Window() == nullptr || people->IsHidden());
	});
}

// #pragma mark - text fields

TEST(CTransparentTextControl, DrawsOnThePanelAndUndoesTyping)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	CTransparentTextControl* field = new CTransparentTextControl(BRect(10, 10, 250, 28), "name",
		"Name:", "", nullptr);
	// The label gets 60 pixels, so the pixel probed at 55 lies left of the text.
	field->SetDivider(60);
	window->Add(field);
	window->Show();
	ASSERT_NE(app.WaitForWindow("controls"), nullptr);
	EXPECT_EQ(field->ResizingMode(), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	BRect frame = FrameOf(field);
	qbtest::Image shown = app.Snapshot(window);
	// Beside the label, on the panel grey.
	EXPECT_EQ(shown.GetPixel(frame.left + 55, frame.top + 2), kPanel);

	Locked(window, [&] { field->MakeFocus(true); });
	app.Type("Ada");
	ASSERT_TRUE(app.WaitForIdle());
	// One undo takes back all three letters, so typing in a row counts as a single step.
	app.PressKey('z', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	Locked(window, [&] { EXPECT_STREQ(field->Text(), ""); });
}

TEST(CReadOnlyTextControl, CannotBeTypedInto)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	CReadOnlyTextControl* field = new CReadOnlyTextControl(BRect(10, 10, 250, 28), "size",
		"Size:", "12 KB");
	window->Add(field);
	window->Show();
	ASSERT_NE(app.WaitForWindow("controls"), nullptr);
	// The focus goes to the inner text view itself, so the keys would change the text if it were
	// editable.
	Locked(window, [&] { field->TextView()->MakeFocus(true); });
	app.Type("more");
	ASSERT_TRUE(app.WaitForIdle());
	Locked(window, [&] {
		EXPECT_STREQ(field->Text(), "12 KB");
		alignment label, text;
		// The call fills both alignments, but only the label's is checked.
		field->GetAlignment(&label, &text);
		EXPECT_EQ(label, B_ALIGN_RIGHT);
	});
}

// #pragma mark - string views and boxes

TEST(CBufferedStringView, DrawsItsTextThroughTheBitmap)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	CBufferedStringView* view = new CBufferedStringView(BRect(10, 10, 200, 30), "fUsage",
		"Usage: 3 hours");
	window->Add(view);
	window->Show();
	ASSERT_NE(app.WaitForWindow("controls"), nullptr);
	BRect frame = FrameOf(view);
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, window, frame, "buffered_string_view.png"));
	Locked(window, [&] {
		view->SetText("Usage: 4 hours");
		view->Invalidate();
	});
	ASSERT_TRUE(app.WaitForIdle());
	// The old image must no longer match, which shows that the new text was drawn and that the
	// comparison above can fail.
	EXPECT_FALSE(qbtest::MatchesReferenceImage(app, window, frame, "buffered_string_view.png"));
	// The view's bitmap draws in an off-screen window that the harness would
	// quit first at its end, before the view deletes the bitmap.
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(CPanelBox, TakesThePanelGreyOnAnyParent)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 299, 199), "box", B_TITLED_WINDOW, 0);
	BView* white = new BView(window->Bounds(), "white", B_FOLLOW_ALL, B_WILL_DRAW);
	// A white parent makes it visible if the box took its parent's colour instead of the panel
	// grey.
	white->SetViewColor(255, 255, 255);
	window->AddChild(white);
	CPanelBox* box = new CPanelBox(BRect(10, 10, 100, 80), "box");
	white->AddChild(box);
	window->Show();
	ASSERT_NE(app.WaitForWindow("box"), nullptr);
	EXPECT_EQ(app.Snapshot(window).GetPixel(50, 45), kPanel);
}

TEST(CWindowShadeButton, AClickAsksTheWindowToRollAndTurnsTheArrow)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	CWindowShadeButton* shade = new CWindowShadeButton(BRect(280, 5, 295, 20), "shade");
	window->Add(shade);
	window->Show();
	ASSERT_NE(app.WaitForWindow("controls"), nullptr);
	BRect frame = FrameOf(shade);
	// Taken before the click, as the picture to compare the turned arrow with.
	qbtest::Image up = app.Snapshot(window).Crop(frame);
	app.Click(shade, BPoint(8, 8));
	ASSERT_TRUE(app.WaitForIdle());
	// The button only asks: the window gets one message, while the button keeps its own shaded
	// state for the arrow.
	EXPECT_EQ(window->Received(MSG_WINDOW_SHADE).size(), 1u);
	Locked(window, [&] { EXPECT_TRUE(shade->IsShaded()); });
	EXPECT_GT(up.CountDifferences(app.Snapshot(window).Crop(frame)), 0);
}
