/*
 * Draws an arrow button and tracks a click on it. MouseDown sets fPressed, and MouseUp flips
 * fShaded and notifies the window if the release lies inside the bounds. The flip does not wait
 * for an answer from the window.
 */
#include "CWindowShadeButton.h"

#include <cstdlib>

#include "Bitmap.h"
#include "InterfaceConstants.h"
#include "Message.h"
#include "Window.h"

namespace {

// A black arrow on no background: index 0 is black, 255 transparent.
BBitmap*
MakeArrow(bool up)
{
	uint8 bits[256];
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			// Here row counts from the arrow's tip, and each row reaches one pixel further to both
			// sides. For the up arrow y = 4 gives row 0, just x = 8, and y = 10 gives row 6, x = 2
			// to 14. The down arrow has its tip at y = 11.
			int row = up ? y - 4 : 11 - y;
			bool inside = row >= 0 && row < 7 && abs(x - 8) <= row;
			bits[y * 16 + x] = inside ? 0 : 255;
		}
	}
	BBitmap* bitmap = new BBitmap(BRect(0, 0, 15, 15), B_CMAP8);
	bitmap->SetBits(bits, sizeof(bits), 0, B_CMAP8);
	return bitmap;
}

}  // namespace

CWindowShadeButton::CWindowShadeButton(BRect frame, const char* name)
	: BView(frame, name, B_FOLLOW_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
	  fUpIcon(MakeArrow(true)),
	  fDownIcon(MakeArrow(false))
{
	SetViewColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
}

CWindowShadeButton::~CWindowShadeButton()
{
	delete fUpIcon;
	delete fDownIcon;
}

void
CWindowShadeButton::Draw(BRect)
{
	SetHighColor(fPressed ? 176 : kPANEL_GREY, fPressed ? 176 : kPANEL_GREY,
		fPressed ? 176 : kPANEL_GREY);
	FillRect(Bounds());
	// B_OP_OVER skips the transparent pixels, so the fill shows around the arrow.
	SetDrawingMode(B_OP_OVER);
	DrawBitmap(fShaded ? fDownIcon : fUpIcon, BPoint(0, 0));
	SetDrawingMode(B_OP_COPY);
}

void
CWindowShadeButton::MouseDown(BPoint)
{
	fPressed = true;
	SetMouseEventMask(B_POINTER_EVENTS);
	Invalidate();
}

void
CWindowShadeButton::MouseUp(BPoint where)
{
	if (fPressed && Bounds().Contains(where)) {
		fShaded = !fShaded;
		if (Window() != nullptr)
			Window()->PostMessage(MSG_WINDOW_SHADE);
	}
	fPressed = false;
	Invalidate();
}
