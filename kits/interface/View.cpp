/*
 * Keeps the tree of views in a window: who is whose child, where each one lies, whether it shows,
 * and which parts must be drawn again. AddChild and RemoveChild link views through fChildren and
 * fParent, and when the parent has a window they also run the attach or detach hooks down the
 * subtree. Frames are stored in the parent's coordinates; _WindowOffset walks up the parents to
 * turn them into window coordinates, and clipping, invalidation and screen conversion rest on it.
 * Without a window (fOwner is null) nothing is invalidated. A resize gives the whole subtree its
 * new frames first and calls the frame hooks afterwards.
 */
#include "View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Bitmap.h"
#include "Cursor.h"
#include "Message.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TypeConstants.h"
#include "Window.h"
#include "private/DisplayBackend.h"
#include "private/DragSession.h"
#include "private/ViewState.h"

using BPrivate::ViewState;

QB_REGISTER_ARCHIVABLE(BView);

namespace {

BRect
_Offset(BRect rect, BPoint by)
{
	return rect.OffsetByCopy(by.x, by.y);
}

// The share of a parent's size change that one edge of a child takes. For a delta of 10, an edge
// tied to the far side moves 10, a centred one 5, and any other stays put.
float
_Follow(uint32 rule, float delta)
{
	switch (rule) {
		case _B_FOLLOW_FAR_:
			return delta;
		case _B_FOLLOW_CENTRE_:
			return delta / 2;
		default:
			return 0;
	}
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name),
	  fState(std::make_unique<ViewState>())
{
	_InitData(frame, name, resizingMode, flags);
}

// A null archive gives a view with default values. Fields missing from the archive leave the
// defaults in place, so a partial archive still makes a usable view.
BView::BView(BMessage* archive)
	: BHandler(archive),
	  fState(std::make_unique<ViewState>())
{
	BRect frame = archive ? archive->FindRect("_frame") : BRect();
	uint32 mode = archive ? (uint32)archive->GetInt32("_resize_mode", B_FOLLOW_NONE) : 0;
	uint32 flags = archive ? (uint32)archive->GetInt32("_flags", 0) : 0;
	_InitData(frame, Name(), mode, flags);
	if (archive == nullptr)
		return;
	const void* data;
	ssize_t size;
	// The size is checked before the copy, so data of another length is ignored instead of being
	// read past its end or filling only part of the colour.
	if (archive->FindData("_view_color", B_RGB_COLOR_TYPE, &data, &size) == B_OK
		&& size == sizeof(rgb_color))
		memcpy(&fViewColor, data, sizeof(rgb_color));
	if (archive->FindData("_high_color", B_RGB_COLOR_TYPE, &data, &size) == B_OK
		&& size == sizeof(rgb_color))
		memcpy(&fState->draw.highColor, data, sizeof(rgb_color));
	if (archive->FindData("_low_color", B_RGB_COLOR_TYPE, &data, &size) == B_OK
		&& size == sizeof(rgb_color))
		memcpy(&fState->draw.lowColor, data, sizeof(rgb_color));
	const char* family;
	const char* style;
	// Family and style are applied only as a pair; with one missing the default font stays, though
	// the size below is still read.
	if (archive->FindString("_font_family", &family) == B_OK
		&& archive->FindString("_font_style", &style) == B_OK)
		fState->draw.font.SetFamilyAndStyle(family, style);
	float fontSize;
	if (archive->FindFloat("_font_size", &fontSize) == B_OK)
		fState->draw.font.SetSize(fontSize);
	BMessage child;
	// Reads children in stored order until an index is missing. This view has no window yet, so
	// AddChild only links them and runs no attach hooks. An object that is not a view is deleted,
	// since nothing else would own it.
	for (int32 i = 0; archive->FindMessage("_views", i, &child) == B_OK; i++) {
		BArchivable* object = instantiate_object(&child);
		if (BView* view = dynamic_cast<BView*>(object))
			AddChild(view);
		else
			delete object;
	}
}

// Modes live in the low 16 bits and flags in the high 16, and each mask drops the other's half:
// 0x12345678 keeps 0x5678 as a mode and 0x12340000 as flags.
void
BView::_InitData(BRect frame, const char*, uint32 resizingMode, uint32 flags)
{
	fFrame = frame;
	fResizingMode = resizingMode & 0xffff;
	fFlags = flags & ~0xffffu;
}

// Leaves the parent first, while the children are still there for the detach walk. Virtual calls
// made from here reach BView's own hooks, because the subclass part is already destroyed.
BView::~BView()
{
	if (fOwner != nullptr || fParent != nullptr)
		RemoveSelf();
	while (!fChildren.empty()) {
		BView* child = fChildren.back();
		// Unlinked before the delete, so the child's destructor finds no parent and does not
		// change fChildren during this loop.
		RemoveChild(child);
		delete child;
	}
	// The bars are not owned and may outlive the view, so their pointers back to it are cleared.
	if (fVerticalBar)
		fVerticalBar->fTarget = nullptr;
	if (fHorizontalBar)
		fHorizontalBar->fTarget = nullptr;
}

BArchivable*
BView::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BView"))
		return nullptr;
	return new BView(archive);
}

// Stores the frame, mode, flags, colours and font under the names the archive constructor reads.
// Scroll position, show level and event masks are not written here. With deep set, a child that
// fails to archive is left out and the result is still B_OK.
status_t
BView::Archive(BMessage* archive, bool deep) const
{
	status_t status = BHandler::Archive(archive, deep);
	if (status != B_OK)
		return status;
	archive->AddRect("_frame", fFrame);
	archive->AddInt32("_resize_mode", (int32)fResizingMode);
	archive->AddInt32("_flags", (int32)fFlags);
	archive->AddData("_view_color", B_RGB_COLOR_TYPE, &fViewColor, sizeof(rgb_color));
	archive->AddData("_high_color", B_RGB_COLOR_TYPE, &fState->draw.highColor, sizeof(rgb_color));
	archive->AddData("_low_color", B_RGB_COLOR_TYPE, &fState->draw.lowColor, sizeof(rgb_color));
	font_family family;
	font_style style;
	fState->draw.font.GetFamilyAndStyle(&family, &style);
	archive->AddString("_font_family", family);
	archive->AddString("_font_style", style);
	archive->AddFloat("_font_size", fState->draw.font.Size());
	if (deep) {
		for (BView* child : fChildren) {
			BMessage childArchive;
			if (child->Archive(&childArchive, true) == B_OK)
				archive->AddMessage("_views", &childArchive);
		}
	}
	return B_OK;
}

// #pragma mark - hooks

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyUp(const char*, int32) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::WindowActivated(bool) {}
void BView::Pulse() {}
void BView::TargetedByScrollView(BScrollView*) {}

void
BView::KeyDown(const char* bytes, int32 numBytes)
{
	if (fOwner == nullptr || numBytes < 1 || bytes[0] != B_TAB)
		return;
	BMessage* current = fOwner->CurrentMessage();
	// The modifiers come from the key message being handled, which tells how the keys stood when
	// it was sent; the live state serves only when there is no current message.
	uint32 mods = current ? (uint32)current->GetInt32("modifiers", 0) : ::modifiers();
	if ((mods & (B_COMMAND_KEY | B_CONTROL_KEY)) == 0)
		fOwner->_KeyboardNavigation((mods & B_SHIFT_KEY) != 0);
}

void
BView::MakeFocus(bool focus)
{
	if (fOwner == nullptr)
		return;
	if (focus) {
		BView* old = fOwner->fFocus;
		if (old == this)
			return;
		// The window's focus must change before the old view hears of it. The old view's
		// MakeFocus(false) then sees that it is no longer fFocus and leaves the new focus alone;
		// the other way round it would set the focus to null first.
		fOwner->_SetFocus(this);
		if (old != nullptr)
			old->MakeFocus(false);
	} else if (fOwner->fFocus == this) {
		fOwner->_SetFocus(nullptr);
	}
}

bool
BView::IsFocus() const
{
	return fOwner != nullptr && fOwner->fFocus == this;
}

void
BView::MessageReceived(BMessage* message)
{
	if (message->what == B_MOUSE_WHEEL_CHANGED) {
		BScrollBar* bar = fVerticalBar ? fVerticalBar : fHorizontalBar;
		if (bar != nullptr) {
			float delta = bar->Orientation() == B_VERTICAL
				? message->GetFloat("be:wheel_delta_y", 0)
				: message->GetFloat("be:wheel_delta_x", 0);
			// A horizontal bar also answers an ordinary vertical wheel when there is no sideways
			// movement.
			if (delta == 0 && bar->Orientation() == B_HORIZONTAL)
				delta = message->GetFloat("be:wheel_delta_y", 0);
			float smallStep, bigStep;
			bar->GetSteps(&smallStep, &bigStep);
			// One wheel unit is three small steps: with a small step of 10, a delta of 1 adds 30
			// to the value.
			bar->SetValue(bar->Value() + delta * smallStep * 3);
			return;
		}
	}
	BHandler::MessageReceived(message);
}

// #pragma mark - hierarchy

void
BView::AddChild(BView* child, BView* before)
{
	// A child that already has a parent or a window is refused and must be removed from there
	// first. The call fails silently, as it does below when before is not a child of this view,
	// and the caller then still owns the child.
	if (child == nullptr || child == this || child->fParent != nullptr || child->fOwner != nullptr)
		return;
	auto position = fChildren.end();
	if (before != nullptr) {
		position = std::find(fChildren.begin(), fChildren.end(), before);
		if (position == fChildren.end())
			return;
	}
	// Linked before _Attach, because _SetOwner takes the next handler from fParent and the hooks
	// may look at the tree.
	fChildren.insert(position, child);
	child->fParent = this;
	if (fOwner != nullptr) {
		child->_Attach(fOwner);
		child->_InvalidateInParent(child->fFrame);
		fOwner->_GeometryChanged();
	}
}

// Unlinks the child without deleting it; it belongs to the caller afterwards.
bool
BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->fParent != this)
		return false;
	if (fOwner != nullptr) {
		// Must come before _Detach, which clears the child's fOwner; without a window
		// _InvalidateInParent does nothing and the old picture would stay.
		child->_InvalidateInParent(child->fFrame);
		child->_Detach();
	}
	// Searched only after the detach hooks have run, since a hook may change fChildren and make an
	// earlier iterator invalid.
	auto it = std::find(fChildren.begin(), fChildren.end(), child);
	if (it != fChildren.end())
		fChildren.erase(it);
	child->fParent = nullptr;
	if (fOwner != nullptr)
		fOwner->_GeometryChanged();
	return true;
}

bool
BView::RemoveSelf()
{
	if (fParent == nullptr)
		return false;
	return fParent->RemoveChild(this);
}

int32
BView::CountChildren() const
{
	return (int32)fChildren.size();
}

BView*
BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fChildren[(size_t)index];
}

BView*
BView::NextSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	const std::vector<BView*>& siblings = fParent->fChildren;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	if (it == siblings.end() || ++it == siblings.end())
		return nullptr;
	return *it;
}

BView*
BView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	const std::vector<BView*>& siblings = fParent->fChildren;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	if (it == siblings.end() || it == siblings.begin())
		return nullptr;
	return *(it - 1);
}

// The window's top view is kept out of sight: its children report no parent, although fParent is
// set and the sibling calls still work for them.
BView*
BView::Parent() const
{
	if (fParent != nullptr && fParent->fIsTopView)
		return nullptr;
	return fParent;
}

// Searches depth first: a child's whole subtree comes before its next sibling, so with duplicate
// names the first in that order wins.
BView*
BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (BView* child : fChildren) {
		if (child->Name() != nullptr && strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

// Walks up from the given view, so a view contains itself, and null is contained in nothing.
bool
BView::_Contains(const BView* view) const
{
	for (; view != nullptr; view = view->fParent) {
		if (view == this)
			return true;
	}
	return false;
}

// Moves the whole subtree to another window's handler list, or to none. Messages a view does not
// handle then go to its parent, or to the window for a view without one. No attach or detach hook
// runs here.
void
BView::_SetOwner(BWindow* owner)
{
	if (fOwner == owner)
		return;
	if (fOwner != nullptr)
		fOwner->RemoveHandler(this);
	fOwner = owner;
	if (owner != nullptr) {
		owner->AddHandler(this);
		SetNextHandler(fParent != nullptr ? static_cast<BHandler*>(fParent) : owner);
	} else {
		SetNextHandler(nullptr);
	}
	for (BView* child : fChildren)
		child->_SetOwner(owner);
}

// A view added while its parent's AttachedToWindow runs is attached then and
// not a second time by the parent's walk.
void
BView::_CallAttached()
{
	if (!fAttachedCalled) {
		fAttachedCalled = true;
		AttachedToWindow();
	}
	// A copy is walked because hooks may add or remove children. The test below passes over those
	// that have since left this parent or window.
	std::vector<BView*> children(fChildren);
	for (BView* child : children) {
		if (child->fParent == this && child->fOwner == fOwner)
			child->_CallAttached();
	}
}

// Children come before their parent, so when AllAttached runs the subtree below has had its own
// call.
void
BView::_CallAllAttached()
{
	std::vector<BView*> children(fChildren);
	for (BView* child : children) {
		if (child->fParent == this && child->fOwner == fOwner)
			child->_CallAllAttached();
	}
	AllAttached();
}

void
BView::_CallDetached()
{
	// Clearing the flag lets AttachedToWindow run again if the view is later added to a window.
	if (fAttachedCalled) {
		fAttachedCalled = false;
		DetachedFromWindow();
	}
	std::vector<BView*> children(fChildren);
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallDetached();
	}
}

void
BView::_CallAllDetached()
{
	std::vector<BView*> children(fChildren);
	for (BView* child : children) {
		if (child->fParent == this)
			child->_CallAllDetached();
	}
	AllDetached();
}

// Three passes over the subtree: every view gets its window before any hook runs, then
// AttachedToWindow goes parent first, then AllAttached children first. For a parent with one child
// the hooks run as parent, child, child, parent.
void
BView::_Attach(BWindow* owner)
{
	_SetOwner(owner);
	_CallAttached();
	_CallAllAttached();
	owner->_UpdatePulse();
}

void
BView::_Detach()
{
	// Kept in a local because _SetOwner clears fOwner before the last call. The hooks run first,
	// while Window() still answers.
	BWindow* owner = fOwner;
	if (owner == nullptr)
		return;
	_CallDetached();
	_CallAllDetached();
	owner->_ViewRemoved(this);
	_SetOwner(nullptr);
	owner->_UpdatePulse();
}

// #pragma mark - geometry

BRect
BView::Bounds() const
{
	return BRect(fScroll.x, fScroll.y, fScroll.x + fFrame.Width(), fScroll.y + fFrame.Height());
}

// Takes a frame in the parent's coordinates and marks what of it the parent can show. It tests
// whether the parent is shown, not this view, so Hide can call it after raising its own level.
void
BView::_InvalidateInParent(BRect frame)
{
	// A bitmap keeps what was drawn into it: only an Invalidate redraws there.
	if (fOwner == nullptr || fParent == nullptr || !fParent->_IsShownInTree()
		|| fOwner->fBitmap != nullptr)
		return;
	BRect inWindow = _Offset(frame, fParent->_WindowOffset());
	fOwner->_Invalidate(inWindow & fParent->_VisibleRectInWindow());
}

void
BView::_GeometryChanged()
{
	if (fOwner != nullptr)
		fOwner->_GeometryChanged();
}

void
BView::MoveBy(float dx, float dy)
{
	if (dx == 0 && dy == 0)
		return;
	bool shown = fShowLevel <= 0;
	// Both places need drawing: the old one to show what was beneath, and below, after the move,
	// the new one.
	if (shown)
		_InvalidateInParent(fFrame);
	fFrame.OffsetBy(dx, dy);
	if (shown)
		_InvalidateInParent(fFrame);
	_GeometryChanged();
	if (fFlags & B_FRAME_EVENTS)
		FrameMoved(fFrame.LeftTop());
}

void
BView::MoveTo(BPoint where)
{
	MoveBy(where.x - fFrame.left, where.y - fFrame.top);
}

// Each edge has its own four bits in the mode, from the top: left, top, right, bottom. If the
// parent grows 20 wider, a near left edge with a far right edge makes the view 20 wider, two far
// edges move it by 20, and two centred edges move it by 10.
void
BView::_ApplyParentResize(float dw, float dh, std::vector<FrameNotice>* notices)
{
	uint32 mode = fResizingMode;
	BRect frame = fFrame;
	frame.left += _Follow((mode >> 12) & 0xf, dw);
	frame.top += _Follow((mode >> 8) & 0xf, dh);
	frame.right += _Follow((mode >> 4) & 0xf, dw);
	frame.bottom += _Follow(mode & 0xf, dh);
	// An edge that would cross its opposite is held one below it, giving a width of -1, which
	// marks an empty rect; a width of 0 still covers one pixel.
	if (frame.right < frame.left)
		frame.right = frame.left - 1;
	if (frame.bottom < frame.top)
		frame.bottom = frame.top - 1;
	bool moved = frame.LeftTop() != fFrame.LeftTop();
	float childDW = frame.Width() - fFrame.Width();
	float childDH = frame.Height() - fFrame.Height();
	if (!moved && childDW == 0 && childDH == 0)
		return;
	// Resizes from the old left-top and then moves. The children's frames are relative to this
	// view, so the move does not touch them.
	_ResizeBy(childDW, childDH, notices);
	fFrame.OffsetTo(frame.LeftTop());
	// Added after the notices of this view's children, so _SendFrameNotices, which reads from the
	// back, reaches this view before them.
	notices->push_back(FrameNotice{this, moved, childDW != 0 || childDH != 0});
}

// Sizes this view and lays out its children; the hooks are called by the
// caller once the whole tree has its new frames.
void
BView::_ResizeBy(float dw, float dh, std::vector<FrameNotice>* notices)
{
	fFrame.right += dw;
	fFrame.bottom += dh;
	if (dw == 0 && dh == 0)
		return;
	for (BView* child : fChildren)
		child->_ApplyParentResize(dw, dh, notices);
}

void
BView::_SendFrameNotices(const std::vector<FrameNotice>& notices)
{
	// Parents hear first.
	for (auto it = notices.rbegin(); it != notices.rend(); ++it) {
		BView* view = it->view;
		if ((view->fFlags & B_FRAME_EVENTS) == 0)
			continue;
		// Hooks get the frame as it is now, not as it was when noted, so a change made by an
		// earlier hook is seen.
		if (it->moved)
			view->FrameMoved(view->fFrame.LeftTop());
		if (it->resized)
			view->FrameResized(view->fFrame.Width(), view->fFrame.Height());
	}
}

void
BView::ResizeBy(float dw, float dh)
{
	if (dw == 0 && dh == 0)
		return;
	bool shown = fShowLevel <= 0;
	if (shown)
		_InvalidateInParent(fFrame);
	std::vector<FrameNotice> notices;
	_ResizeBy(dw, dh, &notices);
	notices.insert(notices.begin(), FrameNotice{this, false, true});
	if (shown)
		_InvalidateInParent(fFrame);
	_GeometryChanged();
	_SendFrameNotices(notices);
}

void
BView::ResizeTo(float width, float height)
{
	ResizeBy(width - fFrame.Width(), height - fFrame.Height());
}

void
BView::SetResizingMode(uint32 mode)
{
	fResizingMode = mode & 0xffff;
}

void
BView::ScrollBy(float dx, float dy)
{
	ScrollTo(BPoint(fScroll.x + dx, fScroll.y + dy));
}

void
BView::ScrollTo(BPoint where)
{
	// An unchanged position costs no redraw, but the bars are still brought into line. The
	// position is not limited to any range here.
	if (where != fScroll) {
		fScroll = where;
		_GeometryChanged();
		Invalidate();
	}
	// The bars show where the view is, without scrolling it again.
	if (fHorizontalBar != nullptr)
		fHorizontalBar->_SetValueFromTarget(where.x);
	if (fVerticalBar != nullptr)
		fVerticalBar->_SetValueFromTarget(where.y);
}

BScrollBar*
BView::ScrollBar(orientation posture) const
{
	return posture == B_VERTICAL ? fVerticalBar : fHorizontalBar;
}

// With left-top (10, 20), scroll (0, 50) and a parent offset of (5, 5) the result is (15, -25), so
// the view's own point (0, 50) lands at (15, 25) in the window.
BPoint
BView::_WindowOffset() const
{
	BPoint offset = fFrame.LeftTop() - fScroll;
	if (fParent != nullptr)
		offset += fParent->_WindowOffset();
	return offset;
}

BRect
BView::_FrameInWindow() const
{
	if (fParent == nullptr)
		return fFrame;
	return _Offset(fFrame, fParent->_WindowOffset());
}

// A view scrolled or placed wholly outside a parent gives an invalid rect, which _ClipRegion and
// the region form of Invalidate test for.
BRect
BView::_VisibleRectInWindow() const
{
	BRect frame = _FrameInWindow();
	if (fParent == nullptr)
		return frame;
	return frame & fParent->_VisibleRectInWindow();
}

bool
BView::_IsShownInTree() const
{
	for (const BView* view = this; view != nullptr; view = view->fParent) {
		if (view->fShowLevel > 0)
			return false;
	}
	return true;
}

BRegion
BView::_ClipRegion() const
{
	BRect visible = _VisibleRectInWindow();
	if (!visible.IsValid())
		return BRegion();
	BRegion region(visible);
	if ((fFlags & B_DRAW_ON_CHILDREN) == 0) {
		// Opaque children paint all their pixels; transparent ones show what
		// their parent drew beneath them.
		for (BView* child : fChildren) {
			// Hidden children are not cut out, so this view paints the place they leave.
			if (child->fShowLevel <= 0 && child->_IsOpaque())
				region.Exclude(child->_FrameInWindow() & visible);
		}
	}
	return region;
}

void
BView::ConvertToParent(BPoint* point) const
{
	*point = ConvertToParent(*point);
}

// With left-top (10, 20) and scroll (0, 50), the point (3, 60) becomes (13, 30). ConvertFromParent
// does the exact reverse.
BPoint
BView::ConvertToParent(BPoint point) const
{
	return point - fScroll + fFrame.LeftTop();
}

void
BView::ConvertToParent(BRect* rect) const
{
	*rect = ConvertToParent(*rect);
}

BRect
BView::ConvertToParent(BRect rect) const
{
	return _Offset(rect, fFrame.LeftTop() - fScroll);
}

void
BView::ConvertFromParent(BPoint* point) const
{
	*point = ConvertFromParent(*point);
}

BPoint
BView::ConvertFromParent(BPoint point) const
{
	return point - fFrame.LeftTop() + fScroll;
}

void
BView::ConvertFromParent(BRect* rect) const
{
	*rect = ConvertFromParent(*rect);
}

BRect
BView::ConvertFromParent(BRect rect) const
{
	return _Offset(rect, fScroll - fFrame.LeftTop());
}

void
BView::ConvertToScreen(BPoint* point) const
{
	*point = ConvertToScreen(*point);
}

// Without a window the result stops at the coordinates of the topmost parent.
BPoint
BView::ConvertToScreen(BPoint point) const
{
	BPoint window = point + _WindowOffset();
	return fOwner ? fOwner->ConvertToScreen(window) : window;
}

void
BView::ConvertToScreen(BRect* rect) const
{
	*rect = ConvertToScreen(*rect);
}

// Only the corner is converted and the size kept, as the conversion shifts and does not scale.
BRect
BView::ConvertToScreen(BRect rect) const
{
	BPoint leftTop = ConvertToScreen(rect.LeftTop());
	return rect.OffsetToCopy(leftTop);
}

void
BView::ConvertFromScreen(BPoint* point) const
{
	*point = ConvertFromScreen(*point);
}

BPoint
BView::ConvertFromScreen(BPoint point) const
{
	BPoint window = fOwner ? fOwner->ConvertFromScreen(point) : point;
	return window - _WindowOffset();
}

void
BView::ConvertFromScreen(BRect* rect) const
{
	*rect = ConvertFromScreen(*rect);
}

BRect
BView::ConvertFromScreen(BRect rect) const
{
	BPoint leftTop = ConvertFromScreen(rect.LeftTop());
	return rect.OffsetToCopy(leftTop);
}

// #pragma mark - flags, visibility

void
BView::SetFlags(uint32 flags)
{
	uint32 old = fFlags;
	fFlags = flags & ~0xffffu;
	// Only these two flags are passed on to the window when they change; B_FRAME_EVENTS, for one,
	// is read at the moment it is needed.
	if (fOwner != nullptr && ((old ^ fFlags) & (B_PULSE_NEEDED | B_DRAW_ON_CHILDREN)) != 0) {
		fOwner->_UpdatePulse();
		_GeometryChanged();
	}
}

void
BView::Hide()
{
	fShowLevel++;
	// Only the step from shown to hidden redraws; further nested hides just count.
	if (fShowLevel == 1 && fOwner != nullptr) {
		_InvalidateInParent(fFrame);
		_GeometryChanged();
	}
}

void
BView::Show()
{
	if (fShowLevel <= 0)
		return;
	fShowLevel--;
	if (fShowLevel == 0 && fOwner != nullptr) {
		_GeometryChanged();
		_InvalidateInParent(fFrame);
	}
}

bool
BView::IsHidden() const
{
	return IsHidden(nullptr);
}

// The walk stops before lookingFrom, so its own hidden state and that of its parents do not count.
// A view that is not among the parents has no effect, and the walk runs to the top.
bool
BView::IsHidden(const BView* lookingFrom) const
{
	for (const BView* view = this; view != nullptr && view != lookingFrom; view = view->fParent) {
		if (view->fShowLevel > 0)
			return true;
	}
	return false;
}

// #pragma mark - input

status_t
BView::SetEventMask(uint32 mask, uint32 options)
{
	fEventMask = mask;
	fEventOptions = options;
	if (fOwner != nullptr) {
		std::vector<BView*>& listeners = fOwner->fPointerListeners;
		auto it = std::find(listeners.begin(), listeners.end(), this);
		// The view is listed at most once, and leaves the list when the pointer bit is cleared.
		// Without a window only the stored mask changes.
		if ((mask & B_POINTER_EVENTS) != 0 && it == listeners.end())
			listeners.push_back(this);
		else if ((mask & B_POINTER_EVENTS) == 0 && it != listeners.end())
			listeners.erase(it);
	}
	return B_OK;
}

status_t
BView::SetMouseEventMask(uint32 mask, uint32 options)
{
	if (fOwner == nullptr)
		return B_ERROR;
	// Other bits are accepted without effect, and the result is still B_OK.
	if (mask & B_POINTER_EVENTS)
		fOwner->_SetCapture(this, options);
	return B_OK;
}

void
BView::GetMouse(BPoint* location, uint32* buttons, bool)
{
	if (fOwner != nullptr && fOwner->IsLocked())
		fOwner->_UpdateNow();
	// Place and buttons come from one reading, so they belong together.
	BPrivate::InputState input = BPrivate::display_backend()->CurrentInput();
	BPrivate::note_pointer_poll(input.generation);
	if (location != nullptr)
		*location = ConvertFromScreen(input.where);
	if (buttons != nullptr)
		*buttons = input.buttons;
}

void
BView::DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo)
{
	if (message == nullptr || fOwner == nullptr || fOwner->fNative == nullptr)
		return;
	BPoint pointer;
	GetMouse(&pointer, nullptr, false);
	BMessenger reply(replyTo ? replyTo : this);
	// The rect goes out in screen coordinates, the last point as the pointer's place within it: a
	// pointer at (30, 40) over a rect starting at (20, 35) gives (10, 5).
	BPrivate::start_drag(fOwner->fNative, *message, nullptr, ConvertToScreen(dragRect),
		pointer - dragRect.LeftTop(), reply);
}

void
BView::DragMessage(BMessage* message, BBitmap* image, BPoint offset, BHandler* replyTo)
{
	DragMessage(message, image, B_OP_COPY, offset, replyTo);
}

void
BView::DragMessage(BMessage* message, BBitmap* image, drawing_mode, BPoint offset,
	BHandler* replyTo)
{
	if (message == nullptr || fOwner == nullptr || fOwner->fNative == nullptr) {
		// The caller has given the image away, so it must be freed even when no drag starts.
		delete image;
		return;
	}
	BMessenger reply(replyTo ? replyTo : this);
	BRect rect = image ? image->Bounds() : BRect();
	BPrivate::start_drag(fOwner->fNative, *message, image, rect, offset, reply);
}

// Keeps its own copy, so the caller may delete the cursor; null removes the view's cursor. If the
// pointer was last over this view, the change shows at once.
void
BView::SetViewCursor(const BCursor* cursor, bool)
{
	if (cursor == nullptr)
		fCursor.reset();
	else
		fCursor = std::make_unique<BCursor>(*cursor);
	if (fOwner != nullptr && fOwner->fLastMouseView == this)
		fOwner->_ApplyCursor(this);
}

// #pragma mark - updates

void
BView::Invalidate()
{
	Invalidate(Bounds());
}

void
BView::Invalidate(BRect rect)
{
	if (fOwner == nullptr || !_IsShownInTree())
		return;
	BRect inWindow = _Offset(rect, _WindowOffset()) & _VisibleRectInWindow();
	fOwner->_Invalidate(inWindow);
}

void
BView::Invalidate(const BRegion* region)
{
	if (region == nullptr || fOwner == nullptr || !_IsShownInTree())
		return;
	BRect visible = _VisibleRectInWindow();
	if (!visible.IsValid())
		return;
	BPoint offset = _WindowOffset();
	BRegion inWindow(*region);
	// The region moves by whole pixels, so the offset is rounded rather than cut off: 10.6 becomes
	// 11. The work is done on a copy, leaving the caller's region unchanged.
	inWindow.OffsetBy((int32)roundf(offset.x), (int32)roundf(offset.y));
	BRegion clip(visible);
	inWindow.IntersectWith(&clip);
	fOwner->_Invalidate(inWindow);
}

void
BView::Sync() const
{
	if (fOwner != nullptr)
		fOwner->Sync();
}

void
BView::Flush() const
{
	if (fOwner != nullptr)
		fOwner->Flush();
}
