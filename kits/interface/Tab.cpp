/*
 * Holds one page's view and label for a tab strip and paints the tab itself. Select puts the view
 * into the container and Deselect takes it out, while the tab keeps the pointer and deletes the
 * view on destruction or replacement. The tab view sets fTabView; while it is null, changes ask
 * for no redraw. DrawTab paints the shape and then calls DrawLabel, but the focus mark is drawn by
 * a separate call.
 */
#include "Tab.h"

#include <cmath>

#include "TabView.h"
#include "View.h"

namespace {

const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kDark = {108, 108, 108, 255};

}  // namespace

BTab::BTab(BView* contents)
{
	SetView(contents);
}

BTab::~BTab()
{
	if (fView != nullptr) {
		// The view is detached before it is deleted, so a container that still shows it is not
		// left with a dead child.
		fView->RemoveSelf();
		delete fView;
	}
}

void
BTab::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
	if (fTabView != nullptr)
		fTabView->Invalidate();
}

void
BTab::Select(BView* owner)
{
	// The parent test makes a repeated Select harmless: a view already in owner is not removed and
	// added again.
	if (fView != nullptr && owner != nullptr && fView->Parent() != owner) {
		fView->RemoveSelf();
		owner->AddChild(fView);
	}
	fSelected = true;
}

void
BTab::Deselect()
{
	if (fView != nullptr)
		fView->RemoveSelf();
	fSelected = false;
}

void
BTab::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	if (fTabView != nullptr)
		fTabView->Invalidate();
}

void
BTab::SetView(BView* view)
{
	if (view == fView)
		return;
	if (fView != nullptr) {
		fView->RemoveSelf();
		delete fView;
	}
	fView = view;
	if (fView == nullptr)
		return;
	// The name is taken only while the label is empty, so a later view does not rename a tab that
	// has a label.
	if (fLabel.empty() && fView->Name() != nullptr)
		fLabel = fView->Name();
	// Select will not run again for a tab that is already selected, so its new view has to enter
	// the container here.
	if (fSelected && fTabView != nullptr)
		fTabView->ContainerView()->AddChild(fView);
}

void
BTab::DrawFocusMark(BView* owner, BRect frame)
{
	float width = owner->StringWidth(Label());
	float left = std::floor(frame.left + (frame.Width() - width) / 2.0f);
	float y = frame.bottom - 4.0f;
	owner->SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
	owner->StrokeLine(BPoint(left, y), BPoint(left + width, y));
}

void
BTab::DrawLabel(BView* owner, BRect frame)
{
	font_height height;
	owner->GetFontHeight(&height);
	float width = owner->StringWidth(Label());
	float x = std::floor(frame.left + (frame.Width() + 1.0f - width) / 2.0f);
	float y = std::floor(frame.top + (frame.Height() + 1.0f - (height.ascent + height.descent)) / 2.0f
		+ height.ascent);
	rgb_color text = ui_color(B_PANEL_TEXT_COLOR);
	if (!IsEnabled())
		text = tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT);
	owner->SetHighColor(text);
	owner->SetLowColor(owner->ViewColor());
	owner->DrawString(Label(), BPoint(x, y));
}

void
BTab::DrawTab(BView* owner, BRect frame, tab_position position, bool)
{
	// The front tab stands two pixels higher and is open to the container
	// below it; the others sit behind the container's top line.
	bool front = position == B_TAB_FRONT;
	BRect tab = frame;
	if (!front)
		tab.top += 2;
	rgb_color base = owner->ViewColor();
	owner->SetLowColor(front ? base : tint_color(base, B_DARKEN_1_TINT));
	owner->FillRect(BRect(tab.left + 1, tab.top + 1, tab.right - 1, front ? tab.bottom : tab.bottom - 1),
		B_SOLID_LOW);
	owner->BeginLineArray(5);
	owner->AddLine(BPoint(tab.left, tab.bottom), BPoint(tab.left, tab.top + 2), kLight);
	// Both ends are the same point: this single pixel joins the left edge to the top edge and cuts
	// the corner.
	owner->AddLine(BPoint(tab.left + 1, tab.top + 1), BPoint(tab.left + 1, tab.top + 1), kLight);
	owner->AddLine(BPoint(tab.left + 2, tab.top), BPoint(tab.right - 2, tab.top), kLight);
	owner->AddLine(BPoint(tab.right - 1, tab.top + 1), BPoint(tab.right - 1, tab.bottom), kShadow);
	owner->AddLine(BPoint(tab.right, tab.top + 2), BPoint(tab.right, tab.bottom), kDark);
	owner->EndLineArray();
	DrawLabel(owner, tab);
}
