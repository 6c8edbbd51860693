/*
 * Keeps a row's size and tells the list that holds it when the height changes.
 */
#include "ListItem.h"

#include <cmath>

#include "Font.h"
#include "ListView.h"
#include "View.h"

BListItem::BListItem(uint32 outlineLevel, bool expanded)
	: fLevel(outlineLevel),
	  fExpanded(expanded)
{
}

BListItem::~BListItem() = default;

void
BListItem::SetHeight(float height)
{
	float old = fHeight;
	fHeight = height;
	if (fOwner != nullptr && old != height)
		fOwner->_ItemHeightChanged(this, old);
}

void
BListItem::Update(BView* owner, const BFont* font)
{
	if (owner != nullptr)
		SetWidth(owner->Bounds().Width());
	font_height height;
	(font != nullptr ? font : be_plain_font)->GetHeight(&height);
	// Rounded up to whole pixels, plus 2: a sum of 11.7 gives 14.
	SetHeight(std::ceil(height.ascent + height.descent + height.leading) + 2.0f);
}
