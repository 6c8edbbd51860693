/*
 * Draws a bevelled push button and turns clicks and keys into calls of its action. The mouse
 * methods share two flags: fTracking holds from press to release, while fPressed also follows
 * whether the pointer is inside. Each change invalidates the view, and Draw picks the sunken or
 * raised look from fPressed. A release inside and the Enter or Space key both end in Push.
 */
#include "PanelButton.h"

#include <cmath>

#include "Window.h"

namespace BPrivate {

namespace {

const rgb_color kPanel = {216, 216, 216, 255};
const rgb_color kFace = {232, 232, 232, 255};
const rgb_color kPressedFace = {184, 184, 184, 255};
const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kFrame = {96, 96, 96, 255};
const rgb_color kText = {0, 0, 0, 255};
const rgb_color kFocus = {0, 0, 229, 255};

}  // namespace

PanelButton::PanelButton(BRect frame, const char* name, const char* label,
	std::function<void()> action, uint32 resizingMode)
	: BView(frame, name, resizingMode, B_WILL_DRAW | B_NAVIGABLE),
	  fLabel(label ? label : ""),
	  fAction(std::move(action))
{
	SetViewColor(kPanel);
	SetLowColor(kFace);
}

float
PanelButton::PreferredWidth() const
{
	// 20 is both margins together: a label 43.2 wide gives 44 + 20 = 64.
	return ceilf(StringWidth(fLabel.c_str())) + 20;
}

bool
PanelButton::_IsDefault() const
{
	return Window() != nullptr && Window()->DefaultButton<BView>() == this;
}

void
PanelButton::Draw(BRect)
{
	BRect frame = Bounds();
	if (_IsDefault()) {
		// The default button wears a second, dark ring.
		SetHighColor(kFrame);
		StrokeRoundRect(frame, 3, 3);
		// Everything below uses the inset frame, so a default button's face is one pixel smaller
		// on each side.
		frame.InsetBy(1, 1);
	}
	SetHighColor(kFrame);
	StrokeRoundRect(frame, 2, 2);
	BRect face = frame.InsetByCopy(1, 1);
	SetHighColor(fPressed ? kPressedFace : kFace);
	FillRect(face);
	if (!fPressed) {
		SetHighColor(kLight);
		// Light and shadow both stop short of the bottom left and top right corners, which keep
		// the face colour.
		StrokeLine(BPoint(face.left, face.bottom - 1), face.LeftTop());
		StrokeLine(face.LeftTop(), BPoint(face.right - 1, face.top));
		SetHighColor(kShadow);
		StrokeLine(BPoint(face.right, face.top + 1), face.RightBottom());
		StrokeLine(face.RightBottom(), BPoint(face.left + 1, face.bottom));
	}

	font_height height;
	GetFontHeight(&height);
	float width = StringWidth(fLabel.c_str());
	// Centres the ascent and descent on the face, on whole pixels: top 1, height 22, ascent 10,
	// descent 3 give 1 + 29 / 2 + 0.5 = 16.
	BPoint baseline(floorf(face.left + (face.Width() - width) / 2),
		floorf(face.top + (face.Height() + height.ascent - height.descent) / 2 + 0.5f));
	SetHighColor(kText);
	SetLowColor(fPressed ? kPressedFace : kFace);
	SetDrawingMode(B_OP_OVER);
	DrawString(fLabel.c_str(), baseline);
	SetDrawingMode(B_OP_COPY);
	if (IsFocus() && !_IsDefault()) {
		SetHighColor(kFocus);
		StrokeLine(BPoint(baseline.x, baseline.y + 2), BPoint(baseline.x + width, baseline.y + 2));
	}
}

void
PanelButton::MouseDown(BPoint)
{
	fTracking = true;
	fPressed = true;
	// Keeps pointer events coming while the pointer is outside, so MouseUp still ends the
	// tracking.
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
	Invalidate();
}

void
PanelButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fTracking)
		return;
	bool inside = Bounds().Contains(where);
	if (inside != fPressed) {
		fPressed = inside;
		Invalidate();
	}
}

void
PanelButton::MouseUp(BPoint where)
{
	if (!fTracking)
		return;
	fTracking = false;
	fPressed = false;
	Invalidate();
	// The action runs last, once the flags are reset, as it may do anything.
	if (Bounds().Contains(where))
		Push();
}

void
PanelButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_ENTER || bytes[0] == B_SPACE)) {
		Push();
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void
PanelButton::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	Invalidate();
}

void
PanelButton::Push()
{
	// Calling an empty std::function would throw.
	if (fAction)
		fAction();
}

}  // namespace BPrivate
