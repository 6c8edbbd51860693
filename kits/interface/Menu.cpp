/*
 * Holds an ordered, owned list of items and arranges them as a column or, for B_ITEMS_IN_ROW, side
 * by side. Adding or removing an item ends in _ItemsChanged, which marks the layout stale;
 * drawing, hit testing and size queries first pass through _LayoutIfNeeded, which measures the
 * items and writes their frames. Items point back through fMenu and a submenu points to its
 * parent's item through fSuperitem; enabled state, root lookup and labels follow those links
 * upward. fSelected is an index, so each change of the list has to move it along.
 */
#include "Menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "List.h"
#include "Message.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "SeparatorItem.h"
#include "Window.h"
#include "private/MenuWindow.h"

namespace {

// Column menus: a dark outline and a bevel around the items; the content
// starts past the check mark's margin; shortcuts and submenu arrows sit at
// the right.
const float kBorder = 2.0f;
const float kContentLeft = 16.0f;
const float kRightMargin = 10.0f;
const float kShortcutGap = 20.0f;
const float kArrowRoom = 14.0f;
// Added once to a row's height, not once for each side.
const float kVerticalPadding = 4.0f;
const float kMinimumWidth = 40.0f;
// Menu bars: room on each side of a title.
const float kTitlePadding = 8.0f;

}  // namespace

BMenu::BMenu(const char* name, menu_layout layout)
	: BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
	  fLayout(layout)
{
	_Init();
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout)
	: BView(frame, name, resizingMode, flags),
	  fLayout(layout)
{
	_Init();
}

void
BMenu::_Init()
{
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	SetViewColor(background);
	SetLowColor(background);
	SetHighColor(ui_color(B_MENU_ITEM_TEXT_COLOR));
	BView::SetFont(be_plain_font);
}

// Deletes the items too. They are moved out of fItems and unlinked first, so nothing run by an
// item's destructor can reach this half-destroyed menu through fMenu.
BMenu::~BMenu()
{
	std::vector<BMenuItem*> items;
	items.swap(fItems);
	for (BMenuItem* item : items) {
		item->fMenu = nullptr;
		delete item;
	}
	// The superitem may outlive this menu and must not keep a dangling pointer; the comparison
	// spares an item that already has another submenu or none.
	if (fSuperitem != nullptr && fSuperitem->fSubmenu == this)
		fSuperitem->fSubmenu = nullptr;
}

// #pragma mark - items

bool
BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}

// An item belongs to at most one menu, so one that already has a menu is refused. A negative index
// fails, one past the end appends. On success the menu owns the item; on failure the caller keeps
// it.
bool
BMenu::AddItem(BMenuItem* item, int32 index)
{
	if (item == nullptr || item->fMenu != nullptr || index < 0)
		return false;
	index = std::min(index, CountItems());
	fItems.insert(fItems.begin() + index, item);
	item->fMenu = this;
	item->fSelected = false;
	// Keeps the same item selected: with row 2 selected, an insertion at 1 or 2 makes it row 3,
	// one at 3 leaves it. No selection (-1) is below every valid index and stays.
	if (fSelected >= index)
		fSelected++;
	// An item may arrive already marked; in radio mode it then takes the mark from the others.
	if (item->IsMarked())
		_ItemMarked(item);
	_ItemsChanged();
	return true;
}

bool
BMenu::AddItem(BMenu* submenu)
{
	return AddItem(submenu, CountItems());
}

bool
BMenu::AddItem(BMenu* submenu, int32 index)
{
	if (submenu == nullptr || submenu->fSuperitem != nullptr)
		return false;
	BMenuItem* item = new BMenuItem(submenu);
	if (!AddItem(item, index)) {
		// Reached for example with a negative index. Both links are cut before the delete, so the
		// caller gets the submenu back free to be added elsewhere.
		item->fSubmenu = nullptr;
		submenu->fSuperitem = nullptr;
		delete item;
		return false;
	}
	return true;
}

// Stops at the first refused item; those added before it stay in the menu. The list itself is only
// read.
bool
BMenu::AddList(BList* list, int32 index)
{
	if (list == nullptr || index < 0)
		return false;
	for (int32 i = 0; i < list->CountItems(); i++) {
		if (!AddItem(static_cast<BMenuItem*>(list->ItemAt(i)), index + i))
			return false;
	}
	return true;
}

bool
BMenu::AddSeparatorItem()
{
	return AddItem(new BSeparatorItem);
}

bool
BMenu::RemoveItem(BMenuItem* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	return RemoveItem(index) != nullptr;
}

// Hands the item, and with it the ownership, back to the caller; null when the index is out of
// range.
BMenuItem*
BMenu::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	BMenuItem* item = fItems[(size_t)index];
	fItems.erase(fItems.begin() + index);
	item->fMenu = nullptr;
	item->fSelected = false;
	// The item's own flag is already cleared, so the index is adjusted directly instead of through
	// _Select. A selection below the removed row moves up by one with its item.
	if (fSelected == index)
		fSelected = -1;
	else if (fSelected > index)
		fSelected--;
	_ItemsChanged();
	return item;
}

bool
BMenu::RemoveItem(BMenu* submenu)
{
	int32 index = IndexOf(submenu);
	if (index < 0)
		return false;
	return RemoveItem(index) != nullptr;
}

// The range is checked first, so a bad one removes nothing. Without deleteItems the caller must
// already hold pointers to the items, as they are not returned.
bool
BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	for (int32 i = 0; i < count; i++) {
		// The same index each time, because later items slide down: index 1 and count 2 on A B C D
		// take out B, then C.
		BMenuItem* item = RemoveItem(index);
		if (deleteItems)
			delete item;
	}
	return true;
}

BMenuItem*
BMenu::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fItems[(size_t)index];
}

BMenu*
BMenu::SubmenuAt(int32 index) const
{
	BMenuItem* item = ItemAt(index);
	return item != nullptr ? item->Submenu() : nullptr;
}

int32
BMenu::IndexOf(BMenuItem* item) const
{
	auto it = std::find(fItems.begin(), fItems.end(), item);
	return it == fItems.end() ? -1 : (int32)(it - fItems.begin());
}

int32
BMenu::IndexOf(BMenu* submenu) const
{
	for (size_t i = 0; i < fItems.size(); i++) {
		// Plain items have a null submenu, so without the null check a null argument would match
		// the first of them.
		if (submenu != nullptr && fItems[i]->Submenu() == submenu)
			return (int32)i;
	}
	return -1;
}

// Searches this menu's own items before descending, so a direct item wins over an equally labelled
// one in a submenu. Separators never match, but a submenu's title does.
BMenuItem*
BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	for (BMenuItem* item : fItems) {
		if (strcmp(item->Label(), label) == 0 && dynamic_cast<BSeparatorItem*>(item) == nullptr)
			return item;
	}
	for (BMenuItem* item : fItems) {
		if (item->Submenu() != nullptr) {
			if (BMenuItem* found = item->Submenu()->FindItem(label))
				return found;
		}
	}
	return nullptr;
}

// Same order as the search by label: this level first, then each submenu in depth. Items without a
// message are passed over.
BMenuItem*
BMenu::FindItem(uint32 command) const
{
	for (BMenuItem* item : fItems) {
		if (item->Message() != nullptr && item->Message()->what == command)
			return item;
	}
	for (BMenuItem* item : fItems) {
		if (item->Submenu() != nullptr) {
			if (BMenuItem* found = item->Submenu()->FindItem(command))
				return found;
		}
	}
	return nullptr;
}

BMenuItem*
BMenu::FindMarked()
{
	for (BMenuItem* item : fItems) {
		if (item->IsMarked())
			return item;
	}
	return nullptr;
}

BMenu*
BMenu::Supermenu() const
{
	return fSuperitem != nullptr ? fSuperitem->Menu() : nullptr;
}

BMenu*
BMenu::_Root()
{
	BMenu* menu = this;
	while (menu->Supermenu() != nullptr)
		menu = menu->Supermenu();
	return menu;
}

// The search starts with this menu itself, so a bar finds itself; null when no menu up the chain
// is a bar.
BMenuBar*
BMenu::_RootBar()
{
	for (BMenu* menu = this; menu != nullptr; menu = menu->Supermenu()) {
		if (BMenuBar* bar = dynamic_cast<BMenuBar*>(menu))
			return bar;
	}
	return nullptr;
}

// #pragma mark - state

status_t
BMenu::SetTargetForItems(BHandler* target)
{
	status_t result = B_OK;
	for (BMenuItem* item : fItems) {
		// A failure does not stop the loop: the remaining items still get the target, and the last
		// error is returned.
		status_t status = item->SetTarget(target);
		if (status != B_OK)
			result = status;
	}
	return result;
}

status_t
BMenu::SetTargetForItems(BMessenger messenger)
{
	for (BMenuItem* item : fItems)
		item->SetTarget(messenger);
	return B_OK;
}

void
BMenu::SetEnabled(bool enabled)
{
	if (fEnabled == enabled)
		return;
	fEnabled = enabled;
	Invalidate();
	if (fSuperitem != nullptr)
		fSuperitem->_Changed(false);
}

// A menu counts as enabled only if its own flag, its superitem's flag and every menu above it
// agree; the recursion ends at the menu without a superitem.
bool
BMenu::IsEnabled() const
{
	if (!fEnabled)
		return false;
	if (fSuperitem != nullptr && !fSuperitem->fEnabled)
		return false;
	BMenu* super = Supermenu();
	return super == nullptr || super->IsEnabled();
}

// Leaving radio mode also ends the label's link to the marked item, which relies on a single mark.
// The superitem keeps the label it has.
void
BMenu::SetRadioMode(bool on)
{
	fRadioMode = on;
	if (!on)
		fLabelFromMarked = false;
}

// Turning this on forces radio mode; turning it off leaves radio mode as it is and does not touch
// the label.
void
BMenu::SetLabelFromMarked(bool on)
{
	fLabelFromMarked = on;
	if (on)
		fRadioMode = true;
	_UpdateSuperitemLabel();
}

void
BMenu::SetFont(const BFont* font, uint32 mask)
{
	BFont old;
	GetFont(&old);
	BView::SetFont(font, mask);
	// Items set the font they draw with while the menu draws.
	if (fDrawing)
		return;
	// The mask may leave the font as it was, so the result is compared and only a real change
	// costs a new layout.
	BFont now;
	GetFont(&now);
	if (now != old)
		_ItemsChanged();
}

// Handles an item's changed mark. Marking in radio mode clears the others by writing fMarked
// directly and redraws just their rows; unmarking clears nothing but can still change the
// superitem's label.
void
BMenu::_ItemMarked(BMenuItem* item)
{
	if (item->IsMarked() && fRadioMode) {
		for (BMenuItem* other : fItems) {
			if (other != item && other->fMarked) {
				other->fMarked = false;
				Invalidate(other->fFrame);
			}
		}
	}
	if (fLabelFromMarked)
		_UpdateSuperitemLabel();
}

void
BMenu::_UpdateSuperitemLabel()
{
	if (!fLabelFromMarked || fSuperitem == nullptr)
		return;
	BMenuItem* marked = FindMarked();
	// With nothing marked the label falls back to the menu's name, then to an empty string.
	fSuperitem->SetLabel(marked != nullptr ? marked->Label() : (Name() ? Name() : ""));
}

// An index out of range means no selection. The old item is told before the new one, and fSelected
// is already updated when the new item hears of it.
void
BMenu::_Select(int32 index)
{
	if (index < -1 || index >= CountItems())
		index = -1;
	if (index == fSelected)
		return;
	if (BMenuItem* old = ItemAt(fSelected))
		old->_Select(false);
	fSelected = index;
	if (BMenuItem* item = ItemAt(index))
		item->_Select(true);
}

// #pragma mark - layout

void
BMenu::_ItemsChanged()
{
	fLayoutValid = false;
	if (Window() != nullptr) {
		if (dynamic_cast<BPrivate::MenuWindow*>(Window()) != nullptr) {
			// Open: the window follows the menu's new size.
			_LayoutIfNeeded();
			if (fWidth != Bounds().Width() || fHeight != Bounds().Height()) {
				ResizeTo(fWidth, fHeight);
				Window()->ResizeTo(fWidth, fHeight);
			}
		}
		Invalidate();
	}
	// A bar that is not the window's bar is a menu field's button, whose size depends on its
	// title.
	if (BMenuBar* bar = dynamic_cast<BMenuBar*>(this); bar != nullptr && !bar->fWindowBar)
		bar->_FieldChanged();
	// Looks up the whole chain, since a change deep in a submenu can add or remove a shortcut.
	if (BMenuBar* bar = _RootBar())
		bar->_ShortcutsChanged();
}

void
BMenu::_LayoutIfNeeded()
{
	if (!fLayoutValid)
		_Layout();
}

void
BMenu::_Layout()
{
	// Set before measuring, so a call that comes back into _LayoutIfNeeded returns at once instead
	// of recursing.
	fLayoutValid = true;
	BFont font;
	GetFont(&font);
	font_height metrics;
	font.GetHeight(&metrics);
	float textHeight = ceilf(metrics.ascent + metrics.descent + metrics.leading);

	if (fLayout == B_ITEMS_IN_ROW) {
		BMenuBar* bar = dynamic_cast<BMenuBar*>(this);
		float height = textHeight + 7;
		// Without a window the natural height stands in for the bounds; AttachedToWindow marks the
		// layout stale so that the real bottom is used later.
		float bottom = Window() != nullptr ? Bounds().bottom : height;
		if (bar != nullptr && !bar->fWindowBar) {
			// A menu field's button: its one title fills it.
			for (BMenuItem* item : fItems)
				item->fFrame = Bounds();
			float width = 0;
			if (!fItems.empty()) {
				fItems[0]->GetContentSize(&width, nullptr);
				width += 2 * kTitlePadding + 12;
			}
			fWidth = ceilf(width);
			fHeight = height;
			return;
		}
		float x = 0;
		for (BMenuItem* item : fItems) {
			float width = 0;
			item->GetContentSize(&width, nullptr);
			width = ceilf(width) + 2 * kTitlePadding;
			// Frames include their last pixel, hence the -1: a title 30.2 wide takes 31 + 16 = 47,
			// spans 0 to 46, and the next starts at 47.
			item->fFrame = BRect(x, 0, x + width - 1, bottom);
			x += width;
		}
		fWidth = std::max(0.0f, x - 1);
		fHeight = height;
		return;
	}

	float y = kBorder;
	float content = 0;
	float shortcut = 0;
	bool submenus = false;
	for (BMenuItem* item : fItems) {
		float width = 0;
		float height = 0;
		item->GetContentSize(&width, &height);
		height = ceilf(height) + kVerticalPadding;
		// The right edge is provisional; it is set below once the widest row is known.
		item->fFrame = BRect(kBorder, y, kBorder, y + height - 1);
		y += height;
		content = std::max(content, ceilf(width));
		if (item->Submenu() != nullptr)
			submenus = true;
		else if (item->fShortcut != 0)
			shortcut = std::max(shortcut, ceilf(font.StringWidth(item->_ShortcutLabel().c_str())));
	}
	// With content 50 and a shortcut of 30: 2 + 16 + 50 + 10 + 2 = 80, plus 20 + 30 gives 130.
	// fWidth is then 129 and the rows span 2 to 127, leaving two pixels for the border on each
	// side.
	float width = kBorder + kContentLeft + content + kRightMargin + kBorder;
	if (shortcut > 0)
		width += kShortcutGap + shortcut;
	if (submenus)
		width += kArrowRoom;
	width = std::max(width, kMinimumWidth);
	for (BMenuItem* item : fItems)
		item->fFrame.right = width - 1 - kBorder;
	fWidth = width - 1;
	// One row 20 high leaves y at 22, so the height is 23 and the row spans 2 to 21. An empty menu
	// would get 3 and is raised to 7.
	fHeight = std::max(y + kBorder - 1, 2 * kBorder + 3);
}

int32
BMenu::_ItemIndexAt(BPoint where)
{
	_LayoutIfNeeded();
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i]->fFrame.Contains(where))
			return (int32)i;
	}
	return -1;
}

void
BMenu::GetPreferredSize(float* width, float* height)
{
	_LayoutIfNeeded();
	if (width != nullptr)
		*width = fWidth;
	if (height != nullptr)
		*height = fHeight;
}

void
BMenu::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

// #pragma mark - hooks

void
BMenu::AttachedToWindow()
{
	fLayoutValid = false;
	BView::AttachedToWindow();
}

void
BMenu::DetachedFromWindow()
{
	// Deselects while the view still has its window.
	_Select(-1);
	BView::DetachedFromWindow();
}

void
BMenu::Draw(BRect update)
{
	_LayoutIfNeeded();
	fDrawing = true;
	for (BMenuItem* item : fItems) {
		if (item->fFrame.Intersects(update)) {
			// Each item starts from the menu's own colors and font, whatever the item before it
			// set.
			PushState();
			item->Draw();
			PopState();
		}
	}
	fDrawing = false;
	if (fLayout != B_ITEMS_IN_ROW)
		_DrawBorder();
}

void
BMenu::_DrawBorder()
{
	BRect bounds = Bounds();
	SetDrawingMode(B_OP_COPY);
	SetPenSize(1);
	SetHighColor(ui_color(B_MENU_SELECTED_BORDER_COLOR));
	StrokeRect(bounds);
	bounds.InsetBy(1, 1);
	SetHighColor(255, 255, 255);
	StrokeLine(bounds.LeftBottom(), bounds.LeftTop());
	// Continues from the pen position the previous line left at the top left corner.
	StrokeLine(bounds.RightTop());
	SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_1_TINT));
	// Starts one pixel down, and the bottom line one pixel in, so the two corners shared with the
	// light edges stay white.
	StrokeLine(BPoint(bounds.right, bounds.top + 1), bounds.RightBottom());
	StrokeLine(BPoint(bounds.left + 1, bounds.bottom));
}
