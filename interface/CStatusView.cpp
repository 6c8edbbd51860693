/*
 * Draws a strip with a two-line top edge and shows the latest status in a string view, with an
 * optional moving pole beside it. The constructor builds the children, and status messages then
 * drive both: the message code starts or stops the pole, and its text goes through SetStatusText.
 * Resizing repaints just the areas that changed, measured against fLastBounds.
 */
#include "CStatusView.h"

#include "Box.h"
#include "CBarberPole.h"
#include "Constants.h"
#include "InterfaceConstants.h"
#include "Message.h"
#include "ResizeRepaint.h"
#include "StringView.h"

CStatusView::CStatusView(BRect frame, const char* name, bool hasPole)
	: BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_FRAME_EVENTS),
	  fHasPole(hasPole)
{
	SetViewColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	SetLowColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	SetHighColor(0, 0, 0);

	BRect bounds = Bounds();
	BRect textFrame(5, 2, bounds.right - 5, bounds.bottom + 1);
	if (fHasPole) {
		fBarberBox = new BBox(BRect(20, bounds.top + 4, 95, bounds.bottom - 2), "fBarberBox",
			B_FOLLOW_LEFT | B_FOLLOW_TOP);
		BRect poleFrame = fBarberBox->Bounds().InsetByCopy(1, 1);
		fBarberPole = new CBarberPole(poleFrame, "fBarberPole", B_FOLLOW_BOTTOM, B_WILL_DRAW, 1);
		fBarberBox->AddChild(fBarberPole);
		AddChild(fBarberBox);
		// The box ends at x = 95, so the text starts at 100. With bounds.right = 399 it ends at
		// 299, which leaves the last 100 pixels free.
		textFrame.left = fBarberBox->Frame().right + 5;
		textFrame.right = bounds.right - 100;
	}
	fStringView = new BStringView(textFrame, "fStringView", "", B_FOLLOW_ALL);
	fStringView->SetViewColor(232, 232, 232);
	AddChild(fStringView);
}

CStatusView::~CStatusView() = default;

void
CStatusView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_STATUS_BUSY:
		case MSG_STATUS_DONE:
		{
			// The pole is null when the view was made without one. Checking IsRunning first means
			// that a second MSG_STATUS_BUSY in a row does not start it again.
			if (fBarberPole != nullptr) {
				bool busy = message->what == MSG_STATUS_BUSY;
				if (busy && !fBarberPole->IsRunning())
					fBarberPole->Start();
				else if (!busy && fBarberPole->IsRunning())
					fBarberPole->Stop();
			}
			const char* status;
			// A message without "Status" still switches the pole but leaves the old text standing.
			if (message->FindString("Status", &status) == B_OK)
				SetStatusText(status);
			break;
		}
		default:
			BView::MessageReceived(message);
			break;
	}
}

void
CStatusView::AttachedToWindow()
{
	BView::AttachedToWindow();
}

void
CStatusView::Draw(BRect)
{
	BRect bounds = Bounds();
	FillRect(bounds, B_SOLID_LOW);
	SetHighColor(152, 152, 152);
	StrokeLine(BPoint(bounds.left, bounds.top), BPoint(bounds.right, bounds.top));
	SetHighColor(255, 255, 255);
	StrokeLine(BPoint(0, 1), BPoint(bounds.Width(), 1));
	// Back to the black set in the constructor, since the edge lines changed the view's high
	// color.
	SetHighColor(0, 0, 0);
}

void
CStatusView::MouseDown(BPoint where)
{
	BView::MouseDown(where);
}

void
CStatusView::FrameResized(float newWidth, float newHeight)
{
	BView::FrameResized(newWidth, newHeight);
	InvalidateResizedArea(this, &fLastBounds, newWidth, newHeight);
}

void
CStatusView::SetStatusText(const char* text)
{
	fStringView->SetText(text);
}
