/*
 * Lays out a row of tabs, shows the selected tab's view in a container child and turns clicks and
 * arrow keys into selections. Mouse and keyboard both end in Select, which swaps the views and
 * moves the focus index along. Tab frames are computed on demand from the labels and the font, so
 * drawing and hit testing agree without stored positions. fSelection and fFocus are indexes into
 * fTabs, with -1 for none, and must be corrected whenever a tab is removed.
 */
#include "TabView.h"

#include <algorithm>
#include <cmath>

#include "Font.h"
#include "Message.h"
#include "Window.h"

namespace {

const float kTabStart = 6.0f;
const float kLabelPadding = 20.0f;
const float kUsualWidth = 100.0f;
const float kBorder = 3.0f;

const rgb_color kLight = {255, 255, 255, 255};
const rgb_color kShadow = {152, 152, 152, 255};
const rgb_color kDark = {108, 108, 108, 255};

}  // namespace

BTabView::BTabView(BRect frame, const char* name, button_width width, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags | B_FRAME_EVENTS),
	  fWidth(width)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	BRect bounds = Bounds();
	// With a tab height of 22 the box's top line is at 21 and the container starts at 24, which
	// leaves two rows between them.
	fContainer = new BView(BRect(kBorder, TabHeight() + kBorder - 1, bounds.right - kBorder,
		bounds.bottom - kBorder), "view container", B_FOLLOW_ALL, B_WILL_DRAW);
	fContainer->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(fContainer);
}

BTabView::~BTabView()
{
	// This runs before the base class destructor, so each tab can still take its view out of the
	// container and delete it just once.
	for (BTab* tab : fTabs)
		delete tab;
}

void
BTabView::AttachedToWindow()
{
	BView::AttachedToWindow();
	// AddTab selects nothing while there is no window, so tabs added before attachment get their
	// first selection here.
	if (fSelection < 0 && !fTabs.empty())
		Select(0);
}

void
BTabView::Draw(BRect)
{
	// Without a selection TabFrame returns an invalid rect, which makes _DrawBox draw its top line
	// unbroken.
	BRect selected = TabFrame(fSelection);
	_DrawBox(selected);
	for (int32 i = 0; i < CountTabs(); i++) {
		if (i == fSelection)
			continue;
		PushState();
		fTabs[i]->DrawTab(this, TabFrame(i), i == 0 ? B_TAB_FIRST : B_TAB_ANY, true);
		PopState();
	}
	if (BTab* tab = TabAt(fSelection)) {
		PushState();
		tab->DrawTab(this, selected, B_TAB_FRONT, true);
		PopState();
	}
	if (IsFocus() && TabAt(fFocus) != nullptr) {
		PushState();
		fTabs[fFocus]->DrawFocusMark(this, TabFrame(fFocus));
		PopState();
	}
}

void
BTabView::_DrawBox(BRect selectedTabFrame)
{
	BRect bounds = Bounds();
	BRect box(bounds.left, TabHeight() - 1, bounds.right, bounds.bottom);
	// At most seven lines follow: two beside the selected tab and five for the other edges.
	BeginLineArray(8);
	if (selectedTabFrame.IsValid()) {
		if (selectedTabFrame.left > box.left)
			AddLine(box.LeftTop(), BPoint(selectedTabFrame.left, box.top), kLight);
		if (selectedTabFrame.right < box.right)
			AddLine(BPoint(selectedTabFrame.right, box.top), BPoint(box.right - 1, box.top), kLight);
	} else {
		AddLine(box.LeftTop(), BPoint(box.right - 1, box.top), kLight);
	}
	AddLine(BPoint(box.left, box.top + 1), BPoint(box.left, box.bottom), kLight);
	AddLine(BPoint(box.right - 1, box.top + 1), BPoint(box.right - 1, box.bottom - 1), kShadow);
	AddLine(BPoint(box.left + 1, box.bottom - 1), BPoint(box.right - 1, box.bottom - 1), kShadow);
	AddLine(BPoint(box.right, box.top), BPoint(box.right, box.bottom), kDark);
	AddLine(BPoint(box.left, box.bottom), BPoint(box.right, box.bottom), kDark);
	EndLineArray();
}

void
BTabView::MouseDown(BPoint where)
{
	for (int32 i = 0; i < CountTabs(); i++) {
		if (TabFrame(i).Contains(where)) {
			if (fTabs[i]->IsEnabled())
				Select(i);
			return;
		}
	}
}

void
BTabView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes > 0 && bytes != nullptr
		&& (bytes[0] == B_LEFT_ARROW || bytes[0] == B_RIGHT_ARROW)) {
		int32 step = bytes[0] == B_LEFT_ARROW ? -1 : 1;
		// The search starts beside the selection and does not wrap. With no selection, Right
		// starts at 0, while Left starts at -2 and finds nothing.
		int32 next = _NextEnabled(fSelection + step, step);
		if (next >= 0)
			Select(next);
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void
BTabView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	Invalidate(BRect(Bounds().left, 0, Bounds().right, TabHeight()));
}

void
BTabView::FrameResized(float, float)
{
	Invalidate();
}

void
BTabView::AddTab(BView* target, BTab* tab)
{
	if (tab == nullptr)
		tab = new BTab(target);
	else if (target != nullptr)
		tab->SetView(target);
	tab->fTabView = this;
	fTabs.push_back(tab);
	if (fSelection < 0 && Window() != nullptr)
		Select(CountTabs() - 1);
	Invalidate();
}

BTab*
BTabView::RemoveTab(int32 index)
{
	BTab* tab = TabAt(index);
	if (tab == nullptr)
		return nullptr;
	// Deselecting takes the view out of the container, so the caller gets a tab whose view has no
	// parent here.
	if (tab->IsSelected())
		tab->Deselect();
	tab->fTabView = nullptr;
	fTabs.erase(fTabs.begin() + index);
	// The tab is already erased, so CountTabs() is the new count. A focus on tab 3 becomes 2 when
	// tab 1 goes.
	if (fFocus >= CountTabs() || fFocus == index)
		fFocus = -1;
	else if (fFocus > index)
		fFocus--;
	if (fSelection == index) {
		// The index must be cleared first: Select returns early when given the current index, and
		// would otherwise deselect whichever tab has moved into this slot. Removing the last of
		// three tabs then selects min(2, 1) = 1.
		fSelection = -1;
		if (!fTabs.empty())
			Select(std::min(index, CountTabs() - 1));
	} else if (fSelection > index) {
		fSelection--;
	}
	Invalidate();
	return tab;
}

BTab*
BTabView::TabAt(int32 index) const
{
	if (index < 0 || index >= CountTabs())
		return nullptr;
	return fTabs[index];
}

void
BTabView::Select(int32 index)
{
	BTab* tab = TabAt(index);
	if (tab == nullptr || index == fSelection)
		return;
	// The old view leaves before the new one enters, so the container does not hold two pages at
	// once.
	if (BTab* old = TabAt(fSelection))
		old->Deselect();
	fSelection = index;
	tab->Select(fContainer);
	fFocus = index;
	Invalidate();
}

void
BTabView::SetFocusTab(int32 index, bool focused)
{
	if (focused) {
		if (TabAt(index) == nullptr)
			return;
		fFocus = index;
	} else if (index == fFocus) {
		fFocus = -1;
	}
	Invalidate(BRect(Bounds().left, 0, Bounds().right, TabHeight()));
}

BRect
BTabView::TabFrame(int32 index) const
{
	if (TabAt(index) == nullptr)
		return BRect();
	float left = kTabStart;
	for (int32 i = 0; i < index; i++)
		left += _TabWidth(i);
	// The right edge is inclusive. With two tabs of 100 pixels the second spans 6 + 100 = 106 to
	// 205.
	return BRect(left, 0, left + _TabWidth(index) - 1, TabHeight() - 1);
}

float
BTabView::TabHeight() const
{
	font_height height;
	GetFontHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading) + 10.0f;
}

float
BTabView::_TabWidth(int32 index) const
{
	float label = std::ceil(StringWidth(fTabs[index]->Label())) + kLabelPadding;
	switch (fWidth) {
		case B_WIDTH_FROM_LABEL:
			return label;
		case B_WIDTH_FROM_WIDEST:
		{
			float widest = 0;
			for (const BTab* tab : fTabs)
				widest = std::max(widest, StringWidth(tab->Label()));
			return std::ceil(widest) + kLabelPadding;
		}
		case B_WIDTH_AS_USUAL:
		default:
			// A label 50 pixels wide needs 70 and gets the usual 100; one of 90 pixels gets 110.
			return std::max(kUsualWidth, label);
	}
}

int32
BTabView::_NextEnabled(int32 from, int32 step) const
{
	for (int32 i = from; i >= 0 && i < CountTabs(); i += step) {
		if (fTabs[i]->IsEnabled())
			return i;
	}
	return -1;
}
