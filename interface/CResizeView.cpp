/*
 * Tracks a press from mouse down to mouse up and tells the window when it ends inside the view.
 * Enter and exit transits keep fInside current, and Draw tests the same three flags as MouseUp, so
 * the pressed look appears just when a release would flip the state.
 */
#include "CResizeView.h"

#include "InterfaceConstants.h"
#include "Message.h"
#include "Window.h"

CResizeView::CResizeView(BRect frame, const char* name)
	: BView(frame, name, B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW)
{
	SetViewColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
}

CResizeView::~CResizeView() = default;

void
CResizeView::SetEnabled(bool enabled)
{
	fEnabled = enabled;
}

void
CResizeView::SetExpanded(bool expanded)
{
	fState = expanded;
}

void
CResizeView::MouseDown(BPoint)
{
	if (!fEnabled)
		return;
	fTracking = true;
	// Keeps pointer events coming while the button is down, so a release outside the view still
	// reaches MouseUp and ends the tracking.
	SetMouseEventMask(B_POINTER_EVENTS);
	Invalidate();
}

void
CResizeView::MouseMoved(BPoint, uint32 transit, const BMessage*)
{
	if (!fEnabled)
		return;
	if (transit == B_ENTERED_VIEW) {
		fInside = true;
		Invalidate();
	} else if (transit == B_EXITED_VIEW) {
		fInside = false;
		Invalidate();
	}
}

void
CResizeView::MouseUp(BPoint)
{
	if (fTracking && fInside && fEnabled) {
		fState = !fState;
		BMessage expanded(MSG_PANE_EXPANDED);
		expanded.AddBool("State", fState);
		if (Window() != nullptr)
			Window()->PostMessage(&expanded);
		Invalidate();
	}
	fTracking = false;
}

void
CResizeView::Draw(BRect)
{
	// A BRect's width is one less than its pixel count: a view 16 pixels wide has w = 15, so
	// column w is its last column, not one past it.
	BRect bounds = Bounds();
	float w = bounds.Width();
	float h = bounds.Height();
	rgb_color light, dark;
	if (fTracking && fInside && fEnabled) {
		SetHighColor(208, 208, 208);
		FillRect(bounds);
		light = {176, 176, 176, 255};
		dark = {240, 240, 240, 255};
	} else {
		SetHighColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
		FillRect(bounds);
		light = {255, 255, 255, 255};
		dark = {152, 152, 152, 255};
	}
	SetHighColor(light);
	StrokeLine(BPoint(0, 0), BPoint(w - 1, 0));
	StrokeLine(BPoint(0, 0), BPoint(0, h - 1));
	SetHighColor(dark);
	StrokeLine(BPoint(w, 0), BPoint(w, h));
	StrokeLine(BPoint(0, h), BPoint(w, h));
}
