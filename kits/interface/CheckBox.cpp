/*
 * Draws a box with a label and flips the value when a press ends inside the control. The mouse
 * methods pass the press to BeginPress, PressMoved and EndPress of BControl, which track it and
 * request redraws, and Draw shows it through IsPressedInside. The value does not change until the
 * release. Keys are left to BControl::KeyDown, which toggles in the same way.
 */
#include "CheckBox.h"

#include <cmath>

#include "Window.h"

namespace {

const float kBoxSize = 12;   // Width() of the box: 13 pixels
const float kLabelGap = 6;

const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kDark = {96, 96, 96, 255};
const rgb_color kPressedFill = {200, 200, 200, 255};
const rgb_color kMark = {0, 0, 0, 255};

}  // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

void
BCheckBox::Draw(BRect)
{
	bool enabled = IsEnabled();
	BRect bounds = Bounds();
	// Centres the box on a whole pixel: with a bounds height of 15, (15 - 12) / 2 = 1.5 becomes 1,
	// and the box covers rows 1 to 13.
	float top = floorf(bounds.top + (bounds.Height() - kBoxSize) / 2);
	BRect box(bounds.left + 1, top, bounds.left + 1 + kBoxSize, top + kBoxSize);
	rgb_color panel = ViewColor();

	// Sunken: shadow top and left, light bottom and right, then a darker
	// inner ring.
	SetHighColor(enabled ? kShadow : tint_color(panel, B_DARKEN_1_TINT));
	// The shadow lines stop one pixel short, leaving the top right and bottom left corners to the
	// light lines.
	StrokeLine(BPoint(box.left, box.bottom - 1), box.LeftTop());
	StrokeLine(box.LeftTop(), BPoint(box.right - 1, box.top));
	SetHighColor(kLight);
	StrokeLine(BPoint(box.right, box.top), box.RightBottom());
	StrokeLine(box.RightBottom(), BPoint(box.left, box.bottom));
	BRect inner = box.InsetByCopy(1, 1);
	SetHighColor(enabled ? kDark : kShadow);
	StrokeLine(BPoint(inner.left, inner.bottom), inner.LeftTop());
	StrokeLine(inner.LeftTop(), BPoint(inner.right, inner.top));
	// The inner ring has only a left and a top line, so the fill reaches the inner rectangle's
	// right and bottom edges.
	BRect fill(inner.left + 1, inner.top + 1, inner.right, inner.bottom);
	if (!enabled)
		SetHighColor(tint_color(panel, B_LIGHTEN_1_TINT));
	else
		SetHighColor(IsPressedInside() ? kPressedFill : kLight);
	FillRect(fill);

	// Any value other than B_CONTROL_OFF shows the mark, matching the test in MouseUp.
	if (Value() != B_CONTROL_OFF) {
		SetHighColor(enabled ? kMark : kShadow);
		// With bounds.left 0 the box spans columns 1 to 13, the fill 3 to 12 and the mark 5 to 10.
		// Each diagonal is two neighbouring lines, which makes it thicker.
		BRect mark = fill.InsetByCopy(2, 2);
		StrokeLine(mark.LeftTop(), mark.RightBottom());
		StrokeLine(BPoint(mark.left + 1, mark.top), BPoint(mark.right, mark.bottom - 1));
		StrokeLine(BPoint(mark.left, mark.bottom), BPoint(mark.right, mark.top));
		StrokeLine(BPoint(mark.left + 1, mark.bottom), BPoint(mark.right, mark.top + 1));
	}

	font_height height;
	GetFontHeight(&height);
	BPoint baseline(box.right + kLabelGap,
		floorf(bounds.top + (bounds.Height() + height.ascent - height.descent) / 2 + 0.5f));
	SetHighColor(enabled ? ui_color(B_CONTROL_TEXT_COLOR)
						 : tint_color(panel, B_DISABLED_LABEL_TINT));
	SetDrawingMode(B_OP_OVER);
	DrawString(Label(), baseline);
	SetDrawingMode(B_OP_COPY);
	if (IsFocusShown() && enabled) {
		SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
		StrokeLine(BPoint(baseline.x, baseline.y + 2),
			BPoint(baseline.x + ceilf(StringWidth(Label())) - 1, baseline.y + 2));
	}
}

void
BCheckBox::MouseDown(BPoint)
{
	BeginPress();
}

void
BCheckBox::MouseMoved(BPoint where, uint32, const BMessage*)
{
	PressMoved(where);
}

void
BCheckBox::MouseUp(BPoint where)
{
	// EndPress must run on every release, as it also clears the tracking. The value is set before
	// Invoke because Invoke copies it into the message.
	if (EndPress(where)) {
		SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
		Invoke();
	}
}

void
BCheckBox::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	// Follows the layout in Draw: a label 40 wide gives 1 + 12 + 6 + 40 + 2 = 61.
	if (width != nullptr)
		*width = 1 + kBoxSize + kLabelGap + ceilf(StringWidth(Label())) + 2;
	if (height != nullptr)
		*height = fmaxf(15, ceilf(fh.ascent + fh.descent) + 3);
}
