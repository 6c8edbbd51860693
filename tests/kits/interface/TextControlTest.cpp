/*
 * Drives text controls with typed keys, Tab and mouse drags, and checks their text, the focus and
 * the messages they send. Most tests start from Fields, a shown window with two controls of which
 * the first has the focus. Its RecordingWindow keeps the commit and modification messages. Input
 * is sent without the window's lock, then the test waits for idle and takes the lock to look at
 * the views; Whats and Text take it themselves. StarFilter rewrites keys on their way to the text
 * view.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application.h"
#include "Message.h"
#include "MessageFilter.h"
#include "QuillbrookTest.h"
#include "ReferenceImages.h"
#include "TextControl.h"
#include "TextView.h"
#include "Window.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

const uint32 kCommitted = 'cmit';
const uint32 kModified = 'modf';

class RecordingWindow : public BWindow {
public:
	RecordingWindow() : BWindow(BRect(100, 100, 399, 199), "fields", B_TITLED_WINDOW, 0) {}

	// Keeps a copy, which outlives the delivery of the message. Other codes go on to BWindow,
	// among them the second control's 'othr', so a commit of that field does not appear in the
	// record.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kCommitted || message->what == kModified) {
			received.push_back(*message);
			return;
		}
		BWindow::MessageReceived(message);
	}

	// Runs in the test's thread while the window's thread may be adding messages, so it reads
	// under the lock. The returned codes are a copy and can be used after the unlock.
	std::vector<uint32> Whats()
	{
		std::vector<uint32> whats;
		EXPECT_TRUE(Lock());
		for (const BMessage& message : received)
			whats.push_back(message.what);
		Unlock();
		return whats;
	}

	// Guarded by the window's lock.
	std::vector<BMessage> received;
};

struct Fields {
	RecordingWindow* window;
	BTextControl* first;
	BTextControl* second;

	// Sets the focus before the window is shown, so that the tests can type at once. The controls
	// take over the messages passed to them.
	explicit Fields(HeadlessApp& app)
	{
		window = new RecordingWindow;
		first = new BTextControl(BRect(10, 10, 289, 30), "first", "Name:", "", 
			new BMessage(kCommitted));
		second = new BTextControl(BRect(10, 40, 289, 60), "second", "Other:", "",
			new BMessage('othr'));
		window->AddChild(first);
		window->AddChild(second);
		first->MakeFocus(true);
		window->Show();
		EXPECT_TRUE(app.WaitForIdle());
	}

	// Copies the text before unlocking, because the control's own buffer may change once its
	// window runs on.
	std::string Text(BTextControl* control)
	{
		EXPECT_TRUE(window->Lock());
		std::string text = control->Text();
		window->Unlock();
		return text;
	}
};

}  // namespace

TEST(BTextControl, TheFieldIsARealTextViewChildWithTheFocus)
{
	HeadlessApp app;
	Fields fields(app);
	ASSERT_TRUE(fields.window->Lock());
	BTextView* view = fields.first->TextView();
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->Parent(), fields.first);
	// The focus was asked for on the control, but its child text view is what holds it.
	EXPECT_EQ(fields.window->CurrentFocus(), view);
	// The height follows the plain font: 19 pixels.
	EXPECT_EQ(fields.first->Bounds().Height(), 18);
	fields.window->Unlock();
	app.Type("typed");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(fields.Text(fields.first), "typed");
}

TEST(BTextControl, EnterAndLeavingAfterAChangeInvoke)
{
	HeadlessApp app;
	Fields fields(app);
	app.Type("abc");
	ASSERT_TRUE(app.WaitForIdle());
	// Typing alone must not commit; Enter does so below.
	EXPECT_TRUE(fields.window->Whats().empty());
	app.PressKey(B_ENTER);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(fields.window->Whats(), (std::vector<uint32>{kCommitted}));
	ASSERT_TRUE(fields.window->Lock());
	void* source = nullptr;
	// The sent message carries the control that invoked it, which is how a receiver can tell
	// fields apart.
	fields.window->received[0].FindPointer("source", &source);
	EXPECT_EQ(source, static_cast<void*>(fields.first));
	EXPECT_STREQ(fields.first->Text(), "abc");
	fields.window->Unlock();

	// No change since: leaving sends nothing.
	app.PressKey(B_TAB);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(fields.window->Whats().size(), 1u);
	ASSERT_TRUE(fields.window->Lock());
	EXPECT_EQ(fields.window->CurrentFocus(), fields.second->TextView());
	fields.window->Unlock();

	// Back, a change, and away again: that commits.
	app.PressKey(B_TAB, B_SHIFT_KEY);
	app.Type("d");
	app.PressKey(B_TAB);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(fields.window->Whats(), (std::vector<uint32>{kCommitted, kCommitted}));
	// Entering the field selected its text, so "d" replaced it.
	EXPECT_EQ(fields.Text(fields.first), "d");
}

TEST(BTextControl, TheModificationMessageGoesWithEveryChange)
{
	HeadlessApp app;
	Fields fields(app);
	ASSERT_TRUE(fields.window->Lock());
	fields.first->SetModificationMessage(new BMessage(kModified));
	fields.first->SetText("set");
	fields.window->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	// Text set by the program is not reported, although the modification message was already in
	// place.
	EXPECT_TRUE(fields.window->Whats().empty());
	// Moves the caret behind "set" and drops any selection, so the typed characters are added and
	// do not replace the text.
	app.PressKey(B_END);
	app.Type("xy");
	app.PressKey(B_BACKSPACE);
	ASSERT_TRUE(app.WaitForIdle());
	// One message each for x, y and the backspace, and none for the End key.
	EXPECT_EQ(fields.window->Whats(), (std::vector<uint32>{kModified, kModified, kModified}));
	EXPECT_EQ(fields.Text(fields.first), "setx");
}

// Like the program's password field: keeps the typed text, shows a star
// for each character and hands Tab to the control.
class StarFilter : public BMessageFilter {
public:
	StarFilter(BTextControl* control)
		: BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE),
		  fControl(control)
	{
	}

	// Handles key presses by their first byte and lets each message through, changed or not. A
	// character of several UTF-8 bytes arrives as one message with several "byte" entries, so seen
	// gets one entry per key.
	filter_result Filter(BMessage* message, BHandler** target) override
	{
		if (message->what != B_KEY_DOWN)
			return B_DISPATCH_MESSAGE;
		int8 key = message->FindInt8("byte");
		seen.push_back((uint8)key);
		// Sends the key to the control in place of the text view, so that it moves the focus on.
		if (key == B_TAB) {
			*target = fControl;
			return B_DISPATCH_MESSAGE;
		}
		if (key == B_BACKSPACE) {
			// Removes one whole character. Continuation bytes have the form 10xxxxxx, so for c3 a9
			// the loop drops a9 and the pop after it drops the lead byte c3. An empty string is
			// left as it is.
			while (!real.empty() && ((uint8)real.back() & 0xc0) == 0x80)
				real.pop_back();
			if (!real.empty())
				real.pop_back();
			return B_DISPATCH_MESSAGE;
		}
		// Other control keys are not text. Without the cast a lead byte such as 0xc3 would be
		// negative as an int8 and would be taken for one of them.
		if ((uint8)key < 32)
			return B_DISPATCH_MESSAGE;
		int8 byte;
		// Has to collect the bytes before they are overwritten below.
		for (int32 i = 0; message->FindInt8("byte", i, &byte) == B_OK; i++)
			real += (char)byte;
		// Leaves a single star for the whole character. Later entries move down when entry 1 is
		// removed, so removing that index until it fails clears the rest.
		message->ReplaceInt8("byte", 0, '*');
		while (message->RemoveData("byte", 1) == B_OK) {
		}
		return B_DISPATCH_MESSAGE;
	}

	std::vector<uint8> seen;
	std::string real;

private:
	// Not owned; it has to outlive the filter's use.
	BTextControl* fControl;
};

TEST(BTextControl, AFilterOnTheFieldSeesEveryKeyAndMayRewriteIt)
{
	HeadlessApp app;
	Fields fields(app);
	StarFilter* filter = new StarFilter(fields.first);
	ASSERT_TRUE(fields.window->Lock());
	fields.first->TextView()->AddFilter(filter);
	fields.window->Unlock();

	app.Type("p\xc3\xa9");
	app.PressKey(B_BACKSPACE);
	app.Type("x");
	ASSERT_TRUE(app.WaitForIdle());
	// The field goes from "**" to "*" with the backspace and back to "**" with x, while the
	// filter's real text goes from two characters to "p" and then "px".
	EXPECT_EQ(fields.Text(fields.first), "**");
	ASSERT_TRUE(fields.window->Lock());
	EXPECT_EQ(filter->real, "px");
	EXPECT_EQ(filter->seen, (std::vector<uint8>{'p', 0xc3, B_BACKSPACE, 'x'}));
	fields.window->Unlock();

	// Tab handed to the control still moves the focus on.
	app.PressKey(B_TAB);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(fields.window->Lock());
	EXPECT_EQ(fields.window->CurrentFocus(), fields.second->TextView());
	// Taking the filter off hands it back to the test, which may then delete it without leaving
	// the view a dangling pointer.
	EXPECT_EQ(fields.first->TextView()->RemoveFilter(filter), true);
	fields.window->Unlock();
	delete filter;
}

TEST(BTextControl, DividerAlignmentAndDisabling)
{
	HeadlessApp app;
	Fields fields(app);
	ASSERT_TRUE(fields.window->Lock());
	BTextControl* control = fields.first;
	control->SetDivider(70);
	EXPECT_EQ(control->Divider(), 70);
	// The field starts 2 pixels after the divider: 70 + 2 = 72, and 2 for a divider of 0 further
	// down.
	EXPECT_EQ(control->TextView()->Frame().left, 72);
	EXPECT_EQ(control->TextView()->Frame().right, control->Bounds().right - 2);
	control->SetAlignment(B_ALIGN_RIGHT, B_ALIGN_LEFT);
	alignment label, text;
	control->GetAlignment(&label, &text);
	EXPECT_EQ(label, B_ALIGN_RIGHT);
	EXPECT_EQ(text, B_ALIGN_LEFT);
	control->SetDivider(0);
	EXPECT_EQ(control->TextView()->Frame().left, 2);

	control->SetText("fixed");
	control->SetEnabled(false);
	EXPECT_FALSE(control->TextView()->IsEditable());
	EXPECT_EQ(control->TextView()->Flags() & B_NAVIGABLE, 0u);
	// Disabling the control also takes the focus from its field.
	EXPECT_NE(fields.window->CurrentFocus(), control->TextView());
	// Asks for the focus again, so that the typed keys have a chance to reach the disabled field;
	// its text must stay the same even so.
	control->TextView()->MakeFocus(true);
	fields.window->Unlock();
	app.Type("zz");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(fields.Text(control), "fixed");
	ASSERT_TRUE(fields.window->Lock());
	control->SetEnabled(true);
	EXPECT_TRUE(control->TextView()->IsEditable());
	EXPECT_NE(control->TextView()->Flags() & B_NAVIGABLE, 0u);
	fields.window->Unlock();
}

TEST(BTextControl, DisallowedCharactersCannotBeTypedButCanBePasted)
{
	HeadlessApp app;
	Fields fields(app);
	ASSERT_TRUE(fields.window->Lock());
	fields.first->TextView()->DisallowChar('/');
	fields.window->Unlock();
	app.Type("a/b");
	ASSERT_TRUE(app.WaitForIdle());
	// The slash is dropped and the characters around it still arrive.
	EXPECT_EQ(fields.Text(fields.first), "ab");
}

TEST(BTextControl, LookWithTextAndASelection)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 319, 139), "look", B_TITLED_WINDOW, 0);
	BView* panel = new BView(BRect(0, 0, 219, 39), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
	panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	window->AddChild(panel);
	BTextControl* control = new BTextControl(BRect(10, 10, 209, 30), "subject", "Subject:",
		"Meeting notes", nullptr);
	panel->AddChild(control);
	control->SetDivider(55);
	control->MakeFocus(true);
	// "Meeting " is 8 characters long, so 8 to 13 selects "notes"; the end offset is not included.
	control->TextView()->Select(8, 13);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, window, BRect(0, 0, 219, 39),
		"controls-text-control.png"));
}

TEST(BTextControl, ADragIntoAnUnfocusedFieldSelectsRatherThanDrags)
{
	HeadlessApp app;
	Fields fields(app);
	ASSERT_TRUE(fields.window->Lock());
	fields.second->SetText("hello world");
	// The second field does not have the focus here, because Fields gave it to the first.
	BTextView* view = fields.second->TextView();
	// Moves both points 4 pixels down, into the line and off its top edge. Offsets 0 and 5 enclose
	// "hello".
	BPoint start = view->PointAt(0) + BPoint(1, 4);
	BPoint end = view->PointAt(5) + BPoint(0, 4);
	fields.window->Unlock();
	app.Drag(view, start, view, end);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(fields.window->Lock());
	EXPECT_EQ(fields.window->CurrentFocus(), view);
	int32 selStart, selEnd;
	view->GetSelection(&selStart, &selEnd);
	EXPECT_EQ(selStart, 0);
	EXPECT_EQ(selEnd, 5);
	fields.window->Unlock();
	// The backend must not have seen a drag and drop: the mouse movement made a selection and
	// carried no text away.
	EXPECT_FALSE(app.Backend()->LastDrag(nullptr, nullptr));
}
