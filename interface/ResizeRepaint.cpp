/*
 * Compares the new size with the remembered bounds on each axis separately, then stores the view's
 * current bounds for the next call.
 */
#include "ResizeRepaint.h"

#include "View.h"

void
InvalidateResizedArea(BView* view, BRect* lastBounds, float width, float height)
{
	if (width > lastBounds->right)
		view->Invalidate(BRect(lastBounds->right, 0, width, height));
	else
		view->Invalidate(BRect(width, 0, width, height));
	if (height > lastBounds->bottom)
		view->Invalidate(BRect(0, lastBounds->bottom, width, height));
	else
		view->Invalidate(BRect(0, height, width, height));
	*lastBounds = view->Bounds();
}
