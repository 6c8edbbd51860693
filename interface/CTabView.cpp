/*
 * Fixes the platform tab view's width mode, resizing and flags.
 */
#include "CTabView.h"

CTabView::CTabView(BRect frame, const char* name)
	: BTabView(frame, name, B_WIDTH_AS_USUAL, B_FOLLOW_ALL,
		  B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS)
{
}

CTabView::~CTabView() = default;
