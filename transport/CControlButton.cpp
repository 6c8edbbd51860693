/*
 * Lets the base button paint itself first, then adds the glyph in a colour that follows the
 * pressed, enabled or disabled state.
 */
#include "CControlButton.h"

#include "InterfaceConstants.h"
#include "Message.h"

CControlButton::CControlButton(BRect frame, const char* name, uint32 what, bool pauseGlyph)
	: BButton(frame, name, "", new BMessage(what), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		  B_WILL_DRAW | B_NAVIGABLE),
	  fPauseGlyph(pauseGlyph)
{
}

CControlButton::~CControlButton() = default;

void
CControlButton::AttachedToWindow()
{
	BButton::AttachedToWindow();
	ResizeTo(22, 18);
}

void
CControlButton::Draw(BRect update)
{
	BButton::Draw(update);
	// Pressed, the glyph takes the colour of the panel.
	if (Value() == B_CONTROL_ON)
		SetHighColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	else if (IsEnabled())
		SetHighColor(0, 0, 0);
	else
		SetHighColor(194, 194, 194);
	if (fPauseGlyph) {
		// BRect edges are inclusive: each bar is 2 pixels wide and 7 high, with columns 11 and 12
		// empty between them.
		FillRect(BRect(9, 6, 10, 12));
		FillRect(BRect(13, 6, 14, 12));
	} else
		FillRect(BRect(9, 7, 13, 11));
}
