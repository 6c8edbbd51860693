/*
 * Composes the text in an off-screen bitmap, then copies the finished picture to the window in one
 * call.
 */
#include "CBufferedStringView.h"

#include "Bitmap.h"
#include "InterfaceConstants.h"

CBufferedStringView::CBufferedStringView(BRect frame, const char* name, const char* text)
	: BStringView(frame, name, text, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW)
{
	// Without a background colour nothing is erased before Draw, which would flicker.
	SetViewColor(B_TRANSPARENT_COLOR);
	fBitmap = new BBitmap(Bounds(), B_RGB32, true);
	fView = new BView(Bounds(), "fView", B_FOLLOW_NONE, B_WILL_DRAW);
	fBitmap->AddChild(fView);
	if (fBitmap->Lock()) {
		fView->SetViewColor(B_TRANSPARENT_COLOR);
		fView->SetLowColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
		fView->SetHighColor(0, 0, 0);
		fBitmap->Unlock();
	}
}

CBufferedStringView::~CBufferedStringView()
{
	delete fBitmap;
}

void
CBufferedStringView::Draw(BRect)
{
	if (fBitmap->Lock()) {
		BRect bounds = fView->Bounds();
		fView->FillRect(bounds, B_SOLID_LOW);
		fView->DrawString(Text(), BPoint(3, bounds.bottom - 3));
		// Waits until the queued drawing has reached the bitmap, which is copied next.
		fView->Sync();
		fBitmap->Unlock();
	}
	DrawBitmap(fBitmap, BPoint(0, 0));
}
