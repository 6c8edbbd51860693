#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "Message.h"
#include "Messenger.h"
#include "Point.h"
#include "Rect.h"
#include "Region.h"

class BBitmap;
class BCursor;

namespace BPrivate {

struct PixelBuffer;

// The interface kit talks to the desktop through one display backend,
// chosen at the first use: the headless one when QUILLBROOK_DISPLAY is
// "headless", else the desktop one (create_desktop_backend).
//
// Threads. Every call of NativeWindow is made by the kit with the BWindow
// locked (on the window's thread or on a thread holding its lock), so one
// native window never sees two calls at once; different windows' calls may
// run at the same time. DisplayBackend calls come from any thread, at any
// time, concurrently. No call may wait for a window's looper (never send a
// window a synchronous message) and every call returns promptly: a backend
// with a thread of its own (GTK) may queue the work there and return before
// it is done, except where a call says otherwise.
//
// Events go from the backend to a window as messages through the Post*
// helpers of NativeWindow, which never block (a window whose queue is full
// keeps them in order until it has room) and which give every event the
// fields the kit documents below. Before posting an input event the backend
// updates the live input state (SetPointer, SetButtons, SetModifiers), so
// GetMouse and modifiers() always see at least what the event reports.

// The live input state, in screen coordinates.
struct InputState {
	BPoint where;
	uint32 buttons = 0;
	uint32 modifiers = 0;
	uint64 generation = 0;  // counts the changes
};

// How a window is made.
struct NativeWindowSpec {
	BRect frame;  // the content area in screen coordinates, inclusive
	std::string title;
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
	uint32 workspaces = B_CURRENT_WORKSPACE;
};

// One desktop window, made hidden. The kit owns it and deletes it when its
// BWindow goes.
class NativeWindow {
public:
	explicit NativeWindow(const BMessenger& target, BRect frame);
	// After it returns the backend must not use this object any more, nor
	// post for it (the destructor of a backend's subclass waits for its
	// thread if needed).
	virtual ~NativeWindow();

	// The kit changed the window; the backend does not post back the
	// B_WINDOW_MOVED / B_WINDOW_RESIZED of changes the kit asked for.
	// Frames may lie off the screen.
	virtual void MoveTo(BPoint leftTop) = 0;
	virtual void ResizeTo(float width, float height) = 0;
	virtual void Show() = 0;  // also activates, unless B_AVOID_FOCUS
	virtual void Hide() = 0;
	virtual void SetTitle(const char* title) = 0;
	virtual void SetLook(window_look look) = 0;
	virtual void SetFeel(window_feel feel) = 0;
	virtual void SetFlags(uint32 flags) = 0;
	// Raises and focuses (true) or gives the focus away (false); the backend
	// posts B_WINDOW_ACTIVATED when the activation changes.
	virtual void Activate(bool active) = 0;
	virtual void Minimize(bool minimize) = 0;
	virtual void SetSizeLimits(float minWidth, float maxWidth, float minHeight,
		float maxHeight) = 0;

	// New pixels: the window's back buffer (its whole content, opaque
	// B, G, R, A bytes) of which the region (window coordinates) changed.
	// Called by the window thread after a redraw. The backend copies what it
	// needs before returning; the buffer changes again right after.
	virtual void Present(const PixelBuffer& buffer, const BRegion& dirty) = 0;

	// The pointer's shape over this window.
	virtual void SetCursor(const BCursor& cursor) = 0;
	// Sends every pointer event to this window, also outside it, until
	// released (a view asked for B_POINTER_EVENTS). While a button is held
	// the backend does this by itself, as desktops do.
	virtual void SetPointerGrab(bool grab) = 0;

	// For the kit.
	const BMessenger& Target() const { return fTarget; }
	void SetFrame(BRect frame);
	BRect Frame() const;
	// Called by the window thread when its queue ran dry: events that did
	// not fit go in now.
	void FlushPendingEvents();
	// Queues a message for the BWindow itself, in order with the events.
	void PostToWindow(const BMessage& message);
	// Whether events wait for room in the window's queue.
	bool HasPendingEvents() const;

	// For backends, from any thread. "when" is system_time() at the event.
	// Points are in screen coordinates; the helpers convert them into window
	// coordinates with the frame the window has now.
	//
	// B_MOUSE_DOWN: "when" int64, "where" point (window coordinates),
	//   "modifiers" int32, "buttons" int32 (all buttons now held), "clicks"
	//   int32 (1, 2 for a double click, ...: counted here).
	// B_MOUSE_UP: "when", "where", "modifiers", "buttons" (those still held).
	// B_MOUSE_MOVED: "when", "where", "buttons", "modifiers". When the pointer
	//   leaves the window, one move with the point outside its bounds.
	// B_MOUSE_WHEEL_CHANGED: "when", "where", "be:wheel_delta_x",
	//   "be:wheel_delta_y" floats (steps; positive y scrolls down).
	// B_KEY_DOWN / B_KEY_UP: "when", "bytes" string (the character's UTF-8),
	//   "byte" int8 per byte of it, "key" int32 (the backend's key code),
	//   "raw_char" int32 (the character without Shift, Control or Command:
	//   lower case for letters), "modifiers" int32, "be:key_repeat" int32
	//   (repeats only). With the Control modifier and without Command a
	//   letter's byte is its control character (Control+N gives 14); with
	//   Command it is the letter itself.
	// B_MODIFIERS_CHANGED: "when", "modifiers", "be:old_modifiers" int32.
	// B_WINDOW_ACTIVATED: "when", "active" bool.
	// B_WINDOW_MOVED: "when", "where" point (the new left-top, screen).
	// B_WINDOW_RESIZED: "when", "width", "height" floats (Bounds() size).
	// B_QUIT_REQUESTED: the user asked to close the window.
	// B_ZOOM: the zoom button.
	// B_MINIMIZE: "when", "minimize" bool.
	void PostMouseDown(BPoint screenWhere, uint32 buttons, uint32 modifiers, bigtime_t when);
	void PostMouseUp(BPoint screenWhere, uint32 buttons, uint32 modifiers, bigtime_t when);
	void PostMouseMoved(BPoint screenWhere, uint32 buttons, uint32 modifiers, bigtime_t when);
	void PostMouseWheel(BPoint screenWhere, float deltaX, float deltaY, bigtime_t when);
	// The character as typed (Shift applied, Control and Command not):
	// "N" for Shift+n, "\n" for Enter, B_UP_ARROW for the up arrow.
	void PostKey(bool down, const char* character, int32 key, uint32 modifiers, int32 repeat,
		bigtime_t when);
	void PostModifiersChanged(uint32 oldModifiers, uint32 newModifiers, bigtime_t when);
	void PostActivated(bool active);
	void PostMoved(BPoint leftTop);
	void PostResized(float width, float height);
	void PostCloseRequested();
	void PostZoom();
	void PostMinimized(bool minimized);

	// The byte a key gives with these modifiers ("character" as for PostKey).
	static std::string KeyBytes(const char* character, uint32 modifiers);

private:
	void _Post(BMessage* event, bool toWindow);
	bool _Send(const BMessage& event, bool toWindow);

	struct Pending {
		BMessage message;
		bool toWindow;
	};

	const BMessenger fTarget;  // the BWindow
	mutable std::mutex fLock;
	BRect fFrame;                 // guarded by fLock
	std::deque<Pending> fPending;  // guarded by fLock: events waiting for room
};

// File choosers and print dialogs, for the file panel and the print job.
struct FileChooserRequest {
	enum Mode { kOpen, kSave };
	Mode mode = kOpen;
	bool directories = false;    // choose folders rather than files
	bool multiple = false;
	std::string title;
	std::string folder;          // a real path to start in
	std::string saveName;        // the proposed name when saving
	std::string acceptLabel;     // the default button's label; empty: the desktop's
	NativeWindow* parent = nullptr;
};

struct FileChooserResult {
	bool cancelled = true;
	std::vector<std::string> paths;  // real paths
};

struct PrintDialogRequest {
	std::string jobName;
	NativeWindow* parent = nullptr;
};

struct PrintDialogResult {
	bool cancelled = true;
	std::string outputPath;  // where the backend wants the PDF
	BRect paperRect;         // in points, 72 a inch
	BRect printableRect;
};

class DisplayBackend {
public:
	virtual ~DisplayBackend();

	// A new, hidden window whose events go to target.
	virtual NativeWindow* CreateWindow(const NativeWindowSpec& spec, const BMessenger& target) = 0;

	// The main screen's frame.
	virtual BRect ScreenFrame() = 0;

	// The desktop's clipboard, as text. GetClipboardText is false when it
	// holds no text; it may wait for the desktop, never for a window.
	virtual void SetClipboardText(const std::string& text) = 0;
	virtual bool GetClipboardText(std::string* text) = 0;

	// A drag started by a view of the source window (the kit keeps the
	// drag's message and reply target; the image may be null, then dragRect
	// shows the dragged area; offset is the pointer's place in it). Until the
	// buttons are released the backend keeps posting B_MOUSE_MOVED to the
	// source window (which keeps the pointer) and also to the window under
	// the pointer, then posts B_MOUSE_UP to the source window and calls
	// drag_dropped with the window under the pointer (null when the drop
	// went to another program or nowhere). If no button is held when the
	// drag starts, it drops at once. A drag may leave the program: then the
	// backend offers the message's data to the desktop.
	virtual void StartDrag(NativeWindow* source, const BMessage& message, const BBitmap* image,
		BRect dragRect, BPoint offset) = 0;

	virtual void Beep() = 0;

	// Asynchronous: done is called once, on any thread, when the user has
	// chosen. B_NOT_SUPPORTED where there is no such dialog.
	virtual status_t ShowFileChooser(const FileChooserRequest& request,
		std::function<void(const FileChooserResult&)> done);
	virtual status_t ShowPrintDialog(const PrintDialogRequest& request,
		std::function<void(const PrintDialogResult&)> done);
	// The PDF written to a print dialog's outputPath is complete: the
	// backend sends it to the printer chosen there (and then removes it).
	virtual status_t SendPrintFile(const std::string& outputPath);

	// The live input state; any thread.
	InputState CurrentInput() const;

	// For backends: the input state changes before the events that report
	// them are posted.
	void SetPointer(BPoint screenWhere);
	void SetButtons(uint32 buttons);
	void SetModifiers(uint32 modifiers);

private:
	mutable std::mutex fInputLock;
	InputState fInput;  // guarded by fInputLock
};

// The backend, started on first use. Installs the clipboard, beep and screen
// frame hooks of the other parts of the kits.
DisplayBackend* display_backend();
// The desktop's backend (GTK); null when it cannot open a display.
DisplayBackend* create_desktop_backend();

// The kit's side of drags, for backends (any thread).
// The drop of the running drag landed on target (null: outside the program).
void drag_dropped(NativeWindow* target, BPoint screenWhere);
// A drop from another program: message goes to the view under the point.
void deliver_drop(NativeWindow* target, const BMessage& message, BPoint screenWhere);
// Whether a drag of the kit is running.
bool is_dragging();

// While a menu is open every key goes to it, whichever window is active
// (menus never take the focus). An invalid messenger ends the grab; a grab
// whose target is gone is ignored.
void set_key_grab(const BMessenger& target);

// Threads that wait in a modal loop (an alert's Go, a pop-up menu) register
// here, and GetMouse notes each poll of the pointer, so that a test waiting
// for idle windows does not wait for threads that wait for the user.
// Returns a token for leave_modal_wait, which any thread may call (once the
// wait is answered, before the waiting thread runs again); leaving twice is
// harmless.
int32 enter_modal_wait();
void leave_modal_wait(int32 token);
void note_pointer_poll(uint64 inputGeneration);
// In a modal loop, or polled the pointer within the last 100 ms and saw the
// input as it is now, with a button held.
bool is_waiting_for_user(thread_id thread);
// Counts the modal waits begun and ended, so a watcher can tell that one
// ended while it looked elsewhere.
uint64 modal_wait_generation();

}  // namespace BPrivate
