/*
 * Drives windows with simulated keys, pointer, drops and desktop requests and checks which object
 * hears of them and in what form. Input goes in through HeadlessApp, the window's thread delivers
 * it, and the recording views and windows append what they get to lists. A test waits for idle and
 * then locks the window before it reads these lists, because they are filled on another thread
 * without a lock of their own. Where a window's thread is kept busy on purpose, an atomic flag or
 * a mutex takes the place of that lock. The later tests cover running and quitting, size limits,
 * pulses, zoom, activation, and the clipboard shared with the desktop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Application.h"
#include "Clipboard.h"
#include "Entry.h"
#include "Message.h"
#include "MessageFilter.h"
#include "Path.h"
#include "QuillbrookTest.h"
#include "TemporaryVolume.h"
#include "View.h"
#include "Window.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

// The recording view and the dispatch window both look for this code, so the list that grows shows
// which of them a shortcut was sent to.
const uint32 kShortcutMessage = 'shct';

// Notes what reaches it.
class RecordingView : public BView {
public:
	// The default flags make the view a stop for the Tab key. Passing B_WILL_DRAW alone makes one
	// that Tab passes over.
	RecordingView(BRect frame, const char* name, uint32 flags = B_WILL_DRAW | B_NAVIGABLE)
		: BView(frame, name, B_FOLLOW_NONE, flags)
	{
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		// The length is used because one key can be several bytes, and a zero byte would otherwise
		// end the string early.
		keys.push_back(std::string(bytes, (size_t)numBytes));
		BView::KeyDown(bytes, numBytes);
	}

	void MouseDown(BPoint where) override
	{
		downs.push_back(where);
		// The click count is not an argument of the hook, so it is taken from the message being
		// handled. The default of 0 tells a missing field from a first click.
		clicks.push_back(Window()->CurrentMessage()->GetInt32("clicks", 0));
		// Set during MouseDown, the mask holds until the button is released, and the view gets
		// pointer events outside its frame as well.
		if (capture)
			SetMouseEventMask(B_POINTER_EVENTS);
	}

	void MouseUp(BPoint where) override { ups.push_back(where); }

	void MouseMoved(BPoint where, uint32 transit, const BMessage* drag) override
	{
		moves.push_back(where);
		transits.push_back(transit);
		// The drag is null for ordinary moves. Only its code is noted, so no pointer to the
		// message is kept after the call.
		if (drag != nullptr)
			dragWhats.push_back(drag->what);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_SIMPLE_DATA || message->what == kShortcutMessage) {
			// The message is copied, so a test can look into it after the original is gone.
			received.push_back(*message);
			dropped.push_back(message->WasDropped());
			// Shortcut messages come through here too but were not dropped: they have no drop
			// point and get no reply.
			if (message->WasDropped()) {
				dropPoints.push_back(message->DropPoint());
				BMessage reply(B_COPY_TARGET);
				reply.AddString("name", "copied");
				message->SendReply(&reply);
			}
			return;
		}
		BView::MessageReceived(message);
	}

	bool capture = false;
	// These lists are plain vectors filled on the window's thread. Read them with the window
	// locked, or they may change underneath.
	std::vector<std::string> keys;
	std::vector<BPoint> downs;
	std::vector<int32> clicks;
	std::vector<BPoint> ups;
	std::vector<BPoint> moves;
	std::vector<uint32> transits;
	std::vector<uint32> dragWhats;
	std::vector<BMessage> received;
	std::vector<bool> dropped;
	std::vector<BPoint> dropPoints;
};

// Notes the keys it sees before the views do.
class DispatchWindow : public BWindow {
public:
	DispatchWindow(BRect frame, const char* title)
		: BWindow(frame, title, B_TITLED_WINDOW, 0)
	{
	}

	void DispatchMessage(BMessage* message, BHandler* handler) override
	{
		if (message->what == B_KEY_DOWN) {
			// A key message may lack the string, and building a std::string from null is not
			// allowed, so an empty one is noted instead.
			const char* bytes = message->FindString("bytes");
			seen.push_back(bytes ? bytes : "");
			// Returning without the inherited call ends the key here: it reaches no view and does
			// not move the focus. It has already been noted in the list.
			if (swallowTab && bytes && bytes[0] == B_TAB)
				return;
		}
		BWindow::DispatchMessage(message, handler);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kShortcutMessage) {
			shortcuts.push_back(message->what);
			return;
		}
		BWindow::MessageReceived(message);
	}

	bool QuitRequested() override
	{
		// With allowQuit false the window counts the request and stays open, so a test can go on
		// using it.
		quitRequests++;
		return allowQuit;
	}

	std::vector<std::string> seen;
	std::vector<uint32> shortcuts;
	bool swallowTab = false;
	bool allowQuit = true;
	int32 quitRequests = 0;
};

// The default frame gives 200 by 100 pixels at (100, 100) on the screen. Many of the expected
// screen points below build on that corner.
DispatchWindow*
MakeWindow(const char* title = "window", BRect frame = BRect(100, 100, 299, 199))
{
	return new DispatchWindow(frame, title);
}

}  // namespace

// #pragma mark - keyboard

TEST(WindowKeys, DispatchMessageSeesKeysBeforeTheFocusView)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* view = new RecordingView(BRect(0, 0, 49, 49), "focus");
	window->AddChild(view);
	// The focus is kept by the window, so the view is added first and made the focus afterwards.
	view->MakeFocus(true);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.Type("ab");
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->seen, (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(view->keys, (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(window->CurrentFocus(), view);
	window->Unlock();
}

// Turns every key into one '*', as a password field does.
class StarFilter : public BMessageFilter {
public:
	StarFilter() : BMessageFilter(B_KEY_DOWN) {}
	filter_result Filter(BMessage* message, BHandler**) override
	{
		// Adding to a name that is already there appends a value, so the typed bytes are removed
		// first. Otherwise the star would follow them.
		message->RemoveName("byte");
		message->AddInt8("byte", '*');
		return B_DISPATCH_MESSAGE;
	}
};

TEST(WindowKeys, TheFocusViewGetsTheBytesAsFiltersLeftThem)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* view = new RecordingView(BRect(0, 0, 49, 49), "focus");
	view->AddFilter(new StarFilter);
	window->AddChild(view);
	view->MakeFocus(true);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// The first two bytes are one letter in UTF-8 and count as one key, so three bytes make two
	// key presses and two stars.
	app.Type("\xc3\xa9x");
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(view->keys, (std::vector<std::string>{"*", "*"}));
	// The "bytes" string stays as typed.
	EXPECT_EQ(window->seen, (std::vector<std::string>{"\xc3\xa9", "x"}));
	window->Unlock();
}

TEST(WindowKeys, TabMovesTheFocusInTheOrderViewsWereAdded)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* first = new RecordingView(BRect(0, 0, 9, 9), "first");
	// The box itself is no stop for Tab, but the views inside it are, in their place after the
	// first view.
	BView* box = new BView(BRect(20, 0, 99, 99), "box", B_FOLLOW_NONE, 0);
	RecordingView* second = new RecordingView(BRect(0, 0, 9, 9), "second");
	RecordingView* skipped = new RecordingView(BRect(20, 0, 29, 9), "skipped", B_WILL_DRAW);
	RecordingView* third = new RecordingView(BRect(40, 0, 49, 9), "third");
	window->AddChild(first);
	window->AddChild(box);
	box->AddChild(second);
	box->AddChild(skipped);
	box->AddChild(third);
	first->MakeFocus(true);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	std::vector<BView*> order;
	for (int i = 0; i < 4; i++) {
		app.PressKey(B_TAB);
		ASSERT_TRUE(app.WaitForIdle());
		ASSERT_TRUE(window->Lock());
		order.push_back(window->CurrentFocus());
		window->Unlock();
	}
	// From the first view, Tab goes to second, passes over the one without B_NAVIGABLE, goes to
	// third, wraps round to first and reaches second again.
	EXPECT_EQ(order, (std::vector<BView*>{second, third, first, second}));
	app.PressKey(B_TAB, B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// The focus was on second after four Tabs, so one step back with Shift gives first.
	EXPECT_EQ(window->CurrentFocus(), first);
	window->swallowTab = true;
	window->Unlock();
	app.PressKey(B_TAB);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// The window threw the Tab away in DispatchMessage, so the focus stays where it was.
	EXPECT_EQ(window->CurrentFocus(), first);
	window->Unlock();
}

TEST(WindowKeys, ShortcutsImplyTheCommandKey)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* view = new RecordingView(BRect(0, 0, 49, 49), "focus");
	window->AddChild(view);
	view->MakeFocus(true);
	// Given as a capital and without modifiers, it is found as a small letter with Command: case
	// is ignored and Command is added.
	window->AddShortcut('N', 0, new BMessage(kShortcutMessage));
	// A target is named here, so this message goes to the view. The other shortcut has none and
	// goes to the window.
	window->AddShortcut(B_UP_ARROW, B_SHIFT_KEY, new BMessage(kShortcutMessage), view);
	EXPECT_TRUE(window->HasShortcut('n', B_COMMAND_KEY));
	EXPECT_FALSE(window->HasShortcut('n', B_SHIFT_KEY));
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	app.PressKey('n', B_COMMAND_KEY);
	app.PressKey(B_UP_ARROW, B_COMMAND_KEY | B_SHIFT_KEY);
	// Without Command neither is a shortcut.
	app.PressKey('n');
	app.PressKey(B_UP_ARROW, B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// Of the four presses two are shortcuts, one for the window and one for the view. The two
	// without Command arrive in the view as ordinary keys.
	EXPECT_EQ(window->shortcuts.size(), 1u);
	EXPECT_EQ(view->received.size(), 1u);
	EXPECT_EQ(view->keys, (std::vector<std::string>{"n", std::string(1, B_UP_ARROW)}));
	// The dispatcher saw the shortcut keys too, before they were matched.
	EXPECT_EQ(window->seen.size(), 4u);
	window->Unlock();
}

TEST(WindowKeys, ControlLetterIsAControlByteAndNotAShortcut)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* view = new RecordingView(BRect(0, 0, 49, 49), "focus");
	window->AddChild(view);
	view->MakeFocus(true);
	window->AddShortcut('n', 0, new BMessage(kShortcutMessage));
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.PressKey('n', B_CONTROL_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_TRUE(window->shortcuts.empty());
	ASSERT_EQ(view->keys.size(), 1u);
	// Control turns a letter into its place in the alphabet, and n is the 14th, so the view gets
	// the single byte 14.
	EXPECT_EQ(view->keys[0], std::string(1, (char)14));
	window->Unlock();
}

TEST(WindowKeys, CommandWAsksTheWindowToCloseUntilRemoved)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	window->allowQuit = false;
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// The test adds no shortcut for this, so the window must have it from the start.
	app.PressKey('w', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->quitRequests, 1);
	window->RemoveShortcut('w', 0);
	// Removed as a small letter without modifiers, it is also gone for the capital, by the same
	// rules that apply when a shortcut is added.
	EXPECT_FALSE(window->HasShortcut('W', 0));
	window->Unlock();
	app.PressKey('w', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->quitRequests, 1);
	// From here on a request really closes the window, which the last check needs.
	window->allowQuit = true;
	window->Unlock();

	// The desktop's close button asks the same.
	BMessenger messenger(window);
	app.CloseWindow(window);
	ASSERT_TRUE(app.WaitForIdle());
	// The window has been deleted by now, so its pointer must not be used. The messenger can still
	// be asked whether its target exists.
	EXPECT_FALSE(messenger.IsValid());
}

class DefaultTarget : public BView {
public:
	DefaultTarget(BRect frame) : BView(frame, "default", B_FOLLOW_NONE, 0) {}
	// Keeping the first byte is enough here, since Enter is a single byte.
	void KeyDown(const char* bytes, int32) override { keys.push_back(bytes[0]); }
	std::vector<char> keys;
};

TEST(WindowKeys, EnterGoesToTheDefaultButton)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* focus = new RecordingView(BRect(0, 0, 49, 49), "focus");
	DefaultTarget* button = new DefaultTarget(BRect(60, 0, 99, 20));
	window->AddChild(focus);
	window->AddChild(button);
	focus->MakeFocus(true);
	// The target is a plain view and not a button, so it is passed and read back as a BView.
	window->SetDefaultButton(static_cast<BView*>(button));
	EXPECT_EQ(window->DefaultButton<BView>(), button);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.PressKey(B_ENTER);
	app.PressKey('x');
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// Enter goes to the default view although another has the focus, while the ordinary letter
	// still goes to the focus view.
	EXPECT_EQ(button->keys, (std::vector<char>{B_ENTER}));
	EXPECT_EQ(focus->keys, (std::vector<std::string>{"x"}));
	window->Unlock();
}

// #pragma mark - pointer

TEST(WindowPointer, MouseDownGetsViewCoordinatesAndCountsDoubleClicks)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* view = new RecordingView(BRect(20, 10, 119, 89), "view");
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.DoubleClick(view, BPoint(5, 6));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(view->downs.size(), 2u);
	// The view starts at (20, 10) in the window, yet the point is (5, 6): hooks get the view's own
	// coordinates.
	EXPECT_EQ(view->downs[0], BPoint(5, 6));
	EXPECT_EQ(view->clicks, (std::vector<int32>{1, 2}));
	window->Unlock();
	// Far away it is a new first click.
	app.Click(view, BPoint(50, 50));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// A third press close by in space and time could have continued the count, but distance starts
	// it again at 1.
	EXPECT_EQ(view->clicks.back(), 1);
	window->Unlock();
}

TEST(WindowPointer, CaptureKeepsMovesAndTheReleaseOutsideTheView)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* view = new RecordingView(BRect(0, 0, 49, 49), "capture");
	RecordingView* other = new RecordingView(BRect(100, 0, 149, 49), "other");
	view->capture = true;
	window->AddChild(view);
	window->AddChild(other);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.MoveTo(view, BPoint(10, 10));
	app.Press();
	ASSERT_TRUE(app.WaitForIdle());
	// Points are in the capturing view's coordinates. This one is outside its 0 to 49 and right
	// over the other view, which must not hear of it; the next one is outside the window.
	app.MoveTo(view, BPoint(120, 10));
	app.MoveTo(view, BPoint(400, 300));
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(view->ups.size(), 1u);
	EXPECT_EQ(view->ups[0], BPoint(400, 300));
	EXPECT_TRUE(other->moves.empty());
	ASSERT_GE(view->transits.size(), 3u);
	// The first move after the press leaves the view and is reported as an exit, the second is
	// already outside. Those are the last two entries.
	EXPECT_EQ(view->transits[view->transits.size() - 2], (uint32)B_EXITED_VIEW);
	EXPECT_EQ(view->transits.back(), (uint32)B_OUTSIDE_VIEW);
	window->Unlock();
	// Once released, the view under the pointer hears of moves again.
	app.MoveTo(view, BPoint(110, 10));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// The exact list shows that nothing was reported to the other view during the capture and that
	// this move is its first.
	EXPECT_EQ(other->transits, (std::vector<uint32>{B_ENTERED_VIEW}));
	window->Unlock();
}

// Polls the pointer from MouseDown until the button goes up, as drag starts do.
class PollingView : public BView {
public:
	PollingView(BRect frame) : BView(frame, "polling", B_FOLLOW_NONE, 0) {}

	void MouseDown(BPoint) override
	{
		polling = true;
		BPoint where;
		uint32 buttons;
		do {
			GetMouse(&where, &buttons);
			{
				// The test reads the list while this loop runs and cannot get the window's lock,
				// so the list has a mutex. The inner block releases it before the pause, which
				// gives the test its turn.
				std::lock_guard<std::mutex> guard(lock);
				// Only changes of position are kept, so a pointer at rest does not fill the list.
				if (seen.empty() || seen.back() != where)
					seen.push_back(where);
			}
			snooze(1000);
		} while (buttons != 0);
		polling = false;
	}

	// It is set before the loop and cleared after it, so the test can tell from outside whether
	// MouseDown is still running.
	std::atomic<bool> polling{false};
	std::mutex lock;
	std::vector<BPoint> seen;
};

TEST(WindowPointer, GetMouseSeesLiveInputWhileTheWindowThreadIsBlocked)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	PollingView* view = new PollingView(BRect(0, 0, 99, 99));
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	BPoint origin = app.ToScreen(view, BPoint(10, 10));
	app.MoveToScreen(origin);
	app.Press();
	// The wait has a limit of 500 pauses of a millisecond, about half a second, so a press that
	// never arrives fails the test and does not hang it.
	for (int i = 0; i < 500 && !view->polling; i++)
		snooze(1000);
	ASSERT_TRUE(view->polling);
	// The window thread is blocked in MouseDown; only live input reaches it.
	for (int32 step = 1; step <= 3; step++) {
		// The steps are 10 pixels wide, so the view should see x at 20, 30 and 40 with y staying
		// at 10. Each step is awaited before the next, so none is skipped.
		app.MoveToScreen(origin + BPoint(step * 10, 0));
		bool seen = false;
		for (int i = 0; i < 1000 && !seen; i++) {
			snooze(1000);
			std::lock_guard<std::mutex> guard(view->lock);
			seen = view->seen.back() == BPoint(10 + step * 10, 10);
		}
		EXPECT_TRUE(seen) << "step " << step;
	}
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_FALSE(view->polling);
}

// #pragma mark - life cycle

class RunWindow : public BWindow {
public:
	RunWindow() : BWindow(BRect(0, 0, 99, 99), "run", B_TITLED_WINDOW, 0) {}
	// Overriding Run shows whether Show starts the window's thread, and how often. The inherited
	// call does the actual work and gives the thread's number.
	thread_id Run() override
	{
		runs++;
		thread = BWindow::Run();
		return thread;
	}
	int32 runs = 0;
	thread_id thread = -1;
};

TEST(WindowLife, FirstShowRunsAndHidesNest)
{
	HeadlessApp app;
	RunWindow* window = new RunWindow;
	// A new window counts as hidden and has no thread until its first Show.
	EXPECT_TRUE(window->IsHidden());
	EXPECT_EQ(window->Thread(), -1);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->runs, 1);
	EXPECT_GE(window->thread, 0);
	EXPECT_EQ(window->Thread(), window->thread);
	EXPECT_FALSE(window->IsHidden());
	window->Hide();
	window->Hide();
	window->Show();
	// Two Hide calls need two Show calls, so after the first one the window is still hidden.
	EXPECT_TRUE(window->IsHidden());
	window->Show();
	EXPECT_FALSE(window->IsHidden());
	// The window is shown already, so this call adds nothing, and the one Hide that follows is
	// enough to hide it.
	window->Show();
	window->Hide();
	EXPECT_TRUE(window->IsHidden());
	EXPECT_EQ(window->runs, 1);
	window->Unlock();
}

TEST(WindowLife, TheNameFollowsTheTitle)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow("first");
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	window->SetTitle("Editing: note");
	EXPECT_STREQ(window->Title(), "Editing: note");
	EXPECT_STREQ(window->Name(), "Editing: note");
	window->Unlock();
	// The title is read back from the display side too, to check that the change went further than
	// the window object.
	BPrivate::HeadlessBackend::WindowInfo info;
	ASSERT_TRUE(app.Backend()->GetWindowInfo(BMessenger(window), &info));
	EXPECT_EQ(info.title, "Editing: note");
	EXPECT_EQ(app.FindWindow("Editing: note"), window);
}

class DestructorView : public BView {
public:
	DestructorView(std::atomic<int32>* count)
		: BView(BRect(0, 0, 9, 9), "gone", B_FOLLOW_NONE, 0),
		  fCount(count)
	{
	}
	// The count is reached through a pointer because the view no longer exists when the test reads
	// it.
	~DestructorView() override { (*fCount)++; }

private:
	std::atomic<int32>* fCount;
};

TEST(WindowLife, QuitFromAnotherThreadDeletesTheViewsAndLocksFailAfterwards)
{
	HeadlessApp app;
	std::atomic<int32> destroyed{0};
	DispatchWindow* window = MakeWindow();
	window->AddChild(new DestructorView(&destroyed));
	// The second view sits inside the first, so a count of 2 shows that nested views are deleted
	// as well.
	window->ChildAt(0)->AddChild(new DestructorView(&destroyed));
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.App()->CountWindows(), 1);

	BMessenger messenger(window);
	ASSERT_TRUE(window->Lock());
	// Called from the test's thread with the lock held. The count is read straight afterwards
	// without a wait, so the views must be gone by the time Quit returns.
	window->Quit();
	EXPECT_EQ(destroyed.load(), 2);
	// The messenger outlives the window, and locking through it has to fail cleanly and not touch
	// a deleted object.
	EXPECT_FALSE(messenger.LockTarget());
	EXPECT_EQ(app.App()->CountWindows(), 0);
	EXPECT_TRUE(app.Backend()->Windows().empty());
}

TEST(WindowLife, UserResizeKeepsToTheLimitsAndKitMovesStayOffScreen)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	window->SetSizeLimits(150, 400, 80, 300);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// The limits are least and greatest width, then least and greatest height. A wish for 1000 by
	// 10 is therefore held to 400 by 80.
	app.ResizeWindow(window, 1000, 10);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 400, 80));
	float minWidth, maxWidth, minHeight, maxHeight;
	window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
	EXPECT_EQ(maxWidth, 400);
	window->MoveBy(3000, 0);
	// A move by code is taken as it is: 100 + 3000 = 3100, even if that lies off the screen.
	EXPECT_EQ(window->Frame().LeftTop(), BPoint(3100, 100));
	window->Unlock();
	BPrivate::HeadlessBackend::WindowInfo info;
	ASSERT_TRUE(app.Backend()->GetWindowInfo(BMessenger(window), &info));
	// The display's frame agrees with the window: 3100 + 400 = 3500 and 100 + 80 = 180.
	EXPECT_EQ(info.frame, BRect(3100, 100, 3500, 180));
}

class PulseView : public BView {
public:
	PulseView(uint32 flags) : BView(BRect(0, 0, 9, 9), "pulse", B_FOLLOW_NONE, flags) {}
	void Pulse() override { pulses++; }
	// The test polls this count without locking the window, so it is atomic.
	std::atomic<int32> pulses{0};
};

TEST(WindowLife, PulsesReachTheViewsThatNeedThem)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	PulseView* needing = new PulseView(B_PULSE_NEEDED);
	PulseView* other = new PulseView(0);
	window->AddChild(needing);
	window->AddChild(other);
	// The rate is in microseconds, so a pulse is due every 10 milliseconds and three take about
	// 30. The loop below gives up after some two seconds.
	window->SetPulseRate(10000);
	EXPECT_EQ(window->PulseRate(), 10000);
	window->Show();
	for (int i = 0; i < 2000 && needing->pulses < 3; i++)
		snooze(1000);
	EXPECT_GE(needing->pulses.load(), 3);
	// Both views are in the same window and differ only in B_PULSE_NEEDED, so the flag alone
	// decides.
	EXPECT_EQ(other->pulses.load(), 0);
}

class ZoomWindow : public DispatchWindow {
public:
	ZoomWindow() : DispatchWindow(BRect(100, 100, 299, 199), "zoom") {}
	void Zoom(BPoint origin, float width, float height) override
	{
		zooms.push_back(BRect(origin.x, origin.y, origin.x + width, origin.y + height));
		// The request is noted first, and the inherited method then moves and resizes the window.
		// Without that call the frame would stay the same.
		BWindow::Zoom(origin, width, height);
	}
	std::vector<BRect> zooms;
};

TEST(WindowLife, ZoomFillsTheScreenWithinTheLimitsAndGoesBack)
{
	HeadlessApp app;
	// The expected frame depends on the screen, so its size is fixed first.
	app.Backend()->SetScreenFrame(BRect(0, 0, 1023, 767));
	ZoomWindow* window = new ZoomWindow;
	window->SetSizeLimits(100, 600, 50, 4000);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.Backend()->RequestZoom(BMessenger(window));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(window->zooms.size(), 1u);
	// The width is held to the limit of 600, from 5 to 605. The height of 737 is within its limit
	// of 4000 and comes from the screen, ending 5 above its last row, 767.
	EXPECT_EQ(window->Frame(), BRect(5, 25, 605, 762));
	window->Unlock();
	app.Backend()->RequestZoom(BMessenger(window));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// The second request finds the window zoomed and puts back the frame it had before.
	EXPECT_EQ(window->Frame(), BRect(100, 100, 299, 199));
	window->Unlock();
}

class ActivationView : public BView {
public:
	ActivationView() : BView(BRect(0, 0, 9, 9), "activation", B_FOLLOW_NONE, 0) {}
	void WindowActivated(bool active) override { states.push_back(active); }
	std::vector<bool> states;
};

TEST(WindowLife, ActivationReachesTheViews)
{
	HeadlessApp app;
	DispatchWindow* first = MakeWindow("first");
	ActivationView* view = new ActivationView;
	first->AddChild(view);
	first->Show();
	ASSERT_TRUE(app.WaitForIdle());
	DispatchWindow* second = MakeWindow("second", BRect(400, 100, 499, 199));
	second->Show();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(first->Lock());
	EXPECT_FALSE(first->IsActive());
	first->Activate();
	first->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(first->Lock());
	EXPECT_TRUE(first->IsActive());
	// The three entries come from the window's own first Show, from the second window taking over
	// when shown, and from Activate.
	EXPECT_EQ(view->states, (std::vector<bool>{true, false, true}));
	first->Unlock();
}

// #pragma mark - drag and drop

TEST(WindowDragAndDrop, DropOnAnotherWindowRepliesToTheSource)
{
	HeadlessApp app;
	DispatchWindow* sourceWindow = MakeWindow("source", BRect(100, 100, 199, 199));
	DispatchWindow* targetWindow = MakeWindow("target", BRect(300, 100, 399, 199));
	RecordingView* source = new RecordingView(BRect(0, 0, 99, 99), "source");
	RecordingView* target = new RecordingView(BRect(10, 10, 89, 89), "target");
	// The source captures the pointer on the press, so it goes on hearing of moves and gets the
	// release even over another window.
	source->capture = true;
	sourceWindow->AddChild(source);
	targetWindow->AddChild(target);
	sourceWindow->Show();
	targetWindow->Show();
	ASSERT_TRUE(app.WaitForIdle());

	app.MoveTo(source, BPoint(20, 20));
	app.Press();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(sourceWindow->Lock());
	BMessage drag(B_SIMPLE_DATA);
	drag.AddString("be:clip_name", "note");
	// The drag is started from the test's thread while the button is down, so the source window
	// has to be locked for it.
	source->DragMessage(&drag, BRect(0, 0, 30, 10));
	sourceWindow->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	// The target view covers 310 to 389 across and 110 to 189 down on the screen, so both moves
	// and the release are inside it.
	app.MoveToScreen(BPoint(330, 130));
	app.MoveToScreen(BPoint(335, 140));
	ASSERT_TRUE(app.WaitForIdle());
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());

	ASSERT_TRUE(targetWindow->Lock());
	ASSERT_EQ(target->received.size(), 1u);
	EXPECT_TRUE(target->dropped[0]);
	EXPECT_STREQ(target->received[0].FindString("be:clip_name"), "note");
	// The drop point is in screen coordinates, unlike the points the mouse hooks get.
	EXPECT_EQ(target->dropPoints[0], BPoint(335, 140));
	// The target saw the drag pass over it.
	EXPECT_FALSE(target->dragWhats.empty());
	EXPECT_EQ(target->dragWhats.back(), (uint32)B_SIMPLE_DATA);
	EXPECT_EQ(target->transits.front(), (uint32)B_ENTERED_VIEW);
	targetWindow->Unlock();

	ASSERT_TRUE(sourceWindow->Lock());
	// The source kept its moves and its release, and got the reply.
	ASSERT_EQ(source->ups.size(), 1u);
	// The release at (335, 140) on the screen is (235, 40) from the source's corner at (100, 100).
	EXPECT_EQ(source->ups[0], BPoint(235, 40));
	EXPECT_FALSE(source->dragWhats.empty());
	// This list takes dropped data and shortcuts only. A reply with B_COPY_TARGET is passed on to
	// BView and does not show up in it.
	ASSERT_EQ(source->received.size(), 0u);
	sourceWindow->Unlock();
}

// The reply of a drop target reaches the source's reply handler.
class ReplyView : public RecordingView {
public:
	ReplyView(BRect frame) : RecordingView(frame, "reply") {}
	void MessageReceived(BMessage* message) override
	{
		// Replies are picked out before the inherited method runs, since that one would not note
		// them.
		if (message->what == B_COPY_TARGET) {
			replies.push_back(message->FindString("name"));
			return;
		}
		RecordingView::MessageReceived(message);
	}
	std::vector<std::string> replies;
};

TEST(WindowDragAndDrop, ReplyReachesTheReplyHandler)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow("both", BRect(100, 100, 399, 199));
	ReplyView* source = new ReplyView(BRect(0, 0, 99, 99));
	RecordingView* target = new RecordingView(BRect(150, 0, 249, 99), "target");
	window->AddChild(source);
	window->AddChild(target);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.MoveTo(source, BPoint(10, 10));
	app.Press();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	BMessage drag(B_SIMPLE_DATA);
	// The third argument names the handler that gets the reply. Here it is the source view itself.
	source->DragMessage(&drag, BRect(0, 0, 10, 10), source);
	window->Unlock();
	// The source starts at the window's corner, so x = 200 is the same in the window and falls in
	// the target, which covers 150 to 249.
	app.MoveTo(source, BPoint(200, 50));
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(target->received.size(), 1u);
	EXPECT_EQ(source->replies, (std::vector<std::string>{"copied"}));
	window->Unlock();
}

TEST(WindowDragAndDrop, FilesDroppedFromOutsideArriveAsDroppedData)
{
	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* target = new RecordingView(BRect(10, 10, 89, 89), "target");
	window->AddChild(target);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// The recording view notes only this code among dropped messages, so the data has to carry it.
	BMessage files(B_SIMPLE_DATA);
	files.AddString("marker", "from outside");
	app.DropFromOutside(target, BPoint(5, 5), files);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(target->received.size(), 1u);
	EXPECT_TRUE(target->dropped[0]);
	EXPECT_STREQ(target->received[0].FindString("marker"), "from outside");
	// In screen coordinates the window adds 100 and the view 10 to the 5 inside the view, which
	// makes 115 both ways.
	EXPECT_EQ(target->dropPoints[0], BPoint(115, 115));
	window->Unlock();
}

TEST(WindowDragAndDrop, FilesFromAFileManagerArriveAsRefs)
{
	TemporaryVolume volume;
	// The C file functions need the path on the real disk, while the kit and the checks below use
	// the one inside the volume.
	std::string real = volume.Real("/boot/dropped.txt");
	FILE* file = fopen(real.c_str(), "w");
	ASSERT_NE(file, nullptr);
	fputs("attachment", file);
	fclose(file);

	HeadlessApp app;
	DispatchWindow* window = MakeWindow();
	RecordingView* target = new RecordingView(BRect(10, 10, 89, 89), "target");
	window->AddChild(target);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// With no existing file in the list the drop fails as a whole and nothing is sent, which the
	// count of one message below confirms.
	EXPECT_EQ(app.DropFilesFromOutside(target, BPoint(5, 5), {"/boot/missing.txt"}),
		B_ENTRY_NOT_FOUND);
	// One file of the two exists, so the drop goes ahead with that one and the missing file is
	// left out.
	ASSERT_EQ(app.DropFilesFromOutside(target, BPoint(5, 5),
		{"/boot/dropped.txt", "/boot/missing.txt"}), B_OK);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	ASSERT_EQ(target->received.size(), 1u);
	entry_ref ref;
	ASSERT_EQ(target->received[0].FindRef("refs", &ref), B_OK);
	EXPECT_FALSE(target->received[0].HasRef("refs", 1));
	BPath path(&ref);
	EXPECT_STREQ(path.Path(), "/boot/dropped.txt");
	window->Unlock();
}

// #pragma mark - clipboard

TEST(WindowClipboard, TheClipboardReachesTheDisplay)
{
	HeadlessApp app;
	ASSERT_TRUE(be_clipboard->Lock());
	be_clipboard->Clear();
	const char* text = "copied text";
	// The length leaves out the closing zero byte. The text is therefore read by its size further
	// down and not as a C string.
	be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text, (ssize_t)strlen(text));
	// The changes become the clipboard's content with Commit, so it comes after the data is added
	// and before the lock is given up.
	be_clipboard->Commit();
	be_clipboard->Unlock();
	std::string desktop;
	ASSERT_TRUE(app.Backend()->GetClipboardText(&desktop));
	EXPECT_EQ(desktop, "copied text");

	app.Backend()->SetClipboardText("from another program");
	// Data from another program must be there once the clipboard is locked, without any further
	// call.
	ASSERT_TRUE(be_clipboard->Lock());
	const void* data;
	ssize_t size;
	ASSERT_EQ(be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size), B_OK);
	// The data pointer belongs to the clipboard's message, so the text is copied out while the
	// lock is still held.
	EXPECT_EQ(std::string((const char*)data, (size_t)size), "from another program");
	be_clipboard->Unlock();
}
