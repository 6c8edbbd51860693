#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Image.h"
#include "InterfaceDefs.h"
#include "OS.h"
#include "Point.h"
#include "Rect.h"

class BApplication;
class BMessage;
class BView;
class BWindow;

namespace BPrivate {
class HeadlessBackend;
}

namespace qbtest {

// An application on the headless display, for one test. The application
// runs its loop on a thread of its own; the test's thread drives it through
// the real event path (the headless backend's injection) and waits for it.
//
// Input calls return once their events are queued; call WaitForIdle to let
// the windows handle them. Calls that take a view convert its coordinates
// with its window locked, so they must not be used while that window's
// thread is blocked (in a GetMouse loop, say): use the screen forms then.
class HeadlessApp {
public:
	// A plain BApplication (launched as B_MULTIPLE_LAUNCH, so that tests
	// running side by side do not hand off to each other).
	explicit HeadlessApp(const char* signature = "application/x-vnd.quillbrook-test");
	// An application made by the factory on the application's thread; it
	// must be made with B_MULTIPLE_LAUNCH.
	explicit HeadlessApp(std::function<BApplication*()> factory);
	// Quits every window (newest first) and the application.
	~HeadlessApp();

	HeadlessApp(const HeadlessApp&) = delete;
	HeadlessApp& operator=(const HeadlessApp&) = delete;

	BApplication* App() const { return fApp; }
	BPrivate::HeadlessBackend* Backend() const;

	// Until the application and every window have handled all their
	// messages and presented all their drawing, twice over with nothing
	// happening in between. A thread that waits for the user (an alert's
	// Go, a GetMouse loop) counts as idle. False on time-out.
	bool WaitForIdle(bigtime_t timeout = 10000000);
	// A window of that title (the newest) once it shows and all is idle;
	// null on time-out.
	BWindow* WaitForWindow(const char* title, bigtime_t timeout = 10000000);
	BWindow* FindWindow(const char* title);
	// A view of the window by name, looked up with the window locked.
	BView* FindView(BWindow* window, const char* name);

	// Pointer, in a view's coordinates or the screen's.
	BPoint ToScreen(BView* view, BPoint where);
	void MoveTo(BView* view, BPoint where);
	void MoveToScreen(BPoint where);
	void Press(uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
	void Release(uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
	// Move, press and release. With modifiers they are held until the
	// windows are idle.
	void Click(BView* view, BPoint where, uint32 modifiers = 0,
		uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
	void ClickScreen(BPoint where, uint32 modifiers = 0, uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
	void DoubleClick(BView* view, BPoint where, uint32 modifiers = 0);
	// Press at the start, move there in steps (letting the windows handle
	// each, for up to stepWait each) and release at the end.
	void Drag(BView* from, BPoint start, BView* to, BPoint end, uint32 modifiers = 0,
		int32 steps = 4, bigtime_t stepWait = 1000000);
	void Wheel(BView* view, BPoint where, float deltaX, float deltaY);

	// Keyboard, to the active window. key is a character ('n', 'N', ...)
	// or a key byte (B_ENTER, B_UP_ARROW, ...). Modifiers as for Click.
	void PressKey(uint32 key, uint32 modifiers = 0);
	void Type(const char* text, uint32 modifiers = 0);
	void HoldModifiers(uint32 modifiers);

	// What the user does to a window's frame.
	void CloseWindow(BWindow* window);
	void ActivateWindow(BWindow* window);
	void ResizeWindow(BWindow* window, float width, float height);
	void MoveWindow(BWindow* window, BPoint leftTop);
	// A drop from another program on a view.
	void DropFromOutside(BView* view, BPoint where, const BMessage& message);
	// Files dropped from a file manager, as "refs" of the paths.
	status_t DropFilesFromOutside(BView* view, BPoint where, const std::vector<std::string>& paths);

	// The pixels the window presented last.
	Image Snapshot(BWindow* window);
	// The area (window coordinates) against a PNG reference. On failure the
	// window's area is written as a PNG into OutputFolder() and named in
	// the message.
	::testing::AssertionResult MatchesReference(BWindow* window, BRect area,
		const char* referencePath, uint8 tolerance = 0, int32 allowedDifferences = 0);
	// $QB_TEST_OUTPUT, else "test-output" in the current folder.
	static std::string OutputFolder();

private:
	void _Start(std::function<BApplication*()> factory);
	static status_t _tRun(void* data);
	void _Settle(uint32 modifiers);

	std::function<BApplication*()> fFactory;
	BApplication* fApp = nullptr;
	thread_id fThread = -1;
	sem_id fReady = -1;
};

}  // namespace qbtest
