#include "CMenuField.h"

#include "InterfaceConstants.h"

CMenuField::CMenuField(BRect frame, const char* name, BMenu* menu)
	: BMenuField(frame, name, "", menu, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE)
{
}

CMenuField::~CMenuField() = default;

void
CMenuField::AttachedToWindow()
{
	// In place of the platform's, which would take the parent's colours.
	SetViewColor(B_TRANSPARENT_COLOR);
	SetLowColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	SetHighColor(0, 0, 0);
}

void
CMenuField::Draw(BRect update)
{
	FillRect(Bounds(), B_SOLID_LOW);
	if (IsFocus())
		BMenuField::Draw(update);
}
