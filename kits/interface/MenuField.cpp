/*
 * Shows a label with a button beside it that opens a menu. The button is a BMenuBar child holding
 * the menu as its single item; it draws itself and runs the opening, while the field draws the
 * label and the focus line and passes keys on to StartMenuBar. fDivider is where the button
 * starts, and _LayoutButton places it again whenever the divider or the field's size changes.
 */
#include "MenuField.h"

#include <algorithm>
#include <cmath>

#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Window.h"

namespace {

// Room between the label's text and the divider.
const float kLabelGap = 4.0f;

float
_TextHeight(const BView* view)
{
	font_height metrics;
	view->GetFontHeight(&metrics);
	return ceilf(metrics.ascent + metrics.descent + metrics.leading);
}

}  // namespace

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags | B_FRAME_EVENTS),
	  fMenu(menu),
	  fLabel(label ? label : "")
{
	// Without a label the button starts at the left edge; otherwise at half the width, such as 100
	// for a width of 201.
	fDivider = fLabel.empty() ? 0 : floorf(frame.Width() / 2);
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	SetFont(be_plain_font);
	fMenuBar = new BMenuBar(BRect(0, 0, 10, 10), "_mc_mb_", B_FOLLOW_LEFT | B_FOLLOW_TOP,
		B_ITEMS_IN_ROW, false);
	// Cleared before the bar can reach a window, since attaching would otherwise install the F10
	// filter and the item shortcuts.
	fMenuBar->fWindowBar = false;
	if (menu != nullptr)
		fMenuBar->AddItem(menu);
	AddChild(fMenuBar);
	_LayoutButton();
}

BMenuField::~BMenuField() = default;

BMenuItem*
BMenuField::MenuItem() const
{
	// Null when the field was made without a menu.
	return fMenuBar->ItemAt(0);
}

void
BMenuField::AttachedToWindow()
{
	BView::AttachedToWindow();
	if (Parent() != nullptr)
		SetViewColor(Parent()->ViewColor());
	SetLowColor(ViewColor());
}

void
BMenuField::_LayoutButton()
{
	float width;
	float height;
	fMenuBar->GetPreferredSize(&width, &height);
	BRect bounds = Bounds();
	// In a field 200 wide with the divider at 100, a preferred width of 80 puts the button at 100
	// to 180; one of 150 is cut off at 200.
	float left = std::min(fDivider, bounds.right);
	float right = std::min(left + width, bounds.right);
	fMenuBar->MoveTo(left, 0);
	// The row under the button shows the focus.
	fMenuBar->ResizeTo(std::max(0.0f, right - left), std::max(0.0f, bounds.Height() - 1));
	Invalidate();
}

void
BMenuField::FrameResized(float, float)
{
	_LayoutButton();
}

void
BMenuField::Draw(BRect)
{
	BRect button = fMenuBar->Frame();
	if (!fLabel.empty()) {
		font_height metrics;
		GetFontHeight(&metrics);
		// Centres the text on the button. Height() is one less than the rows covered, hence the +
		// 1: with a height of 18 and text 15 high, the text starts floor(4 / 2) = 2 below the top.
		float baseline = button.top + floorf((button.Height() + 1 - _TextHeight(this)) / 2)
			+ ceilf(metrics.ascent);
		float room = std::max(0.0f, fDivider - kLabelGap);
		float width = StringWidth(fLabel.c_str());
		float x = 0;
		if (fAlignment == B_ALIGN_RIGHT)
			x = room - width;
		else if (fAlignment == B_ALIGN_CENTER)
			x = floorf((room - width) / 2);
		SetHighColor(fEnabled ? ui_color(B_PANEL_TEXT_COLOR)
							  : tint_color(ViewColor(), B_DISABLED_LABEL_TINT));
		SetLowColor(ViewColor());
		// A label wider than its room would start at a negative x when centred or right aligned;
		// it starts at 0 instead, so its beginning stays readable.
		DrawString(fLabel.c_str(), BPoint(std::max(0.0f, x), baseline));
	}
	if (IsFocus() && Window() != nullptr && Window()->IsActive()) {
		SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
		StrokeLine(BPoint(button.left + 1, Bounds().bottom), BPoint(button.right - 1, Bounds().bottom));
	}
}

void
BMenuField::KeyDown(const char* bytes, int32 numBytes)
{
	// A disabled field leaves these keys to BView like any others.
	if (numBytes == 1 && fEnabled
		&& (bytes[0] == B_SPACE || bytes[0] == B_ENTER || bytes[0] == B_DOWN_ARROW)) {
		fMenuBar->StartMenuBar(0);
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void
BMenuField::MakeFocus(bool focus)
{
	if (focus == IsFocus())
		return;
	BView::MakeFocus(focus);
	// Comes after the base call, so that Draw finds the new focus state.
	Invalidate();
}

void
BMenuField::SetLabel(const char* label)
{
	fLabel = label ? label : "";
	Invalidate();
}

void
BMenuField::SetEnabled(bool enabled)
{
	if (fEnabled == enabled)
		return;
	fEnabled = enabled;
	fMenuBar->SetEnabled(enabled);
	fMenuBar->Invalidate();
	Invalidate();
}

void
BMenuField::SetAlignment(alignment label)
{
	fAlignment = label;
	Invalidate();
}

void
BMenuField::SetDivider(float divider)
{
	fDivider = floorf(divider);
	_LayoutButton();
}

void
BMenuField::GetPreferredSize(float* width, float* height)
{
	float buttonWidth;
	float buttonHeight;
	fMenuBar->GetPreferredSize(&buttonWidth, &buttonHeight);
	if (width != nullptr) {
		// A label 120.3 wide needs 121 + 4 = 125, which counts only if it is more than the
		// divider. The height adds the focus row under the button.
		float label = fLabel.empty() ? 0 : ceilf(StringWidth(fLabel.c_str())) + kLabelGap;
		*width = std::max(fDivider, label) + buttonWidth;
	}
	if (height != nullptr)
		*height = buttonHeight + 1;
}

void
BMenuField::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}
