/*
 * Runs a window as a looper with a tree of views under an internal top view, drawn by its own
 * painter into a pixel buffer or, off screen, into a bitmap. DispatchMessage routes input to
 * shortcuts, the focus or the view under the pointer, and the window's own messages to its hooks.
 * Invalidated areas gather in fDirty; once the queue is drained, _UpdateNow draws the tree and
 * presents the result. Drawing outside an update goes through _PainterFor, which notes the area in
 * fUnpresented. Changes to tree, size or clipping must call _GeometryChanged, or the painter may
 * keep an outdated clip.
 */
#include "Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Application.h"
#include "Bitmap.h"
#include "Cursor.h"
#include "List.h"
#include "Message.h"
#include "MessageFilter.h"
#include "MessageRunner.h"
#include "Screen.h"
#include "View.h"
#include "private/DisplayBackend.h"
#include "private/DragSession.h"
#include "private/MessageDelivery.h"
#include "private/Painter.h"
#include "private/ViewState.h"
#include "private/WindowAccess.h"

using BPrivate::NativeWindow;
using BPrivate::Painter;
using BPrivate::PixelBuffer;

namespace {

// Wakes the window thread so it redraws when its queue runs dry.
const uint32 kUpdateMessage = '_UPD';

// The modifiers that tell shortcuts apart. Others, such as Caps Lock, are masked out, so they
// don't keep a shortcut from matching.
const uint32 kShortcutModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;

// Process-wide list of the existing windows, each with a messenger to it. The lock guards both the
// list and the creation hook.
struct WindowRegistry {
	std::mutex lock;
	std::vector<std::pair<BWindow*, BMessenger>> windows;
	void (*creationHook)(BWindow*) = nullptr;
};

// Allocated once and not freed, so a window destroyed late during program exit still finds a valid
// registry.
WindowRegistry&
_Registry()
{
	static WindowRegistry* registry = new WindowRegistry;
	return *registry;
}

// Folds ASCII letters to lower case, so 'W' (0x57) and 'w' (0x77) name the same shortcut. Keys
// from 0x80 up pass unchanged, since tolower is defined only for values that fit an unsigned char.
uint32
_ShortcutKey(uint32 key)
{
	return key < 0x80 ? (uint32)tolower((int)key) : key;
}

// Translates the older single type into a look and a feel. Unlisted types count as titled windows.
// Type() searches this mapping backwards, so each type it tries needs a distinct pair.
void
_LookAndFeel(window_type type, window_look* look, window_feel* feel)
{
	switch (type) {
		case B_DOCUMENT_WINDOW:
			*look = B_DOCUMENT_WINDOW_LOOK;
			*feel = B_NORMAL_WINDOW_FEEL;
			break;
		case B_MODAL_WINDOW:
			*look = B_MODAL_WINDOW_LOOK;
			*feel = B_MODAL_APP_WINDOW_FEEL;
			break;
		case B_FLOATING_WINDOW:
			*look = B_FLOATING_WINDOW_LOOK;
			*feel = B_FLOATING_APP_WINDOW_FEEL;
			break;
		case B_BORDERED_WINDOW:
			*look = B_BORDERED_WINDOW_LOOK;
			*feel = B_NORMAL_WINDOW_FEEL;
			break;
		default:
			*look = B_TITLED_WINDOW_LOOK;
			*feel = B_NORMAL_WINDOW_FEEL;
			break;
	}
}

// The views of a tree, parents first, in the order they were added.
void
_CollectViews(BView* view, std::vector<BView*>* views)
{
	// The root itself isn't added. Children A and C, with B inside A, come out as A, B, C.
	for (int32 i = 0; i < view->CountChildren(); i++) {
		BView* child = view->ChildAt(i);
		views->push_back(child);
		_CollectViews(child, views);
	}
}

// What the key typed: the "byte" values, which filters may have changed,
// else the "bytes" string.
std::string
_KeyBytes(const BMessage* message)
{
	std::string bytes;
	int8 byte;
	// Reads "byte" entries by index until one is missing, so a character of several bytes is put
	// together in order.
	for (int32 i = 0; message->FindInt8("byte", i, &byte) == B_OK; i++)
		bytes += (char)byte;
	if (bytes.empty()) {
		if (const char* text = message->FindString("bytes"))
			bytes = text;
	}
	return bytes;
}

// Tells whether a view is still below the root. It walks the tree afresh and compares addresses
// without following the view pointer, so asking about a view that has been deleted meanwhile is
// allowed.
bool
_InTree(BView* root, BView* view)
{
	std::vector<BView*> views;
	_CollectViews(root, &views);
	return std::find(views.begin(), views.end(), view) != views.end();
}

}  // namespace

// #pragma mark - construction

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspaces)
	: BLooper(title, B_DISPLAY_PRIORITY)
{
	window_look look;
	window_feel feel;
	_LookAndFeel(type, &look, &feel);
	_Init(frame, title, look, feel, flags, workspaces);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	uint32 workspaces)
	: BLooper(title, B_DISPLAY_PRIORITY)
{
	_Init(frame, title, look, feel, flags, workspaces);
}

// Shared set-up of the on-screen constructors. The order matters: the painter must exist before
// _ResizeBuffer gives it a target, and the flags must be stored before the default shortcuts are
// chosen.
void
BWindow::_Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	uint32 workspaces)
{
	fTitle = title ? title : "";
	fFrame = frame;
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	fWorkspaces = workspaces;
	fPainter = std::make_unique<Painter>();

	// The root of the view tree. AddChild, ChildAt and similar calls are passed on to it, while
	// FindView by point reports it as null.
	fTopView = new BView(Bounds(), "top view", B_FOLLOW_ALL, 0);
	fTopView->fIsTopView = true;
	fTopView->fViewColor = ui_color(B_PANEL_BACKGROUND_COLOR);
	fTopView->_Attach(this);
	_ResizeBuffer();

	BPrivate::NativeWindowSpec spec;
	spec.frame = frame;
	spec.title = fTitle;
	spec.look = look;
	spec.feel = feel;
	spec.flags = flags;
	spec.workspaces = workspaces;
	// The backend gets a messenger, not the window pointer. No native window may come back, so
	// users of fNative check it for null.
	fNative = BPrivate::display_backend()->CreateWindow(spec, BMessenger(this));
	if (fNative != nullptr)
		fNative->SetSizeLimits(fMinWidth, fMaxWidth, fMinHeight, fMaxHeight);

	_AddDefaultShortcuts();

	void (*hook)(BWindow*);
	{
		WindowRegistry& registry = _Registry();
		std::lock_guard<std::mutex> guard(registry.lock);
		registry.windows.emplace_back(this, BMessenger(this));
		// The hook is copied under the lock but called after its release. A hook that asks for
		// LiveWindows would otherwise wait for a mutex its own thread holds.
		hook = registry.creationHook;
	}
	if (be_app != nullptr)
		be_app->_RegisterWindow(this, this);
	if (hook != nullptr)
		hook(this);
}

// Off-screen window that draws straight into the bitmap. It has no native window, no buffer of its
// own and no default shortcuts, and it isn't registered with the application. The bitmap's pixels
// are used in place, so they must outlive the drawing.
BWindow::BWindow(BBitmap* bitmap)
	: BLooper("offscreen", B_DISPLAY_PRIORITY)
{
	fBitmap = bitmap;
	fTitle = "offscreen";
	// The frame starts at (0, 0) whatever the bitmap's bounds, so window and screen coordinates
	// coincide until the window is moved.
	fFrame = bitmap->Bounds().OffsetToCopy(0, 0);
	fLook = B_NO_BORDER_WINDOW_LOOK;
	fPainter = std::make_unique<Painter>();
	PixelBuffer target = PixelBuffer::ForBitmap(bitmap);
	fPainter->SetTarget(target);
	fBufferWidth = target.width;
	fBufferHeight = target.height;

	// The views draw over what the bitmap holds.
	fTopView = new BView(Bounds(), "top view", B_FOLLOW_ALL, 0);
	fTopView->fIsTopView = true;
	fTopView->fViewColor = B_TRANSPARENT_COLOR;
	fTopView->_Attach(this);

	void (*hook)(BWindow*);
	{
		WindowRegistry& registry = _Registry();
		std::lock_guard<std::mutex> guard(registry.lock);
		registry.windows.emplace_back(this, BMessenger(this));
		hook = registry.creationHook;
	}
	if (hook != nullptr)
		hook(this);
}

// Takes the window apart in a fixed order: out of the registry, then locked, then pulse, drags,
// views, shortcuts and native window. The lock is given up last.
BWindow::~BWindow()
{
	{
		// Has to come first. LiveWindows follows the window pointers under this lock, so once the
		// entry is gone nobody reaches a half-destroyed window that way.
		WindowRegistry& registry = _Registry();
		std::lock_guard<std::mutex> guard(registry.lock);
		auto& windows = registry.windows;
		windows.erase(std::remove_if(windows.begin(), windows.end(),
						  [this](const auto& entry) { return entry.first == this; }),
			windows.end());
	}
	// Destructors of views may block; they run to the end.
	BCheckpointDeferral deferral;
	if (!IsLocked())
		Lock();
	// From here on invalidating, updating, handing out the painter and starting pulses do nothing,
	// so view destructors can't trigger drawing.
	fDestroying = true;
	delete fPulseRunner;
	fPulseRunner = nullptr;
	if (fNative != nullptr)
		BPrivate::cancel_drags_from(fNative);

	// The views go first, while the window is still whole.
	while (fTopView->CountChildren() > 0) {
		// Index 0 each time, because removing a child moves the others up. The child is detached
		// before it is deleted, so _ViewRemoved can clear the window's pointers to it.
		BView* child = fTopView->ChildAt(0);
		fTopView->RemoveChild(child);
		delete child;
	}
	fTopView->_Detach();
	delete fTopView;
	fTopView = nullptr;

	// The window owns the shortcut messages given to AddShortcut.
	for (Shortcut& shortcut : fShortcuts)
		delete shortcut.message;
	fShortcuts.clear();

	delete fNative;
	fNative = nullptr;
	// Off-screen windows were not registered with the application, so there is nothing to undo for
	// them.
	if (be_app != nullptr && fBitmap == nullptr)
		be_app->_UnregisterWindow(this);
	// A thread waiting for the lock must get it, to learn the window is gone.
	while (IsLocked())
		Unlock();
}

thread_id
BWindow::Run()
{
	// Views may have been added before the thread started, so the need for a pulse is worked out
	// once more here.
	_UpdatePulse();
	return BLooper::Run();
}

void
BWindow::Quit()
{
	// Gone from the screen at once, even while the thread still finishes.
	if (fNative != nullptr && fShowLevel <= 0) {
		// Besides marking the window hidden, this keeps _UpdateNow from drawing or presenting
		// while the thread finishes.
		fShowLevel = 1;
		fNative->Hide();
	}
	// Must stay last: quitting the looper can delete this window.
	BLooper::Quit();
}

bool
BWindow::QuitRequested()
{
	return true;
}

// #pragma mark - hooks

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}
void BWindow::MenusBeginning() {}
void BWindow::MenusEnded() {}
void BWindow::WorkspacesChanged(uint32, uint32) {}
void BWindow::WorkspaceActivated(int32, bool) {}
void BWindow::ScreenChanged(BRect, color_space) {}

void
BWindow::Zoom(BPoint origin, float width, float height)
{
	MoveTo(origin);
	ResizeTo(width, height);
}

// Toggles between the zoomed frame and the one saved before. The flag is set or cleared before the
// sizing version of Zoom is called.
void
BWindow::Zoom()
{
	if (fZoomed) {
		fZoomed = false;
		Zoom(fPreZoomFrame.LeftTop(), fPreZoomFrame.Width(), fPreZoomFrame.Height());
		return;
	}
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	// Room for the desktop's frame around the window.
	BPoint origin(screen.left + 5, screen.top + 25);
	// On a screen from (0, 0) to (1023, 767) this asks for 1013 by 737 at (5, 25). The upper
	// limits apply first and the lower ones after, so a window whose minimum exceeds the screen
	// keeps its minimum.
	float width = std::min(fMaxWidth, screen.Width() - 10);
	float height = std::min(fMaxHeight, screen.Height() - 30);
	width = std::max(width, fMinWidth);
	height = std::max(height, fMinHeight);
	// Must be saved before the move below changes fFrame, or there would be nothing to return to.
	fPreZoomFrame = fFrame;
	fZoomed = true;
	Zoom(origin, width, height);
}

void
BWindow::Minimize(bool minimize)
{
	fMinimized = minimize;
	if (fNative != nullptr)
		fNative->Minimize(minimize);
}

void
BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

// #pragma mark - showing

void
BWindow::Show()
{
	// A negative thread id means the looper hasn't been run yet.
	if (Thread() < 0)
		Run();
	if (!Lock())
		return;
	// Hide and Show nest. After two calls to Hide the level is 2, so the first Show brings it to 1
	// and the window stays hidden; the second reaches 0 and shows it.
	if (fShowLevel > 0) {
		fShowLevel--;
		if (fShowLevel == 0) {
			if (fNative != nullptr)
				fNative->Show();
			// Nothing was drawn while hidden, so the whole window is marked for drawing.
			_GeometryChanged();
			_Invalidate(Bounds());
		}
	}
	Unlock();
}

void
BWindow::Hide()
{
	if (!Lock())
		return;
	fShowLevel++;
	if (fShowLevel == 1) {
		// A hidden window must not go on holding the pointer for one of its views.
		_EndCapture();
		if (fNative != nullptr)
			fNative->Hide();
	}
	Unlock();
}

// #pragma mark - views

void
BWindow::AddChild(BView* child, BView* before)
{
	fTopView->AddChild(child, before);
}

bool
BWindow::RemoveChild(BView* child)
{
	return fTopView->RemoveChild(child);
}

int32
BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

BView*
BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

BView*
BWindow::FindView(const char* name) const
{
	return fTopView->FindView(name);
}

// Topmost shown view at a point in window coordinates, or null where no added view lies.
BView*
BWindow::FindView(BPoint point) const
{
	BView* view = _ViewAt(fTopView, point);
	return view == fTopView ? nullptr : view;
}

// Finds the deepest shown view at a window point. A hidden view, or one whose visible part misses
// the point, rules out its whole subtree.
BView*
BWindow::_ViewAt(BView* view, BPoint point) const
{
	if (view->fShowLevel > 0 || !view->_VisibleRectInWindow().Contains(point))
		return nullptr;
	// Backwards, because children are drawn in the order they were added and a later one lies on
	// top where siblings overlap.
	for (auto it = view->fChildren.rbegin(); it != view->fChildren.rend(); ++it) {
		if (BView* hit = _ViewAt(*it, point))
			return hit;
	}
	return view;
}

// Null for handlers that aren't views, for a null handler and for views of other windows, so
// callers can tell whether a message target belongs here.
BView*
BWindow::_AsOwnView(BHandler* handler) const
{
	BView* view = dynamic_cast<BView*>(handler);
	return view != nullptr && view->fOwner == this ? view : nullptr;
}

// Calls a function for each view below the root, working on a list taken beforehand, so hooks may
// change the tree meanwhile. Views added by a hook are not visited.
void
BWindow::_ForEachView(BView* root, void (*func)(BView*, void*), void* data)
{
	std::vector<BView*> views;
	_CollectViews(root, &views);
	// The first view needs no test because no hook has run yet. Each later one is looked up in the
	// current tree before it is touched.
	for (BView* view : views) {
		// An earlier hook may have taken a view out.
		if (view == views.front() || _InTree(root, view))
			func(view, data);
	}
}

// Drops the window's pointers into a removed subtree, since those views may be deleted next. A new
// member that points to a view needs clearing here too.
void
BWindow::_ViewRemoved(BView* view)
{
	if (fFocus != nullptr && view->_Contains(fFocus)) {
		fFocus = nullptr;
		// The looper's preferred handler mirrors the focus, so both have to be cleared together.
		SetPreferredHandler(nullptr);
	}
	if (fDefaultButton != nullptr && view->_Contains(fDefaultButton))
		fDefaultButton = nullptr;
	if (fLastMouseView != nullptr && view->_Contains(fLastMouseView))
		fLastMouseView = nullptr;
	if (fCapture != nullptr && view->_Contains(fCapture))
		_EndCapture();
	fPointerListeners.erase(std::remove_if(fPointerListeners.begin(), fPointerListeners.end(),
								[view](BView* listener) { return view->_Contains(listener); }),
		fPointerListeners.end());
	if (fPainterView != nullptr && view->_Contains(fPainterView)) {
		// The painter must not keep the state of a view that may be deleted
		// next: the erasing of the next update uses whatever state it holds.
		fPainterView = nullptr;
		if (fPainter != nullptr)
			fPainter->SetState(nullptr);
	}
	// If a hook removes the view being drawn, _PainterFor no longer takes the update clip as
	// belonging to it.
	if (fUpdateView != nullptr && view->_Contains(fUpdateView))
		fUpdateView = nullptr;
	if (fCursorView != nullptr && view->_Contains(static_cast<const BView*>(fCursorView)))
		fCursorView = nullptr;
	_GeometryChanged();
}

// #pragma mark - geometry

BRect
BWindow::Bounds() const
{
	// BRect's width is right minus left, so a frame from 100 to 199 gives bounds from 0 to 99,
	// which covers 100 pixels.
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void
BWindow::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.LeftTop() + BPoint(dx, dy));
}

// Moves at once and posts a message to itself, so FrameMoved is called from the window's loop and
// not in the middle of the caller.
void
BWindow::MoveTo(BPoint leftTop)
{
	if (leftTop == fFrame.LeftTop())
		return;
	fFrame.OffsetTo(leftTop);
	if (fNative != nullptr) {
		fNative->SetFrame(fFrame);
		fNative->MoveTo(leftTop);
	}
	BMessage moved(B_WINDOW_MOVED);
	moved.AddInt64("when", system_time());
	moved.AddPoint("where", leftTop);
	// Tells _HandleMoved that the frame is already up to date. Without it, after quick moves to
	// (10, 10) and (20, 20), handling the first message would set the frame back to (10, 10).
	moved.AddBool("be:kit", true);
	PostMessage(&moved, this);
}

void
BWindow::ResizeBy(float dw, float dh)
{
	ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

void
BWindow::ResizeTo(float width, float height)
{
	BRect old = fFrame;
	_SetSize(width, height, false);
	// Compared after _SetSize has applied the limits, so a request that ends at the present size
	// sends no message. The message carries the limited size, not the requested one.
	if (fFrame == old)
		return;
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddInt64("when", system_time());
	resized.AddFloat("width", fFrame.Width());
	resized.AddFloat("height", fFrame.Height());
	resized.AddBool("be:kit", true);
	PostMessage(&resized, this);
}

// Single place where the size changes, for calls from the program and from the desktop. Buffer,
// views and native window are all brought to the new size before any hook hears of it.
void
BWindow::_SetSize(float width, float height, bool fromDesktop)
{
	// The bitmap sets the size of an off-screen window for good.
	if (fBitmap != nullptr)
		return;
	// std::clamp needs a lower bound no greater than the upper one, which the inner max
	// guarantees: a minimum of 100 with a maximum of 50 clamps to 100.
	width = std::clamp(width, fMinWidth, std::max(fMinWidth, fMaxWidth));
	height = std::clamp(height, fMinHeight, std::max(fMinHeight, fMaxHeight));
	float dw = width - fFrame.Width();
	float dh = height - fFrame.Height();
	if (dw == 0 && dh == 0)
		return;
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	_ResizeBuffer();
	// Frame notices are collected during the resize and sent at the very end, so hooks find the
	// window in its final state.
	std::vector<BView::FrameNotice> notices;
	fTopView->_ResizeBy(dw, dh, &notices);
	_GeometryChanged();
	_Invalidate(Bounds());
	if (fNative != nullptr) {
		fNative->SetFrame(fFrame);
		// The desktop has already made a change it reported itself; sending it back would be an
		// echo.
		if (!fromDesktop)
			fNative->ResizeTo(width, height);
	}
	BView::_SendFrameNotices(notices);
}

// Without the kit's mark the change comes from the desktop and still has to be applied. The limits
// may alter it, so the size is read back before FrameResized is told.
void
BWindow::_HandleResized(BMessage* message)
{
	float width = message->GetFloat("width", fFrame.Width());
	float height = message->GetFloat("height", fFrame.Height());
	if (!message->GetBool("be:kit")) {
		_SetSize(width, height, true);
		width = fFrame.Width();
		height = fFrame.Height();
	}
	FrameResized(width, height);
}

void
BWindow::_HandleMoved(BMessage* message)
{
	BPoint where = message->FindPoint("where");
	// Just a move from the desktop is applied here. MoveTo has already changed the frame for its
	// own messages.
	if (!message->GetBool("be:kit")) {
		fFrame.OffsetTo(where);
		if (fNative != nullptr)
			fNative->SetFrame(fFrame);
	}
	FrameMoved(where);
}

void
BWindow::CenterOnScreen()
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	// Rounded down to whole pixels: a width of 400 on a screen of width 1023 gives 311.5, so the
	// window starts at 311.
	MoveTo(BPoint(floorf(screen.left + (screen.Width() - fFrame.Width()) / 2),
		floorf(screen.top + (screen.Height() - fFrame.Height()) / 2)));
}

// Keeps 0 <= minimum <= maximum: a negative minimum becomes 0, and a maximum below the minimum is
// raised to it.
void
BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fMinWidth = std::max(0.0f, minWidth);
	fMaxWidth = std::max(fMinWidth, maxWidth);
	fMinHeight = std::max(0.0f, minHeight);
	fMaxHeight = std::max(fMinHeight, maxHeight);
	if (fNative != nullptr)
		fNative->SetSizeLimits(fMinWidth, fMaxWidth, fMinHeight, fMaxHeight);
	// Asks for the present size, so the window changes just when that falls outside the new
	// limits.
	ResizeTo(fFrame.Width(), fFrame.Height());
}

void
BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight)
{
	if (minWidth)
		*minWidth = fMinWidth;
	if (maxWidth)
		*maxWidth = fMaxWidth;
	if (minHeight)
		*minHeight = fMinHeight;
	if (maxHeight)
		*maxHeight = fMaxHeight;
}

void
BWindow::ConvertToScreen(BPoint* point) const
{
	*point = ConvertToScreen(*point);
}

BPoint
BWindow::ConvertToScreen(BPoint point) const
{
	// With the window at (100, 50), the window point (5, 5) is (105, 55) on the screen. The other
	// conversions add or subtract the same corner.
	return point + fFrame.LeftTop();
}

void
BWindow::ConvertFromScreen(BPoint* point) const
{
	*point = ConvertFromScreen(*point);
}

BPoint
BWindow::ConvertFromScreen(BPoint point) const
{
	return point - fFrame.LeftTop();
}

void
BWindow::ConvertToScreen(BRect* rect) const
{
	*rect = ConvertToScreen(*rect);
}

BRect
BWindow::ConvertToScreen(BRect rect) const
{
	return rect.OffsetByCopy(fFrame.left, fFrame.top);
}

void
BWindow::ConvertFromScreen(BRect* rect) const
{
	*rect = ConvertFromScreen(*rect);
}

BRect
BWindow::ConvertFromScreen(BRect rect) const
{
	return rect.OffsetByCopy(-fFrame.left, -fFrame.top);
}

// #pragma mark - appearance

void
BWindow::SetTitle(const char* title)
{
	fTitle = title ? title : "";
	SetName(fTitle.c_str());
	// Before Run there is no thread to rename.
	if (Thread() >= 0)
		rename_thread(Thread(), fTitle.c_str());
	if (fNative != nullptr)
		fNative->SetTitle(fTitle.c_str());
}

status_t
BWindow::SetLook(window_look look)
{
	fLook = look;
	if (fNative != nullptr)
		fNative->SetLook(look);
	return B_OK;
}

status_t
BWindow::SetFeel(window_feel feel)
{
	fFeel = feel;
	if (fNative != nullptr)
		fNative->SetFeel(feel);
	return B_OK;
}

// The type isn't stored. It is found by trying which type would yield the present look and feel,
// so a pair no type uses gives B_UNTYPED_WINDOW.
window_type
BWindow::Type() const
{
	const window_type types[] = {B_TITLED_WINDOW, B_DOCUMENT_WINDOW, B_MODAL_WINDOW,
		B_FLOATING_WINDOW, B_BORDERED_WINDOW};
	for (window_type type : types) {
		window_look look;
		window_feel feel;
		_LookAndFeel(type, &look, &feel);
		if (look == fLook && feel == fFeel)
			return type;
	}
	return B_UNTYPED_WINDOW;
}

status_t
BWindow::SetType(window_type type)
{
	window_look look;
	window_feel feel;
	_LookAndFeel(type, &look, &feel);
	SetLook(look);
	return SetFeel(feel);
}

status_t
BWindow::SetFlags(uint32 flags)
{
	fFlags = flags;
	if (fNative != nullptr)
		fNative->SetFlags(flags);
	return B_OK;
}

void
BWindow::SetWorkspaces(uint32 workspaces)
{
	// One workspace: the window is on it whatever is asked.
	uint32 old = fWorkspaces;
	fWorkspaces = workspaces;
	if (old != workspaces)
		WorkspacesChanged(old, workspaces);
}

bool
BWindow::IsModal() const
{
	return fFeel == B_MODAL_APP_WINDOW_FEEL || fFeel == B_MODAL_SUBSET_WINDOW_FEEL
		|| fFeel == B_MODAL_ALL_WINDOW_FEEL;
}

bool
BWindow::IsFloating() const
{
	return fFeel == B_FLOATING_APP_WINDOW_FEEL || fFeel == B_FLOATING_SUBSET_WINDOW_FEEL
		|| fFeel == B_FLOATING_ALL_WINDOW_FEEL;
}

// Only asks the desktop. fActive and the hooks follow when B_WINDOW_ACTIVATED comes back through
// DispatchMessage.
void
BWindow::Activate(bool active)
{
	if (fNative != nullptr)
		fNative->Activate(active);
}

void
BWindow::_SendActivated(bool active)
{
	// Set before the hooks run, so they see the new state. The window's own hook comes first, then
	// those of the views.
	fActive = active;
	WindowActivated(active);
	_ForEachView(fTopView, [](BView* view, void* data) {
		view->WindowActivated(*static_cast<bool*>(data));
	}, &active);
}

// #pragma mark - shortcuts

void
BWindow::_AddDefaultShortcuts()
{
	if ((fFlags & B_NOT_CLOSABLE) == 0)
		AddShortcut('W', 0, new BMessage(B_QUIT_REQUESTED));
	// Entries for the application or the focus are pushed directly, since AddShortcut can't create
	// those kinds. They must be stored as _FindShortcut compares them: lower-case key, with
	// B_COMMAND_KEY included.
	fShortcuts.push_back(Shortcut{'q', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED),
		Shortcut::kApplication, BMessenger()});
	const struct {
		uint32 key;
		uint32 what;
	} editing[] = {{'x', B_CUT}, {'c', B_COPY}, {'v', B_PASTE}, {'a', B_SELECT_ALL},
		{'z', B_UNDO}};
	for (const auto& entry : editing) {
		fShortcuts.push_back(Shortcut{entry.key, B_COMMAND_KEY, new BMessage(entry.what),
			Shortcut::kFocus, BMessenger()});
	}
}

// Brings key and modifiers into the stored form before comparing, so Command is implied whether or
// not the caller names it. The returned pointer goes into the vector and is good only until the
// list changes.
BWindow::Shortcut*
BWindow::_FindShortcut(uint32 key, uint32 modifiers)
{
	key = _ShortcutKey(key);
	modifiers = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
	for (Shortcut& shortcut : fShortcuts) {
		if (shortcut.key == key && shortcut.modifiers == modifiers)
			return &shortcut;
	}
	return nullptr;
}

void
BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
	AddShortcut(key, modifiers, message, nullptr);
}

// Takes ownership of the message. A null message is ignored and leaves an existing shortcut alone.
void
BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	// Keeps one entry for each combination. This is also how a program replaces a default such as
	// Command+C.
	RemoveShortcut(key, modifiers);
	Shortcut shortcut;
	shortcut.key = _ShortcutKey(key);
	shortcut.modifiers = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
	shortcut.message = message;
	if (target == nullptr || target == this) {
		shortcut.kind = Shortcut::kWindow;
	} else {
		shortcut.kind = Shortcut::kHandler;
		// Kept as a messenger and not as a pointer, because the target may be deleted before the
		// shortcut is used.
		shortcut.target = BMessenger(target);
	}
	fShortcuts.push_back(shortcut);
}

bool
BWindow::HasShortcut(uint32 key, uint32 modifiers)
{
	return _FindShortcut(key, modifiers) != nullptr;
}

void
BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	Shortcut* shortcut = _FindShortcut(key, modifiers);
	if (shortcut == nullptr)
		return;
	delete shortcut->message;
	// The vector is contiguous, so the distance from its first element is the index to erase.
	fShortcuts.erase(fShortcuts.begin() + (shortcut - fShortcuts.data()));
}

// Only a key with Command is a shortcut; Control+N is the byte 14 for the
// focus view.
bool
BWindow::_HandleShortcut(BMessage* message)
{
	uint32 mods = (uint32)message->GetInt32("modifiers", 0);
	if ((mods & B_COMMAND_KEY) == 0)
		return false;
	int32 key = message->GetInt32("raw_char", 0);
	if (key == 0) {
		const char* bytes = message->FindString("bytes");
		// Goes through uint8 so a byte above 0x7f stays positive: 0xC3 becomes 195, not -61.
		key = bytes ? (uint8)bytes[0] : 0;
	}
	if (key == 0)
		return false;
	Shortcut* shortcut = _FindShortcut((uint32)key, mods);
	if (shortcut == nullptr)
		return false;
	// A copy is sent so the stored message can serve the next press.
	BMessage copy(*shortcut->message);
	switch (shortcut->kind) {
		case Shortcut::kWindow:
			PostMessage(&copy, this);
			break;
		case Shortcut::kFocus:
			// Looked up at the moment of the key press. Without a focus view the window itself
			// gets the command.
			PostMessage(&copy, fFocus != nullptr ? static_cast<BHandler*>(fFocus) : this);
			break;
		case Shortcut::kApplication:
			be_app_messenger.SendMessage(&copy);
			break;
		case Shortcut::kHandler:
			shortcut->target.SendMessage(&copy);
			break;
	}
	return true;
}

// Accepts null to have no default button, but not a view outside this window. Old and new button
// are both redrawn, as their look may depend on it.
void
BWindow::_SetDefaultButton(BView* button)
{
	if (button != nullptr && button->fOwner != this)
		return;
	BView* old = fDefaultButton;
	if (old == button)
		return;
	fDefaultButton = button;
	if (old != nullptr)
		old->Invalidate();
	if (button != nullptr)
		button->Invalidate();
}

// #pragma mark - dispatching

BHandler*
BWindow::_PreferredTarget() const
{
	// Pointer events go to the view under the pointer (or the one holding
	// it), so that view's filters see them; everything else to the focus.
	if (BMessage* message = CurrentMessage()) {
		switch (message->what) {
			case B_MOUSE_DOWN:
			case B_MOUSE_UP:
			case B_MOUSE_MOVED:
			case B_MOUSE_WHEEL_CHANGED:
				if (BView* view = _MouseTarget(message))
					return view;
				break;
		}
	}
	// For other messages this is the focus view, which _SetFocus has made the preferred handler.
	return BLooper::_PreferredTarget();
}

// Picks the view for a pointer message and returns the top view where nothing else is hit, so
// callers need no null check.
BView*
BWindow::_MouseTarget(const BMessage* message) const
{
	// A capture takes buttons and moves. The wheel still goes to the view under the pointer.
	if (fCapture != nullptr && message->what != B_MOUSE_WHEEL_CHANGED)
		return fCapture;
	BPoint where;
	// A message without a position uses the pointer's current one, which comes in screen
	// coordinates.
	if (message->FindPoint("where", &where) != B_OK)
		where = ConvertFromScreen(BPrivate::display_backend()->CurrentInput().where);
	BView* view = _ViewAt(fTopView, where);
	return view ? view : fTopView;
}

// Input, drops and update requests are handled whatever their target. The second switch applies
// only to messages addressed to the window itself, so the same codes sent to a view reach that
// view through BLooper.
void
BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	switch (message->what) {
		case B_KEY_DOWN:
			_HandleKeyDown(message, handler);
			return;
		case B_KEY_UP:
			_HandleKeyUp(message, handler);
			return;
		case B_MOUSE_DOWN:
			_HandleMouseDown(message, handler);
			return;
		case B_MOUSE_UP:
			_HandleMouseUp(message, handler);
			return;
		case B_MOUSE_MOVED:
			_HandleMouseMoved(message);
			return;
		case B_MOUSE_WHEEL_CHANGED:
			_HandleWheel(message, handler);
			return;
		case BPrivate::kDropMessage:
			_HandleDrop(message);
			return;
		case kUpdateMessage:
			// The message has done its work by waking the loop; _QueueDrained does the drawing.
			// Clearing the flag lets the next request post again.
			fUpdatePosted = false;
			return;
	}
	if (handler == this) {
		switch (message->what) {
			case B_WINDOW_ACTIVATED:
				_SendActivated(message->GetBool("active", false));
				return;
			case B_WINDOW_RESIZED:
				_HandleResized(message);
				return;
			case B_WINDOW_MOVED:
				_HandleMoved(message);
				return;
			case B_ZOOM:
				Zoom();
				return;
			case B_MINIMIZE:
				Minimize(message->GetBool("minimize", true));
				return;
			case B_PULSE:
				// The flag is tested for each view at the time of the pulse, so a view that has
				// dropped it is skipped.
				_ForEachView(fTopView, [](BView* view, void*) {
					if (view->Flags() & B_PULSE_NEEDED)
						view->Pulse();
				}, nullptr);
				return;
			case B_SCREEN_CHANGED: {
				BRect frame;
				if (message->FindRect("frame", &frame) != B_OK)
					frame = BScreen(B_MAIN_SCREEN_ID).Frame();
				ScreenChanged(frame, B_RGB32);
				return;
			}
			case B_WORKSPACE_ACTIVATED:
				WorkspaceActivated(message->GetInt32("workspace", 0),
					message->GetBool("active", false));
				return;
		}
	}
	BLooper::DispatchMessage(message, handler);
}

// Tries in turn the shortcuts, the default button, the target view and Tab navigation, and leaves
// the rest to BLooper.
void
BWindow::_HandleKeyDown(BMessage* message, BHandler* handler)
{
	if (_HandleShortcut(message))
		return;
	std::string bytes = _KeyBytes(message);
	uint32 mods = (uint32)message->GetInt32("modifiers", 0);
	BView* view = _AsOwnView(handler);
	// Enter goes to a visible default button even if another view has the focus. Shift doesn't
	// prevent this, but Command, Control and Option do.
	if (!bytes.empty() && bytes[0] == B_ENTER && fDefaultButton != nullptr
		&& (mods & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0
		&& !fDefaultButton->IsHidden())
		view = fDefaultButton;
	if (view != nullptr) {
		view->KeyDown(bytes.c_str(), (int32)bytes.size());
		return;
	}
	// Reached when no view of this window is the target. A view with the focus gets Tab in its own
	// KeyDown instead.
	if (!bytes.empty() && bytes[0] == B_TAB && (mods & (B_COMMAND_KEY | B_CONTROL_KEY)) == 0) {
		_KeyboardNavigation((mods & B_SHIFT_KEY) != 0);
		return;
	}
	BLooper::DispatchMessage(message, handler);
}

void
BWindow::_HandleKeyUp(BMessage* message, BHandler* handler)
{
	BView* view = _AsOwnView(handler);
	if (view == nullptr) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	std::string bytes = _KeyBytes(message);
	view->KeyUp(bytes.c_str(), (int32)bytes.size());
}

// Moves the focus to the next or previous navigable view that isn't hidden, in tree order,
// wrapping round at both ends.
void
BWindow::_KeyboardNavigation(bool backwards)
{
	std::vector<BView*> views;
	_CollectViews(fTopView, &views);
	std::vector<BView*> navigable;
	for (BView* view : views) {
		if ((view->Flags() & (B_NAVIGABLE | B_NAVIGABLE_JUMP)) != 0 && !view->IsHidden())
			navigable.push_back(view);
	}
	if (navigable.empty())
		return;
	auto it = std::find(navigable.begin(), navigable.end(), fFocus);
	size_t next;
	// Without a focus among these views, going forward starts at the first and going backwards at
	// the last.
	if (it == navigable.end()) {
		next = backwards ? navigable.size() - 1 : 0;
	} else {
		size_t index = (size_t)(it - navigable.begin());
		// The size is added before subtracting because the index is unsigned: with three views,
		// from index 0 backwards gives (0 + 3 - 1) % 3 = 2.
		next = backwards ? (index + navigable.size() - 1) % navigable.size()
						 : (index + 1) % navigable.size();
	}
	// Goes through the view instead of calling _SetFocus, so the view takes part in the change.
	navigable[next]->MakeFocus(true);
}

void
BWindow::_SetFocus(BView* view)
{
	fFocus = view;
	SetPreferredHandler(view);
}

void
BWindow::_HandleMouseDown(BMessage* message, BHandler* handler)
{
	BView* view = _AsOwnView(handler);
	if (view == nullptr)
		view = _MouseTarget(message);
	// From window to view coordinates: a click at (50, 40) in a view offset by (30, 10) arrives as
	// (20, 30). The message is rewritten too, so code reading it agrees with the hook's argument.
	BPoint where = message->FindPoint("where") - view->_WindowOffset();
	message->ReplacePoint("where", where);
	// Replacing fails when the field doesn't exist yet, and then it is added.
	if (message->ReplacePoint("be:view_where", where) != B_OK)
		message->AddPoint("be:view_where", where);
	view->MouseDown(where);
}

void
BWindow::_HandleMouseUp(BMessage* message, BHandler* handler)
{
	uint32 buttons = (uint32)message->GetInt32("buttons", 0);
	// The view holding the pointer gets the release even if the pointer has left it.
	BView* view = fCapture;
	if (view == nullptr)
		view = _AsOwnView(handler);
	if (view == nullptr)
		view = _MouseTarget(message);
	BPoint where = message->FindPoint("where") - view->_WindowOffset();
	message->ReplacePoint("where", where);
	if (message->ReplacePoint("be:view_where", where) != B_OK)
		message->AddPoint("be:view_where", where);
	view->MouseUp(where);
	// The capture ends after the hook, and not before the last button is up; releasing one of two
	// held buttons keeps it.
	if (buttons == 0)
		_EndCapture();
}

// Works from the window position each time, so one message can be rewritten for several views in
// turn without the offsets adding up.
void
BWindow::_DeliverMouseMoved(BView* view, BPoint windowWhere, uint32 transit, const BMessage* drag)
{
	BPoint where = windowWhere - view->_WindowOffset();
	if (BMessage* current = CurrentMessage(); current != nullptr && current->what == B_MOUSE_MOVED) {
		current->ReplacePoint("where", where);
		if (current->ReplaceInt32("be:transit", (int32)transit) != B_OK)
			current->AddInt32("be:transit", (int32)transit);
	}
	view->MouseMoved(where, transit, drag);
}

void
BWindow::_HandleMouseMoved(BMessage* message)
{
	BPoint where;
	if (message->FindPoint("where", &where) != B_OK)
		return;
	// The shared pointer keeps the dragged message alive while the hooks below run, even if one of
	// them ends the drag.
	std::shared_ptr<const BMessage> drag
		= BPrivate::drag_message_for(message->GetInt32("be:drag", 0));
	BView* under = Bounds().Contains(where) ? _ViewAt(fTopView, where) : nullptr;

	// While a view holds the pointer only it hears of moves, except that a
	// drag shows itself to the views it passes over.
	if (fCapture == nullptr || drag) {
		if (under != fLastMouseView) {
			BView* old = fLastMouseView;
			// Updated before any hook is called. If a hook removes the new view, _ViewRemoved
			// clears this member and the entered notice is left out.
			fLastMouseView = under;
			_ApplyCursor(under);
			if (old != nullptr && old != fCapture)
				_DeliverMouseMoved(old, where, B_EXITED_VIEW, drag.get());
			// A hook may have taken views out; the member stays right.
			if (fLastMouseView != nullptr && fLastMouseView == under && under != fCapture)
				_DeliverMouseMoved(under, where, B_ENTERED_VIEW, drag.get());
		} else if (under != nullptr && under != fCapture) {
			_DeliverMouseMoved(under, where, B_INSIDE_VIEW, drag.get());
		}
	}
	if (fCapture != nullptr) {
		bool inside = fCapture->_VisibleRectInWindow().Contains(where) && Bounds().Contains(where);
		// Compares the new position with the last one: on leaving the view the first move reports
		// B_EXITED_VIEW and further ones B_OUTSIDE_VIEW, until coming back gives B_ENTERED_VIEW.
		uint32 transit = inside ? (fCaptureInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
								: (fCaptureInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
		fCaptureInside = inside;
		_DeliverMouseMoved(fCapture, where, transit, drag.get());
	}
	// Hooks may change the listener list, so a copy is walked and each entry is looked up in the
	// real list before use. The capturing view and the one under the pointer have been dealt with
	// above.
	std::vector<BView*> listeners(fPointerListeners);
	for (BView* listener : listeners) {
		if (listener == fCapture || listener == fLastMouseView
			|| std::find(fPointerListeners.begin(), fPointerListeners.end(), listener)
				== fPointerListeners.end())
			continue;
		bool inside = listener->_VisibleRectInWindow().Contains(where);
		_DeliverMouseMoved(listener, where, inside ? B_INSIDE_VIEW : B_OUTSIDE_VIEW, drag.get());
	}
}

void
BWindow::_HandleWheel(BMessage* message, BHandler* handler)
{
	BView* view = _AsOwnView(handler);
	if (view == nullptr)
		view = _MouseTarget(message);
	// There is no wheel hook, so the view gets this as an ordinary message.
	BLooper::DispatchMessage(message, view);
}

void
BWindow::_SetCapture(BView* view, uint32)
{
	// The desktop keeps the pointer for this window while a button is held,
	// which is as long as a capture lasts.
	fCapture = view;
	// The starting value comes from the pointer's present position, so the first move after the
	// capture reports the right transit.
	BPoint where = ConvertFromScreen(BPrivate::display_backend()->CurrentInput().where);
	fCaptureInside = view->_VisibleRectInWindow().Contains(where);
}

void
BWindow::_EndCapture()
{
	fCapture = nullptr;
}

void
BWindow::_ApplyCursor(BView* view)
{
	const BView* owner = view;
	// A view without a cursor of its own shows that of its nearest ancestor that has one. If none
	// has, the system default is used.
	while (owner != nullptr && !owner->fCursor)
		owner = owner->fParent;
	// Compares the view the cursor comes from, so moving between children that share a parent's
	// cursor sets nothing anew.
	if (owner == fCursorView)
		return;
	fCursorView = owner;
	if (fNative != nullptr)
		fNative->SetCursor(owner ? *owner->fCursor : BCursor(B_CURSOR_ID_SYSTEM_DEFAULT));
}

void
BWindow::_FilterAndDispatch(BMessage* message, BHandler* target)
{
	// As the loop does for queued messages: the window's filters, then the
	// target's (which may hand it to another handler of the window).
	auto apply = [message](BList* filters, BHandler* handler) -> BHandler* {
		if (filters == nullptr)
			return handler;
		// A filter may add or remove filters while it runs. The copy keeps the loop steady, and
		// the HasItem test skips those taken out meanwhile.
		BList copy(*filters);
		for (int32 i = 0; i < copy.CountItems() && handler != nullptr; i++) {
			BMessageFilter* filter = static_cast<BMessageFilter*>(copy.ItemAt(i));
			if (!filters->HasItem(filter) || !filter->Matches(message))
				continue;
			if (filter->Filter(message, &handler) == B_SKIP_MESSAGE)
				return nullptr;
		}
		return handler;
	};
	target = apply(CommonFilterList(), target);
	// Filters may pass the message from handler to handler, each with filters of its own. The
	// limit of eight rounds stops two handlers that keep handing it to each other; the last one
	// chosen then gets it.
	for (int32 rounds = 0; target != nullptr && rounds < 8; rounds++) {
		BHandler* next = apply(target->FilterList(), target);
		if (next == target || next == nullptr) {
			target = next;
			break;
		}
		// Dispatching here is for this window's handlers, so a target in another looper ends the
		// delivery.
		if (next->Looper() != this)
			return;
		target = next;
	}
	if (target != nullptr)
		DispatchMessage(message, target);
}

// Unpacks the message carried by a drop, restores its reply address and drop position, and
// delivers it to the view under the drop point. Where no added view lies there, the window gets
// it.
void
BWindow::_HandleDrop(BMessage* message)
{
	BMessage dropped;
	if (message->FindMessage("be:message", &dropped) != B_OK)
		return;
	BPoint screen = message->FindPoint("be:screen");
	BPoint offset = message->FindPoint("be:offset");
	BMessenger replyTo;
	message->FindMessenger("be:reply", &replyTo);
	BPrivate::MessageDelivery* delivery = BPrivate::MessageAccess::Deliver(&dropped);
	delivery->replyTo = replyTo;
	BPrivate::MessageAccess::SetDropped(&dropped, screen, offset);
	BView* view = _ViewAt(fTopView, ConvertFromScreen(screen));
	BHandler* target = view != nullptr && view != fTopView ? static_cast<BHandler*>(view) : this;
	_FilterAndDispatch(&dropped, target);
}

// #pragma mark - updates

void
BWindow::_ResizeBuffer()
{
	// One more than the frame's width, as its right edge is inclusive: a width of 99 needs 100
	// pixels. At least one pixel is kept.
	int32 width = std::max((int32)1, (int32)roundf(fFrame.Width()) + 1);
	int32 height = std::max((int32)1, (int32)roundf(fFrame.Height()) + 1);
	if (width == fBufferWidth && height == fBufferHeight)
		return;
	std::vector<uint32> buffer((size_t)width * height, 0xffffffffu);
	int32 rows = std::min(height, fBufferHeight);
	int32 columns = std::min(width, fBufferWidth);
	for (int32 y = 0; y < rows; y++) {
		// Copied row by row because the row lengths differ. Growing from 100 to 120 pixels, row 2
		// starts at pixel 200 in the old buffer and at 240 in the new.
		memcpy(&buffer[(size_t)y * width], &fBuffer[(size_t)y * fBufferWidth],
			(size_t)columns * sizeof(uint32));
	}
	fBuffer.swap(buffer);
	fBufferWidth = width;
	fBufferHeight = height;
	PixelBuffer target;
	target.bits = reinterpret_cast<uint8*>(fBuffer.data());
	target.width = width;
	target.height = height;
	target.bytesPerRow = width * 4;
	target.hasAlpha = false;
	// The old pixels are freed on return, so the painter must be pointed at the new ones here.
	fPainter->SetTarget(target);
	fPainterView = nullptr;
	_GeometryChanged();
}

void
BWindow::_Invalidate(BRect rect)
{
	if (!rect.IsValid())
		return;
	_Invalidate(BRegion(rect));
}

void
BWindow::_Invalidate(const BRegion& region)
{
	if (fDestroying || region.CountRects() == 0)
		return;
	// Areas in window coordinates pile up until the next update, so many small invalidations cost
	// one drawing pass.
	fDirty.Include(&region);
	_RequestUpdate();
}

void
BWindow::_RequestUpdate()
{
	// The window thread draws when it runs dry anyway.
	if (find_thread(nullptr) == Thread() || fDestroying)
		return;
	// The exchange lets one thread post the wake-up; further requests are dropped until the flag
	// is cleared.
	if (fUpdatePosted.exchange(true))
		return;
	BMessage update(kUpdateMessage);
	// A timeout of zero keeps the calling thread from waiting on a full queue.
	BMessenger(this).SendMessage(&update, (BHandler*)nullptr, 0);
}

bool
BWindow::NeedsUpdate() const
{
	return fDirty.CountRects() > 0;
}

void
BWindow::UpdateIfNeeded()
{
	// Without the window's lock nothing is drawn, since the views could change under it.
	if (IsLocked())
		_UpdateNow();
}

void
BWindow::DisableUpdates()
{
	// Counted, so calls nest. The update is requested by the EnableUpdates that brings the count
	// back to 0, and surplus calls are ignored.
	fUpdatesDisabled++;
}

void
BWindow::EnableUpdates()
{
	if (fUpdatesDisabled > 0 && --fUpdatesDisabled == 0)
		_RequestUpdate();
}

void
BWindow::Sync() const
{
	if (IsLocked())
		const_cast<BWindow*>(this)->_UpdateNow();
}

void
BWindow::Flush() const
{
	Sync();
}

void
BWindow::_QueueDrained()
{
	// Cleared before drawing, so a request from another thread during the update posts a new
	// wake-up instead of being lost.
	fUpdatePosted = false;
	_UpdateNow();
	if (fNative != nullptr)
		fNative->FlushPendingEvents();
}

// Draws the dirty area and presents what has changed since the last time. fInUpdate stops a second
// pass from starting inside the first, as when a Draw hook calls Sync.
void
BWindow::_UpdateNow()
{
	// An off-screen window never shows but draws into its bitmap.
	if (fInUpdate || fDestroying || fUpdatesDisabled > 0 || (fShowLevel > 0 && fBitmap == nullptr))
		return;
	if (fDirty.CountRects() > 0) {
		fInUpdate = true;
		// The dirty area is taken over and emptied before drawing, so what hooks invalidate
		// meanwhile is left for the next update.
		fUpdateRegion = fDirty;
		fDirty.MakeEmpty();
		// Clipping set up outside the update must not be reused inside it; the same call after the
		// drawing covers the opposite case.
		_GeometryChanged();
		_DrawTree(fTopView, fUpdateRegion);
		fInUpdate = false;
		fUpdateView = nullptr;
		_GeometryChanged();
		fUnpresented.Include(&fUpdateRegion);
	}
	if (fUnpresented.CountRects() > 0 && fNative != nullptr)
		fNative->Present(fPainter->Target(), fUnpresented);
	// Emptied even without a native window, where the drawing is already in the bitmap.
	fUnpresented.MakeEmpty();
}

// Draws one view and then its children in the order they were added, so later siblings cover
// earlier ones. Hidden views and those outside the update drop out with their whole subtree.
void
BWindow::_DrawTree(BView* view, const BRegion& update)
{
	if (view->fShowLevel > 0)
		return;
	BRect visible = view->_VisibleRectInWindow();
	if (!visible.IsValid() || !update.Intersects(visible))
		return;
	// Children lie inside their parent, so nothing outside it needs them.
	BRegion area(visible);
	area.IntersectWith(&update);
	if (area.CountRects() == 0)
		return;
	BRegion own = view->_ClipRegion();
	own.IntersectWith(&area);
	if (own.CountRects() > 0) {
		// _PainterFor uses this pair for calls made from the view's Draw hook, which limits them
		// to the part being updated.
		fUpdateView = view;
		fUpdateClip = own;
		// The next lines set the painter directly, so _PainterFor must set it up afresh when the
		// hook draws.
		_GeometryChanged();
		if (view->_IsOpaque()) {
			fPainter->SetOrigin(view->_WindowOffset());
			fPainter->SetClipping(&own);
			fPainter->EraseRect(view->Bounds(), view->fViewColor);
		}
		if (view->fFlags & B_WILL_DRAW) {
			// The hook gets the bounding box of its part in view coordinates, which can be larger
			// than the area really drawn.
			BRect rect = own.Frame().OffsetByCopy(-view->_WindowOffset().x, -view->_WindowOffset().y);
			view->Draw(rect);
		}
	}
	std::vector<BView*> children(view->fChildren);
	for (BView* child : children) {
		if (child->fParent == view)
			_DrawTree(child, update);
	}
	if ((view->fFlags & (B_WILL_DRAW | B_DRAW_ON_CHILDREN)) == (B_WILL_DRAW | B_DRAW_ON_CHILDREN)) {
		fUpdateView = view;
		// Uses the whole updated part of the view instead of its own clip region, so this hook can
		// draw over the children.
		fUpdateClip = area;
		_GeometryChanged();
		BRect rect = area.Frame().OffsetByCopy(-view->_WindowOffset().x, -view->_WindowOffset().y);
		view->DrawAfterChildren(rect);
	}
	fUpdateView = nullptr;
}

// Sets the painter up for one view: origin, clipping and state. The views share it, so the result
// holds only until another view asks or the geometry changes.
Painter*
BWindow::_PainterFor(BView* view)
{
	if (view->fOwner != this || fDestroying)
		return nullptr;
	// While the view is printing, its drawing goes to the print painter and doesn't touch the
	// window's buffer.
	if (fPrintPainter != nullptr && view->fPrinting)
		return fPrintPainter;
	// Drawing outside an update goes on below, where it is marked for the
	// screen, every time.
	if (view == fPainterView && fPainterGeneration == fGeneration && fInUpdate)
		return fPainter.get();
	// Stays empty for a view that isn't shown. The painter is still returned, but all it draws is
	// clipped away.
	BRegion clip;
	if (fInUpdate && view == fUpdateView) {
		clip = fUpdateClip;
	} else if (view->_IsShownInTree()) {
		clip = view->_ClipRegion();
		// Another view drawn to from inside a hook is held to the area of this update, since just
		// that area is presented afterwards.
		if (fInUpdate)
			clip.IntersectWith(&fUpdateRegion);
	}
	BPoint offset = view->_WindowOffset();
	if (view->_State().constrain) {
		BRegion constrain(*view->_State().constrain);
		// The constraint is kept in view coordinates: with an offset of (10, 20), its corner (0,
		// 0) becomes (10, 20) in the window.
		constrain.OffsetBy((int32)roundf(offset.x), (int32)roundf(offset.y));
		clip.IntersectWith(&constrain);
	}
	fPainter->SetOrigin(offset);
	fPainter->SetClipping(&clip);
	// A pointer to the live state, so later colour, pen or font changes work without setting the
	// painter up again.
	fPainter->SetState(&view->_State().draw);
	fPainterView = view;
	fPainterGeneration = fGeneration;
	if (!fInUpdate) {
		// Drawn outside an update: it reaches the screen at the next flush,
		// or when the queue runs dry.
		fUnpresented.Include(&clip);
		_RequestUpdate();
	}
	return fPainter.get();
}

void
BWindow::SetPulseRate(bigtime_t rate)
{
	// Zero stops the pulse, and negative rates count as zero. A running pulse just gets the new
	// interval; _UpdatePulse starts or ends it.
	fPulseRate = std::max((bigtime_t)0, rate);
	if (fPulseRunner != nullptr && fPulseRate > 0)
		fPulseRunner->SetInterval(fPulseRate);
	_UpdatePulse();
}

// Keeps one message runner for the whole window, and just while the rate is above zero and at
// least one view has B_PULSE_NEEDED.
void
BWindow::_UpdatePulse()
{
	if (fDestroying)
		return;
	bool wanted = false;
	if (fPulseRate > 0) {
		std::vector<BView*> views;
		_CollectViews(fTopView, &views);
		for (BView* view : views) {
			if (view->Flags() & B_PULSE_NEEDED) {
				wanted = true;
				break;
			}
		}
	}
	if (wanted && fPulseRunner == nullptr) {
		BMessage pulse(B_PULSE);
		fPulseRunner = new BMessageRunner(BMessenger(this), &pulse, fPulseRate);
	} else if (!wanted && fPulseRunner != nullptr) {
		delete fPulseRunner;
		fPulseRunner = nullptr;
	}
}

// #pragma mark - WindowAccess

namespace BPrivate {

NativeWindow*
WindowAccess::Native(const BWindow* window)
{
	return window->fNative;
}

// Mirrors the conditions of _UpdateNow: a hidden on-screen window or one with updates disabled has
// nothing pending, even if areas are marked dirty.
bool
WindowAccess::HasPendingUpdate(const BWindow* window)
{
	if ((window->fShowLevel > 0 && window->fBitmap == nullptr) || window->fUpdatesDisabled > 0)
		return false;
	if (window->fDirty.CountRects() > 0)
		return true;
	// Without a native window there is nothing to present, so this area doesn't count.
	return window->fNative != nullptr && window->fUnpresented.CountRects() > 0;
}

std::vector<WindowAccess::LiveWindow>
WindowAccess::LiveWindows()
{
	std::vector<LiveWindow> windows;
	WindowRegistry& registry = _Registry();
	// Holding the lock keeps the window pointers usable below, because a window's destructor must
	// take it to remove its entry before going on.
	std::lock_guard<std::mutex> guard(registry.lock);
	for (const auto& entry : registry.windows)
		windows.push_back(LiveWindow{entry.second, entry.first->Thread(),
			entry.first->fBitmap != nullptr});
	return windows;
}

// Applies to windows created from now on, not to existing ones. Null turns the hook off.
void
WindowAccess::SetCreationHook(void (*hook)(BWindow* window))
{
	WindowRegistry& registry = _Registry();
	std::lock_guard<std::mutex> guard(registry.lock);
	registry.creationHook = hook;
}

}  // namespace BPrivate
