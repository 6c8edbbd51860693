// BTextView: the mouse, dragging text out and in, the focus and the caret.
#include "TextView.h"

#include <algorithm>
#include <cmath>

#include "Cursor.h"
#include "Message.h"
#include "MessageRunner.h"
#include "OS.h"
#include "TypeConstants.h"
#include "Window.h"

namespace {

const uint32 kBlinkMessage = '_TBL';
const uint32 kAutoScrollMessage = '_TAS';
const bigtime_t kBlinkInterval = 500000;
const bigtime_t kAutoScrollInterval = 50000;
// How far the pointer moves with the button down before a press in the
// selection becomes a drag.
const float kDragThreshold = 3;

}  // namespace

void
BTextView::AttachedToWindow()
{
	BView::AttachedToWindow();
	_UpdateActive();
	_UpdateScrollBars();
}

void
BTextView::DetachedFromWindow()
{
	delete fBlinker;
	fBlinker = nullptr;
	_StopAutoScroll();
	fTracking = false;
	fActive = false;
	fCaretOn = false;
	BView::DetachedFromWindow();
}

void
BTextView::FrameResized(float newWidth, float newHeight)
{
	BView::FrameResized(newWidth, newHeight);
	_UpdateScrollBars();
}

void
BTextView::TargetedByScrollView(BScrollView* scrollView)
{
	BView::TargetedByScrollView(scrollView);
	_UpdateScrollBars();
}

void
BTextView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	_UpdateActive();
}

void
BTextView::WindowActivated(bool active)
{
	BView::WindowActivated(active);
	_UpdateActive();
}

// #pragma mark - mouse

void
BTextView::MouseDown(BPoint where)
{
	if (!fSelectable)
		return;
	// Only a selection that was there before the click can be dragged: a
	// field that selects all as it takes the focus must not start a drag.
	bool hadFocus = IsFocus();
	if (!hadFocus)
		MakeFocus(true);
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	int32 clicks = message != nullptr ? message->GetInt32("clicks", 1) : 1;
	uint32 mods = message != nullptr ? (uint32)message->GetInt32("modifiers", 0) : modifiers();
	int32 offset = OffsetAt(where);

	fTracking = true;
	fDraggingOut = false;
	fDragCandidate = false;
	fClickPoint = where;
	if (clicks >= 3) {
		fClickMode = 3;
		_LineRange(offset, &fTrackStart, &fTrackEnd);
		_Select(fTrackStart, fTrackEnd);
	} else if (clicks == 2) {
		fClickMode = 2;
		_WordRange(offset, &fTrackStart, &fTrackEnd);
		_Select(fTrackStart, fTrackEnd);
	} else if ((mods & B_SHIFT_KEY) != 0) {
		fClickMode = 1;
		fTrackStart = fTrackEnd = fAnchor;
		_Select(fAnchor, offset);
	} else if (hadFocus && fSelStart < fSelEnd && offset >= fSelStart && offset < fSelEnd) {
		// Perhaps the start of a drag; a release without one places the caret.
		fClickMode = 1;
		fDragCandidate = true;
	} else {
		fClickMode = 1;
		fTrackStart = fTrackEnd = offset;
		_Select(offset, offset);
	}
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void
BTextView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (!fTracking) {
		if (dragMessage != nullptr) {
			_TrackDrop(where, transit, dragMessage);
			return;
		}
		if ((transit == B_ENTERED_VIEW || transit == B_INSIDE_VIEW) && fSelectable != fIBeam) {
			fIBeam = fSelectable;
			SetViewCursor(fSelectable ? B_CURSOR_I_BEAM : B_CURSOR_SYSTEM_DEFAULT);
		}
		return;
	}
	if (fDragCandidate) {
		if (fabsf(where.x - fClickPoint.x) >= kDragThreshold
			|| fabsf(where.y - fClickPoint.y) >= kDragThreshold) {
			fDragCandidate = false;
			fTracking = false;
			_DragSelection();
		}
		return;
	}
	_TrackTo(where);
	if (Bounds().Contains(where))
		_StopAutoScroll();
	else
		_StartAutoScroll();
}

void
BTextView::MouseUp(BPoint where)
{
	if (fTracking && fDragCandidate) {
		int32 offset = OffsetAt(where);
		_Select(offset, offset);
	}
	fTracking = false;
	fDragCandidate = false;
	_StopAutoScroll();
}

// Extends the selection from what the press selected to the unit at where.
void
BTextView::_TrackTo(BPoint where)
{
	int32 offset = OffsetAt(where);
	int32 start = offset;
	int32 end = offset;
	if (fClickMode == 2)
		_WordRange(offset, &start, &end);
	else if (fClickMode == 3)
		_LineRange(offset, &start, &end);
	if (fClickMode == 1) {
		_Select(fTrackStart, offset);
		return;
	}
	if (start < fTrackStart)
		_Select(fTrackEnd, start);
	else
		_Select(fTrackStart, std::max(end, fTrackEnd));
}

void
BTextView::_StartAutoScroll()
{
	if (fAutoScroller != nullptr || Window() == nullptr)
		return;
	BMessage tick(kAutoScrollMessage);
	fAutoScroller = new BMessageRunner(BMessenger(this), &tick, kAutoScrollInterval);
}

void
BTextView::_StopAutoScroll()
{
	delete fAutoScroller;
	fAutoScroller = nullptr;
}

// While the button is held outside the view, the text scrolls towards the
// pointer a line at a time and the selection follows.
void
BTextView::_AutoScroll()
{
	if (!fTracking) {
		_StopAutoScroll();
		return;
	}
	BPoint where;
	uint32 buttons;
	GetMouse(&where, &buttons, false);
	if (buttons == 0) {
		fTracking = false;
		_StopAutoScroll();
		return;
	}
	BRect bounds = Bounds();
	float step = std::max(1.0f, LineHeight(LineAt(where)));
	float viewHeight = bounds.Height() + 1;
	float maxTop = std::max(0.0f, _ContentHeight() - viewHeight);
	float top = bounds.top;
	if (where.y < bounds.top)
		top = std::max(0.0f, top - step);
	else if (where.y > bounds.bottom)
		top = std::min(maxTop, top + step);
	float left = bounds.left;
	if (!fWrap) {
		float maxLeft = std::max(0.0f,
			fTextRect.left * 2 + fMaxLineWidth + 1 - (bounds.Width() + 1));
		if (where.x < bounds.left)
			left = std::max(0.0f, left - step);
		else if (where.x > bounds.right)
			left = std::min(maxLeft, left + step);
	}
	if (top != bounds.top || left != bounds.left)
		ScrollTo(BPoint(left, top));
	_TrackTo(where);
}

// #pragma mark - dragging

void
BTextView::_DragSelection()
{
	if (fSelStart >= fSelEnd)
		return;
	BMessage drag(B_MIME_DATA);
	drag.AddData("text/plain", B_MIME_TYPE, fText.data() + fSelStart, fSelEnd - fSelStart);
	drag.AddPointer("_text_view_source", this);
	float height;
	BPoint start = PointAt(fSelStart, &height);
	BPoint end = PointAt(fSelEnd, &height);
	BRect rect(start.x, start.y, end.x, end.y + height - 1);
	if (LineAt(fSelStart) != LineAt(fSelEnd)) {
		rect.left = fTextRect.left;
		rect.right = fTextRect.right;
	}
	rect = rect & Bounds();
	if (!rect.IsValid())
		rect = BRect(fClickPoint.x - 8, fClickPoint.y - 8, fClickPoint.x + 8, fClickPoint.y + 8);
	fDraggingOut = true;
	_StopAutoScroll();
	DragMessage(&drag, rect, this);
}

// A drag passing over shows where its text would go.
void
BTextView::_TrackDrop(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW || !AcceptsDrop(dragMessage)) {
		_SetDropOffset(-1);
		return;
	}
	_SetDropOffset(OffsetAt(where));
}

void
BTextView::_SetDropOffset(int32 offset)
{
	if (offset == fDropOffset)
		return;
	if (fDropOffset >= 0)
		_InvalidateCaret(fDropOffset);
	fDropOffset = offset;
	if (offset >= 0)
		_InvalidateCaret(offset);
}

// #pragma mark - focus and caret

void
BTextView::_UpdateActive()
{
	bool active = Window() != nullptr && Window()->IsActive() && IsFocus();
	if (active == fActive)
		return;
	fActive = active;
	if (fSelStart < fSelEnd && fSelectable)
		_InvalidateRange(fSelStart, fSelEnd);
	if (!active)
		fDropOffset = -1;
	_UpdateCaret();
}

// The caret shows (and blinks) at an empty selection of an editable view
// that is active; every change shows it at once.
void
BTextView::_UpdateCaret()
{
	bool wanted = fActive && fEditable && fSelStart == fSelEnd && Window() != nullptr;
	if (!wanted) {
		if (fCaretOn) {
			fCaretOn = false;
			_InvalidateCaret(fSelStart);
		}
		delete fBlinker;
		fBlinker = nullptr;
		return;
	}
	if (!fCaretOn) {
		fCaretOn = true;
		_InvalidateCaret(fSelStart);
	}
	fCaretShownAt = system_time();
	if (fBlinker == nullptr) {
		BMessage blink(kBlinkMessage);
		fBlinker = new BMessageRunner(BMessenger(this), &blink, kBlinkInterval);
	}
}

void
BTextView::_Blink()
{
	bool wanted = fActive && fEditable && fSelStart == fSelEnd;
	if (!wanted) {
		_UpdateCaret();
		return;
	}
	// A caret that was just moved stays on for a whole interval.
	if (fCaretOn && system_time() - fCaretShownAt < kBlinkInterval * 3 / 4)
		return;
	fCaretOn = !fCaretOn;
	if (fCaretOn)
		fCaretShownAt = system_time();
	_InvalidateCaret(fSelStart);
}

void
BTextView::_InvalidateCaret(int32 offset)
{
	float height;
	BPoint point = PointAt(offset, &height);
	float x = floorf(point.x);
	Invalidate(BRect(x - 1, point.y, x + 1, point.y + height - 1));
}
