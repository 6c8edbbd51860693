/*
 * Draws a radio button and keeps at most one of a set of siblings on when a button is turned on.
 * Mouse handlers pass the press to BControl's press tracking; a completed click, Space or Enter
 * runs SetValue and then Invoke. SetValue stores the new state before it turns the siblings off,
 * and each of those goes through its own SetValue.
 */
#include "RadioButton.h"

#include <cmath>

#include "Window.h"

namespace {

const float kDotSize = 12;   // Width() of the circle: 13 pixels
const float kLabelGap = 6;

const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kDark = {96, 96, 96, 255};
const rgb_color kPressedFill = {200, 200, 200, 255};
const rgb_color kMark = {0, 0, 0, 255};

}  // namespace

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BRadioButton::~BRadioButton() = default;

void
BRadioButton::Draw(BRect)
{
	bool enabled = IsEnabled();
	BRect bounds = Bounds();
	// Centres the circle vertically on a whole pixel: with a bounds height of 17, (17 - 12) / 2 =
	// 2.5 becomes 2.
	float top = floorf(bounds.top + (bounds.Height() - kDotSize) / 2);
	BRect circle(bounds.left + 1, top, bounds.left + 1 + kDotSize, top + kDotSize);
	rgb_color panel = ViewColor();

	SetHighColor(kLight);
	FillEllipse(circle);
	if (!enabled)
		SetHighColor(tint_color(panel, B_LIGHTEN_1_TINT));
	else
		SetHighColor(IsPressedInside() ? kPressedFill : kLight);
	FillEllipse(circle.InsetByCopy(1, 1));
	SetHighColor(enabled ? kDark : kShadow);
	StrokeEllipse(circle.InsetByCopy(0.5f, 0.5f));
	if (Value() != B_CONTROL_OFF) {
		SetHighColor(enabled ? kMark : kShadow);
		FillEllipse(circle.InsetByCopy(3.5f, 3.5f));
	}

	font_height height;
	GetFontHeight(&height);
	BPoint baseline(circle.right + kLabelGap,
		floorf(bounds.top + (bounds.Height() + height.ascent - height.descent) / 2 + 0.5f));
	SetHighColor(enabled ? ui_color(B_CONTROL_TEXT_COLOR)
						 : tint_color(panel, B_DISABLED_LABEL_TINT));
	// B_OP_OVER leaves the background between the glyphs alone; copy mode is restored for later
	// drawing.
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
BRadioButton::SetValue(int32 value)
{
	if (value != B_CONTROL_OFF)
		value = B_CONTROL_ON;
	// An unchanged value ends here, so siblings that are already off do no work.
	if (value == Value())
		return;
	BControl::SetValue(value);
	if (value == B_CONTROL_ON)
		_TurnOffSiblings();
}

void
BRadioButton::_TurnOffSiblings()
{
	// This button may sit anywhere among its siblings, so the walk rewinds to the first one.
	BView* first = this;
	while (BView* previous = first->PreviousSibling())
		first = previous;
	for (BView* sibling = first; sibling != nullptr; sibling = sibling->NextSibling()) {
		if (sibling == this)
			continue;
		if (BRadioButton* radio = dynamic_cast<BRadioButton*>(sibling))
			radio->SetValue(B_CONTROL_OFF);
	}
}

void
BRadioButton::MouseDown(BPoint)
{
	BeginPress();
}

void
BRadioButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
	PressMoved(where);
}

void
BRadioButton::MouseUp(BPoint where)
{
	if (EndPress(where)) {
		// The value changes before Invoke, so whoever is invoked finds the button on. A button
		// already on still invokes.
		SetValue(B_CONTROL_ON);
		Invoke();
	}
}

void
BRadioButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		if (IsEnabled()) {
			SetValue(B_CONTROL_ON);
			Invoke();
		}
		// A disabled button swallows the key too.
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void
BRadioButton::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	// Matches Draw's layout: the label starts at 1 + 12 + 6 = 19, so a 40 wide label asks for 61.
	if (width != nullptr)
		*width = 1 + kDotSize + kLabelGap + ceilf(StringWidth(Label())) + 2;
	if (height != nullptr)
		*height = fmaxf(15, ceilf(fh.ascent + fh.descent) + 3);
}
