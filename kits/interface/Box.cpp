/*
 * Draws a border with a label around child views and works out the area left inside. The label is
 * either a string, painted by Draw, or a child view that paints itself, and the two SetLabel
 * methods keep at most one of them. _LabelHeight answers for both kinds, and Draw and InnerFrame
 * both rely on it to place the top edge.
 */
#include "Box.h"

#include <algorithm>
#include <cmath>

#include "Font.h"

namespace {

// Marks a view colour that has not been chosen: a box that still has it when attached takes its
// parent's colour.
const rgb_color kUnsetViewColor = {255, 255, 255, 255};
const float kLabelInset = 10.0f;

rgb_color
_Dark(rgb_color base)
{
	return tint_color(base, B_DARKEN_3_TINT);
}

rgb_color
_Light(rgb_color base)
{
	return tint_color(base, B_LIGHTEN_MAX_TINT);
}

}  // namespace

// B_FRAME_EVENTS is added whatever flags the caller passes, since without it FrameResized would
// not be called.
BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
	: BView(frame, name, resizingMode, flags | B_FRAME_EVENTS),
	  fBorder(border)
{
	SetViewColor(kUnsetViewColor);
	SetFont(be_bold_font);
}

BBox::~BBox() = default;

void
BBox::AttachedToWindow()
{
	BView::AttachedToWindow();
	if (ViewColor() == kUnsetViewColor) {
		rgb_color color = Parent() != nullptr ? Parent()->ViewColor() : ui_color(B_PANEL_BACKGROUND_COLOR);
		// A transparent parent has no colour to fill with behind the label, so the panel colour
		// stands in.
		if (color == B_TRANSPARENT_COLOR)
			color = ui_color(B_PANEL_BACKGROUND_COLOR);
		SetViewColor(color);
		SetLowColor(color);
	}
}

void
BBox::Draw(BRect)
{
	BRect bounds = Bounds();
	rgb_color base = ViewColor() == B_TRANSPARENT_COLOR ? ui_color(B_PANEL_BACKGROUND_COLOR) : ViewColor();
	// The border's top line runs through the middle of the label.
	BRect border = bounds;
	// A label 15 high lowers the top line by floor(7.5) = 7.
	float labelHeight = _LabelHeight();
	if (labelHeight > 0)
		border.top += std::floor(labelHeight / 2.0f);

	PushState();
	if (fBorder == B_FANCY_BORDER) {
		SetHighColor(_Dark(base));
		// The two rectangles are one pixel apart. With bounds 0,0 to 99,49 and no label, the dark
		// one ends at 98,48 and the light one runs from 1,1 to 99,49.
		StrokeRect(BRect(border.left, border.top, border.right - 1, border.bottom - 1));
		SetHighColor(_Light(base));
		StrokeRect(BRect(border.left + 1, border.top + 1, border.right, border.bottom));
	} else if (fBorder == B_PLAIN_BORDER) {
		SetHighColor(_Light(base));
		StrokeLine(BPoint(border.left, border.bottom), border.LeftTop());
		// The one-point StrokeLine starts at the pen, which the line before left in the top left
		// corner.
		StrokeLine(BPoint(border.right, border.top));
		SetHighColor(_Dark(base));
		StrokeLine(BPoint(border.right, border.top + 1), border.RightBottom());
		StrokeLine(BPoint(border.left + 1, border.bottom));
	}
	if (!fLabel.empty()) {
		BRect label = _LabelFrame();
		SetLowColor(base);
		// Filling first interrupts the border line behind the text.
		FillRect(label, B_SOLID_LOW);
		font_height height;
		GetFontHeight(&height);
		SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
		DrawString(fLabel.c_str(), BPoint(label.left + 2, label.top + std::ceil(height.ascent)));
	}
	PopState();
}

void
BBox::FrameResized(float, float)
{
	// The right and bottom lines moved.
	Invalidate();
}

void
BBox::SetBorder(border_style border)
{
	if (border == fBorder)
		return;
	fBorder = border;
	Invalidate();
}

void
BBox::SetLabel(const char* label)
{
	// Runs for a null label too, which is how the view overload clears either kind of label. The
	// view leaves the tree before it is deleted.
	if (fLabelView != nullptr) {
		fLabelView->RemoveSelf();
		delete fLabelView;
		fLabelView = nullptr;
	}
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

status_t
BBox::SetLabel(BView* viewLabel)
{
	// The cast selects the string overload.
	SetLabel((const char*)nullptr);
	if (viewLabel == nullptr)
		return B_OK;
	fLabelView = viewLabel;
	fLabelView->MoveTo(kLabelInset, 0);
	AddChild(fLabelView);
	Invalidate();
	return B_OK;
}

BRect
BBox::InnerFrame() const
{
	float size = _BorderSize();
	BRect frame = Bounds().InsetByCopy(size, size);
	float labelHeight = _LabelHeight();
	// The larger of the two insets wins: with a border of 2 and a label of 15, the frame starts 15
	// below the top.
	if (labelHeight > 0)
		frame.top = std::max(frame.top, Bounds().top + labelHeight);
	return frame;
}

float
BBox::_BorderSize() const
{
	switch (fBorder) {
		case B_FANCY_BORDER:
			return 2;
		case B_PLAIN_BORDER:
			return 1;
		default:
			return 0;
	}
}

float
BBox::_LabelHeight() const
{
	if (fLabelView != nullptr)
		return fLabelView->Bounds().Height() + 1;
	if (fLabel.empty())
		return 0;
	font_height height;
	GetFontHeight(&height);
	return std::ceil(height.ascent + height.descent);
}

BRect
BBox::_LabelFrame() const
{
	if (fLabelView != nullptr)
		return fLabelView->Frame();
	float width = std::ceil(StringWidth(fLabel.c_str()));
	// Edges are inclusive, so text 40 wide gives 10 to 53, or 44 pixels: the text and 2 on each
	// side.
	return BRect(kLabelInset, 0, kLabelInset + width + 3, _LabelHeight() - 1);
}
