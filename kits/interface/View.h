#pragma once

#include <memory>
#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Point.h"
#include "Rect.h"
#include "Region.h"

class BBitmap;
class BCursor;
class BMessage;
class BPrintJob;
class BScrollBar;
class BScrollView;
class BWindow;

namespace BPrivate {
struct ViewState;
class WindowAccess;
}

// A rectangle of a window that draws itself and handles the input that
// lands in it. Its frame is in its parent's coordinates; its own coordinates
// have their origin at the bounds' left-top, which scrolling moves. Children
// follow their parent on resize as their resizing modes say.
//
// A view is used on its window's thread, or on a thread that holds the
// window's lock. Hooks run with the lock held.
class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	// From an archive: "_frame", "_resize_mode", "_flags", the colours, and
	// the children in "_views".
	BView(BMessage* archive);
	// Removes the view from its parent and deletes its children.
	~BView() override;

	static BArchivable* Instantiate(BMessage* archive);
	status_t Archive(BMessage* archive, bool deep = true) const override;

	// Hooks
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	// The view colour has been filled in; update is in view coordinates.
	virtual void Draw(BRect update);
	// After the children drew; called for B_DRAW_ON_CHILDREN views.
	virtual void DrawAfterChildren(BRect update);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	// The default moves the focus on Tab (back with Shift).
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	// For B_FRAME_EVENTS views, after the frame changed.
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void MakeFocus(bool focus = true);
	// For B_PULSE_NEEDED views, at the window's pulse rate.
	virtual void Pulse();
	virtual void TargetedByScrollView(BScrollView* scrollView);
	// Unhandled messages go to the parent view, then to the window. A mouse
	// wheel scrolls the view's vertical (else horizontal) scroll bar.
	void MessageReceived(BMessage* message) override;

	// Hierarchy
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	// Null for a view added to the window itself.
	BView* Parent() const;
	BWindow* Window() const { return fOwner; }
	// A descendant (not this view) of that name.
	BView* FindView(const char* name) const;

	// Geometry
	BRect Frame() const { return fFrame; }
	BRect Bounds() const;
	void MoveBy(float dx, float dy);
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void ResizeBy(float dw, float dh);
	void ResizeTo(float width, float height);
	void SetResizingMode(uint32 mode);
	uint32 ResizingMode() const { return fResizingMode; }

	// Moves the bounds' left-top to where; children move with the content.
	// Targeted scroll bars follow.
	virtual void ScrollTo(BPoint where);
	void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
	void ScrollBy(float dx, float dy);
	// The scroll bar that targets this view.
	BScrollBar* ScrollBar(orientation posture) const;

	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;
	void ConvertToParent(BPoint* point) const;
	BPoint ConvertToParent(BPoint point) const;
	void ConvertToParent(BRect* rect) const;
	BRect ConvertToParent(BRect rect) const;
	void ConvertFromParent(BPoint* point) const;
	BPoint ConvertFromParent(BPoint point) const;
	void ConvertFromParent(BRect* rect) const;
	BRect ConvertFromParent(BRect rect) const;

	// Flags and visibility
	void SetFlags(uint32 flags);
	uint32 Flags() const { return fFlags; }
	// Hides nest: a view hidden twice needs two Shows; a Show of a shown
	// view does nothing.
	void Show();
	void Hide();
	// Whether this view or one of its parents is hidden.
	bool IsHidden() const;
	bool IsHidden(const BView* lookingFrom) const;
	bool IsFocus() const;

	// Input
	status_t SetEventMask(uint32 mask, uint32 options = 0);
	uint32 EventMask() const { return fEventMask; }
	// Until every button is up, pointer events go to this view (its moves and
	// the release, also outside it).
	status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
	// The pointer and buttons now, from the display's live state: a loop in
	// MouseDown may poll it while the window's thread is blocked. Pending
	// drawing reaches the screen first. The queue is left as it is, whatever
	// checkMessageQueue says.
	void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);
	// The message is copied and the image taken over: the view owns neither
	// afterwards. Replies of the drop target go to replyTo (this view when
	// null). offset is the pointer's place in the image.
	void DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo = nullptr);
	void DragMessage(BMessage* message, BBitmap* image, BPoint offset,
		BHandler* replyTo = nullptr);
	void DragMessage(BMessage* message, BBitmap* image, drawing_mode dragMode, BPoint offset,
		BHandler* replyTo = nullptr);
	void SetViewCursor(const BCursor* cursor, bool sync = true);

	// Updates
	void Invalidate();
	void Invalidate(BRect rect);
	void Invalidate(const BRegion* region);
	// Draw what is invalid and bring all drawing to the screen now.
	void Sync() const;
	void Flush() const;
	bool IsPrinting() const { return fPrinting; }

	// Drawing state
	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color ViewColor() const { return fViewColor; }
	void SetHighColor(rgb_color color);
	void SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color HighColor() const;
	void SetLowColor(rgb_color color);
	void SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color LowColor() const;
	void SetPenSize(float size);
	float PenSize() const;
	void MovePenTo(BPoint point);
	void MovePenTo(float x, float y) { MovePenTo(BPoint(x, y)); }
	void MovePenBy(float dx, float dy);
	BPoint PenLocation() const;
	void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const;
	void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc);
	void GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const;
	void SetLineMode(cap_mode lineCap, join_mode lineJoin, float miterLimit = B_DEFAULT_MITER_LIMIT);
	cap_mode LineCapMode() const;
	join_mode LineJoinMode() const;
	float LineMiterLimit() const;
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetFontHeight(font_height* height) const;
	// The state (colours, pen, modes, font, clipping) on a stack.
	void PushState();
	void PopState();
	// Drawing is cut to the region (view coordinates) too; null removes it.
	void ConstrainClippingRegion(BRegion* region);
	// Where drawing can reach now, in view coordinates.
	void GetClippingRegion(BRegion* region) const;

	// Drawing
	void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
	void StrokeLine(BPoint end, pattern p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
	void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
	void StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
	void FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, pattern p = B_SOLID_HIGH);
	void StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
	void FillEllipse(BRect rect, pattern p = B_SOLID_HIGH);
	void FillEllipse(BPoint center, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
	void StrokeArc(BRect rect, float startAngle, float arcAngle, pattern p = B_SOLID_HIGH);
	void FillArc(BRect rect, float startAngle, float arcAngle, pattern p = B_SOLID_HIGH);
	void StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern p = B_SOLID_HIGH);
	void FillTriangle(BPoint a, BPoint b, BPoint c, pattern p = B_SOLID_HIGH);
	void StrokePolygon(const BPoint* points, int32 count, bool closed = true,
		pattern p = B_SOLID_HIGH);
	void FillPolygon(const BPoint* points, int32 count, pattern p = B_SOLID_HIGH);
	void FillRegion(BRegion* region, pattern p = B_SOLID_HIGH);
	void InvertRect(BRect rect);
	void BeginLineArray(int32 count);
	void AddLine(BPoint start, BPoint end, rgb_color color);
	void EndLineArray();
	// At the pen, or at a baseline point; the pen moves to the string's end.
	void DrawString(const char* string);
	void DrawString(const char* string, int32 length);
	void DrawString(const char* string, BPoint baseline);
	void DrawString(const char* string, int32 length, BPoint baseline);
	void DrawChar(char c);
	void DrawChar(char c, BPoint baseline);
	// The bitmap's left-top at where (the pen when not given).
	void DrawBitmap(const BBitmap* bitmap);
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect destination);
	void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
	void DrawBitmapAsync(const BBitmap* bitmap, BPoint where) { DrawBitmap(bitmap, where); }
	void DrawBitmapAsync(const BBitmap* bitmap, BRect destination) { DrawBitmap(bitmap, destination); }
	void DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination)
	{
		DrawBitmap(bitmap, source, destination);
	}
	// Moves pixels of the view as they are on screen.
	void CopyBits(BRect source, BRect destination);

private:
	friend class BWindow;
	friend class BScrollBar;
	friend class BPrintJob;
	friend class BPrivate::WindowAccess;

	struct FrameNotice {
		BView* view;
		bool moved;
		bool resized;
	};

	void _InitData(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	void _SetOwner(BWindow* owner);
	void _CallAttached();
	void _CallAllAttached();
	void _CallDetached();
	void _CallAllDetached();
	void _Attach(BWindow* owner);
	void _Detach();
	void _ApplyParentResize(float dw, float dh, std::vector<FrameNotice>* notices);
	void _ResizeBy(float dw, float dh, std::vector<FrameNotice>* notices);
	static void _SendFrameNotices(const std::vector<FrameNotice>& notices);
	void _InvalidateInParent(BRect frame);
	void _GeometryChanged();

	// Window coordinates of the view's own coordinates: window = view + offset.
	BPoint _WindowOffset() const;
	BRect _FrameInWindow() const;
	// The frame cut by every parent, in window coordinates.
	BRect _VisibleRectInWindow() const;
	bool _IsShownInTree() const;
	// Where this view's own drawing may go, in window coordinates: its
	// visible rect without its opaque children (unless B_DRAW_ON_CHILDREN).
	BRegion _ClipRegion() const;
	bool _IsOpaque() const { return fViewColor != B_TRANSPARENT_COLOR; }
	BPrivate::ViewState& _State() const { return *fState; }
	void _StateChanged();
	bool _Contains(const BView* view) const;

	void _SetPrinting(bool printing) { fPrinting = printing; }

	BWindow* fOwner = nullptr;
	BView* fParent = nullptr;
	std::vector<BView*> fChildren;  // owned
	BRect fFrame;                   // in the parent's coordinates
	BPoint fScroll;                 // the bounds' left-top
	uint32 fResizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
	uint32 fFlags = 0;
	int32 fShowLevel = 0;           // hidden while above 0
	rgb_color fViewColor = {255, 255, 255, 255};
	std::unique_ptr<BPrivate::ViewState> fState;
	uint32 fEventMask = 0;
	uint32 fEventOptions = 0;
	BScrollBar* fVerticalBar = nullptr;    // not owned
	BScrollBar* fHorizontalBar = nullptr;  // not owned
	std::unique_ptr<BCursor> fCursor;
	bool fPrinting = false;
	bool fIsTopView = false;
	bool fAttachedCalled = false;
};
