/*
 * Drives buttons, check boxes and radio buttons with simulated mouse and keyboard input and checks
 * the values, messages and pictures that result. The interactive tests build a window, show it and
 * wait for idle, then inject input and wait again before checking. Once a window is shown, its
 * controls and recorded messages are read under the window lock, because its message loop changes
 * them too. Control messages are collected in the received vector of a recording window or view,
 * so a missing, extra or misrouted message shows up as a wrong count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application.h"
#include "Button.h"
#include "CheckBox.h"
#include "Message.h"
#include "QuillbrookTest.h"
#include "RadioButton.h"
#include "ReferenceImages.h"
#include "View.h"
#include "Window.h"

using qbtest::HeadlessApp;

namespace {

// Two different codes let a test with two buttons tell which of them was pushed.
const uint32 kPushed = 'push';
const uint32 kOther = 'othr';

// Keeps the control messages that reach it.
class RecordingWindow : public BWindow {
public:
	// BRect edges are inclusive, so the default content area is 200 by 100 pixels. Child frames in
	// the tests are relative to its top left corner, not to the screen.
	RecordingWindow(BRect frame = BRect(100, 100, 299, 199))
		: BWindow(frame, "controls", B_TITLED_WINDOW, 0)
	{
	}

	// Swallows the two test codes and hands everything else to BWindow, which still needs its own
	// messages to work.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kPushed || message->what == kOther) {
			// Stores a copy, so the entry stays usable after this handler has returned.
			received.push_back(*message);
			return;
		}
		BWindow::MessageReceived(message);
	}

	// Filled in MessageReceived in order of arrival. Read it only after a wait for idle and with
	// the window locked.
	std::vector<BMessage> received;
};

// A plain view of the window that keeps what is sent to it.
class RecordingView : public BView {
public:
	RecordingView(BRect frame) : BView(frame, "recorder", B_FOLLOW_NONE, 0) {}

	void MessageReceived(BMessage* message) override
	{
		// Only kPushed is kept here; kOther takes the normal BView path.
		if (message->what == kPushed) {
			received.push_back(*message);
			return;
		}
		BView::MessageReceived(message);
	}

	std::vector<BMessage> received;
};

// Takes the list by reference so that its size is read after the lock is held. It returns a value,
// which is why the lock is checked with EXPECT_TRUE: the ASSERT macros work only in functions
// returning void.
size_t
CountReceived(BWindow* window, const std::vector<BMessage>& list)
{
	EXPECT_TRUE(window->Lock());
	size_t count = list.size();
	window->Unlock();
	return count;
}

}  // namespace

// #pragma mark - buttons

TEST(BButton, ClickInvokesTheTargetWithWhenSourceAndValue)
{
	// Comes before the window, since a BWindow needs an application object to exist.
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	// Sits at x 150 to 159, clear of the button at 10 to 89, so it cannot cover the point that is
	// clicked.
	RecordingView* recorder = new RecordingView(BRect(150, 0, 159, 9));
	BButton* button = new BButton(BRect(10, 10, 89, 33), "ok", "OK", new BMessage(kPushed));
	window->AddChild(recorder);
	window->AddChild(button);
	// Done after both AddChild() calls, so the recorder already belongs to the window when it
	// becomes the target.
	button->SetTarget(recorder);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	// Taken before the click, so the message's time must lie between this value and the one read
	// during the check. A missing "when" reads as 0 and fails the lower bound.
	bigtime_t before = system_time();
	app.Click(button, BPoint(20, 10));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(recorder->received.size(), 1u);
	BMessage& message = recorder->received[0];
	EXPECT_GE(message.GetInt64("when", 0), before);
	EXPECT_LE(message.GetInt64("when", 0), system_time());
	void* source = nullptr;
	EXPECT_EQ(message.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, static_cast<void*>(button));
	// The fallback of -1 is neither on nor off, so a missing field fails too. The button is on
	// only while held, and the message already carries the off value.
	EXPECT_EQ(message.GetInt32("be:value", -1), B_CONTROL_OFF);
	// The message goes to the explicit target alone; the window must not get a second one.
	EXPECT_TRUE(window->received.empty());
	window->Unlock();
}

TEST(BButton, WithoutATargetTheWindowGetsTheMessage)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	BButton* button = new BButton(BRect(10, 10, 89, 33), "ok", "OK", new BMessage(kPushed));
	// There is no SetTarget() call in this test, so attaching the button is what makes the window
	// its target.
	window->AddChild(button);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.Click(button, BPoint(20, 10));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(CountReceived(window, window->received), 1u);
}

TEST(BButton, IsOnWhilePressedInsideAndInvokesOnlyOnReleaseInside)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	BButton* button = new BButton(BRect(10, 10, 89, 33), "ok", "OK", new BMessage(kPushed));
	window->AddChild(button);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	// Move, press and release are sent separately here, so that the value can be read while the
	// mouse button is still down.
	app.MoveTo(button, BPoint(20, 10));
	app.Press();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(button->Value(), B_CONTROL_ON);
	window->Unlock();
	// The button is 80 pixels wide, local x 0 to 79, so 120 is outside. The value drops to off
	// during the move, before any release.
	app.MoveTo(button, BPoint(120, 10));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(button->Value(), B_CONTROL_OFF);
	window->Unlock();
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(CountReceived(window, window->received), 0u);

	// Back inside before the release: pushed.
	app.MoveTo(button, BPoint(20, 10));
	app.Press();
	// Leaves and returns with the mouse button held. Only the place of the release counts, so this
	// gives exactly one message, the first of the test.
	app.MoveTo(button, BPoint(120, 10));
	app.MoveTo(button, BPoint(30, 12));
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(CountReceived(window, window->received), 1u);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(button->Value(), B_CONTROL_OFF);
	window->Unlock();
}

TEST(BButton, TheDefaultButtonTakesEnterFromTheWindow)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	BButton* cancel = new BButton(BRect(10, 10, 89, 33), "cancel", "Cancel",
		new BMessage(kOther));
	BButton* ok = new BButton(BRect(100, 10, 179, 33), "ok", "OK", new BMessage(kPushed));
	// Made default before it has a window.
	ok->MakeDefault(true);
	// The flag is kept on the button itself, and the window picks it up when the button is
	// attached, as the DefaultButton() check below confirms.
	EXPECT_TRUE(ok->IsDefault());
	window->AddChild(cancel);
	window->AddChild(ok);
	// Focus goes to the button that is not the default, so Enter and Space must lead to different
	// messages.
	cancel->MakeFocus(true);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->DefaultButton(), ok);
	window->Unlock();

	// Cancel has the focus, yet the default button's kPushed must arrive.
	app.PressKey(B_ENTER);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(window->received.size(), 1u);
	EXPECT_EQ(window->received[0].what, kPushed);
	// Space pushes the focused button instead.
	window->Unlock();
	app.PressKey(' ');
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(window->received.size(), 2u);
	EXPECT_EQ(window->received[1].what, kOther);

	// Clearing the default must reset both sides, the button's flag and the window's pointer.
	ok->MakeDefault(false);
	EXPECT_FALSE(ok->IsDefault());
	EXPECT_EQ(window->DefaultButton(), nullptr);
	window->Unlock();
}

TEST(BButton, ADisabledButtonIgnoresClicksKeysAndTheFocus)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	BButton* button = new BButton(BRect(10, 10, 89, 33), "ok", "OK", new BMessage(kPushed));
	window->AddChild(button);
	// Default and disabled at once, so that Enter is tested along with the click.
	button->MakeDefault(true);
	button->SetEnabled(false);
	EXPECT_FALSE(button->IsEnabled());
	// Disabling takes the button out of keyboard navigation by clearing B_NAVIGABLE; enabling it
	// below must set the flag again.
	EXPECT_EQ(button->Flags() & B_NAVIGABLE, 0u);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.Click(button, BPoint(20, 10));
	app.PressKey(B_ENTER);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(CountReceived(window, window->received), 0u);
	ASSERT_TRUE(window->Lock());
	button->SetEnabled(true);
	EXPECT_NE(button->Flags() & B_NAVIGABLE, 0u);
	window->Unlock();
	app.Click(button, BPoint(20, 10));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(CountReceived(window, window->received), 1u);
}

TEST(BButton, PreferredSizeFitsTheLabelAt24PixelsHigh)
{
	// Never attached to a window, so the preferred size has to be computed without one. The
	// starting frame is smaller than the label needs, which makes ResizeToPreferred() do real
	// work.
	BButton button(BRect(0, 0, 10, 10), "b", "Cancel", nullptr);
	float width, height;
	button.GetPreferredSize(&width, &height);
	// Height is the distance between inclusive edges, so 24 rows of pixels are reported as 23.
	EXPECT_EQ(height + 1, 24);
	EXPECT_GE(width, be_plain_font->StringWidth("Cancel") + 16);
	button.ResizeToPreferred();
	EXPECT_EQ(button.Bounds().Height(), height);
	EXPECT_EQ(button.Bounds().Width(), width);
}

// #pragma mark - check boxes and radio buttons

TEST(BCheckBox, ClickTogglesAndInvokesWithTheNewValue)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	BCheckBox* box = new BCheckBox(BRect(10, 10, 149, 25), "save", "Save password.",
		new BMessage(kPushed));
	window->AddChild(box);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	// Near the left end of the box. The value goes from off to on, and the message must carry the
	// new value, not the old one.
	app.Click(box, BPoint(5, 8));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(box->Value(), B_CONTROL_ON);
	ASSERT_EQ(window->received.size(), 1u);
	EXPECT_EQ(window->received[0].GetInt32("be:value", -1), B_CONTROL_ON);
	window->Unlock();

	// A click on the label counts too; a release outside does not.
	app.Click(box, BPoint(60, 8));
	// The label click before this turned the box off with a second message. This press ends at
	// local x 200, past the right edge at 139, so the value stays off and the count stays at two.
	app.MoveTo(box, BPoint(5, 8));
	app.Press();
	app.MoveTo(box, BPoint(200, 8));
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(box->Value(), B_CONTROL_OFF);
	ASSERT_EQ(window->received.size(), 2u);
	EXPECT_EQ(window->received[1].GetInt32("be:value", -1), B_CONTROL_OFF);
	// Setting the value sends nothing.
	box->SetValue(B_CONTROL_ON);
	window->Unlock();
	// Gives a message from SetValue() time to arrive, so that the unchanged count means something.
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(CountReceived(window, window->received), 2u);
}

TEST(BCheckBox, SpaceTogglesTheFocusedBox)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	BCheckBox* box = new BCheckBox(BRect(10, 10, 149, 25), "box", "Box", new BMessage(kPushed));
	window->AddChild(box);
	box->MakeFocus(true);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.PressKey(' ');
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(box->Value(), B_CONTROL_ON);
	EXPECT_EQ(window->received.size(), 1u);
	window->Unlock();
}

TEST(BRadioButton, OneIsOnPerParent)
{
	HeadlessApp app;
	// Wider than the default to hold two parents of 150 pixels side by side.
	RecordingWindow* window = new RecordingWindow(BRect(100, 100, 399, 299));
	BView* group = new BView(BRect(0, 0, 149, 99), "group", B_FOLLOW_NONE, 0);
	BView* other = new BView(BRect(150, 0, 299, 99), "other", B_FOLLOW_NONE, 0);
	window->AddChild(group);
	window->AddChild(other);
	std::vector<BRadioButton*> radios;
	for (int i = 0; i < 3; i++) {
		std::string name = "radio" + std::to_string(i);
		// The rows are 20 pixels apart: tops at 5, 25 and 45, each 16 pixels high, so they do not
		// overlap.
		BRadioButton* radio = new BRadioButton(BRect(5, 5 + i * 20, 140, 20 + i * 20),
			name.c_str(), name.c_str(), new BMessage(kPushed));
		group->AddChild(radio);
		radios.push_back(radio);
	}
	// A plain view among the buttons is left alone.
	group->AddChild(new BView(BRect(5, 70, 20, 80), "plain", B_FOLLOW_NONE, 0));
	BRadioButton* elsewhere = new BRadioButton(BRect(5, 5, 140, 20), "elsewhere", "Elsewhere",
		new BMessage(kPushed));
	other->AddChild(elsewhere);
	// Turned on before radios[0]. If the rule covered the whole window, the next call would turn
	// this one off and the first check would see 1, 0, 0, 0.
	elsewhere->SetValue(B_CONTROL_ON);
	radios[0]->SetValue(B_CONTROL_ON);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	// Reads all four values under one lock: the three of the group in order, then the one in the
	// other parent.
	auto values = [&]() {
		std::vector<int32> result;
		EXPECT_TRUE(window->Lock());
		for (BRadioButton* radio : radios)
			result.push_back(radio->Value());
		result.push_back(elsewhere->Value());
		window->Unlock();
		return result;
	};
	EXPECT_EQ(values(), (std::vector<int32>{1, 0, 0, 1}));
	app.Click(radios[2], BPoint(5, 7));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(values(), (std::vector<int32>{0, 0, 1, 1}));
	// Two values changed but only the clicked button sends a message; the one switched off by its
	// neighbour stays silent.
	EXPECT_EQ(CountReceived(window, window->received), 1u);
	// A click on the one that is on keeps it on and still invokes.
	app.Click(radios[2], BPoint(5, 7));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(values(), (std::vector<int32>{0, 0, 1, 1}));
	EXPECT_EQ(CountReceived(window, window->received), 2u);
	ASSERT_TRUE(window->Lock());
	// The rule also holds for values set by a call, not just for clicks.
	radios[1]->SetValue(B_CONTROL_ON);
	window->Unlock();
	EXPECT_EQ(values(), (std::vector<int32>{0, 1, 0, 1}));
}

// #pragma mark - looks

TEST(ControlLook, ButtonsNormalDefaultAndPressed)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 379, 149), "look", B_TITLED_WINDOW, 0);
	BView* panel = new BView(BRect(0, 0, 279, 49), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
	panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	window->AddChild(panel);
	BButton* normal = new BButton(BRect(10, 10, 89, 33), "normal", "Cancel", nullptr);
	// Despite its variable name this is the window's default button, marked below.
	BButton* fallback = new BButton(BRect(100, 10, 179, 33), "default", "OK", nullptr);
	BButton* pressed = new BButton(BRect(190, 10, 269, 33), "pressed", "Stop", nullptr);
	panel->AddChild(normal);
	panel->AddChild(fallback);
	panel->AddChild(pressed);
	fallback->MakeDefault(true);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// Holds the third button down while the picture is compared, so one image shows all three
	// states.
	app.MoveTo(pressed, BPoint(30, 10));
	app.Press();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, window, BRect(0, 0, 279, 49),
		"controls-buttons.png"));
	// Released only after the comparison, so the test does not end with the mouse button held.
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
}

TEST(ControlLook, CheckBoxesOffAndOn)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 279, 149), "look", B_TITLED_WINDOW, 0);
	BView* panel = new BView(BRect(0, 0, 179, 49), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
	panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	window->AddChild(panel);
	// Both boxes share label and size, so the on value is the only difference between the two
	// rows.
	BCheckBox* off = new BCheckBox(BRect(10, 5, 169, 20), "off", "Save password.", nullptr);
	BCheckBox* on = new BCheckBox(BRect(10, 25, 169, 40), "on", "Save password.", nullptr);
	on->SetValue(B_CONTROL_ON);
	panel->AddChild(off);
	panel->AddChild(on);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, window, BRect(0, 0, 179, 49),
		"controls-check-boxes.png"));
}
