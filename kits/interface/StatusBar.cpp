/*
 * Shows progress as a line of text over a bar filled in proportion to the value. Update, Reset and
 * the setters change the stored texts and numbers and invalidate, and Draw works everything out
 * again from them. The value is held between 0 and the maximum wherever either changes, which Draw
 * relies on when it sizes the fill. _FitHeight and _BarFrame share the same text height and gap,
 * so the view always ends where the bar does.
 */
#include "StatusBar.h"

#include <algorithm>
#include <cmath>

#include "AppDefs.h"
#include "Font.h"
#include "Message.h"

namespace {

// Between the text's descent and the bar.
const float kTextGap = 3.0f;
// Between neighbouring pieces of text on the line.
const float kTextSpace = 3.0f;

const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kEmpty = {240, 240, 240, 255};

}  // namespace

BStatusBar::BStatusBar(BRect frame, const char* name, const char* label, const char* trailingLabel)
	: BView(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
	  fLabel(label != nullptr ? label : ""),
	  fTrailingLabel(trailingLabel != nullptr ? trailingLabel : "")
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	// The height of the frame passed in is replaced; its width is kept.
	_FitHeight();
}

BStatusBar::~BStatusBar() = default;

void
BStatusBar::AttachedToWindow()
{
	BView::AttachedToWindow();
	// Text is drawn against the low colour, so it follows the view colour. A transparent one is no
	// background to draw on, and the earlier low colour stays.
	if (ViewColor() != B_TRANSPARENT_COLOR)
		SetLowColor(ViewColor());
}

void
BStatusBar::Draw(BRect)
{
	BRect bounds = Bounds();
	font_height height;
	GetFontHeight(&height);
	float baseline = bounds.top + std::ceil(height.ascent);

	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
	if (ViewColor() != B_TRANSPARENT_COLOR)
		SetLowColor(ViewColor());
	float x = bounds.left;
	if (!fLabel.empty()) {
		DrawString(fLabel.c_str(), BPoint(x, baseline));
		x += StringWidth(fLabel.c_str()) + kTextSpace;
	}
	if (!fText.empty())
		DrawString(fText.c_str(), BPoint(x, baseline));
	// One past the last pixel, since edges are inclusive: with a right edge of 199, a label 30
	// wide starts at 170 and fills up to 199. The trailing text then ends before the gap to its
	// left.
	float right = bounds.right + 1.0f;
	if (!fTrailingLabel.empty()) {
		right -= StringWidth(fTrailingLabel.c_str());
		DrawString(fTrailingLabel.c_str(), BPoint(right, baseline));
		right -= kTextSpace;
	}
	if (!fTrailingText.empty())
		DrawString(fTrailingText.c_str(), BPoint(right - StringWidth(fTrailingText.c_str()), baseline));

	// A sunken well, filled from the left.
	BRect bar = _BarFrame();
	BeginLineArray(4);
	AddLine(BPoint(bar.left, bar.bottom), bar.LeftTop(), kShadow);
	AddLine(bar.LeftTop(), BPoint(bar.right, bar.top), kShadow);
	AddLine(BPoint(bar.right, bar.top + 1), bar.RightBottom(), kLight);
	AddLine(BPoint(bar.left + 1, bar.bottom), bar.RightBottom(), kLight);
	EndLineArray();
	BRect inside = bar.InsetByCopy(1, 1);
	// A bar less than 3 pixels high or wide has nothing inside its edges.
	if (!inside.IsValid())
		return;
	// A count of whole pixels. For an inside from 1 to 198 and a value of 25 out of 100, 198 *
	// 0.25 rounds down to 49, so 1 to 49 is filled and 50 to 198 is empty. A maximum of 0 shows an
	// empty bar and avoids the division.
	float filled = fMax > 0 ? std::floor((inside.Width() + 1.0f) * (fValue / fMax)) : 0;
	if (filled > 0) {
		SetHighColor(fBarColor);
		FillRect(BRect(inside.left, inside.top, inside.left + filled - 1, inside.bottom));
	}
	if (inside.left + filled <= inside.right) {
		SetHighColor(kEmpty);
		FillRect(BRect(inside.left + filled, inside.top, inside.right, inside.bottom));
	}
}

void
BStatusBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_UPDATE_STATUS_BAR:
		{
			const char* text = nullptr;
			const char* trailing = nullptr;
			// A missing string stays null, which Update takes as no change, while Reset below
			// takes it as empty.
			message->FindString("text", &text);
			message->FindString("trailing_text", &trailing);
			Update(message->GetFloat("delta", 0), text, trailing);
			return;
		}
		case B_RESET_STATUS_BAR:
		{
			const char* label = nullptr;
			const char* trailing = nullptr;
			message->FindString("label", &label);
			message->FindString("trailing_label", &trailing);
			Reset(label, trailing);
			return;
		}
	}
	BView::MessageReceived(message);
}

void
BStatusBar::SetBarColor(rgb_color color)
{
	fBarColor = color;
	Invalidate(_BarFrame());
}

void
BStatusBar::SetBarHeight(float height)
{
	if (height == fBarHeight || height < 0)
		return;
	fBarHeight = height;
	// Reads fBarHeight, so the new height must be stored first.
	_FitHeight();
	Invalidate();
}

void
BStatusBar::SetText(const char* text)
{
	fText = text != nullptr ? text : "";
	Invalidate();
}

void
BStatusBar::SetTrailingText(const char* text)
{
	fTrailingText = text != nullptr ? text : "";
	Invalidate();
}

void
BStatusBar::SetMaxValue(float max)
{
	// A maximum below 0 would break the clamp in Update, whose lower bound is 0. Lowering it pulls
	// the value along: 60 of 100 becomes 40 of 40.
	fMax = std::max(max, 0.0f);
	fValue = std::min(fValue, fMax);
	Invalidate();
}

void
BStatusBar::Update(float delta, const char* text, const char* trailingText)
{
	fValue = std::clamp(fValue + delta, 0.0f, fMax);
	if (text != nullptr)
		fText = text;
	if (trailingText != nullptr)
		fTrailingText = trailingText;
	Invalidate();
}

void
BStatusBar::Reset(const char* label, const char* trailingLabel)
{
	fLabel = label != nullptr ? label : "";
	fTrailingLabel = trailingLabel != nullptr ? trailingLabel : "";
	fText.clear();
	fTrailingText.clear();
	// The maximum, the bar's height and its colour survive a reset.
	fValue = 0;
	Invalidate();
}

void
BStatusBar::_FitHeight()
{
	// A view of height h covers h + 1 rows, hence the - 1: text 15 high with a 16 pixel bar gives
	// 33, and the bar fills rows 18 to 33.
	ResizeTo(Bounds().Width(), _TextHeight() + kTextGap + fBarHeight - 1.0f);
}

float
BStatusBar::_TextHeight() const
{
	font_height height;
	GetFontHeight(&height);
	return std::ceil(height.ascent + height.descent);
}

BRect
BStatusBar::_BarFrame() const
{
	BRect bounds = Bounds();
	float top = bounds.top + _TextHeight() + kTextGap;
	return BRect(bounds.left, top, bounds.right, top + fBarHeight - 1.0f);
}
