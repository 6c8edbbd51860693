/*
 * A list row made of one line of text: Update measures the text to set the row's width, and
 * DrawItem paints the background and then the text.
 */
#include "StringItem.h"

#include <cmath>

#include "Font.h"
#include "GraphicsDefs.h"
#include "View.h"

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
	: BListItem(outlineLevel, expanded),
	  fText(text != nullptr ? text : "")
{
}

BStringItem::~BStringItem() = default;

void
BStringItem::SetText(const char* text)
{
	// The width is measured in Update, so it stays as it was until that runs again.
	fText = text != nullptr ? text : "";
}

void
BStringItem::Update(BView* owner, const BFont* font)
{
	BListItem::Update(owner, font);
	// Set after the base Update, so that the text's width is the one that remains.
	SetWidth((font != nullptr ? font : be_plain_font)->StringWidth(fText.c_str()));
}

void
BStringItem::DrawItem(BView* owner, BRect frame, bool complete)
{
	rgb_color background = owner->ViewColor();
	if (background == B_TRANSPARENT_COLOR)
		background = ui_color(B_LIST_BACKGROUND_COLOR);
	if (IsSelected())
		background = ui_color(B_LIST_SELECTED_BACKGROUND_COLOR);
	owner->SetLowColor(background);
	// An unselected row is drawn over the existing background unless a complete redraw is asked
	// for.
	if (IsSelected() || complete)
		owner->FillRect(frame, B_SOLID_LOW);

	rgb_color text = ui_color(IsSelected() ? B_LIST_SELECTED_ITEM_TEXT_COLOR : B_LIST_ITEM_TEXT_COLOR);
	if (!IsEnabled())
		text = tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT);
	owner->SetHighColor(text);

	// The line sits in the middle of the row, whatever height it was given.
	font_height height;
	owner->GetFontHeight(&height);
	// For rows 0 to 19, ascent 11 and descent 3: (20 - 14) / 2 + 11 puts the baseline at 14.
	float baseline = frame.top
		+ std::floor((frame.Height() + 1.0f - (height.ascent + height.descent)) / 2.0f
			+ height.ascent);
	owner->DrawString(fText.c_str(), BPoint(frame.left + 4.0f, baseline));
}
