/*
 * Paints its own grey background beneath the platform's text control. Attaching sets the colors
 * and turns on undo, and each resize repaints the areas that changed since fLastBounds.
 */
#include "CTransparentTextControl.h"

#include "InterfaceConstants.h"
#include "ResizeRepaint.h"
#include "TextView.h"

CTransparentTextControl::CTransparentTextControl(BRect frame, const char* name, const char* label,
	const char* text, BMessage* message)
	: BTextControl(frame, name, label, text, message, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		  B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS)
{
}

CTransparentTextControl::~CTransparentTextControl() = default;

void
CTransparentTextControl::AttachedToWindow()
{
	BTextControl::AttachedToWindow();
	// With a transparent view color the background is not erased before drawing, so Draw must fill
	// the bounds itself, before the base class draws on top.
	SetViewColor(B_TRANSPARENT_COLOR);
	SetLowColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	SetHighColor(0, 0, 0);
	TextView()->SetDoesUndo(true);
	Invalidate();
}

void
CTransparentTextControl::Draw(BRect update)
{
	FillRect(Bounds(), B_SOLID_LOW);
	BTextControl::Draw(update);
}

void
CTransparentTextControl::FrameResized(float newWidth, float newHeight)
{
	BTextControl::FrameResized(newWidth, newHeight);
	InvalidateResizedArea(this, &fLastBounds, newWidth, newHeight);
}
