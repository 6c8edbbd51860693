/*
 * Draws a single line of text whose place is worked out from the view's bounds and font at each
 * draw, with no stored layout. The setters keep the new value and invalidate the view, or return
 * at once if nothing changed. An unset view colour is settled on attachment, because the parent's
 * colour is read there.
 */
#include "StringView.h"

#include <algorithm>
#include <cmath>

#include "Font.h"
#include "String.h"

namespace {

// What BView starts with; a string view that still has it takes its
// parent's colour.
const rgb_color kUnsetViewColor = {255, 255, 255, 255};

}  // namespace

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags),
	  fText(text != nullptr ? text : "")
{
	SetViewColor(kUnsetViewColor);
	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
}

BStringView::~BStringView() = default;

void
BStringView::AttachedToWindow()
{
	BView::AttachedToWindow();
	if (ViewColor() == kUnsetViewColor) {
		rgb_color color = Parent() != nullptr ? Parent()->ViewColor() : ui_color(B_PANEL_BACKGROUND_COLOR);
		SetViewColor(color);
		// The parent may itself be transparent. The low colour still has to be a real colour, so
		// the panel background takes its place.
		SetLowColor(color == B_TRANSPARENT_COLOR ? ui_color(B_PANEL_BACKGROUND_COLOR) : color);
	}
}

void
BStringView::Draw(BRect)
{
	if (fText.empty())
		return;
	BRect bounds = Bounds();
	BFont font;
	GetFont(&font);
	BString text(fText.c_str());
	// Truncation works on the local copy, so fText and Text() keep the full string. Bounds are one
	// less than the pixel count: a width of 99 means 100 pixels.
	if (fTruncation != B_NO_TRUNCATION)
		font.TruncateString(&text, fTruncation, bounds.Width() + 1.0f);
	float width = font.StringWidth(text.String());
	font_height height;
	font.GetHeight(&height);

	float x = bounds.left;
	if (fAlignment == B_ALIGN_RIGHT)
		x = bounds.right + 1.0f - width;
	else if (fAlignment == B_ALIGN_CENTER)
		x = bounds.left + std::floor((bounds.Width() + 1.0f - width) / 2.0f);
	// Centres ascent plus descent, then goes down to the baseline. With 20 rows, ascent 11 and
	// descent 3 that is (20 - 14) / 2 + 11 = 14 below the top.
	float y = bounds.top
		+ std::floor((bounds.Height() + 1.0f - (height.ascent + height.descent)) / 2.0f
			+ height.ascent);
	DrawString(text.String(), BPoint(x, y));
}

void
BStringView::SetText(const char* text)
{
	std::string value = text != nullptr ? text : "";
	if (value == fText)
		return;
	fText = value;
	Invalidate();
}

void
BStringView::SetAlignment(alignment flag)
{
	if (flag == fAlignment)
		return;
	fAlignment = flag;
	Invalidate();
}

void
BStringView::SetTruncation(uint32 mode)
{
	if (mode == fTruncation)
		return;
	fTruncation = mode;
	Invalidate();
}

void
BStringView::GetPreferredSize(float* width, float* height)
{
	BFont font;
	GetFont(&font);
	if (width != nullptr)
		*width = std::ceil(font.StringWidth(fText.c_str()));
	if (height != nullptr) {
		font_height metrics;
		font.GetHeight(&metrics);
		*height = std::ceil(metrics.ascent + metrics.descent + metrics.leading);
	}
}

void
BStringView::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	// Sizes are the pixel count less one.
	ResizeTo(std::max(width - 1.0f, 0.0f), std::max(height - 1.0f, 0.0f));
}
