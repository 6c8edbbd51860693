/*
 * Sets the panel grey only after the base class has attached, so these colours are the last set.
 */
#include "CPanelBox.h"

#include "InterfaceConstants.h"

CPanelBox::CPanelBox(BRect frame, const char* name, uint32 resizingMode)
	: BBox(frame, name, resizingMode)
{
}

CPanelBox::~CPanelBox() = default;

void
CPanelBox::AttachedToWindow()
{
	BBox::AttachedToWindow();
	SetViewColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	SetLowColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
}
