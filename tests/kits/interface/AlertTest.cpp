/*
 * Opens alerts from a worker thread, the application thread and a window thread, answers them with
 * simulated clicks and keys, and checks the choice and who stays blocked meanwhile. The usual path
 * is to start the asking side, wait for a window titled "alert", act on it, and then wait for the
 * worker or for the application to fall idle before reading the result. Results pass between
 * threads in atomics that start at -2, so an unanswered alert can be told from any button index.
 * Messengers stand in for the alert once it may have been deleted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "Alert.h"
#include "Application.h"
#include "Invoker.h"
#include "Message.h"
#include "QuillbrookTest.h"
#include "View.h"
#include "Window.h"

using qbtest::HeadlessApp;
using qbtest::Image;

namespace {

const uint32 kAsk = 'ask_';
const uint32 kAnswer = 'answ';
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

// A view filled with a colour that can change.
class ColorView : public BView {
public:
	ColorView(BRect frame, rgb_color color)
		: BView(frame, "color", B_FOLLOW_ALL, B_WILL_DRAW),
		  fColor(color)
	{
	}

	void Draw(BRect) override
	{
		SetHighColor(fColor);
		FillRect(Bounds());
	}

	// Invalidate() asks for a later redraw and does not paint here, so the new colour shows once
	// the window has handled its update. The caller must hold the window's lock or run in its
	// thread.
	void SetColor(rgb_color color)
	{
		fColor = color;
		Invalidate();
	}

private:
	rgb_color fColor;
};

// Asks a question on its own thread when told to, turning its view red
// first.
class AskingWindow : public BWindow {
public:
	AskingWindow(BRect frame)
		: BWindow(frame, "asking", B_TITLED_WINDOW, 0)
	{
		view = new ColorView(Bounds(), kBlue);
		AddChild(view);
	}

	// Runs in the window's own thread, so Go() holds up this window's message loop until a button
	// is chosen. The red view is still unpainted when Go() is called, which makes the picture on
	// screen evidence that Go() draws the pending update before waiting.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kAsk) {
			view->SetColor(kRed);
			BAlert* alert = new BAlert("alert", "Save the changes?", "Cancel", "Don't Save",
				"Save", B_WIDTH_AS_USUAL, B_OFFSET_SPACING, B_WARNING_ALERT);
			result = alert->Go();
			// Set after result, so a reader that sees true also finds the choice stored.
			answered = true;
			return;
		}
		BWindow::MessageReceived(message);
	}

	ColorView* view;
	std::atomic<int32> result{-2};
	std::atomic<bool> answered{false};
};

class AskingApp : public BApplication {
public:
	AskingApp() : BApplication("application/x-vnd.quillbrook-alert-test", B_MULTIPLE_LAUNCH, nullptr) {}

	// Runs in the application's thread, so here it is the application's own message loop that
	// waits inside Go().
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kAsk) {
			result = (new BAlert("alert", "Quit now?", "No", "Yes", nullptr, B_WIDTH_AS_USUAL,
				B_INFO_ALERT))->Go();
			return;
		}
		BApplication::MessageReceived(message);
	}

	std::atomic<int32> result{-2};
};

// Shared by a test and its worker: the test fills in the labels before the thread starts, and the
// worker stores the index of the chosen button. It lives on the test's stack, so the test waits
// for the worker to end before leaving the scope. Null labels stand for absent buttons.
struct Question {
	const char* buttons[3];
	std::atomic<int32> result{-2};
};

status_t
AskFromWorker(void* data)
{
	Question* question = static_cast<Question*>(data);
	BAlert* alert = new BAlert("alert", "A long question that has to be broken into lines "
		"because it does not fit on one", question->buttons[0], question->buttons[1],
		question->buttons[2], B_WIDTH_FROM_WIDEST, B_STOP_ALERT);
	// Blocks this thread until the alert is answered. If the thread is killed while waiting, the
	// assignment never happens and result stays -2.
	question->result = alert->Go();
	return B_OK;
}

// Finds a button by its index, counted from 0 in the order of the labels. The alert runs in its
// own thread, so its lock is held for the lookup. The window must really be a BAlert, as the cast
// is unchecked.
BView*
ButtonOf(BWindow* alert, int32 index)
{
	EXPECT_TRUE(alert->Lock());
	BView* button = static_cast<BAlert*>(alert)->ButtonAt(index);
	alert->Unlock();
	return button;
}

// Gives the middle of the view in the view's own coordinates, rounded down to a whole pixel:
// bounds from 0 to 75 give 37. The looper is locked only while the bounds are read, so the later
// click does not find it held by this thread.
BPoint
CentreOf(HeadlessApp& app, BView* view)
{
	EXPECT_TRUE(view->LockLooper());
	BRect bounds = view->Bounds();
	view->UnlockLooper();
	(void)app;
	return BPoint(floorf((bounds.left + bounds.right) / 2), floorf((bounds.top + bounds.bottom) / 2));
}

}  // namespace

TEST(Alert, GoFromAWorkerBlocksItUntilAButtonIsClicked)
{
	HeadlessApp app;
	BWindow* other = new BWindow(BRect(600, 100, 699, 199), "other", B_TITLED_WINDOW, 0);
	ColorView* otherView = new ColorView(other->Bounds(), kBlue);
	other->AddChild(otherView);
	other->Show();

	Question question{{"Cancel", "Delete", nullptr}};
	thread_id worker = spawn_thread(AskFromWorker, "asking worker", B_NORMAL_PRIORITY, &question);
	resume_thread(worker);
	BWindow* alert = app.WaitForWindow("alert");
	ASSERT_NE(alert, nullptr);
	// Taken while the alert still exists. After the click the pointer may dangle, but the
	// messenger can still be asked whether its target is there.
	BMessenger alertMessenger(alert);
	EXPECT_EQ(question.result.load(), -2);

	// The other window goes on while the worker waits.
	ASSERT_TRUE(other->Lock());
	otherView->SetColor(kRed);
	other->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	// BRect edges are inclusive, so 600 to 699 is 100 pixels and the view fills 100 by 100.
	EXPECT_EQ(app.Snapshot(other).CountPixels(kRed), 100 * 100);

	BView* deleteButton = ButtonOf(alert, 1);
	app.Click(deleteButton, CentreOf(app, deleteButton));
	status_t status;
	// Go() has returned and the result is stored once the worker has ended, so the check below
	// needs no polling.
	wait_for_thread(worker, &status);
	EXPECT_EQ(question.result.load(), 1);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_FALSE(alertMessenger.IsValid());
}

TEST(Alert, EnterChoosesTheLastButtonAndEscapeTheCancelButton)
{
	struct Case {
		uint32 key;
		int32 expected;
	} cases[] = {{B_ENTER, 2}, {B_ESCAPE, 0}};
	HeadlessApp app;
	for (const Case& c : cases) {
		Question question{{"Cancel", "Don't Save", "Save"}};
		thread_id worker = spawn_thread(AskFromWorker, "asking worker", B_NORMAL_PRIORITY,
			&question);
		resume_thread(worker);
		BWindow* alert = app.WaitForWindow("alert");
		ASSERT_NE(alert, nullptr);
		app.PressKey(c.key);
		status_t status;
		wait_for_thread(worker, &status);
		EXPECT_EQ(question.result.load(), c.expected) << "key " << c.key;
		// Lets the answered alert go away before the next round, which looks for a window with the
		// same title.
		ASSERT_TRUE(app.WaitForIdle());
	}
}

TEST(Alert, GoFromTheApplicationThread)
{
	AskingApp* asking = nullptr;
	// The application object is built by this callback, which also keeps a pointer to it so that
	// the test can read its result.
	HeadlessApp app([&asking]() {
		asking = new AskingApp;
		return asking;
	});
	BMessage ask(kAsk);
	be_app_messenger.SendMessage(&ask);
	BWindow* alert = app.WaitForWindow("alert");
	ASSERT_NE(alert, nullptr);
	EXPECT_EQ(asking->result.load(), -2);
	BView* yes = ButtonOf(alert, 1);
	BMessenger alertMessenger(alert);
	app.Click(yes, CentreOf(app, yes));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(asking->result.load(), 1) << "alert still there: " << alertMessenger.IsValid();
}

TEST(Alert, GoFromAWindowThreadDrawsThatWindowFirstAndBlocksOnlyIt)
{
	HeadlessApp app;
	AskingWindow* asking = new AskingWindow(BRect(100, 500, 199, 599));
	asking->Show();
	BWindow* other = new BWindow(BRect(600, 100, 699, 199), "other", B_TITLED_WINDOW, 0);
	ColorView* otherView = new ColorView(other->Bounds(), kBlue);
	other->AddChild(otherView);
	other->Show();
	// Gets the first blue drawing out of the way, so the red counted later comes from the request
	// sent below.
	ASSERT_TRUE(app.WaitForIdle());

	asking->PostMessage(kAsk);
	BWindow* alert = app.WaitForWindow("alert");
	ASSERT_NE(alert, nullptr);
	// The asking window drew its red view before it began to wait.
	EXPECT_EQ(app.Snapshot(asking).CountPixels(kRed), 100 * 100);
	// Still false, so the window's thread is inside Go() while the other window repaints.
	EXPECT_FALSE(asking->answered);
	ASSERT_TRUE(other->Lock());
	otherView->SetColor(kRed);
	other->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.Snapshot(other).CountPixels(kRed), 100 * 100);

	app.PressKey(B_ESCAPE);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(asking->answered);
	EXPECT_EQ(asking->result.load(), 0);
}

class AnswerView : public BView {
public:
	AnswerView() : BView(BRect(0, 0, 9, 9), "answers", B_FOLLOW_NONE, 0) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kAnswer) {
			// An answer without "which" would be recorded as -1, which can't pass for a button
			// index.
			answers.push_back(message->GetInt32("which", -1));
			return;
		}
		BView::MessageReceived(message);
	}
	std::vector<int32> answers;
};

TEST(Alert, GoWithAnInvokerReturnsAtOnceAndReportsTheChoice)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 199, 199), "listener", B_TITLED_WINDOW, 0);
	AnswerView* view = new AnswerView;
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	BAlert* alert = new BAlert("alert", "Done.", "OK");
	// With an invoker Go() returns B_OK rather than a button index. The choice comes later as a
	// kAnswer message to the view.
	EXPECT_EQ(alert->Go(new BInvoker(new BMessage(kAnswer), view)), B_OK);
	BWindow* shown = app.WaitForWindow("alert");
	ASSERT_EQ(shown, alert);
	BView* ok = ButtonOf(shown, 0);
	app.Click(ok, CentreOf(app, ok));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// Comparing the whole list also catches an answer that is delivered twice. The window is
	// locked because its thread fills the list.
	EXPECT_EQ(view->answers, (std::vector<int32>{0}));
	window->Unlock();

	// Without an invoker nobody hears of the choice; the alert still goes.
	BAlert* silent = new BAlert("alert", "Parsing goes on.", "OK");
	BMessenger silentMessenger(silent);
	silent->Go(nullptr);
	ASSERT_EQ(app.WaitForWindow("alert"), silent);
	app.PressKey(B_ENTER);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_FALSE(silentMessenger.IsValid());
}

TEST(Alert, KillingTheWaitingThreadClosesItsAlert)
{
	HeadlessApp app;
	Question question{{"OK", nullptr, nullptr}};
	thread_id worker = spawn_thread(AskFromWorker, "asking worker", B_NORMAL_PRIORITY, &question);
	resume_thread(worker);
	BWindow* alert = app.WaitForWindow("alert");
	ASSERT_NE(alert, nullptr);
	BMessenger messenger(alert);
	kill_thread(worker);
	status_t status;
	// Makes sure the worker is gone before checking that its alert followed, and before question
	// goes out of scope.
	wait_for_thread(worker, &status);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(question.result.load(), -2);
}

TEST(Alert, LaysButtonsOutFromTheRightWithTheFirstApartWhenOffset)
{
	HeadlessApp app;
	BAlert* alert = new BAlert("alert", "Save?", "Cancel", "Don't Save", "Save",
		B_WIDTH_AS_USUAL, B_OFFSET_SPACING, B_WARNING_ALERT);
	// Go() without an invoker does not wait, so this thread is free to measure the open alert.
	alert->Go(nullptr);
	ASSERT_EQ(app.WaitForWindow("alert"), alert);
	ASSERT_TRUE(alert->Lock());
	BRect cancel = alert->ButtonAt(0)->Frame();
	BRect dontSave = alert->ButtonAt(1)->Frame();
	BRect save = alert->ButtonAt(2)->Frame();
	EXPECT_LT(cancel.right, dontSave.left);
	EXPECT_LT(dontSave.right, save.left);
	EXPECT_EQ(save.right, alert->Bounds().right - 10);
	// Width() is right minus left, one less than the number of pixels covered, hence the added 1.
	EXPECT_GE(save.Width() + 1, 75);
	// Offset spacing: the first button stands apart, at the text's left edge.
	EXPECT_EQ(cancel.left, 55);
	EXPECT_GE(dontSave.left - cancel.right, 9);
	// These two settings are what Enter and Escape rely on: the last button is the default, and
	// the first one answers to Escape.
	EXPECT_EQ(alert->DefaultButton<BView>(), alert->ButtonAt(2));
	EXPECT_EQ(alert->Shortcut(0), B_ESCAPE);
	alert->Unlock();
	Image image = app.Snapshot(alert);
	// The warning icon's yellow is there.
	EXPECT_GT(image.CountPixels(rgb_color{255, 203, 0, 255}, BRect(18, 6, 49, 37)), 50);
}
