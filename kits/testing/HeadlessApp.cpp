/*
 * Runs a BApplication on its own thread against the headless display and lets a test's thread act
 * as the user. Input calls turn view coordinates into screen ones and inject events into the
 * backend. Waiting relies on a filter put on the application and on each window announced by the
 * creation hook: it counts handled messages and answers probes, and WaitForIdle() returns once a
 * whole round of probes finds nothing busy and the counters unchanged. The hook, the counter and
 * the list of made windows are shared by the process, so only one harness should exist at a time.
 */
#include "HeadlessApp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "Application.h"
#include "Message.h"
#include "MessageFilter.h"
#include "View.h"
#include "Window.h"
#include "private/DisplayBackend.h"
#include "private/HeadlessBackend.h"
#include "private/WindowAccess.h"

using BPrivate::HeadlessBackend;
using BPrivate::WindowAccess;

namespace qbtest {

namespace {

const uint32 kPing = '_TPI';
const uint32 kPong = '_TPO';
// In microseconds, so 50 ms; it limits the sending of a probe and the wait for its answer
// separately.
const bigtime_t kPingTimeout = 50000;

// Every message any looper handles; a quiet round sees it unchanged.
std::atomic<uint64> sActivity{0};

// Counts what its looper handles and answers the idle probes.
class ActivityFilter : public BMessageFilter {
public:
	ActivityFilter() : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE) {}

	// Runs in the looper's thread ahead of its handlers. Probes are left out of the count, or each
	// round of WaitForIdle() would disturb the very number it compares.
	filter_result Filter(BMessage* message, BHandler**) override
	{
		if (message->what != kPing) {
			sActivity++;
			return B_DISPATCH_MESSAGE;
		}
		BLooper* looper = Looper();
		// Anything queued behind the probe means work is left. For a window, an update not yet
		// drawn or native events not yet taken count too.
		bool busy = looper->IsMessageWaiting();
		if (BWindow* window = dynamic_cast<BWindow*>(looper)) {
			busy = busy || WindowAccess::HasPendingUpdate(window);
			if (BPrivate::NativeWindow* native = WindowAccess::Native(window))
				busy = busy || native->HasPendingEvents();
		}
		BMessage reply(kPong);
		reply.AddBool("busy", busy);
		message->SendReply(&reply);
		// The probe ends here, so the application's own handlers don't see it.
		return B_SKIP_MESSAGE;
	}
};

// Every window made while a harness runs, until its looper is gone.
std::mutex sMadeLock;
// Holds messengers rather than pointers, so an entry can still be asked whether its window exists
// after that window was deleted.
std::vector<BMessenger> sMade;

// Creation hook. The lock is needed because windows may be made on any thread while the test's
// thread walks the list.
void
_WindowCreated(BWindow* window)
{
	window->AddCommonFilter(new ActivityFilter);
	std::lock_guard<std::mutex> guard(sMadeLock);
	sMade.push_back(BMessenger(window));
}

// Whether a window left the list of windows but its looper still finishes.
bool
_WindowsGoingAway(const std::vector<WindowAccess::LiveWindow>& live)
{
	// Drops entries whose looper is gone while it looks. One that is still valid but not in the
	// live list is partway through quitting, so the round can't count as quiet.
	std::lock_guard<std::mutex> guard(sMadeLock);
	bool goingAway = false;
	for (auto it = sMade.begin(); it != sMade.end();) {
		if (!it->IsValid()) {
			it = sMade.erase(it);
			continue;
		}
		bool listed = false;
		for (const WindowAccess::LiveWindow& window : live)
			listed = listed || window.messenger == *it;
		goingAway = goingAway || !listed;
		++it;
	}
	return goingAway;
}

// Encodes a code point in one to four bytes. For example, 0xe9 takes the second branch: 0xc0 | 3
// and 0x80 | 0x29 give the bytes c3 a9.
std::string
_Utf8(uint32 key)
{
	std::string text;
	if (key < 0x80) {
		text += (char)key;
	} else if (key < 0x800) {
		text += (char)(0xc0 | (key >> 6));
		text += (char)(0x80 | (key & 0x3f));
	} else if (key < 0x10000) {
		text += (char)(0xe0 | (key >> 12));
		text += (char)(0x80 | ((key >> 6) & 0x3f));
		text += (char)(0x80 | (key & 0x3f));
	} else {
		text += (char)(0xf0 | (key >> 18));
		text += (char)(0x80 | ((key >> 12) & 0x3f));
		text += (char)(0x80 | ((key >> 6) & 0x3f));
		text += (char)(0x80 | (key & 0x3f));
	}
	return text;
}

}  // namespace

HeadlessApp::HeadlessApp(const char* signature)
{
	std::string name = signature ? signature : "application/x-vnd.quillbrook-test";
	// The name is captured as a std::string because the factory runs on another thread and stays
	// stored in fFactory, while the caller's pointer may not last.
	_Start([name]() { return new BApplication(name.c_str(), B_MULTIPLE_LAUNCH, nullptr); });
}

HeadlessApp::HeadlessApp(std::function<BApplication*()> factory)
{
	_Start(std::move(factory));
}

void
HeadlessApp::_Start(std::function<BApplication*()> factory)
{
	// The environment is set before the backend is asked for, and the hook is installed before the
	// thread starts, so that windows made by the factory itself are registered too.
	setenv("QUILLBROOK_DISPLAY", "headless", 1);
	BPrivate::display_backend();
	Backend()->Reset();
	WindowAccess::SetCreationHook(&_WindowCreated);
	// The new thread reads fFactory and fReady, so both must be set before resume_thread().
	fFactory = std::move(factory);
	fReady = create_sem(0, "test app ready");
	fThread = spawn_thread(_tRun, "test application", B_NORMAL_PRIORITY, this);
	resume_thread(fThread);
	// Blocks until _tRun() has stored fApp; using fApp before this would race with that thread.
	acquire_sem(fReady);
	// The application's loop may not have started yet; tests begin after
	// ReadyToRun has returned.
	while (fApp->IsLaunching() && !BPrivate::is_waiting_for_user(fThread))
		snooze(500);
	WaitForIdle();
}

// Body of the application's thread: the object is made, run and deleted here. The filter goes on
// before Run(), so the first message is counted as well.
status_t
HeadlessApp::_tRun(void* data)
{
	HeadlessApp* self = static_cast<HeadlessApp*>(data);
	BApplication* app = self->fFactory();
	app->AddCommonFilter(new ActivityFilter);
	self->fApp = app;
	// Must follow the assignment to fApp, which the constructor uses as soon as it wakes.
	release_sem(self->fReady);
	app->Run();
	delete app;
	return B_OK;
}

// Closes windows one at a time until none is left that can be closed, then asks the application to
// quit and waits for its thread. The list of windows is fetched anew each round, since closing one
// may open or remove others.
HeadlessApp::~HeadlessApp()
{
	// Newest first: an alert goes before the window whose thread waits for it.
	// A window that never ran and whose maker still holds it stays, and so
	// does a bitmap's window: its bitmap's owner deletes it. A window whose
	// quit waits (for a job, say) quits on a thread of its own, so that the
	// windows opened meanwhile (the prompt that job waits for) are closed too.
	struct Quitting {
		BMessenger messenger;
		thread_id windowThread;
		// Shared with the thread that sets it: the struct moves when the vector grows or shrinks,
		// so a flag stored inside it would change address.
		std::shared_ptr<std::atomic<bool>> done;
		std::thread thread;
	};
	// Windows left as they were; one that had not run yet is tried again once
	// it runs (a prompt being opened, say).
	std::vector<std::pair<BMessenger, thread_id>> skipped;
	std::vector<Quitting> quitting;
	// An entry noted with a running thread counts for good; one noted with thread -1 counts only
	// while the window still has none. So a window skipped as -1 is picked again once it reports
	// thread 12.
	auto isSkipped = [&](const WindowAccess::LiveWindow& window) {
		for (const auto& [messenger, thread] : skipped) {
			if (messenger == window.messenger && (thread >= 0 || window.thread < 0))
				return true;
		}
		return false;
	};
	auto isQuitting = [&](const BMessenger& messenger) {
		for (const Quitting& q : quitting) {
			if (q.messenger == messenger)
				return true;
		}
		return false;
	};
	// Setting the flag is the thread's last act, so join() hardly waits. A messenger still valid
	// here means the window survived the attempt; it is noted as skipped, or the loop would pick
	// it again and again.
	auto reap = [&]() {
		for (auto it = quitting.begin(); it != quitting.end();) {
			if (it->done->load()) {
				it->thread.join();
				if (it->messenger.IsValid())
					skipped.emplace_back(it->messenger, it->windowThread);
				it = quitting.erase(it);
			} else
				++it;
		}
	};
	for (int32 round = 0; round < 100000; round++) {
		reap();
		std::vector<WindowAccess::LiveWindow> windows = WindowAccess::LiveWindows();
		const WindowAccess::LiveWindow* newest = nullptr;
		// Walks from the back, where the newest windows are. The pointer kept refers into this
		// round's vector and must not outlive it.
		for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
			if (!it->offScreen && !isSkipped(*it) && !isQuitting(it->messenger)) {
				newest = &*it;
				break;
			}
		}
		if (newest == nullptr) {
			if (quitting.empty())
				break;
			// Nothing new to close, but some quits are still under way and may yet bring up a
			// window, so look again in 10 ms.
			snooze(10000);
			continue;
		}
		if (newest->thread < 0) {
			// Not run yet: its maker (this thread, maybe) may hold its lock,
			// and it has no job to wait for.
			BLooper* looper = nullptr;
			// A zero timeout never blocks on a lock held elsewhere. Quit() has to be called with
			// the looper locked and disposes of it, so no unlock follows.
			if (newest->messenger.LockTargetWithTimeout(0) == B_OK) {
				newest->messenger.Target(&looper);
				if (looper != nullptr)
					looper->Quit();
			} else if (newest->messenger.IsValid())
				skipped.emplace_back(newest->messenger, newest->thread);
			continue;
		}
		Quitting q{newest->messenger, newest->thread, std::make_shared<std::atomic<bool>>(false),
			{}};
		// Captures copies only, because the locals and the vector's elements change while the
		// thread runs. If the lock isn't had within 2 s it gives up, and reap() then finds the
		// window still valid.
		q.thread = std::thread([messenger = q.messenger, done = q.done]() {
			BLooper* looper = nullptr;
			if (messenger.LockTargetWithTimeout(2000000) == B_OK) {
				messenger.Target(&looper);
				if (looper != nullptr)
					looper->Quit();
			}
			done->store(true);
		});
		// The wait below lasts at most 50 × 2 ms = 100 ms; after that the next window gets its
		// turn while this one goes on quitting.
		quitting.push_back(std::move(q));
		// Most windows are gone at once: wait for that before the next.
		for (int32 i = 0; i < 50 && !quitting.back().done->load(); i++)
			snooze(2000);
	}
	if (fApp != nullptr) {
		BMessage quit(B_QUIT_REQUESTED);
		be_app_messenger.SendMessage(&quit);
	}
	status_t result;
	wait_for_thread(fThread, &result);
	delete_sem(fReady);
	// Removed only after the application's thread has ended, so windows made during shutdown still
	// pass through it. The list is static and would otherwise carry entries over to the next
	// harness.
	WindowAccess::SetCreationHook(nullptr);
	{
		std::lock_guard<std::mutex> guard(sMadeLock);
		sMade.clear();
	}
	Backend()->Reset();
}

HeadlessBackend*
HeadlessApp::Backend() const
{
	return HeadlessBackend::Get();
}

// #pragma mark - waiting

bool
HeadlessApp::WaitForIdle(bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	for (;;) {
		// Both counters are read before anything is probed. If the count is 41 here and a looper
		// already probed handles one more message, the end of the round sees 42 and the round is
		// thrown away.
		uint64 before = sActivity.load();
		uint64 modalBefore = BPrivate::modal_wait_generation();
		std::vector<WindowAccess::LiveWindow> windows = WindowAccess::LiveWindows();
		bool quiet = !_WindowsGoingAway(windows);
		std::vector<WindowAccess::LiveWindow> loopers;
		// The application is a looper but not a window, so it is added by hand and probed first.
		if (fApp != nullptr)
			loopers.push_back(WindowAccess::LiveWindow{be_app_messenger, fApp->Thread(), false});
		loopers.insert(loopers.end(), windows.begin(), windows.end());
		for (const WindowAccess::LiveWindow& looper : loopers) {
			// A window that has not run yet can't answer, and a thread waiting for the user won't;
			// probing either would only use up the timeout.
			if (looper.thread < 0 || BPrivate::is_waiting_for_user(looper.thread))
				continue;
			BMessage ping(kPing);
			BMessage reply;
			status_t status = looper.messenger.SendMessage(&ping, &reply, kPingTimeout, kPingTimeout);
			if (status != B_OK) {
				// The state may have changed since the check above: a looper that has gone or has
				// begun to wait for the user is no obstacle. Otherwise silence means it is busy.
				if (!looper.messenger.IsValid() || BPrivate::is_waiting_for_user(looper.thread))
					continue;
				quiet = false;
				continue;
			}
			if (reply.what == kPong && reply.GetBool("busy", false))
				quiet = false;
			// Dropped unanswered: the looper is on its way out; wait until it is gone.
			if (reply.what == B_NO_REPLY && looper.messenger.IsValid())
				quiet = false;
		}
		// A wait that ended while the round looked at others wakes its
		// thread, which was not asked.
		if (quiet && sActivity.load() == before && BPrivate::modal_wait_generation() == modalBefore)
			return true;
		// Checked after a round, so even a timeout of 0 gets one full attempt, and slow loopers
		// can carry the call past its deadline.
		if (system_time() > deadline)
			return false;
	}
}

BWindow*
HeadlessApp::FindWindow(const char* title)
{
	if (title == nullptr)
		return nullptr;
	// The display knows the titles, so a window whose thread is blocked
	// (holding its lock) is found too.
	std::vector<HeadlessBackend::WindowInfo> infos = Backend()->Windows();
	// Matches the display's records to live windows by messenger, taking live windows from the
	// back so that the newest wins among equal titles. The window is returned unlocked, and the
	// pointer holds only while the window exists.
	std::vector<WindowAccess::LiveWindow> windows = WindowAccess::LiveWindows();
	for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
		for (const HeadlessBackend::WindowInfo& info : infos) {
			if (info.target != it->messenger || info.title != title)
				continue;
			BLooper* looper = nullptr;
			it->messenger.Target(&looper);
			if (BWindow* window = dynamic_cast<BWindow*>(looper))
				return window;
		}
	}
	return nullptr;
}

BWindow*
HeadlessApp::WaitForWindow(const char* title, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	for (;;) {
		// Looked up afresh on each pass, since a window found earlier may have closed. The idle
		// wait gets just the time left, clamped at 0 once the deadline has passed.
		BWindow* window = FindWindow(title);
		HeadlessBackend::WindowInfo info;
		if (window != nullptr && Backend()->GetWindowInfo(BMessenger(window), &info)
			&& info.shown && WaitForIdle(std::max((bigtime_t)0, deadline - system_time())))
			return window;
		if (system_time() > deadline)
			return nullptr;
		snooze(1000);
	}
}

BView*
HeadlessApp::FindView(BWindow* window, const char* name)
{
	// The view is returned after the unlock, so lock the window again before using it.
	if (window == nullptr || !window->Lock())
		return nullptr;
	BView* view = window->FindView(name);
	window->Unlock();
	return view;
}

// #pragma mark - input

BPoint
HeadlessApp::ToScreen(BView* view, BPoint where)
{
	// If the lock isn't had within 5 s the test is marked as failed, but the call goes on and
	// returns the point unconverted.
	BPoint screen = where;
	if (view->LockLooperWithTimeout(5000000) == B_OK) {
		screen = view->ConvertToScreen(where);
		view->UnlockLooper();
	} else {
		ADD_FAILURE() << "could not lock the view's window";
	}
	return screen;
}

void
HeadlessApp::MoveTo(BView* view, BPoint where)
{
	MoveToScreen(ToScreen(view, where));
}

void
HeadlessApp::MoveToScreen(BPoint where)
{
	Backend()->MovePointer(where);
}

void
HeadlessApp::Press(uint32 buttons)
{
	Backend()->PressButtons(buttons);
}

void
HeadlessApp::Release(uint32 buttons)
{
	Backend()->ReleaseButtons(buttons);
}

void
HeadlessApp::HoldModifiers(uint32 modifiers)
{
	Backend()->HoldModifiers(modifiers);
}

// Without modifiers it returns at once and the events may still be queued. With them it waits
// first, then lets go of all modifiers, including any the test held earlier.
void
HeadlessApp::_Settle(uint32 modifiers)
{
	// A view that reads modifiers() while it handles the event sees them.
	if (modifiers != 0) {
		WaitForIdle();
		HoldModifiers(0);
	}
}

void
HeadlessApp::Click(BView* view, BPoint where, uint32 modifiers, uint32 buttons)
{
	ClickScreen(ToScreen(view, where), modifiers, buttons);
}

void
HeadlessApp::ClickScreen(BPoint where, uint32 modifiers, uint32 buttons)
{
	// Called for 0 as well, which ends a hold left by an earlier HoldModifiers().
	HoldModifiers(modifiers);
	MoveToScreen(where);
	Press(buttons);
	Release(buttons);
	_Settle(modifiers);
}

void
HeadlessApp::DoubleClick(BView* view, BPoint where, uint32 modifiers)
{
	// Converted once, so both clicks land on the same spot, and nothing waits between them that
	// could stretch the time from one to the next.
	BPoint screen = ToScreen(view, where);
	HoldModifiers(modifiers);
	MoveToScreen(screen);
	for (int32 i = 0; i < 2; i++) {
		Press(B_PRIMARY_MOUSE_BUTTON);
		Release(B_PRIMARY_MOUSE_BUTTON);
	}
	_Settle(modifiers);
}

void
HeadlessApp::Drag(BView* from, BPoint start, BView* to, BPoint end, uint32 modifiers,
	int32 steps, bigtime_t stepWait)
{
	// Both ends are converted before the press: afterwards the window's thread may sit in a
	// tracking loop, and locking it could time out.
	BPoint first = ToScreen(from, start);
	BPoint last = ToScreen(to, end);
	HoldModifiers(modifiers);
	MoveToScreen(first);
	Press(B_PRIMARY_MOUSE_BUTTON);
	WaitForIdle(stepWait);
	// At least one step, which avoids dividing by zero and makes sure the pointer reaches the end.
	steps = std::max((int32)1, steps);
	for (int32 i = 1; i <= steps; i++) {
		// From x = 10 to 50 in 4 steps the pointer visits 20, 30, 40 and 50; the last step has t =
		// 1 and so hits the end point.
		float t = (float)i / steps;
		MoveToScreen(BPoint(roundf(first.x + (last.x - first.x) * t),
			roundf(first.y + (last.y - first.y) * t)));
		WaitForIdle(stepWait);
	}
	Release(B_PRIMARY_MOUSE_BUTTON);
	_Settle(modifiers);
}

void
HeadlessApp::Wheel(BView* view, BPoint where, float deltaX, float deltaY)
{
	MoveTo(view, where);
	Backend()->ScrollWheel(deltaX, deltaY);
}

void
HeadlessApp::PressKey(uint32 key, uint32 modifiers)
{
	std::string character = _Utf8(key);
	Backend()->PressKey(character.c_str(), modifiers);
	Backend()->ReleaseKey(character.c_str(), modifiers);
	_Settle(modifiers);
}

void
HeadlessApp::Type(const char* text, uint32 modifiers)
{
	Backend()->TypeText(text, modifiers);
	_Settle(modifiers);
}

void
HeadlessApp::CloseWindow(BWindow* window)
{
	Backend()->RequestClose(BMessenger(window));
}

void
HeadlessApp::ActivateWindow(BWindow* window)
{
	Backend()->RequestActivate(BMessenger(window));
}

void
HeadlessApp::ResizeWindow(BWindow* window, float width, float height)
{
	Backend()->RequestResize(BMessenger(window), width, height);
}

void
HeadlessApp::MoveWindow(BWindow* window, BPoint leftTop)
{
	Backend()->RequestMove(BMessenger(window), leftTop);
}

void
HeadlessApp::DropFromOutside(BView* view, BPoint where, const BMessage& message)
{
	Backend()->DropFromOutside(message, ToScreen(view, where));
}

status_t
HeadlessApp::DropFilesFromOutside(BView* view, BPoint where, const std::vector<std::string>& paths)
{
	return Backend()->DropFilesFromOutside(paths, ToScreen(view, where));
}

// #pragma mark - pixels

Image
HeadlessApp::Snapshot(BWindow* window)
{
	std::vector<uint32> pixels;
	int32 width = 0;
	int32 height = 0;
	// A window the backend has no pixels for gives an empty image, not a failure.
	if (!Backend()->CopyPresentedPixels(BMessenger(window), &pixels, &width, &height))
		return Image();
	return Image::FromPixels(pixels, width, height);
}

std::string
HeadlessApp::OutputFolder()
{
	const char* folder = getenv("QB_TEST_OUTPUT");
	std::string path = folder && *folder ? folder : "test-output";
	// The result is ignored because the folder often exists already. Only the last part of the
	// path is created, so its parents must exist.
	mkdir(path.c_str(), 0755);
	return path;
}

::testing::AssertionResult
HeadlessApp::MatchesReference(BWindow* window, BRect area, const char* referencePath,
	uint8 tolerance, int32 allowedDifferences)
{
	Image actual = Snapshot(window).Crop(area);
	Image reference;
	status_t status = Image::ReadPNG(referencePath, &reference);
	// -1 marks an unreadable reference. It would pass the limit check below, hence the separate
	// test of status.
	int32 differences = status == B_OK ? actual.CountDifferences(reference, tolerance) : -1;
	if (status == B_OK && differences <= allowedDifferences)
		return ::testing::AssertionSuccess();

	// The test's name goes in front so that tests sharing a reference don't overwrite each other's
	// output: test Draws of suite Button with refs/ok.png writes Button.Draws-ok.png.
	std::string name;
	if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
		name = std::string(info->test_suite_name()) + "." + info->name() + "-";
	std::string base = referencePath;
	size_t slash = base.rfind('/');
	if (slash != std::string::npos)
		base.erase(0, slash + 1);
	std::string output = OutputFolder() + "/" + name + base;
	actual.WritePNG(output.c_str());
	::testing::AssertionResult failure = ::testing::AssertionFailure();
	if (status != B_OK)
		failure << "cannot read the reference " << referencePath;
	else
		failure << differences << " pixels differ from " << referencePath << " (allowed "
				<< allowedDifferences << ")";
	return failure << "; the window's pixels are in " << output;
}

}  // namespace qbtest
