/*
 * Starts the program's one display backend and carries its input to the windows as messages.
 * display_backend() makes the backend on first use and connects it to the clipboard, the bell and
 * the screen frame. A backend records new input with SetPointer, SetButtons or SetModifiers, then
 * calls a Post helper, which builds a BMessage for _Post; what finds no room in the window's queue
 * waits in fPending until FlushPendingEvents. Another table notes the threads that wait in modal
 * loops or poll the pointer.
 */
#include "DisplayBackend.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "AppDefs.h"
#include "Clipboard.h"
#include "OS.h"
#include "private/BeepPrivate.h"
#include "private/DragSession.h"
#include "private/HeadlessBackend.h"
#include "private/ScreenPrivate.h"

namespace BPrivate {

namespace {

// How far apart two presses may be and still count as one double click.
const float kClickDistance = 4.0f;

struct ClickCounter {
	std::mutex lock;
	bigtime_t lastWhen = 0;
	BPoint lastWhere;
	uint32 lastButtons = 0;
	int32 clicks = 0;
};

// Allocated once and not deleted, so it still works while static objects are destroyed; _KeyGrab
// and _ModalThreads do the same.
ClickCounter&
_ClickCounter()
{
	static ClickCounter* counter = new ClickCounter;
	return *counter;
}

// The interval runs from the previous press, not from the first of the run. With 500000
// microseconds allowed, presses at 0, 400000 and 800000 on one spot count 1, 2, 3; a press 600000
// after the last one, or with other buttons, counts 1 again.
int32
_CountClick(BPoint where, uint32 buttons, bigtime_t when)
{
	bigtime_t speed;
	get_click_speed(&speed);
	ClickCounter& counter = _ClickCounter();
	std::lock_guard<std::mutex> guard(counter.lock);
	if (counter.clicks > 0 && buttons == counter.lastButtons && when - counter.lastWhen <= speed
		&& fabsf(where.x - counter.lastWhere.x) <= kClickDistance
		&& fabsf(where.y - counter.lastWhere.y) <= kClickDistance)
		counter.clicks++;
	else
		counter.clicks = 1;
	counter.lastWhen = when;
	counter.lastWhere = where;
	counter.lastButtons = buttons;
	return counter.clicks;
}

// The first code point of a UTF-8 string.
int32
_FirstCodePoint(const char* text)
{
	const uint8* bytes = reinterpret_cast<const uint8*>(text);
	if (bytes[0] < 0x80)
		return bytes[0];
	int32 length = bytes[0] >= 0xf0 ? 4 : bytes[0] >= 0xe0 ? 3 : 2;
	// The mask keeps the lead byte's value bits: 0x1f, 0x0f or 0x07 for two, three or four bytes.
	// For c3 a9 that is 3, and the loop makes 3 << 6 | 0x29 = 0xe9.
	int32 value = bytes[0] & (0x3f >> (length - 1));
	for (int32 i = 1; i < length && (bytes[i] & 0xc0) == 0x80; i++)
		value = (value << 6) | (bytes[i] & 0x3f);
	return value;
}

// Passes the clipboard's calls on to the backend, which it does not own.
class ClipboardBridge : public ClipboardBackend {
public:
	explicit ClipboardBridge(DisplayBackend* backend) : fBackend(backend) {}
	void SetText(const std::string& text) override { fBackend->SetClipboardText(text); }
	bool GetText(std::string* text) override { return fBackend->GetClipboardText(text); }

private:
	DisplayBackend* fBackend;
};

// Null until _StartBackend has made a backend. _Beep and is_waiting_for_user check it instead of
// calling display_backend(), so neither starts one.
DisplayBackend* sBackend = nullptr;

void
_Beep()
{
	if (sBackend)
		sBackend->Beep();
}

// Returns a backend or ends the program, so callers need no null check. sBackend is set before the
// hooks because _Beep reads it. Nothing called from here may call display_backend(), whose static
// is still being initialised.
DisplayBackend*
_StartBackend()
{
	const char* choice = getenv("QUILLBROOK_DISPLAY");
	DisplayBackend* backend = nullptr;
	if (choice && strcmp(choice, "headless") == 0)
		backend = new HeadlessBackend;
	else
		backend = create_desktop_backend();
	if (backend == nullptr) {
		const char* display = getenv("DISPLAY");
		if (display == nullptr || display[0] == '\0') {
			fprintf(stderr, "Quillbrook: cannot open a display (DISPLAY is not set). Set "
				"QUILLBROOK_DISPLAY=headless to run without one.\n");
		} else {
			fprintf(stderr, "Quillbrook: cannot open a display (none answers at DISPLAY=%.100s). "
				"Set QUILLBROOK_DISPLAY=headless to run without one.\n", display);
		}
		exit(1);
	}
	// The backend lives as long as the program: windows may still be going
	// away while static objects are destroyed.
	sBackend = backend;
	set_clipboard_backend(new ClipboardBridge(backend));
	set_beep_hook(&_Beep);
	set_screen_frame(backend->ScreenFrame());
	return backend;
}

// Which threads wait for the user. Nested modal loops give one thread several tokens, so waits is
// keyed by token, not by thread.
struct ModalThreads {
	std::mutex lock;
	int32 nextToken = 1;
	uint64 generation = 0;
	std::map<int32, thread_id> waits;  // by token
	struct Poll {
		bigtime_t when;
		uint64 generation;  // of the input it saw
	};
	std::map<thread_id, Poll> polls;  // the last GetMouse of each thread
};

const bigtime_t kPollingWindow = 100000;

struct KeyGrab {
	std::mutex lock;
	BMessenger target;
};

KeyGrab&
_KeyGrab()
{
	static KeyGrab* grab = new KeyGrab;
	return *grab;
}

BMessenger
_KeyGrabTarget()
{
	KeyGrab& grab = _KeyGrab();
	std::lock_guard<std::mutex> guard(grab.lock);
	return grab.target;
}

ModalThreads&
_ModalThreads()
{
	static ModalThreads* modal = new ModalThreads;
	return *modal;
}

}  // namespace

// #pragma mark - NativeWindow

NativeWindow::NativeWindow(const BMessenger& target, BRect frame)
	: fTarget(target),
	  fFrame(frame)
{
}

NativeWindow::~NativeWindow() = default;

void
NativeWindow::SetFrame(BRect frame)
{
	std::lock_guard<std::mutex> guard(fLock);
	fFrame = frame;
}

BRect
NativeWindow::Frame() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fFrame;
}

// Tries once, without waiting. True means the event is done with, delivered or lost with its
// window; false means the queue is full and the caller must keep the event.
bool
NativeWindow::_Send(const BMessage& event, bool toWindow)
{
	BMessenger target = toWindow ? fTarget : BMessenger::ForPort(fTarget.Port(), -1);
	BMessage copy(event);
	status_t status = target.SendMessage(&copy, (BHandler*)nullptr, 0);
	// A window that is gone loses its events; only a full queue keeps them.
	return status != B_WOULD_BLOCK && status != B_TIMED_OUT;
}

// Holds fLock across the send, so events posted from several threads keep one order. Callers must
// not hold fLock themselves, as a std::mutex cannot be locked twice by one thread.
void
NativeWindow::_Post(BMessage* event, bool toWindow)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (fPending.empty() && _Send(*event, toWindow))
		return;
	// The window is busy: keep the events in order until it has room. Only
	// the newest of a run of moves matters.
	if (event->what == B_MOUSE_MOVED && !fPending.empty()
		&& fPending.back().message.what == B_MOUSE_MOVED
		&& fPending.back().message.FindInt32("be:drag") == event->FindInt32("be:drag")) {
		// Moves with different drag ids are kept apart, so a move made after the drop does not
		// overwrite the last one of the drag.
		fPending.back().message = *event;
		return;
	}
	fPending.push_back(Pending{*event, toWindow});
}

// Stops at the first event that finds no room and removes an event only once it was taken, so the
// order holds.
void
NativeWindow::FlushPendingEvents()
{
	std::lock_guard<std::mutex> guard(fLock);
	while (!fPending.empty()) {
		if (!_Send(fPending.front().message, fPending.front().toWindow))
			return;
		fPending.pop_front();
	}
}

bool
NativeWindow::HasPendingEvents() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return !fPending.empty();
}

void
NativeWindow::PostToWindow(const BMessage& message)
{
	BMessage copy(message);
	_Post(&copy, true);
}

// Clicks are counted in screen coordinates, but the event carries window coordinates: with the
// frame's left-top at (100, 50), a press at (130, 70) becomes (30, 20).
void
NativeWindow::PostMouseDown(BPoint screenWhere, uint32 buttons, uint32 modifiers, bigtime_t when)
{
	BMessage event(B_MOUSE_DOWN);
	event.AddInt64("when", when);
	event.AddPoint("where", screenWhere - Frame().LeftTop());
	event.AddInt32("modifiers", (int32)modifiers);
	event.AddInt32("buttons", (int32)buttons);
	event.AddInt32("clicks", _CountClick(screenWhere, buttons, when));
	_Post(&event, false);
}

void
NativeWindow::PostMouseUp(BPoint screenWhere, uint32 buttons, uint32 modifiers, bigtime_t when)
{
	BMessage event(B_MOUSE_UP);
	event.AddInt64("when", when);
	event.AddPoint("where", screenWhere - Frame().LeftTop());
	event.AddInt32("modifiers", (int32)modifiers);
	event.AddInt32("buttons", (int32)buttons);
	_Post(&event, false);
}

void
NativeWindow::PostMouseMoved(BPoint screenWhere, uint32 buttons, uint32 modifiers, bigtime_t when)
{
	BMessage event(B_MOUSE_MOVED);
	event.AddInt64("when", when);
	event.AddPoint("where", screenWhere - Frame().LeftTop());
	event.AddInt32("buttons", (int32)buttons);
	event.AddInt32("modifiers", (int32)modifiers);
	// The move belongs to the drag running now, even if it is handled after
	// the drop.
	if (int32 drag = current_drag_id())
		event.AddInt32("be:drag", drag);
	_Post(&event, false);
}

void
NativeWindow::PostMouseWheel(BPoint screenWhere, float deltaX, float deltaY, bigtime_t when)
{
	BMessage event(B_MOUSE_WHEEL_CHANGED);
	event.AddInt64("when", when);
	event.AddPoint("where", screenWhere - Frame().LeftTop());
	event.AddFloat("be:wheel_delta_x", deltaX);
	event.AddFloat("be:wheel_delta_y", deltaY);
	_Post(&event, false);
}

// Only a single byte can become a control character. The mask drops the bits that tell upper from
// lower case: 'N' (0x4e) and 'n' (0x6e) both give 14, and '[' (0x5b) gives 27, Escape.
std::string
NativeWindow::KeyBytes(const char* character, uint32 modifiers)
{
	std::string bytes = character ? character : "";
	if (bytes.size() == 1 && (modifiers & B_CONTROL_KEY) != 0 && (modifiers & B_COMMAND_KEY) == 0) {
		char c = bytes[0];
		if (isalpha((unsigned char)c) || strchr("@[\\]^_", c) != nullptr)
			bytes[0] = (char)(c & 0x1f);
	}
	return bytes;
}

// raw_char comes from the typed character, not from bytes: Control+Shift+N sends the byte 14 and
// the raw_char 'n' (110).
void
NativeWindow::PostKey(bool down, const char* character, int32 key, uint32 modifiers, int32 repeat,
	bigtime_t when)
{
	if (character == nullptr || character[0] == '\0')
		return;
	std::string bytes = KeyBytes(character, modifiers);
	int32 raw = _FirstCodePoint(character);
	if (raw < 0x80)
		raw = tolower(raw);
	BMessage event(down ? B_KEY_DOWN : B_KEY_UP);
	event.AddInt64("when", when);
	event.AddInt32("modifiers", (int32)modifiers);
	event.AddInt32("key", key);
	event.AddInt32("raw_char", raw);
	for (char byte : bytes)
		event.AddInt8("byte", (int8)byte);
	event.AddString("bytes", bytes.c_str());
	if (down && repeat > 0)
		event.AddInt32("be:key_repeat", repeat);
	// The grab comes before the window's own queue. If its port no longer exists, the key goes on
	// to this window as if nothing were grabbed.
	BMessenger grab = _KeyGrabTarget();
	if (grab.IsValid() && grab.SendMessage(&event, (BHandler*)nullptr, 0) != B_BAD_PORT_ID)
		return;
	_Post(&event, false);
}

void
NativeWindow::PostModifiersChanged(uint32 oldModifiers, uint32 newModifiers, bigtime_t when)
{
	BMessage event(B_MODIFIERS_CHANGED);
	event.AddInt64("when", when);
	event.AddInt32("modifiers", (int32)newModifiers);
	event.AddInt32("be:old_modifiers", (int32)oldModifiers);
	_Post(&event, false);
}

void
NativeWindow::PostActivated(bool active)
{
	BMessage event(B_WINDOW_ACTIVATED);
	event.AddInt64("when", system_time());
	event.AddBool("active", active);
	_Post(&event, true);
}

// The frame changes before the event goes out, so mouse events posted next use the new position.
// The inner block releases fLock, which _Post takes again.
void
NativeWindow::PostMoved(BPoint leftTop)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fFrame.OffsetTo(leftTop);
	}
	BMessage event(B_WINDOW_MOVED);
	event.AddInt64("when", system_time());
	event.AddPoint("where", leftTop);
	_Post(&event, true);
}

// Frames are inclusive: left 100 and width 299 give right 399, which is 300 pixels across.
void
NativeWindow::PostResized(float width, float height)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fFrame.right = fFrame.left + width;
		fFrame.bottom = fFrame.top + height;
	}
	BMessage event(B_WINDOW_RESIZED);
	event.AddInt64("when", system_time());
	event.AddFloat("width", width);
	event.AddFloat("height", height);
	_Post(&event, true);
}

void
NativeWindow::PostCloseRequested()
{
	BMessage event(B_QUIT_REQUESTED);
	_Post(&event, true);
}

void
NativeWindow::PostZoom()
{
	BMessage event(B_ZOOM);
	_Post(&event, true);
}

void
NativeWindow::PostMinimized(bool minimized)
{
	BMessage event(B_MINIMIZE);
	event.AddInt64("when", system_time());
	event.AddBool("minimize", minimized);
	_Post(&event, true);
}

// #pragma mark - DisplayBackend

DisplayBackend::~DisplayBackend() = default;

// The default for backends without this dialog. The callback is dropped uncalled, so callers must
// look at the status.
status_t
DisplayBackend::ShowFileChooser(const FileChooserRequest&, std::function<void(const FileChooserResult&)>)
{
	return B_NOT_SUPPORTED;
}

status_t
DisplayBackend::ShowPrintDialog(const PrintDialogRequest&, std::function<void(const PrintDialogResult&)>)
{
	return B_NOT_SUPPORTED;
}

status_t
DisplayBackend::SendPrintFile(const std::string&)
{
	return B_NOT_SUPPORTED;
}

InputState
DisplayBackend::CurrentInput() const
{
	std::lock_guard<std::mutex> guard(fInputLock);
	return fInput;
}

// Like the other two setters, raises generation even if the value stays the same;
// is_waiting_for_user compares it with the one a poll saw.
void
DisplayBackend::SetPointer(BPoint screenWhere)
{
	std::lock_guard<std::mutex> guard(fInputLock);
	fInput.where = screenWhere;
	fInput.generation++;
}

void
DisplayBackend::SetButtons(uint32 buttons)
{
	std::lock_guard<std::mutex> guard(fInputLock);
	fInput.buttons = buttons;
	fInput.generation++;
}

void
DisplayBackend::SetModifiers(uint32 modifiers)
{
	std::lock_guard<std::mutex> guard(fInputLock);
	fInput.modifiers = modifiers;
	fInput.generation++;
}

DisplayBackend*
display_backend()
{
	static DisplayBackend* backend = _StartBackend();
	return backend;
}

void
set_key_grab(const BMessenger& target)
{
	KeyGrab& grab = _KeyGrab();
	std::lock_guard<std::mutex> guard(grab.lock);
	grab.target = target;
}

// #pragma mark - modal waits

int32
enter_modal_wait()
{
	ModalThreads& modal = _ModalThreads();
	std::lock_guard<std::mutex> guard(modal.lock);
	int32 token = modal.nextToken++;
	// Records the calling thread, so the thread that will wait must make this call.
	modal.waits[token] = find_thread(nullptr);
	modal.generation++;
	return token;
}

void
leave_modal_wait(int32 token)
{
	ModalThreads& modal = _ModalThreads();
	std::lock_guard<std::mutex> guard(modal.lock);
	if (modal.waits.erase(token) > 0)
		modal.generation++;
}

uint64
modal_wait_generation()
{
	ModalThreads& modal = _ModalThreads();
	std::lock_guard<std::mutex> guard(modal.lock);
	return modal.generation;
}

void
note_pointer_poll(uint64 inputGeneration)
{
	ModalThreads& modal = _ModalThreads();
	std::lock_guard<std::mutex> guard(modal.lock);
	modal.polls[find_thread(nullptr)] = ModalThreads::Poll{system_time(), inputGeneration};
}

// A registered wait is enough. Otherwise the last poll must be recent, must have seen the current
// generation, and a button must be held: after a poll at generation 7, a pointer move makes it 8
// and the thread counts as busy until it polls again.
bool
is_waiting_for_user(thread_id thread)
{
	ModalThreads& modal = _ModalThreads();
	std::lock_guard<std::mutex> guard(modal.lock);
	for (const auto& wait : modal.waits) {
		if (wait.second == thread)
			return true;
	}
	// CurrentInput() takes the input lock while modal.lock is held; taking the two in the opposite
	// order elsewhere could deadlock.
	auto poll = modal.polls.find(thread);
	if (poll == modal.polls.end() || system_time() - poll->second.when >= kPollingWindow
		|| sBackend == nullptr)
		return false;
	// A loop that saw the buttons go up is about to end.
	InputState input = sBackend->CurrentInput();
	return poll->second.generation == input.generation && input.buttons != 0;
}

}  // namespace BPrivate

// #pragma mark - public functions

uint32
modifiers()
{
	// The live state, not that of the event being handled. The first call starts the backend.
	return BPrivate::display_backend()->CurrentInput().modifiers;
}

status_t
get_click_speed(bigtime_t* interval)
{
	if (interval == nullptr)
		return B_BAD_VALUE;
	*interval = 500000;
	return B_OK;
}

status_t
get_key_repeat_delay(bigtime_t* delay)
{
	if (delay == nullptr)
		return B_BAD_VALUE;
	*delay = 250000;
	return B_OK;
}

status_t
get_key_repeat_rate(int32* rate)
{
	if (rate == nullptr)
		return B_BAD_VALUE;
	*rate = 25;
	return B_OK;
}
