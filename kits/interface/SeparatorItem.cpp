/*
 * A menu item that takes up a little height, draws a two-tone line and stays disabled from
 * construction on.
 */
#include "SeparatorItem.h"

#include <cmath>

#include "Menu.h"

BSeparatorItem::BSeparatorItem()
	: BMenuItem("", nullptr)
{
	// Names the base version, because the override below ignores its argument.
	BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() = default;

void
BSeparatorItem::SetEnabled(bool)
{
}

void
BSeparatorItem::GetContentSize(float* width, float* height)
{
	if (width != nullptr)
		*width = 0;
	if (height != nullptr)
		*height = 5;
}

void
BSeparatorItem::Draw()
{
	BMenu* menu = Menu();
	if (menu == nullptr)
		return;
	BRect frame = Frame();
	// An etched line across the middle.
	float middle = floorf(frame.top + frame.Height() / 2);
	// For a row from 10 to 14 the dark line lands on 12 and the light one on 13.
	menu->SetDrawingMode(B_OP_COPY);
	menu->SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_2_TINT));
	menu->StrokeLine(BPoint(frame.left + 1, middle), BPoint(frame.right - 1, middle));
	menu->SetHighColor(255, 255, 255);
	menu->StrokeLine(BPoint(frame.left + 1, middle + 1), BPoint(frame.right - 1, middle + 1));
}
