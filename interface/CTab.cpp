/*
 * Passes selection and drawing straight to the platform's tab, which is constructed without a
 * view.
 */
#include "CTab.h"

CTab::CTab()
	: BTab(nullptr)
{
}

CTab::~CTab() = default;

void
CTab::Select(BView* owner)
{
	BTab::Select(owner);
}

void
CTab::Deselect()
{
	BTab::Deselect();
}

void
CTab::DrawTab(BView* owner, BRect frame, tab_position position, bool full)
{
	BTab::DrawTab(owner, frame, position, full);
}
