#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "Looper.h"
#include "Messenger.h"
#include "Rect.h"
#include "Region.h"

class BBitmap;
class BButton;
class BMenuBar;
class BMenuItem;
class BMessageRunner;
class BView;

namespace BPrivate {
class NativeWindow;
class Painter;
class WindowAccess;
}

// A window on the desktop: a looper with its own thread that owns a tree of
// views and draws them into its back buffer. It is made hidden; the first
// Show calls Run (which subclasses may override to register themselves).
// Other threads Lock it before touching it or its views.
class BWindow : public BLooper {
public:
	// frame is the content area in screen coordinates; it may lie off screen.
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspaces = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspaces = B_CURRENT_WORKSPACE);
	// Detaches and deletes the views, then closes the desktop window.
	~BWindow() override;

	thread_id Run() override;
	// From the window's thread or another one holding the lock: the thread
	// ends and the window and its views are deleted.
	void Quit() override;
	bool QuitRequested() override;
	// Sees every message before its target. Keys go to the focus view after
	// the shortcuts, Tab and the default button had their turn; pointer
	// events go to the view under the pointer (or the one holding it).
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// Hooks
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	// Moves and sizes the window (B_ZOOM calls this with the zoomed frame).
	virtual void Zoom(BPoint origin, float width, float height);
	// Toggles between the zoomed frame (the screen, within the size limits)
	// and the frame before.
	void Zoom();
	virtual void Minimize(bool minimize);
	// Each time the menu bar opens and closes.
	virtual void MenusBeginning();
	virtual void MenusEnded();
	virtual void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces);
	virtual void WorkspaceActivated(int32 workspace, bool active);
	virtual void ScreenChanged(BRect screenFrame, color_space depth);

	// Hides nest; a Show of a shown window does nothing.
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const { return fShowLevel > 0; }
	bool IsMinimized() const { return fMinimized; }

	// Views
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	// The deepest shown view under a point in window coordinates.
	BView* FindView(BPoint point) const;
	BView* CurrentFocus() const { return fFocus; }
	BView* LastMouseMovedView() const { return fLastMouseView; }

	// Geometry, in screen coordinates.
	BRect Frame() const { return fFrame; }
	BRect Bounds() const;
	void MoveBy(float dx, float dy);
	void MoveTo(BPoint leftTop);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void ResizeBy(float dw, float dh);
	void ResizeTo(float width, float height);
	void CenterOnScreen();
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight);
	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;

	// Appearance; the window's (and its thread's) name follows the title.
	void SetTitle(const char* title);
	const char* Title() const { return fTitle.c_str(); }
	window_look Look() const { return fLook; }
	status_t SetLook(window_look look);
	window_feel Feel() const { return fFeel; }
	status_t SetFeel(window_feel feel);
	window_type Type() const;
	status_t SetType(window_type type);
	uint32 Flags() const { return fFlags; }
	status_t SetFlags(uint32 flags);
	uint32 Workspaces() const { return fWorkspaces; }
	void SetWorkspaces(uint32 workspaces);
	bool IsModal() const;
	bool IsFloating() const;

	void Activate(bool active = true);
	bool IsActive() const { return fActive; }

	// Keyboard shortcuts: the Command key is always part of them. Without a
	// target the message goes to the window. Every window starts with
	// Command+W (close, unless B_NOT_CLOSABLE), Command+Q (quit the
	// application) and Command+X, C, V, A, Z for the focus view.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target);
	bool HasShortcut(uint32 key, uint32 modifiers);
	void RemoveShortcut(uint32 key, uint32 modifiers);

	// Enter is handed to the default button's KeyDown. A button draws itself
	// as the default when DefaultButton() is itself.
	template<typename Button = BButton>
	void SetDefaultButton(Button* button)
	{
		_SetDefaultButton(button);
	}
	void SetDefaultButton(std::nullptr_t) { _SetDefaultButton(nullptr); }
	template<typename Button = BButton>
	Button* DefaultButton() const
	{
		return static_cast<Button*>(fDefaultButton);
	}

	// Updates
	bool NeedsUpdate() const;
	// Draws what is invalid and presents it now (window thread or locked).
	void UpdateIfNeeded();
	void DisableUpdates();
	void EnableUpdates();
	void BeginViewTransaction() {}
	void EndViewTransaction() {}
	void Sync() const;
	void Flush() const;

	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const { return fPulseRate; }

protected:
	void _QueueDrained() override;
	BHandler* _PreferredTarget() const override;

private:
	friend class BView;
	friend class BBitmap;
	friend class BMenuBar;
	friend class BMenuItem;
	friend class BPrintJob;
	friend class BPrivate::WindowAccess;

	// A window that draws into a bitmap's pixels and never shows, for the
	// views of that bitmap.
	explicit BWindow(BBitmap* bitmap);

	struct Shortcut {
		uint32 key;
		uint32 modifiers;
		BMessage* message;  // owned
		enum Target { kWindow, kFocus, kApplication, kHandler } kind;
		BMessenger target;
	};

	void _Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspaces);
	void _AddDefaultShortcuts();
	Shortcut* _FindShortcut(uint32 key, uint32 modifiers);
	bool _HandleShortcut(BMessage* message);
	void _SetDefaultButton(BView* button);

	void _HandleKeyDown(BMessage* message, BHandler* handler);
	void _HandleKeyUp(BMessage* message, BHandler* handler);
	void _HandleMouseDown(BMessage* message, BHandler* handler);
	void _HandleMouseUp(BMessage* message, BHandler* handler);
	void _HandleMouseMoved(BMessage* message);
	void _HandleWheel(BMessage* message, BHandler* handler);
	void _HandleDrop(BMessage* message);
	void _HandleResized(BMessage* message);
	void _HandleMoved(BMessage* message);
	void _DeliverMouseMoved(BView* view, BPoint windowWhere, uint32 transit,
		const BMessage* drag);
	BView* _MouseTarget(const BMessage* message) const;
	BView* _ViewAt(BView* view, BPoint point) const;
	BView* _AsOwnView(BHandler* handler) const;
	void _KeyboardNavigation(bool backwards);
	void _SetFocus(BView* view);
	void _SetCapture(BView* view, uint32 options);
	void _EndCapture();
	void _ViewRemoved(BView* view);
	void _ApplyCursor(BView* view);
	void _FilterAndDispatch(BMessage* message, BHandler* target);
	void _ForEachView(BView* view, void (*func)(BView*, void*), void* data);

	void _SetSize(float width, float height, bool fromDesktop);
	void _ResizeBuffer();
	void _Invalidate(const BRegion& region);
	void _Invalidate(BRect rect);
	void _RequestUpdate();
	// Draws the invalid region and presents everything drawn since the last
	// time. The caller holds the lock.
	void _UpdateNow();
	void _DrawTree(BView* view, const BRegion& update);
	BPrivate::Painter* _PainterFor(BView* view);
	void _GeometryChanged() { fGeneration++; }
	void _UpdatePulse();
	void _SendActivated(bool active);

	// All guarded by the window's lock.
	BView* fTopView = nullptr;       // owned
	BView* fFocus = nullptr;
	BView* fDefaultButton = nullptr;
	BView* fLastMouseView = nullptr;
	BView* fCapture = nullptr;       // holds the pointer until every button is up
	bool fCaptureInside = false;
	std::vector<BView*> fPointerListeners;  // SetEventMask(B_POINTER_EVENTS)
	std::vector<Shortcut> fShortcuts;
	std::string fTitle;
	BRect fFrame;
	window_look fLook = B_TITLED_WINDOW_LOOK;
	window_feel fFeel = B_NORMAL_WINDOW_FEEL;
	uint32 fFlags = 0;
	uint32 fWorkspaces = B_CURRENT_WORKSPACE;
	int32 fShowLevel = 1;
	bool fMinimized = false;
	bool fActive = false;
	float fMinWidth = 0.0f;
	float fMaxWidth = 32768.0f;
	float fMinHeight = 0.0f;
	float fMaxHeight = 32768.0f;
	bool fZoomed = false;
	BRect fPreZoomFrame;

	BPrivate::NativeWindow* fNative = nullptr;  // owned; null off screen
	BBitmap* fBitmap = nullptr;                 // the target of an off-screen window
	std::vector<uint32> fBuffer;                // the back buffer: B, G, R, A bytes
	int32 fBufferWidth = 0;
	int32 fBufferHeight = 0;
	std::unique_ptr<BPrivate::Painter> fPainter;
	BPrivate::Painter* fPrintPainter = nullptr;  // draws the printing views while set
	BView* fPainterView = nullptr;   // what the painter is set up for
	uint32 fPainterGeneration = 0;
	uint32 fGeneration = 1;          // changes with every geometry or clipping change

	BRegion fDirty;                  // window coordinates; to be drawn
	BRegion fUnpresented;            // drawn, not yet presented
	bool fInUpdate = false;
	BRegion fUpdateRegion;           // what the running update draws
	BView* fUpdateView = nullptr;    // the view whose Draw runs, and its clip
	BRegion fUpdateClip;
	int32 fUpdatesDisabled = 0;
	std::atomic<bool> fUpdatePosted{false};
	bool fDestroying = false;

	bigtime_t fPulseRate = 500000;
	BMessageRunner* fPulseRunner = nullptr;  // owned
	const void* fCursorView = nullptr;       // whose cursor is shown
};
