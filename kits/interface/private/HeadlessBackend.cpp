/*
 * Keeps a whole desktop in memory: a list of windows from back to front, with the clipboard, drag,
 * beep and file chooser state, guarded by one mutex, fLock. Windows made by CreateWindow join the
 * list and call back into the backend to raise, activate or remove themselves. An injected event
 * first updates the input state, then picks a window by grab, press or position and posts to it.
 * Helpers of the backend with a leading underscore expect fLock to be held, except _Remove, which
 * takes it. The mutex is not recursive, so code that holds it must not call a method that locks.
 */
#include "HeadlessBackend.h"

#include <algorithm>
#include <cstring>

#include "AppDefs.h"
#include "Cursor.h"
#include "Entry.h"
#include "OS.h"
#include "private/Painter.h"
#include "private/ScreenPrivate.h"

namespace BPrivate {

namespace {

// Set by the constructor, so the backend built last is the one Get() returns. fLock does not guard
// it.
HeadlessBackend* sHeadless = nullptr;

// The length of the UTF-8 character that starts at text.
size_t
_CharLength(const char* text)
{
	uint8 first = (uint8)text[0];
	// The lead byte gives the length: 0x41 is 1 byte, 0xc3 is 2, 0xe2 is 3. A stray continuation
	// byte such as 0x80 is below 0xc0 and counts as 1, so a caller still moves forward.
	size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
	size_t i = 1;
	// Stops at the terminator, so a character cut short is not read past the end of the string:
	// 0xe2 followed directly by '\0' gives 1, not 3.
	while (i < length && text[i] != '\0')
		i++;
	return i;
}

}  // namespace

// The in-memory window. Its frame lives in NativeWindow, the rest here. The overrides take the
// backend's lock; IsUsable() and _CopyRect() rely on the caller for it.
class HeadlessWindow : public NativeWindow {
public:
	// Does not enter the window into the backend's list; CreateWindow does that. A new window is
	// not shown, so hit tests pass over it until Show().
	HeadlessWindow(HeadlessBackend* backend, const NativeWindowSpec& spec, const BMessenger& target)
		: NativeWindow(target, spec.frame),
		  fBackend(backend),
		  fTitle(spec.title),
		  fLook(spec.look),
		  fFeel(spec.feel),
		  fFlags(spec.flags)
	{
	}

	// Takes the backend's lock, so a window must not be deleted while that lock is held, and the
	// backend has to outlive its windows.
	~HeadlessWindow() override { fBackend->_Remove(this); }

	void MoveTo(BPoint leftTop) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		BRect frame = Frame();
		frame.OffsetTo(leftTop);
		SetFrame(frame);
	}

	void ResizeTo(float width, float height) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		BRect frame = Frame();
		// A width is the distance between the edges: left 10 and width 99 give right 109, which
		// covers 100 pixels.
		frame.right = frame.left + width;
		frame.bottom = frame.top + height;
		SetFrame(frame);
	}

	// A window with B_AVOID_FOCUS still comes to the front; it just leaves the active window as it
	// was.
	void Show() override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		fShown = true;
		fBackend->_Raise(this);
		if ((fFlags & B_AVOID_FOCUS) == 0)
			fBackend->_SetActive(this);
	}

	// The window keeps its place in the stacking order while hidden. Focus moves on only if this
	// window had it.
	void Hide() override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		fShown = false;
		if (fBackend->fActive == this)
			fBackend->_ActivateTopmost(this);
	}

	void SetTitle(const char* title) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		// A std::string cannot be assigned from a null pointer, so null becomes an empty title.
		fTitle = title ? title : "";
	}

	void SetLook(window_look look) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		fLook = look;
	}

	void SetFeel(window_feel feel) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		fFeel = feel;
	}

	void SetFlags(uint32 flags) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		fFlags = flags;
	}

	// A hidden or minimized window cannot take the focus. Giving it up leaves no window active,
	// unlike Hide() and Minimize(), which look for a successor.
	void Activate(bool active) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		if (active) {
			if (!fShown || fMinimized)
				return;
			fBackend->_Raise(this);
			fBackend->_SetActive(this);
		} else if (fBackend->fActive == this) {
			fBackend->_SetActive(nullptr);
		}
	}

	// Restoring clears the flag but neither raises nor activates the window. The program asked for
	// this itself, so no minimize event is posted here; RequestMinimize() does post one.
	void Minimize(bool minimize) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		fMinimized = minimize;
		if (minimize && fBackend->fActive == this)
			fBackend->_ActivateTopmost(this);
	}

	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		fMinWidth = minWidth;
		fMaxWidth = maxWidth;
		fMinHeight = minHeight;
		fMaxHeight = maxHeight;
	}

	void Present(const PixelBuffer& buffer, const BRegion& dirty) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		// The stored size starts at 0 x 0, so the first buffer with any size is copied whole,
		// whatever the dirty region says.
		if (fWidth != buffer.width || fHeight != buffer.height) {
			// A new size: everything is new.
			fWidth = buffer.width;
			fHeight = buffer.height;
			// The cast comes before the product so that it is computed in size_t rather than
			// int32.
			fPixels.assign((size_t)fWidth * fHeight, 0xffffffffu);
			_CopyRect(buffer, clipping_rect{0, 0, fWidth - 1, fHeight - 1});
		} else {
			for (const clipping_rect& rect : dirty.Rects())
				_CopyRect(buffer, rect);
		}
		// Counts a call even when the dirty region is empty. CopyPresentedPixels() reads zero as
		// nothing presented yet.
		fPresentCount++;
	}

	void SetCursor(const BCursor& cursor) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		fCursor = cursor;
	}

	void SetPointerGrab(bool grab) override
	{
		std::lock_guard<std::mutex> guard(fBackend->fLock);
		fGrab = grab;
	}

	bool IsUsable() const { return fShown && !fMinimized; }

	// Clips the rectangle to the stored picture and copies it row by row. Edges are inclusive, and
	// Present() has made the stored size equal to the buffer's before it calls this.
	void _CopyRect(const PixelBuffer& buffer, clipping_rect rect)
	{
		rect.left = std::max(rect.left, (int32)0);
		rect.top = std::max(rect.top, (int32)0);
		rect.right = std::min(rect.right, fWidth - 1);
		rect.bottom = std::min(rect.bottom, fHeight - 1);
		// The width needs this test because a negative one would turn into a huge size_t: left 6
		// and right 4 give -1 pixels. An empty height just makes the loop run zero times.
		if (rect.right < rect.left)
			return;
		for (int32 y = rect.top; y <= rect.bottom; y++) {
			// Source rows are bytesPerRow apart and may have padding; stored rows are packed. With
			// fWidth 10, row 2 and left 3 go to pixel 23, read from byte 2 * bytesPerRow + 12.
			const uint8* row = buffer.bits + (size_t)y * buffer.bytesPerRow + rect.left * 4;
			memcpy(&fPixels[(size_t)y * fWidth + rect.left], row, (size_t)(rect.right - rect.left + 1) * 4);
		}
	}

	HeadlessBackend* fBackend;
	// All guarded by the backend's lock.
	std::string fTitle;
	window_look fLook;
	window_feel fFeel;
	uint32 fFlags;
	bool fShown = false;
	bool fMinimized = false;
	// While this is set and the window is usable, _PointerWindow() can send it pointer events from
	// anywhere on the screen.
	bool fGrab = false;
	float fMinWidth = 0, fMaxWidth = 0, fMinHeight = 0, fMaxHeight = 0;
	BCursor fCursor{B_CURSOR_ID_SYSTEM_DEFAULT};
	std::vector<uint32> fPixels;
	int32 fWidth = 0;
	int32 fHeight = 0;
	int32 fPresentCount = 0;
};

HeadlessBackend::HeadlessBackend()
	: fScreen(0, 0, 1023, 767)
{
	sHeadless = this;
	DisplayBackend::SetPointer(BPoint(0, 0));
}

HeadlessBackend::~HeadlessBackend()
{
	// A backend created later may have taken the place already; its entry must survive the end of
	// this one.
	if (sHeadless == this)
		sHeadless = nullptr;
}

HeadlessBackend*
HeadlessBackend::Get()
{
	return sHeadless;
}

// The list does not own its windows: the caller gets the pointer, and deleting the window takes it
// off the list. A new window goes in at the front of the stack.
NativeWindow*
HeadlessBackend::CreateWindow(const NativeWindowSpec& spec, const BMessenger& target)
{
	HeadlessWindow* window = new HeadlessWindow(this, spec, target);
	std::lock_guard<std::mutex> guard(fLock);
	fWindows.push_back(window);
	return window;
}

BRect
HeadlessBackend::ScreenFrame()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fScreen;
}

void
HeadlessBackend::SetClipboardText(const std::string& text)
{
	std::lock_guard<std::mutex> guard(fLock);
	fClipboard = text;
	fHasClipboard = true;
}

bool
HeadlessBackend::GetClipboardText(std::string* text)
{
	std::lock_guard<std::mutex> guard(fLock);
	// The flag tells an empty text that was set from no text at all. On false, *text is left
	// alone.
	if (!fHasClipboard)
		return false;
	*text = fClipboard;
	return true;
}

// Records the drag for LastDrag(), then either drops it at once or leaves it to MovePointer() and
// to the release of the last button.
void
HeadlessBackend::StartDrag(NativeWindow*, const BMessage& message, const BBitmap*, BRect,
	BPoint offset)
{
	std::lock_guard<std::mutex> guard(fLock);
	fLastDrag = message;
	fLastDragOffset = offset;
	fHasLastDrag = true;
	InputState input = CurrentInput();
	// With no button down there is no release to come that would end the drag.
	if (input.buttons == 0) {
		// Nothing holds the drag: it drops where the pointer is.
		drag_dropped(_WindowAt(input.where), input.where);
		return;
	}
	fDragging = true;
	fDragHover = nullptr;
}

void
HeadlessBackend::Beep()
{
	std::lock_guard<std::mutex> guard(fLock);
	fBeeps++;
}

status_t
HeadlessBackend::ShowFileChooser(const FileChooserRequest& request,
	std::function<void(const FileChooserResult&)> done)
{
	std::lock_guard<std::mutex> guard(fLock);
	// One request at a time: a second gets B_BUSY and its callback is not kept.
	// AnswerFileChooser() or Reset() makes room again.
	if (fChooserPending)
		return B_BUSY;
	fChooserPending = true;
	fChooser = request;
	fChooserDone = std::move(done);
	return B_OK;
}

// #pragma mark - injection

void
HeadlessBackend::SetScreenFrame(BRect frame)
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		fScreen = frame;
	}
	set_screen_frame(frame);
}

// Posts a move to each window concerned without sending it twice. Say a drag began with a press in
// A, and the pointer goes from B to C: B hears as the window left, A as the one that holds the
// press, C as the new drop target. The old drag hover is B too, so its test skips it.
void
HeadlessBackend::MovePointer(BPoint where)
{
	std::lock_guard<std::mutex> guard(fLock);
	SetPointer(where);
	InputState input = CurrentInput();
	bigtime_t now = system_time();
	HeadlessWindow* target = _PointerWindow(where);
	HeadlessWindow* under = _WindowAt(where);
	// The window the pointer left hears of it once.
	if (fHoverWindow != nullptr && fHoverWindow != target && fHoverWindow != under)
		fHoverWindow->PostMouseMoved(where, input.buttons, input.modifiers, now);
	if (target != nullptr)
		target->PostMouseMoved(where, input.buttons, input.modifiers, now);
	if (fDragging) {
		if (fDragHover != nullptr && fDragHover != under && fDragHover != target
			&& fDragHover != fHoverWindow)
			fDragHover->PostMouseMoved(where, input.buttons, input.modifiers, now);
		if (under != nullptr && under != target)
			under->PostMouseMoved(where, input.buttons, input.modifiers, now);
		fDragHover = under;
	}
	// Holds the window under the pointer, not the target, which can be a different one during a
	// grab or a press.
	fHoverWindow = under;
}

void
HeadlessBackend::PressButtons(uint32 buttons)
{
	std::lock_guard<std::mutex> guard(fLock);
	InputState input = CurrentInput();
	uint32 held = input.buttons | buttons;
	// Buttons already down are no new press: holding 1 and pressing 1 posts nothing, pressing 2
	// posts a held state of 3.
	if (held == input.buttons)
		return;
	HeadlessWindow* target = _PointerWindow(input.where);
	// The first button down picks the window that keeps the pointer and gets raised. Further
	// buttons go through _PointerWindow() and change neither the order nor the focus.
	if (input.buttons == 0) {
		fPressWindow = target;
		if (target != nullptr) {
			_Raise(target);
			if ((target->fFlags & B_AVOID_FOCUS) == 0)
				_SetActive(target);
		}
	}
	// The state changes before the event is posted, so whoever handles it finds the button down in
	// CurrentInput().
	SetButtons(held);
	if (target != nullptr)
		target->PostMouseDown(input.where, held, input.modifiers, system_time());
}

void
HeadlessBackend::ReleaseButtons(uint32 buttons)
{
	std::lock_guard<std::mutex> guard(fLock);
	InputState input = CurrentInput();
	uint32 held = input.buttons & ~buttons;
	if (held == input.buttons)
		return;
	// Looked up before fPressWindow is cleared, so the window that got the press also gets the
	// release after the pointer has left it.
	HeadlessWindow* target = _PointerWindow(input.where);
	SetButtons(held);
	if (target != nullptr)
		target->PostMouseUp(input.where, held, input.modifiers, system_time());
	// The last button ends the press and any drag. Releasing 1 out of 3 leaves 2 held, and both go
	// on.
	if (held == 0) {
		fPressWindow = nullptr;
		if (fDragging) {
			fDragging = false;
			fDragHover = nullptr;
			drag_dropped(_WindowAt(input.where), input.where);
		}
	}
}

void
HeadlessBackend::ScrollWheel(float deltaX, float deltaY)
{
	std::lock_guard<std::mutex> guard(fLock);
	InputState input = CurrentInput();
	HeadlessWindow* target = _PointerWindow(input.where);
	if (target != nullptr)
		target->PostMouseWheel(input.where, deltaX, deltaY, system_time());
}

void
HeadlessBackend::HoldModifiers(uint32 modifiers)
{
	std::lock_guard<std::mutex> guard(fLock);
	_SetModifiersLocked(modifiers);
}

// Replaces the whole set of modifiers. The input state changes even with no active window; the
// event goes out when there is one and the set differs.
void
HeadlessBackend::_SetModifiersLocked(uint32 modifiers)
{
	uint32 old = CurrentInput().modifiers;
	if (old == modifiers)
		return;
	SetModifiers(modifiers);
	if (fActive != nullptr)
		fActive->PostModifiersChanged(old, modifiers, system_time());
}

// Modifiers are applied first, so their event comes before the key's, and they stay held
// afterwards. A null or empty character still changes them but posts no key.
void
HeadlessBackend::_Key(bool down, const char* character, uint32 modifiers, int32 key)
{
	_SetModifiersLocked(modifiers);
	if (fActive == nullptr || character == nullptr || character[0] == '\0')
		return;
	// Zero asks for a code derived from the text: "a" gives 97, and a longer UTF-8 character gives
	// its lead byte.
	if (key == 0)
		key = (uint8)character[0];
	fActive->PostKey(down, character, key, modifiers, 0, system_time());
}

void
HeadlessBackend::PressKey(const char* character, uint32 modifiers, int32 key)
{
	std::lock_guard<std::mutex> guard(fLock);
	_Key(true, character, modifiers, key);
}

void
HeadlessBackend::ReleaseKey(const char* character, uint32 modifiers, int32 key)
{
	std::lock_guard<std::mutex> guard(fLock);
	_Key(false, character, modifiers, key);
}

void
HeadlessBackend::TypeText(const char* text, uint32 modifiers)
{
	std::lock_guard<std::mutex> guard(fLock);
	while (text != nullptr && *text != '\0') {
		size_t length = _CharLength(text);
		// _Key() wants a terminated string, so each character is copied out of the text.
		std::string character(text, length);
		_Key(true, character.c_str(), modifiers, 0);
		_Key(false, character.c_str(), modifiers, 0);
		text += length;
	}
}

void
HeadlessBackend::RequestClose(const BMessenger& target)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (HeadlessWindow* window = _Find(target))
		window->PostCloseRequested();
}

void
HeadlessBackend::RequestZoom(const BMessenger& target)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (HeadlessWindow* window = _Find(target))
		window->PostZoom();
}

// Hidden and minimized windows ignore the request. B_AVOID_FOCUS is not consulted here, as it is
// for a click.
void
HeadlessBackend::RequestActivate(const BMessenger& target)
{
	std::lock_guard<std::mutex> guard(fLock);
	HeadlessWindow* window = _Find(target);
	if (window != nullptr && window->IsUsable()) {
		_Raise(window);
		_SetActive(window);
	}
}

void
HeadlessBackend::RequestMove(const BMessenger& target, BPoint leftTop)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (HeadlessWindow* window = _Find(target))
		window->PostMoved(leftTop);
}

void
HeadlessBackend::RequestResize(const BMessenger& target, float width, float height)
{
	std::lock_guard<std::mutex> guard(fLock);
	// std::clamp needs its low bound not above the high one, so an axis with inverted limits stays
	// unclamped. With limits 100 to 300, a width of 50 is posted as 100.
	HeadlessWindow* window = _Find(target);
	if (window == nullptr)
		return;
	// The desktop keeps to the window's limits.
	if (window->fMaxWidth >= window->fMinWidth)
		width = std::clamp(width, window->fMinWidth, window->fMaxWidth);
	if (window->fMaxHeight >= window->fMinHeight)
		height = std::clamp(height, window->fMinHeight, window->fMaxHeight);
	window->PostResized(width, height);
}

// The flag is set before a successor is sought, and the focus moves before the window hears that
// it is minimized.
void
HeadlessBackend::RequestMinimize(const BMessenger& target, bool minimize)
{
	std::lock_guard<std::mutex> guard(fLock);
	HeadlessWindow* window = _Find(target);
	if (window == nullptr)
		return;
	window->fMinimized = minimize;
	if (minimize && fActive == window)
		_ActivateTopmost(window);
	window->PostMinimized(minimize);
}

void
HeadlessBackend::DropFromOutside(const BMessage& message, BPoint where)
{
	std::lock_guard<std::mutex> guard(fLock);
	deliver_drop(_WindowAt(where), message, where);
}

// Works without the lock, because DropFromOutside() takes it.
status_t
HeadlessBackend::DropFilesFromOutside(const std::vector<std::string>& paths, BPoint where)
{
	BMessage message(B_SIMPLE_DATA);
	for (const std::string& path : paths) {
		entry_ref ref;
		// A ref can name an entry that is not there, so existence is checked separately.
		if (get_ref_for_path(path.c_str(), &ref) == B_OK && BEntry(&ref).Exists())
			message.AddRef("refs", &ref);
	}
	if (!message.HasRef("refs"))
		return B_ENTRY_NOT_FOUND;
	DropFromOutside(message, where);
	return B_OK;
}

// #pragma mark - inspection

std::vector<HeadlessBackend::WindowInfo>
HeadlessBackend::Windows()
{
	// The result is a set of copies in stacking order, with the topmost window last.
	std::vector<WindowInfo> infos;
	std::lock_guard<std::mutex> guard(fLock);
	for (HeadlessWindow* window : fWindows) {
		WindowInfo info;
		info.target = window->Target();
		info.title = window->fTitle;
		info.frame = window->Frame();
		info.look = window->fLook;
		info.feel = window->fFeel;
		info.flags = window->fFlags;
		info.shown = window->fShown;
		info.minimized = window->fMinimized;
		info.active = fActive == window;
		info.grabbing = window->fGrab;
		info.presentCount = window->fPresentCount;
		info.minWidth = window->fMinWidth;
		info.maxWidth = window->fMaxWidth;
		info.minHeight = window->fMinHeight;
		info.maxHeight = window->fMaxHeight;
		infos.push_back(info);
	}
	return infos;
}

bool
HeadlessBackend::GetWindowInfo(const BMessenger& target, WindowInfo* info)
{
	for (const WindowInfo& candidate : Windows()) {
		if (candidate.target == target) {
			*info = candidate;
			return true;
		}
	}
	return false;
}

bool
HeadlessBackend::CopyPresentedPixels(const BMessenger& target, std::vector<uint32>* pixels,
	int32* width, int32* height)
{
	std::lock_guard<std::mutex> guard(fLock);
	HeadlessWindow* window = _Find(target);
	// Until the first Present() there is no picture to give, and the output arguments are left
	// untouched.
	if (window == nullptr || window->fPresentCount == 0)
		return false;
	*pixels = window->fPixels;
	*width = window->fWidth;
	*height = window->fHeight;
	return true;
}

int32
HeadlessBackend::BeepCount()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fBeeps;
}

bool
HeadlessBackend::IsDragging()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fDragging;
}

bool
HeadlessBackend::LastDrag(BMessage* message, BPoint* offset)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (!fHasLastDrag)
		return false;
	if (message)
		*message = fLastDrag;
	if (offset)
		*offset = fLastDragOffset;
	return true;
}

bool
HeadlessBackend::PendingFileChooser(FileChooserRequest* request)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (!fChooserPending)
		return false;
	if (request)
		*request = fChooser;
	return true;
}

// The callback is moved out under the lock and called after it is released, so it may use the
// backend, even to open the next chooser.
void
HeadlessBackend::AnswerFileChooser(const FileChooserResult& result)
{
	std::function<void(const FileChooserResult&)> done;
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (!fChooserPending)
			return;
		fChooserPending = false;
		done = std::move(fChooserDone);
	}
	if (done)
		done(result);
}

// Windows, their order and the active window stay as they are, and no button or modifier events
// are posted. A pending chooser is dropped without calling its callback.
void
HeadlessBackend::Reset()
{
	std::lock_guard<std::mutex> guard(fLock);
	fScreen = BRect(0, 0, 1023, 767);
	set_screen_frame(fScreen);
	SetButtons(0);
	SetModifiers(0);
	SetPointer(BPoint(0, 0));
	fPressWindow = nullptr;
	fHoverWindow = nullptr;
	fDragHover = nullptr;
	fDragging = false;
	fHasLastDrag = false;
	fClipboard.clear();
	fHasClipboard = false;
	fBeeps = 0;
	fChooserPending = false;
	fChooserDone = nullptr;
}

// #pragma mark - private

HeadlessWindow*
HeadlessBackend::_WindowAt(BPoint where) const
{
	// The list runs from back to front, so the search goes backwards to meet the topmost window
	// first.
	for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
		HeadlessWindow* window = *it;
		if (!window->IsUsable())
			continue;
		// With left 10 and right 19, x from 9.5 up to but not including 19.5 is inside.
		BRect frame = window->Frame();
		// Whole pixels: the frame covers left..right inclusive.
		if (where.x >= frame.left - 0.5f && where.x < frame.right + 0.5f
			&& where.y >= frame.top - 0.5f && where.y < frame.bottom + 0.5f)
			return window;
	}
	return nullptr;
}

HeadlessWindow*
HeadlessBackend::_Find(const BMessenger& target) const
{
	for (HeadlessWindow* window : fWindows) {
		if (window->Target() == target)
			return window;
	}
	return nullptr;
}

// A usable window with a grab comes first, then the one that holds the press, then the one under
// the pointer.
HeadlessWindow*
HeadlessBackend::_PointerWindow(BPoint where) const
{
	for (HeadlessWindow* window : fWindows) {
		if (window->fGrab && window->IsUsable())
			return window;
	}
	if (fPressWindow != nullptr)
		return fPressWindow;
	return _WindowAt(where);
}

void
HeadlessBackend::_Raise(HeadlessWindow* window)
{
	auto it = std::find(fWindows.begin(), fWindows.end(), window);
	if (it == fWindows.end())
		return;
	fWindows.erase(it);
	fWindows.push_back(window);
}

// The old window hears that it lost the focus before the new one hears that it got it. Null leaves
// no window active, and repeating the current window posts nothing.
void
HeadlessBackend::_SetActive(HeadlessWindow* window)
{
	if (fActive == window)
		return;
	if (fActive != nullptr)
		fActive->PostActivated(false);
	fActive = window;
	if (fActive != nullptr)
		fActive->PostActivated(true);
}

// Searches from the front for a usable window that accepts focus, skipping except. If none is
// left, nothing is active.
void
HeadlessBackend::_ActivateTopmost(HeadlessWindow* except)
{
	for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
		HeadlessWindow* window = *it;
		if (window != except && window->IsUsable() && (window->fFlags & B_AVOID_FOCUS) == 0) {
			_SetActive(window);
			return;
		}
	}
	_SetActive(nullptr);
}

// Clears each pointer the backend keeps to the window, so that no later event reaches a deleted
// object.
void
HeadlessBackend::_Remove(HeadlessWindow* window)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto it = std::find(fWindows.begin(), fWindows.end(), window);
	if (it != fWindows.end())
		fWindows.erase(it);
	if (fPressWindow == window)
		fPressWindow = nullptr;
	if (fHoverWindow == window)
		fHoverWindow = nullptr;
	if (fDragHover == window)
		fDragHover = nullptr;
	if (fActive == window) {
		// A window that goes away hears nothing more.
		fActive = nullptr;
		_ActivateTopmost(window);
	}
}

}  // namespace BPrivate
