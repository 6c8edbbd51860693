/*
 * Implements a scroll bar that drives a target view. Presses, thumb drags, repeat ticks and the
 * wheel all end in SetValue, which clamps, redraws and calls ValueChanged to scroll the target.
 * One set of geometry helpers serves both hit testing and drawing, measuring along the bar so that
 * the two orientations share their code. The bar and its target point at each other, and SetTarget
 * keeps both ends in step.
 */
#include "ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "Message.h"
#include "MessageRunner.h"
#include "Window.h"

QB_REGISTER_ARCHIVABLE(BScrollBar);

namespace {

const uint32 kRepeat = '_SBR';
// In microseconds, so a held part steps up to 20 times a second.
const bigtime_t kRepeatInterval = 50000;
const float kMinThumb = 12.0f;

const rgb_color kPanel = {216, 216, 216, 255};
const rgb_color kTrack = {184, 184, 184, 255};
const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kDark = {108, 108, 108, 255};
const rgb_color kArrow = {0, 0, 0, 255};
const rgb_color kArrowDisabled = {152, 152, 152, 255};

// The bar stretches along its own direction and sticks to the right or bottom edge.
uint32
_ModeFor(orientation direction)
{
	return direction == B_VERTICAL ? (B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT)
								   : (B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
}

}  // namespace

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
	orientation direction)
	: BView(frame, name, _ModeFor(direction), B_WILL_DRAW | B_FRAME_EVENTS),
	  fMin(min),
	  fMax(std::max(min, max)),
	  fValue(min),
	  fOrientation(direction)
{
	SetViewColor(kPanel);
	SetTarget(target);
}

BScrollBar::BScrollBar(BMessage* archive)
	: BView(archive),
	  fMin(archive ? archive->GetFloat("_range", 0) : 0),
	  fMax(0),
	  fValue(archive ? archive->GetFloat("_val", 0) : 0),
	  fOrientation(archive && archive->GetInt32("_orient", B_VERTICAL) == B_HORIZONTAL
			  ? B_HORIZONTAL
			  : B_VERTICAL)
{
	if (archive) {
		float range;
		// Index 0 of "_range" is the minimum and index 1 the maximum, in the order Archive adds
		// them; "_steps" likewise holds the small step before the large one.
		if (archive->FindFloat("_range", 1, &range) == B_OK)
			fMax = std::max(fMin, range);
		archive->FindFloat("_steps", 0, &fSmallStep);
		archive->FindFloat("_steps", 1, &fLargeStep);
		archive->FindFloat("_prop", &fProportion);
	}
	// Clamped last, once both ends of the range are known.
	fValue = _Clamp(fValue);
}

BScrollBar::~BScrollBar()
{
	_StopRepeating();
	// Clears the target's pointer to this bar before the bar goes away. The cast picks the BView
	// overload, as a bare nullptr would fit the name overload too.
	SetTarget((BView*)nullptr);
}

BArchivable*
BScrollBar::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BScrollBar"))
		return nullptr;
	return new BScrollBar(archive);
}

status_t
BScrollBar::Archive(BMessage* archive, bool deep) const
{
	status_t status = BView::Archive(archive, deep);
	if (status != B_OK)
		return status;
	archive->AddFloat("_range", fMin);
	archive->AddFloat("_range", fMax);
	archive->AddFloat("_steps", fSmallStep);
	archive->AddFloat("_steps", fLargeStep);
	archive->AddFloat("_val", fValue);
	archive->AddInt32("_orient", (int32)fOrientation);
	archive->AddFloat("_prop", fProportion);
	return B_OK;
}

void
BScrollBar::AttachedToWindow()
{
	// Resolves a target name that was set before the bar had a window to search.
	if (fTarget == nullptr && !fTargetName.empty() && Window() != nullptr)
		SetTarget(Window()->FindView(fTargetName.c_str()));
}

// #pragma mark - value

float
BScrollBar::_Clamp(float value) const
{
	return std::clamp(value, fMin, fMax);
}

// Stores the value before ValueChanged runs, so code called from there already reads the new one.
// An unchanged value neither redraws nor scrolls.
void
BScrollBar::SetValue(float value)
{
	value = _Clamp(value);
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
	ValueChanged(value);
}

// Same as SetValue but without ValueChanged, so following the target does not scroll it again.
void
BScrollBar::_SetValueFromTarget(float value)
{
	value = _Clamp(value);
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

void
BScrollBar::ValueChanged(float newValue)
{
	if (fTarget == nullptr)
		return;
	// Only the bar's own axis changes; the other coordinate is passed back as it is.
	BRect bounds = fTarget->Bounds();
	if (fOrientation == B_HORIZONTAL)
		fTarget->ScrollTo(BPoint(newValue, bounds.top));
	else
		fTarget->ScrollTo(BPoint(bounds.left, newValue));
}

void
BScrollBar::SetProportion(float proportion)
{
	proportion = std::clamp(proportion, 0.0f, 1.0f);
	if (proportion == fProportion)
		return;
	fProportion = proportion;
	Invalidate();
}

void
BScrollBar::SetRange(float min, float max)
{
	// Keeps min <= max, which std::clamp requires.
	if (max < min)
		max = min;
	if (min == fMin && max == fMax)
		return;
	fMin = min;
	fMax = max;
	Invalidate();
	// SetValue does the clamping and sees a change, so the target scrolls along. With value 80,
	// shrinking 0..100 to 0..50 moves it to 50.
	if (fValue != _Clamp(fValue))
		SetValue(fValue);
}

void
BScrollBar::GetRange(float* min, float* max) const
{
	if (min)
		*min = fMin;
	if (max)
		*max = fMax;
}

void
BScrollBar::SetSteps(float smallStep, float largeStep)
{
	fSmallStep = smallStep;
	fLargeStep = largeStep;
}

void
BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
	if (smallStep)
		*smallStep = fSmallStep;
	if (largeStep)
		*largeStep = fLargeStep;
}

// Links the bar and the target's slot for this orientation, undoing the old link first. A null
// target only unlinks and leaves the stored name alone.
void
BScrollBar::SetTarget(BView* target)
{
	if (fTarget == target)
		return;
	if (fTarget != nullptr) {
		BScrollBar*& slot = fOrientation == B_VERTICAL ? fTarget->fVerticalBar
													   : fTarget->fHorizontalBar;
		// The slot may belong to another bar by now, which must stay linked.
		if (slot == this)
			slot = nullptr;
	}
	fTarget = target;
	if (target != nullptr) {
		fTargetName = target->Name() ? target->Name() : "";
		BScrollBar*& slot = fOrientation == B_VERTICAL ? target->fVerticalBar
													   : target->fHorizontalBar;
		// A view has one bar per orientation, so the bar being replaced loses its target.
		if (slot != nullptr && slot != this)
			slot->fTarget = nullptr;
		slot = this;
	}
}

void
BScrollBar::SetTarget(const char* targetName)
{
	fTargetName = targetName ? targetName : "";
	if (Window() != nullptr)
		SetTarget(Window()->FindView(fTargetName.c_str()));
}

// #pragma mark - geometry

float
BScrollBar::_Length() const
{
	BRect bounds = Bounds();
	// Width and height are differences between inclusive edges, so a bar of 15 pixels reports 14;
	// the + 1 gives the pixel count.
	return (fOrientation == B_VERTICAL ? bounds.Height() : bounds.Width()) + 1;
}

float
BScrollBar::_Thickness() const
{
	BRect bounds = Bounds();
	return (fOrientation == B_VERTICAL ? bounds.Width() : bounds.Height()) + 1;
}

// Arrows are squares at both ends; the thumb moves in the track between.
void
BScrollBar::_ThumbExtent(float* start, float* size) const
{
	float arrow = _Thickness();
	float track = std::max(0.0f, _Length() - 2 * arrow);
	// With length 200, thickness 15 and proportion 0.2, the track is 170 and the thumb 34. Value
	// 50 in 0..100 then gives the offset 136 * 50 / 100 = 68 and a start of 83. Without a
	// proportion the thumb is square.
	float thumb = fProportion > 0 ? roundf(track * fProportion) : arrow;
	// The track has the last word over the minimum size, so a short bar gets a smaller thumb, down
	// to 0.
	thumb = std::min(track, std::max(thumb, kMinThumb));
	float range = fMax - fMin;
	float offset = range > 0 ? roundf((track - thumb) * (fValue - fMin) / range) : 0;
	*start = arrow + offset;
	*size = thumb;
}

float
BScrollBar::_Along(BPoint point) const
{
	BRect bounds = Bounds();
	return fOrientation == B_VERTICAL ? point.y - bounds.top : point.x - bounds.left;
}

BScrollBar::Part
BScrollBar::_PartAt(BPoint point) const
{
	if (!Bounds().Contains(point) || !_IsEnabled())
		return kNone;
	float along = _Along(point);
	float arrow = _Thickness();
	float length = _Length();
	// Coordinates name pixel centres, so a part ends half a pixel past its last one: a 15 pixel
	// arrow covers 0..14 and ends at 14.5.
	if (along < arrow - 0.5f)
		return kArrowBack;
	if (along >= length - arrow - 0.5f)
		return kArrowForward;
	float start, size;
	_ThumbExtent(&start, &size);
	if (along < start - 0.5f)
		return kPageBack;
	if (along >= start + size - 0.5f)
		return kPageForward;
	return kThumb;
}

// Both start and end are inclusive offsets along the bar; callers pass start + size - 1 as the
// end.
BRect
BScrollBar::_PartRect(float start, float end) const
{
	BRect bounds = Bounds();
	if (fOrientation == B_VERTICAL)
		return BRect(bounds.left, bounds.top + start, bounds.right, bounds.top + end);
	return BRect(bounds.left + start, bounds.top, bounds.left + end, bounds.bottom);
}

// #pragma mark - input

void
BScrollBar::_StepFor(Part part)
{
	switch (part) {
		case kArrowBack:
			SetValue(fValue - fSmallStep);
			break;
		case kArrowForward:
			SetValue(fValue + fSmallStep);
			break;
		case kPageBack:
			SetValue(fValue - fLargeStep);
			break;
		case kPageForward:
			SetValue(fValue + fLargeStep);
			break;
		default:
			break;
	}
}

void
BScrollBar::MouseDown(BPoint where)
{
	Part part = _PartAt(where);
	if (part == kNone)
		return;
	fPressed = part;
	fPressedInside = true;
	fPointer = where;
	// Keeps pointer events coming while the pointer is outside the bar, so the release is noticed
	// there too.
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
	if (part == kThumb) {
		float start, size;
		_ThumbExtent(&start, &size);
		// Remembers where on the thumb the pointer took hold, so that the thumb does not jump when
		// the drag begins.
		fGrab = _Along(where) - start;
	} else {
		_StepFor(part);
		bigtime_t delay;
		get_key_repeat_delay(&delay);
		// The first step has just been made. The runner ticks from the start, but MessageReceived
		// ignores ticks until this time, which gives the initial delay.
		fRepeatAt = system_time() + delay;
		BMessage repeat(kRepeat);
		// A second press can arrive before the first is released; its runner must not be leaked.
		delete fRepeater;
		fRepeater = new BMessageRunner(BMessenger(this), &repeat, kRepeatInterval);
	}
	Invalidate();
}

void
BScrollBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fPressed == kNone)
		return;
	fPointer = where;
	if (fPressed == kThumb) {
		float arrow = _Thickness();
		float start, size;
		_ThumbExtent(&start, &size);
		// The distance the thumb can travel, not the whole track. If it is zero there is nothing
		// to drag and the division below would fail.
		float track = _Length() - 2 * arrow - size;
		if (track <= 0)
			return;
		float position = std::clamp(_Along(where) - fGrab - arrow, 0.0f, track);
		// The inverse of _ThumbExtent, rounded to a whole value: with a travel of 136, position 68
		// in the range 0..100 gives 50.
		SetValue(roundf(fMin + (fMax - fMin) * position / track));
		return;
	}
	// Paging moves the thumb and with it the page areas, so a page press counts as inside anywhere
	// on the bar. An arrow press needs the pointer on that arrow.
	bool inside = _PartAt(where) == fPressed
		|| ((fPressed == kPageBack || fPressed == kPageForward) && Bounds().Contains(where));
	if (inside != fPressedInside) {
		fPressedInside = inside;
		Invalidate();
	}
}

void
BScrollBar::MouseUp(BPoint)
{
	if (fPressed == kNone)
		return;
	fPressed = kNone;
	_StopRepeating();
	Invalidate();
}

void
BScrollBar::_StopRepeating()
{
	delete fRepeater;
	fRepeater = nullptr;
}

void
BScrollBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kRepeat: {
			// A tick that was already queued can arrive after the release; it must not step.
			if (fPressed == kNone || fPressed == kThumb) {
				_StopRepeating();
				return;
			}
			// Leaving the pressed part pauses the repeat without ending it, so coming back resumes
			// the steps.
			if (system_time() < fRepeatAt || !fPressedInside)
				return;
			// Paging stops once the thumb is under the pointer.
			if ((fPressed == kPageBack || fPressed == kPageForward) && _PartAt(fPointer) == kThumb)
				return;
			_StepFor(fPressed);
			return;
		}
		case B_MOUSE_WHEEL_CHANGED: {
			float delta = fOrientation == B_VERTICAL ? message->GetFloat("be:wheel_delta_y", 0)
													 : message->GetFloat("be:wheel_delta_x", 0);
			// A horizontal bar also follows an ordinary vertical wheel when there is no sideways
			// movement.
			if (delta == 0 && fOrientation == B_HORIZONTAL)
				delta = message->GetFloat("be:wheel_delta_y", 0);
			// Three small steps per wheel unit: a delta of 1 with a small step of 5 moves the
			// value by 15.
			SetValue(fValue + delta * fSmallStep * 3);
			return;
		}
	}
	BView::MessageReceived(message);
}

// #pragma mark - drawing

void
BScrollBar::_DrawArrow(BRect rect, bool back, bool pressed, bool enabled)
{
	SetHighColor(pressed ? kShadow : kPanel);
	FillRect(rect.InsetByCopy(1, 1));
	// A raised square, sunken while pressed.
	SetHighColor(pressed ? kDark : kLight);
	StrokeLine(BPoint(rect.left, rect.bottom), rect.LeftTop());
	StrokeLine(rect.LeftTop(), BPoint(rect.right, rect.top));
	SetHighColor(pressed ? kLight : kShadow);
	StrokeLine(BPoint(rect.right, rect.top + 1), rect.RightBottom());
	StrokeLine(rect.RightBottom(), BPoint(rect.left + 1, rect.bottom));

	BPoint center((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
	// Whole coordinates keep the triangle symmetric about a pixel centre.
	center.x = floorf(center.x);
	center.y = floorf(center.y);
	// Half the triangle's base: a 15 pixel square has width 14, so r is floor(10 / 3) = 3.
	float r = floorf((rect.Width() - 4) / 3);
	SetHighColor(enabled ? kArrow : kArrowDisabled);
	if (fOrientation == B_VERTICAL) {
		if (back)
			FillTriangle(BPoint(center.x - r, center.y + r / 2), BPoint(center.x + r, center.y + r / 2),
				BPoint(center.x, center.y - r / 2 - 1));
		else
			FillTriangle(BPoint(center.x - r, center.y - r / 2), BPoint(center.x + r, center.y - r / 2),
				BPoint(center.x, center.y + r / 2 + 1));
	} else {
		if (back)
			FillTriangle(BPoint(center.x + r / 2, center.y - r), BPoint(center.x + r / 2, center.y + r),
				BPoint(center.x - r / 2 - 1, center.y));
		else
			FillTriangle(BPoint(center.x - r / 2, center.y - r), BPoint(center.x - r / 2, center.y + r),
				BPoint(center.x + r / 2 + 1, center.y));
	}
}

void
BScrollBar::Draw(BRect)
{
	bool enabled = _IsEnabled();
	float arrow = _Thickness();
	float length = _Length();
	BRect bounds = Bounds();

	SetHighColor(enabled ? kTrack : kPanel);
	FillRect(bounds);
	SetHighColor(kShadow);
	StrokeRect(bounds);

	// An arrow is drawn as disabled when the value is already at that end.
	_DrawArrow(_PartRect(0, arrow - 1), true, fPressed == kArrowBack && fPressedInside,
		enabled && fValue > fMin);
	_DrawArrow(_PartRect(length - arrow, length - 1), false,
		fPressed == kArrowForward && fPressedInside, enabled && fValue < fMax);
	if (!enabled)
		return;

	float start, size;
	_ThumbExtent(&start, &size);
	// No room is left for a thumb between the arrows.
	if (size < 2)
		return;
	BRect thumb = _PartRect(start, start + size - 1);
	SetHighColor(kPanel);
	FillRect(thumb.InsetByCopy(1, 1));
	SetHighColor(kLight);
	StrokeLine(BPoint(thumb.left, thumb.bottom - 1), thumb.LeftTop());
	StrokeLine(thumb.LeftTop(), BPoint(thumb.right - 1, thumb.top));
	SetHighColor(kDark);
	StrokeLine(BPoint(thumb.right, thumb.top), thumb.RightBottom());
	StrokeLine(thumb.RightBottom(), BPoint(thumb.left, thumb.bottom));
	// Three grip lines in the middle of the thumb.
	if (size >= 14) {
		// For a thumb starting at 83 with size 34 the middle is 100, and the lines fall at 98, 100
		// and 102.
		float middle = floorf(start + size / 2);
		for (float line = middle - 2; line <= middle + 2; line += 2) {
			BRect grip = _PartRect(line, line);
			if (fOrientation == B_VERTICAL)
				grip.InsetBy(3, 0);
			else
				grip.InsetBy(0, 3);
			SetHighColor(kShadow);
			StrokeLine(grip.LeftTop(), grip.RightBottom());
		}
	}
}
