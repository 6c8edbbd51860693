/*
 * Turns the platform's text control into a display field: the constructor sets the alignments, and
 * attaching to a window blocks editing and applies the panel grey.
 */
#include "CReadOnlyTextControl.h"

#include "InterfaceConstants.h"
#include "TextView.h"

CReadOnlyTextControl::CReadOnlyTextControl(BRect frame, const char* name, const char* label,
	const char* text)
	: BTextControl(frame, name, label, text, nullptr, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		  B_WILL_DRAW)
{
	SetAlignment(B_ALIGN_RIGHT, B_ALIGN_LEFT);
}

CReadOnlyTextControl::~CReadOnlyTextControl() = default;

void
CReadOnlyTextControl::AttachedToWindow()
{
	BTextControl::AttachedToWindow();
	// These settings follow the base call, so they have the last word.
	TextView()->MakeEditable(false);
	SetViewColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	SetLowColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
}
