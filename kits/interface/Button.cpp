/*
 * Draws a push button and turns mouse and key input into Invoke calls. The pressed look is the
 * control's value: MouseDown and MouseMoved switch it on while the pointer is inside, and SetValue
 * redraws when it changes. The tracking flag set in MouseDown decides whether later moves and the
 * release count. Once the button is attached, the window decides which button is the default.
 */
#include "Button.h"

#include <cmath>

#include "Window.h"

namespace {

const rgb_color kFace = {232, 232, 232, 255};
const rgb_color kPressedFace = {184, 184, 184, 255};
const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kFrame = {96, 96, 96, 255};
const rgb_color kDisabledFrame = {160, 160, 160, 255};

}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() = default;

void
BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	// Carries out a MakeDefault(true) that came before there was a window.
	if (fWantsDefault)
		Window()->SetDefaultButton(this);
}

bool
BButton::IsDefault() const
{
	// The window is asked because another button may have become the default since; fWantsDefault
	// counts only while detached.
	return Window() != nullptr ? Window()->DefaultButton() == this : fWantsDefault;
}

void
BButton::MakeDefault(bool state)
{
	fWantsDefault = state;
	BWindow* window = Window();
	// The stored wish is enough until attachment. With a window, false clears the default only if
	// this button holds it, so another default button is left alone.
	if (window == nullptr)
		return;
	if (state)
		window->SetDefaultButton(this);
	else if (window->DefaultButton() == this)
		window->SetDefaultButton(nullptr);
}

void
BButton::Draw(BRect)
{
	bool enabled = IsEnabled();
	bool pressed = enabled && Value() == B_CONTROL_ON;
	rgb_color frameColor = enabled ? kFrame : kDisabledFrame;
	BRect frame = Bounds();
	if (IsDefault()) {
		// The default button wears a second, dark ring.
		SetHighColor(frameColor);
		StrokeRoundRect(frame, 3, 3);
		// Everything below uses the smaller frame, so the ring takes one pixel from each side of
		// the face.
		frame.InsetBy(1, 1);
	}
	SetHighColor(frameColor);
	StrokeRoundRect(frame, 2, 2);
	BRect face = frame.InsetByCopy(1, 1);
	rgb_color faceColor = pressed ? kPressedFace : kFace;
	SetHighColor(faceColor);
	FillRect(face);
	if (pressed) {
		SetHighColor(kShadow);
		StrokeLine(BPoint(face.left, face.bottom), face.LeftTop());
		StrokeLine(face.LeftTop(), BPoint(face.right, face.top));
	} else {
		SetHighColor(kLight);
		StrokeLine(BPoint(face.left, face.bottom - 1), face.LeftTop());
		StrokeLine(face.LeftTop(), BPoint(face.right - 1, face.top));
		SetHighColor(kShadow);
		StrokeLine(BPoint(face.right, face.top + 1), face.RightBottom());
		StrokeLine(face.RightBottom(), BPoint(face.left + 1, face.bottom));
	}

	font_height height;
	GetFontHeight(&height);
	float width = StringWidth(Label());
	// Centres the text, rounded to whole pixels. With face.top 1, a face height of 20, ascent 10
	// and descent 3, the baseline is floor(1 + 13.5 + 0.5) = 15.
	BPoint baseline(floorf(face.left + (face.Width() - width) / 2 + 0.5f),
		floorf(face.top + (face.Height() + height.ascent - height.descent) / 2 + 0.5f));
	// The label moves with the pressed face, and the focus line follows because it is placed from
	// the same baseline.
	if (pressed)
		baseline += BPoint(1, 1);
	SetHighColor(enabled ? ui_color(B_CONTROL_TEXT_COLOR)
						 : tint_color(ViewColor(), B_DISABLED_LABEL_TINT));
	SetLowColor(faceColor);
	SetDrawingMode(B_OP_OVER);
	DrawString(Label(), baseline);
	SetDrawingMode(B_OP_COPY);
	SetLowColor(ViewColor());
	if (IsFocusShown() && enabled) {
		SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
		StrokeLine(BPoint(baseline.x, baseline.y + 2),
			BPoint(baseline.x + ceilf(width) - 1, baseline.y + 2));
	}
}

void
BButton::MouseDown(BPoint)
{
	if (!IsEnabled())
		return;
	SetTracking(true);
	SetValue(B_CONTROL_ON);
	// Keeps pointer events coming while the mouse is outside the button; otherwise a release there
	// would not end the tracking.
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void
BButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!IsTracking())
		return;
	SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}

void
BButton::MouseUp(BPoint where)
{
	if (!IsTracking())
		return;
	SetTracking(false);
	// The value is reset before Invoke, so the message carries B_CONTROL_OFF and the button is no
	// longer pressed when it is sent.
	SetValue(B_CONTROL_OFF);
	// Enabled is tested again because the button can be disabled while it is held.
	if (IsEnabled() && Bounds().Contains(where))
		Invoke();
}

void
BButton::KeyDown(const char* bytes, int32 numBytes)
{
	// Replaces the toggling of BControl::KeyDown: the value stays as it is. A disabled button
	// still consumes the key.
	if (numBytes == 1 && (bytes[0] == B_ENTER || bytes[0] == B_SPACE)) {
		if (IsEnabled())
			Invoke();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void
BButton::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	if (width != nullptr)
		*width = ceilf(StringWidth(Label())) + 20;
	if (height != nullptr)
		*height = ceilf(fh.ascent + fh.descent) + 11;
}
