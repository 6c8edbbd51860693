/*
 * Joins a drawn label and box to a text field child that does the editing. The divider splits the
 * control: _BoxFrame derives the box from it, and _LayoutField fits the field inside, so a change
 * of size or divider must go through _LayoutField. Focus is passed to the field, and Draw asks the
 * field whether to show the focus ring. The enabled state is pushed into the field by
 * _UpdateFieldLook, whose background colour Draw reuses for the ring next to the text.
 */
#include "TextControl.h"

#include <algorithm>
#include <cmath>

#include "Window.h"
#include "private/TextInput.h"

using BPrivate::TextInput;

namespace {

const float kLabelInset = 3;
const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kDark = {96, 96, 96, 255};

}  // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
	BMessage* message, uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, (flags & ~B_NAVIGABLE) | B_FRAME_EVENTS),
	  fDivider(0)
{
	// A label 40.3 pixels wide gives 41 + 6 = 47, an inset on both sides. Without a label the box
	// starts at the left edge.
	if (label != nullptr && label[0] != '\0')
		fDivider = ceilf(StringWidth(label)) + 2 * kLabelInset;
	fField = new TextInput(BRect(0, 0, 10, 10), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		flags & B_NAVIGABLE);
	float height;
	GetPreferredSize(nullptr, &height);
	// The height given in frame is replaced by the one the font needs. This has to come before
	// _LayoutField, which measures the bounds.
	ResizeTo(Bounds().Width(), height);
	_LayoutField();
	fField->SetTextQuietly(text);
	AddChild(fField);
}

BTextControl::~BTextControl() = default;

void
BTextControl::AttachedToWindow()
{
	BControl::AttachedToWindow();
	_UpdateFieldLook();
}

BRect
BTextControl::_BoxFrame() const
{
	BRect bounds = Bounds();
	return BRect(bounds.left + fDivider, bounds.top, bounds.right, bounds.bottom);
}

void
BTextControl::_LayoutField()
{
	// The two pixels hold the outer and inner rings that Draw strokes. If the divider leaves too
	// little room the inset rect turns inside out, so its width is set to zero instead of going
	// negative.
	BRect field = _BoxFrame().InsetByCopy(2, 2);
	if (!field.IsValid())
		field.right = field.left;
	fField->MoveTo(field.LeftTop());
	fField->ResizeTo(field.Width(), field.Height());
	fField->FitTextRect();
}

void
BTextControl::_UpdateFieldLook()
{
	bool enabled = IsEnabled();
	fField->MakeEditable(enabled);
	fField->MakeSelectable(enabled);
	rgb_color background = enabled ? ui_color(B_DOCUMENT_BACKGROUND_COLOR)
								   : tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_LIGHTEN_1_TINT);
	fField->SetViewColor(background);
	fField->SetLowColor(background);
	rgb_color textColor = enabled ? ui_color(B_DOCUMENT_TEXT_COLOR)
								  : tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT);
	// The null font and zero mode leave the font as it is, so just the colour changes.
	fField->SetFontAndColor(nullptr, 0, &textColor);
	fField->Invalidate();
}

void
BTextControl::Draw(BRect)
{
	bool enabled = IsEnabled();
	BRect bounds = Bounds();
	if (fDivider > 0 && Label()[0] != '\0') {
		font_height height;
		GetFontHeight(&height);
		float width = StringWidth(Label());
		float x = kLabelInset;
		if (fLabelAlignment == B_ALIGN_RIGHT)
			x = fDivider - kLabelInset - width;
		else if (fLabelAlignment == B_ALIGN_CENTER)
			x = floorf((fDivider - width) / 2);
		// With 22 rows, ascent 11 and descent 3 this is (22 + 11 - 3) / 2 = 15, which leaves four
		// rows above and below the text.
		float baseline = floorf(bounds.top
			+ (bounds.Height() + 1 + height.ascent - height.descent) / 2);
		SetHighColor(enabled ? ui_color(B_CONTROL_TEXT_COLOR)
							 : tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT));
		SetDrawingMode(B_OP_OVER);
		DrawString(Label(), BPoint(x, baseline));
		SetDrawingMode(B_OP_COPY);
	}

	BRect box = _BoxFrame();
	BRect inner = box.InsetByCopy(1, 1);
	// The ring depends on the window being active as well as on the field's focus, which is why
	// WindowActivated redraws a focused control.
	bool focused = enabled && fField->IsFocus() && Window() != nullptr && Window()->IsActive()
		&& !IsPrinting();
	if (focused) {
		SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
		StrokeRect(box);
		SetHighColor(fField->ViewColor());
		StrokeRect(inner);
		return;
	}
	// Sunken: shadow above and left, light below and right, and a darker
	// ring inside.
	SetHighColor(enabled ? kShadow : tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_1_TINT));
	StrokeLine(BPoint(box.left, box.bottom - 1), box.LeftTop());
	StrokeLine(box.LeftTop(), BPoint(box.right - 1, box.top));
	SetHighColor(kLight);
	StrokeLine(BPoint(box.right, box.top), box.RightBottom());
	StrokeLine(box.RightBottom(), BPoint(box.left, box.bottom));
	SetHighColor(enabled ? kDark : kShadow);
	StrokeLine(BPoint(inner.left, inner.bottom - 1), inner.LeftTop());
	StrokeLine(inner.LeftTop(), BPoint(inner.right - 1, inner.top));
	SetHighColor(fField->ViewColor());
	StrokeLine(BPoint(inner.right, inner.top), inner.RightBottom());
	StrokeLine(inner.RightBottom(), BPoint(inner.left, inner.bottom));
}

void
BTextControl::MouseDown(BPoint)
{
	if (IsEnabled() && !fField->IsFocus())
		fField->MakeFocus(true);
}

void
BTextControl::FrameResized(float newWidth, float newHeight)
{
	BControl::FrameResized(newWidth, newHeight);
	_LayoutField();
	Invalidate();
}

void
BTextControl::MakeFocus(bool focus)
{
	fField->MakeFocus(focus);
}

void
BTextControl::WindowActivated(bool active)
{
	BControl::WindowActivated(active);
	if (fField->IsFocus())
		Invalidate();
}

void
BTextControl::SetEnabled(bool enabled)
{
	if (enabled == IsEnabled())
		return;
	BControl::SetEnabled(enabled);
	uint32 flags = fField->Flags();
	if (!enabled) {
		// The focus is given up before the field becomes uneditable, so keys do not keep going to
		// a disabled field.
		if (fField->IsFocus())
			fField->MakeFocus(false);
		fField->SetFlags(flags & ~B_NAVIGABLE);
	} else {
		fField->SetFlags(flags | B_NAVIGABLE);
	}
	_UpdateFieldLook();
	Invalidate();
}

void
BTextControl::SetText(const char* text)
{
	fField->SetTextQuietly(text);
}

const char*
BTextControl::Text() const
{
	return fField->Text();
}

BTextView*
BTextControl::TextView() const
{
	return fField;
}

void
BTextControl::SetDivider(float position)
{
	// The position is a whole pixel within the control: 52.7 becomes 52, a negative value 0.
	fDivider = std::clamp(floorf(position), 0.0f, Bounds().Width());
	_LayoutField();
	Invalidate();
}

void
BTextControl::SetAlignment(alignment label, alignment text)
{
	fLabelAlignment = label;
	fField->SetAlignment(text);
	Invalidate();
}

void
BTextControl::GetAlignment(alignment* label, alignment* text) const
{
	if (label != nullptr)
		*label = fLabelAlignment;
	if (text != nullptr)
		*text = fField->Alignment();
}

void
BTextControl::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	if (width != nullptr) {
		// At least 40 pixels are kept for the box, and the current width is never reduced. A 47
		// pixel label part asks for 87 in a narrow control, but a control 200 wide stays at 200.
		float label = Label()[0] != '\0' ? ceilf(StringWidth(Label())) + 2 * kLabelInset : 0;
		*width = std::max(Bounds().Width(), label + 40);
	}
	// This is a rect height, one less than the rows. A font needing 15 gives 21, so 22 rows, of
	// which the field gets 18 inside the rings.
	if (height != nullptr)
		*height = ceilf(fh.ascent + fh.descent + fh.leading) + 6;
}
