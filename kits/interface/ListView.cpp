/*
 * Lays out, draws and selects the rows of a scrolling list, and turns mouse and key input into
 * selections and messages. fList holds the rows in order without owning them; fTops (the row tops
 * plus a final bottom) and fSelection (the selected indices) are caches that _ValidateTops and
 * _ValidateSelection rebuild once a change has marked them stale. Adding a row runs _Adopt and
 * then _InsertRow; removing runs _EraseRows and then _Release, with _SelectionChanged last so that
 * the hook meets a finished list. The input handlers select through the public calls, which gather
 * their row changes into one notification.
 */
#include "ListView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "List.h"
#include "Message.h"
#include "OS.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "Window.h"

namespace {

// How far the pointer moves with the button held before a drag starts.
const float kDragDistance = 3.0f;
// The scroll step of an empty list, which has no first row to take it from.
const float kDefaultStep = 20.0f;

// Prefers the modifiers stored in the message being handled, since the keys may have changed by
// the time it is processed; the live state is the fallback.
uint32
_CurrentModifiers(const BView* view)
{
	if (view->Window() != nullptr) {
		if (const BMessage* message = view->Window()->CurrentMessage()) {
			int32 value;
			if (message->FindInt32("modifiers", &value) == B_OK)
				return (uint32)value;
		}
	}
	return modifiers();
}

}  // namespace

BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
	uint32 flags)
	// The scroll bar follows the list's height, so the list wants to hear
	// about resizes whatever the caller asked for.
	: BView(frame, name, resizingMode, flags | B_FRAME_EVENTS),
	  fType(type)
{
	SetViewColor(ui_color(B_LIST_BACKGROUND_COLOR));
	SetLowColor(ui_color(B_LIST_BACKGROUND_COLOR));
	// fTops has one entry more than there are rows, so even an empty list needs its 0.
	fTops.push_back(0.0f);
}

// The items are only detached, not deleted; the selection message belongs to the list.
BListView::~BListView()
{
	for (BListItem* item : fList)
		_Release(item);
	delete fSelectionMessage;
}

// #pragma mark - hooks

void
BListView::AttachedToWindow()
{
	BView::AttachedToWindow();
	// A valid target set before attaching is kept.
	if (!Messenger().IsValid())
		SetTarget(Window());
	_UpdateScrollBar();
}

void
BListView::Draw(BRect update)
{
	if (fList.empty())
		return;
	_ValidateTops();
	BRect bounds = Bounds();
	int32 count = CountItems();
	// The first row whose bottom reaches the update; the tops are sorted.
	int32 first = (int32)(std::upper_bound(fTops.begin(), fTops.begin() + count, update.top)
		- fTops.begin()) - 1;
	// The search above gives the last row starting at or before the update: with tops 0, 20, 40
	// and an update from 25, row 1. An update starting above 0 gives -1, hence the limit.
	for (int32 i = std::max(first, (int32)0); i < count && fTops[i] <= update.bottom; i++) {
		BRect frame(bounds.left, fTops[i], bounds.right, fTops[i + 1] - 1.0f);
		// A row of height 0 has its bottom above its top and is skipped.
		if (frame.IsValid())
			_DrawRow(i, frame);
	}
}

void
BListView::_DrawRow(int32 index, BRect frame)
{
	// The saved state keeps one item's colours or font from leaking into the next row.
	PushState();
	// With a transparent view colour nothing was erased, so the item must paint its own
	// background.
	fList[index]->DrawItem(this, frame, ViewColor() == B_TRANSPARENT_COLOR);
	PopState();
}

void
BListView::FrameResized(float, float)
{
	// Rows are as wide as the list.
	Invalidate();
	_UpdateScrollBar();
}

void
BListView::TargetedByScrollView(BScrollView* scrollView)
{
	fScrollView = scrollView;
	_UpdateScrollBar();
}

void
BListView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	if (fScrollView != nullptr)
		fScrollView->SetBorderHighlighted(focus);
}

// Selects according to the modifiers and records the press in fPress, from which MouseMoved may
// start a drag and MouseUp may finish the selection.
void
BListView::MouseDown(BPoint where)
{
	const BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	uint32 mods = _CurrentModifiers(this);
	int32 clicks = message != nullptr ? message->GetInt32("clicks", 1) : 1;
	if (!IsFocus())
		MakeFocus(true);

	// An early return below must not leave an earlier press active.
	fPress = Press();
	int32 index = IndexOf(where);
	if (index < 0) {
		fLastClickIndex = -1;
		if ((mods & (B_SHIFT_KEY | B_COMMAND_KEY)) == 0)
			DeselectAll();
		return;
	}
	BListItem* item = fList[index];
	if (!item->IsEnabled())
		return;
	// A repeated click counts only on the row of the previous click; on another row it is handled
	// as a single one.
	if (clicks > 1 && index == fLastClickIndex) {
		Invoke();
		return;
	}
	fLastClickIndex = index;

	bool wasSelected = item->IsSelected();
	bool multiple = fType == B_MULTIPLE_SELECTION_LIST;
	if (multiple && (mods & B_SHIFT_KEY) != 0) {
		int32 anchor = _AnchorIndex();
		if (anchor < 0)
			anchor = index;
		// Selecting the range moves fAnchor to its top row, so the old anchor is put back. With
		// anchor 5, a Shift click on 2 selects 2 to 5, and a following one on 7 selects 5 to 7.
		BListItem* anchorItem = fList[anchor];
		Select(std::min(anchor, index), std::max(anchor, index), (mods & B_COMMAND_KEY) != 0);
		fAnchor = anchorItem;
	} else if (multiple && (mods & B_COMMAND_KEY) != 0) {
		// Ranges go on starting where the last row was selected.
		if (wasSelected)
			Deselect(index);
		else
			Select(index, true);
	} else if (!wasSelected) {
		Select(index, false);
	} else {
		fAnchor = item;
		// Pressing a row of a larger selection keeps it, so that it can be
		// dragged; a release without a drag selects the row alone.
		fPress.selectOnRelease = multiple && CurrentSelection(1) >= 0;
	}

	fPress.active = true;
	fPress.where = where;
	fPress.index = index;
	fPress.wasSelected = wasSelected;
	// Keeps pointer events coming while the button is held, even outside the view.
	SetMouseEventMask(B_POINTER_EVENTS);
}

void
BListView::MouseUp(BPoint where)
{
	// Reached without a drag, since an accepted one clears these fields; releasing over another
	// row leaves the selection alone.
	if (fPress.active && fPress.selectOnRelease && IndexOf(where) == fPress.index)
		Select(fPress.index, false);
	fPress = Press();
}

void
BListView::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fPress.active || fPress.dragTried)
		return;
	const BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	if (message != nullptr && message->GetInt32("buttons", 0) == 0)
		return;
	// Moving 3 pixels along either axis is enough.
	if (std::fabs(where.x - fPress.where.x) < kDragDistance
		&& std::fabs(where.y - fPress.where.y) < kDragDistance)
		return;
	// The row may have been removed or deselected since the press.
	BListItem* item = ItemAt(fPress.index);
	if (item == nullptr || !item->IsSelected())
		return;
	// Set before the hook runs, so a refused drag is not offered again during this press. After a
	// refusal selectOnRelease stays, and the release can still select the row alone.
	fPress.dragTried = true;
	if (InitiateDrag(fPress.where, fPress.index, fPress.wasSelected)) {
		fPress.selectOnRelease = false;
		fPress.active = false;
	}
}

// Arrows, Home and End move the selection over enabled rows, the page keys only scroll, and Enter
// invokes. Shift extends the selection for the arrows alone.
void
BListView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes < 1 || bytes == nullptr) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	bool extend = fType == B_MULTIPLE_SELECTION_LIST && (_CurrentModifiers(this) & B_SHIFT_KEY) != 0;
	int32 count = CountItems();
	switch (bytes[0]) {
		case B_UP_ARROW:
		case B_DOWN_ARROW:
		{
			if (count == 0)
				return;
			_ValidateSelection();
			int32 target;
			if (bytes[0] == B_UP_ARROW) {
				// Up starts above the first selected row and Down below the last: with 2 and 4
				// selected they try 1 and 5. Without a selection Up starts from the end of the
				// list and Down from its beginning. If no enabled row follows, the edge row itself
				// is selected.
				int32 first = fSelection.empty() ? count : fSelection.front();
				target = _NextEnabled(first - 1, -1);
				if (target < 0)
					target = fSelection.empty() ? -1 : first;
			} else {
				int32 last = fSelection.empty() ? -1 : fSelection.back();
				target = _NextEnabled(last + 1, 1);
				if (target < 0)
					target = last;
			}
			if (target >= 0) {
				Select(target, extend);
				_ScrollToItem(target);
			}
			return;
		}
		case B_HOME:
		case B_END:
		{
			int32 target = bytes[0] == B_HOME ? _NextEnabled(0, 1) : _NextEnabled(count - 1, -1);
			if (target >= 0) {
				Select(target, false);
				_ScrollToItem(target);
			}
			return;
		}
		case B_PAGE_UP:
		case B_PAGE_DOWN:
		{
			float page = _VisibleHeight();
			float top = Bounds().top + (bytes[0] == B_PAGE_UP ? -page : page);
			// Stops at the ends of the content: with 500 pixels of rows, a page of 200 and the top
			// at 250, Page Down asks for 450 and gets 300.
			top = std::clamp(top, 0.0f, std::max(0.0f, fTotalHeight - page));
			ScrollTo(Bounds().left, top);
			return;
		}
		case B_ENTER:
			Invoke();
			return;
		default:
			BView::KeyDown(bytes, numBytes);
	}
}

void
BListView::MessageReceived(BMessage* message)
{
	// A single selection list passes the message on to BView.
	if (message->what == B_SELECT_ALL && fType == B_MULTIPLE_SELECTION_LIST) {
		if (!fList.empty())
			Select(0, CountItems() - 1, false);
		return;
	}
	BView::MessageReceived(message);
}

void
BListView::SelectionChanged()
{
}

bool
BListView::InitiateDrag(BPoint, int32, bool)
{
	// The base list refuses drags; a subclass returns true once it has started one.
	return false;
}

// #pragma mark - rows

bool
BListView::AddItem(BListItem* item)
{
	return AddItem(item, CountItems());
}

bool
BListView::AddItem(BListItem* item, int32 index)
{
	// An item that already has an owner is refused, so it can't be in two lists or twice in one.
	if (item == nullptr || item->fOwner != nullptr || index < 0 || index > CountItems())
		return false;
	_Adopt(item);
	_InsertRow(item, index);
	return true;
}

bool
BListView::AddList(BList* list)
{
	return AddList(list, CountItems());
}

bool
BListView::AddList(BList* list, int32 index)
{
	if (list == nullptr || index < 0 || index > CountItems())
		return false;
	for (int32 i = 0; i < list->CountItems(); i++) {
		// The index advances only for accepted items, so they stay adjacent and in order; refused
		// ones are skipped and the result is still true.
		if (AddItem(static_cast<BListItem*>(list->ItemAt(i)), index))
			index++;
	}
	return true;
}

bool
BListView::RemoveItem(BListItem* item)
{
	// An item that isn't in the list has index -1, for which the other overload returns null.
	return RemoveItem(IndexOf(item)) != nullptr;
}

BListItem*
BListView::RemoveItem(int32 index)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr)
		return nullptr;
	// Erasing deselects the item, so whether it was selected has to be remembered for the
	// notification. The item is handed back, not deleted.
	bool selected = _EraseRows(index, 1);
	_Release(item);
	if (selected)
		_SelectionChanged();
	return item;
}

bool
BListView::RemoveItems(int32 index, int32 count)
{
	if (index < 0 || count < 0 || index >= CountItems())
		return false;
	// A count past the end is cut: 5 rows from index 8 of 10 removes 2.
	count = std::min(count, CountItems() - index);
	// Copied first, as erasing drops the pointers that _Release still needs.
	std::vector<BListItem*> removed(fList.begin() + index, fList.begin() + index + count);
	bool selected = _EraseRows(index, count);
	for (BListItem* item : removed)
		_Release(item);
	if (selected)
		_SelectionChanged();
	return true;
}

void
BListView::MakeEmpty()
{
	if (fList.empty())
		return;
	std::vector<BListItem*> removed = fList;
	bool selected = _EraseRows(0, CountItems());
	for (BListItem* item : removed)
		_Release(item);
	if (Bounds().top != 0)
		ScrollTo(Bounds().left, 0);
	if (selected)
		_SelectionChanged();
}

bool
BListView::ReplaceItem(int32 index, BListItem* item)
{
	if (item == nullptr || item->fOwner != nullptr || ItemAt(index) == nullptr)
		return false;
	BListItem* old = fList[index];
	// The new item doesn't inherit the old one's selection, but it may bring its own, so either
	// can cause the notification. The old item is detached and not deleted.
	bool selected = _EraseRows(index, 1);
	_Release(old);
	_Adopt(item);
	_InsertRow(item, index);
	if (selected || item->IsSelected())
		_SelectionChanged();
	return true;
}

bool
BListView::SwapItems(int32 a, int32 b)
{
	if (ItemAt(a) == nullptr || ItemAt(b) == nullptr)
		return false;
	std::swap(fList[a], fList[b]);
	_RowsReordered();
	return true;
}

bool
BListView::MoveItem(int32 from, int32 to)
{
	if (ItemAt(from) == nullptr || ItemAt(to) == nullptr)
		return false;
	BListItem* item = fList[from];
	fList.erase(fList.begin() + from);
	// The index counts after the removal, so the item ends up exactly at "to": moving 0 to 2 in A
	// B C D gives B C A D.
	fList.insert(fList.begin() + to, item);
	_RowsReordered();
	return true;
}

void
BListView::SortItems(int (*compare)(const void*, const void*))
{
	if (compare == nullptr)
		return;
	// The comparison gets pointers to item pointers, as with qsort. Rows that compare equal keep
	// their order.
	std::stable_sort(fList.begin(), fList.end(), [compare](BListItem* a, BListItem* b) {
		return compare(&a, &b) < 0;
	});
	_RowsReordered();
}

void
BListView::DoForEach(bool (*func)(BListItem* item))
{
	if (func == nullptr)
		return;
	// The walk ends when func returns true. The count is read again at each step, so rows appended
	// by func are visited as well.
	for (int32 i = 0; i < CountItems(); i++) {
		if (func(fList[i]))
			break;
	}
}

void
BListView::DoForEach(bool (*func)(BListItem* item, void* data), void* data)
{
	if (func == nullptr)
		return;
	for (int32 i = 0; i < CountItems(); i++) {
		if (func(fList[i], data))
			break;
	}
}

BListItem*
BListView::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fList[index];
}

int32
BListView::IndexOf(const BListItem* item) const
{
	if (item == nullptr)
		return -1;
	auto found = std::find(fList.begin(), fList.end(), item);
	return found == fList.end() ? -1 : (int32)(found - fList.begin());
}

// Uses only the y coordinate and returns -1 above the first row or below the last. With tops 0,
// 20, 40, y = 20 belongs to row 1; a row of height 0 is never hit.
int32
BListView::IndexOf(BPoint point) const
{
	if (point.y < 0 || fList.empty())
		return -1;
	_ValidateTops();
	int32 count = CountItems();
	if (point.y >= fTops[count])
		return -1;
	return (int32)(std::upper_bound(fTops.begin(), fTops.begin() + count + 1, point.y)
		- fTops.begin()) - 1;
}

BRect
BListView::ItemFrame(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return BRect();
	_ValidateTops();
	BRect bounds = Bounds();
	// Rectangle edges are inclusive, so a 20-pixel row at 20 runs from 20 to 39.
	return BRect(bounds.left, fTops[index], bounds.right, fTops[index + 1] - 1.0f);
}

void
BListView::InvalidateItem(int32 index)
{
	BRect frame = ItemFrame(index);
	if (frame.IsValid())
		Invalidate(frame);
}

// #pragma mark - selection

void
BListView::Select(int32 index, bool extend)
{
	if (index < 0 || index >= CountItems())
		return;
	bool changed = false;
	// A single selection list ignores extend.
	if (!extend || fType == B_SINGLE_SELECTION_LIST)
		changed = _DeselectAllBut(index);
	changed |= _SelectRow(index);
	fAnchor = fList[index];
	if (changed)
		_SelectionChanged();
}

// Accepts the ends in either order and cuts them to the list; a range wholly outside does nothing.
// A single selection list takes just the lower index.
void
BListView::Select(int32 from, int32 to, bool extend)
{
	if (from > to)
		std::swap(from, to);
	from = std::max(from, (int32)0);
	to = std::min(to, CountItems() - 1);
	if (from > to)
		return;
	if (fType == B_SINGLE_SELECTION_LIST) {
		Select(from, false);
		return;
	}
	bool changed = false;
	if (!extend) {
		_ValidateSelection();
		// Looping over a copy keeps the walk independent of the cache, which _DeselectRow marks
		// stale.
		std::vector<int32> selected = fSelection;
		for (int32 index : selected) {
			if (index < from || index > to)
				changed |= _DeselectRow(index);
		}
	}
	for (int32 i = from; i <= to; i++)
		changed |= _SelectRow(i);
	// The anchor is the range's top row; MouseDown restores its own afterwards.
	fAnchor = fList[from];
	if (changed)
		_SelectionChanged();
}

void
BListView::Deselect(int32 index)
{
	if (ItemAt(index) != nullptr && _DeselectRow(index))
		_SelectionChanged();
}

void
BListView::DeselectAll()
{
	if (_DeselectAllBut(-1))
		_SelectionChanged();
}

void
BListView::DeselectExcept(int32 from, int32 to)
{
	if (from > to)
		std::swap(from, to);
	_ValidateSelection();
	std::vector<int32> selected = fSelection;
	bool changed = false;
	for (int32 index : selected) {
		if (index < from || index > to)
			changed |= _DeselectRow(index);
	}
	if (changed)
		_SelectionChanged();
}

bool
BListView::IsItemSelected(int32 index) const
{
	BListItem* item = ItemAt(index);
	return item != nullptr && item->IsSelected();
}

// Here i counts selected rows, not all rows: with 2 and 5 selected, 1 gives 5 and 2 gives -1, so
// callers can loop until a negative result.
int32
BListView::CurrentSelection(int32 i) const
{
	_ValidateSelection();
	if (i < 0 || i >= (int32)fSelection.size())
		return -1;
	return fSelection[i];
}

void
BListView::ScrollToSelection()
{
	int32 first = CurrentSelection(0);
	if (first >= 0)
		_ScrollToItem(first);
}

// #pragma mark - messages

status_t
BListView::Invoke(BMessage* message)
{
	BMessage* model = message != nullptr ? message : Message();
	if (model == nullptr)
		return B_BAD_VALUE;
	// The fields go into a copy, so a model used repeatedly doesn't collect old indices. One
	// "index" is added per selected row, in ascending order.
	BMessage copy(*model);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	_ValidateSelection();
	for (int32 index : fSelection)
		copy.AddInt32("index", index);
	return BInvoker::Invoke(&copy);
}

void
BListView::SetSelectionMessage(BMessage* message)
{
	// Setting the same message again must not delete it. Otherwise the list takes ownership and
	// frees the previous one.
	if (message == fSelectionMessage)
		return;
	delete fSelectionMessage;
	fSelectionMessage = message;
}

uint32
BListView::SelectionCommand() const
{
	return fSelectionMessage != nullptr ? fSelectionMessage->what : 0;
}

// #pragma mark - private

void
BListView::_Adopt(BListItem* item)
{
	// The owner is set after Update, so the height set there doesn't call back into a list that
	// hasn't counted the row yet.
	BFont font;
	GetFont(&font);
	item->Update(this, &font);
	item->fOwner = this;
}

// Leaves the selection flag as it is; _EraseRows has already cleared it for removed rows.
void
BListView::_Release(BListItem* item)
{
	item->fOwner = nullptr;
	item->fShown = false;
	item->fHasSubitems = false;
}

void
BListView::_InsertRow(BListItem* item, int32 index)
{
	int32 count = CountItems();
	float height = _RowHeight(item);
	float top;
	// Appending leaves the other tops correct, so adding rows one by one needs no new layout.
	// Inserting in between shifts all later rows and marks the tops stale.
	if (index == count) {
		top = fTotalHeight;
		if (fTopsValid)
			fTops.push_back(fTotalHeight + height);
	} else {
		// With stale tops the row's position is unknown, so everything visible is redrawn.
		top = fTopsValid ? fTops[index] : Bounds().top;
		fTopsValid = false;
	}
	fList.insert(fList.begin() + index, item);
	item->fShown = true;
	fTotalHeight += height;
	fSelectionValid = false;
	fLastClickIndex = -1;
	// A press at or below the new row keeps pointing at the same item.
	fPress.index = fPress.index >= index ? fPress.index + 1 : fPress.index;
	BRect bounds = Bounds();
	if (top <= bounds.bottom)
		Invalidate(BRect(bounds.left, std::max(top, bounds.top), bounds.right, bounds.bottom));
	_UpdateScrollBar();
}

// Expects a range inside the list. Returns whether a selected row was among those removed and
// leaves the notification to the caller, who must first release the items.
bool
BListView::_EraseRows(int32 index, int32 count)
{
	if (count <= 0)
		return false;
	// Read before the rows go, as the tops are cut or marked stale below.
	float top = fTopsValid ? fTops[index] : Bounds().top;
	bool selected = false;
	for (int32 i = index; i < index + count; i++) {
		BListItem* item = fList[i];
		if (item->IsSelected()) {
			item->Deselect();
			selected = true;
		}
		if (item == fAnchor)
			fAnchor = nullptr;
		item->fShown = false;
		fTotalHeight -= _RowHeight(item);
	}
	fList.erase(fList.begin() + index, fList.begin() + index + count);
	if (fList.empty())
		fTotalHeight = 0;
	// After the erase this means the last rows were removed, so the remaining tops still hold: 0,
	// 20, 40, 60 without its last row becomes 0, 20, 40 with a total of 40.
	if (fTopsValid && index == CountItems()) {
		fTops.resize(fList.size() + 1);
		fTotalHeight = fTops.back();
	} else {
		fTopsValid = false;
	}
	fSelectionValid = false;
	fLastClickIndex = -1;
	// A press below the removed rows moves up with its item; a press on one of them ends.
	if (fPress.index >= index + count)
		fPress.index -= count;
	else if (fPress.index >= index)
		fPress = Press();
	BRect bounds = Bounds();
	if (top <= bounds.bottom)
		Invalidate(BRect(bounds.left, std::max(top, bounds.top), bounds.right, bounds.bottom));
	_UpdateScrollBar();
	return selected;
}

// Replaces the visible rows as a whole. Items left out keep their owner and selection flag but are
// no longer shown, so they don't count towards the height.
void
BListView::_SetRows(std::vector<BListItem*> rows)
{
	for (BListItem* item : fList)
		item->fShown = false;
	fList = std::move(rows);
	fTotalHeight = 0;
	for (BListItem* item : fList) {
		item->fShown = true;
		fTotalHeight += _RowHeight(item);
	}
	// Works only after the new rows are marked as shown.
	if (fAnchor != nullptr && !fAnchor->fShown)
		fAnchor = nullptr;
	fTopsValid = false;
	fSelectionValid = false;
	fLastClickIndex = -1;
	fPress = Press();
	Invalidate();
	_UpdateScrollBar();
}

// The same rows in another order have the same total height, so the scroll bar needs no update.
// The press is dropped because its index may now name another item.
void
BListView::_RowsReordered()
{
	fTopsValid = false;
	fSelectionValid = false;
	fLastClickIndex = -1;
	fPress = Press();
	Invalidate();
}

void
BListView::_ItemHeightChanged(BListItem* item, float oldHeight)
{
	// A row that isn't shown isn't part of fTotalHeight.
	if (!item->fShown)
		return;
	// The old height must be rounded as in _RowHeight, or the total would drift: from 17.2 to 19.5
	// is 18 to 20, a change of 2.
	float change = _RowHeight(item) - std::max(0.0f, std::ceil(oldHeight));
	fTotalHeight += change;
	// A growing last row, as when rows are appended one by one and then
	// given their heights, keeps the layout.
	if (fTopsValid && !fList.empty() && fList.back() == item)
		fTops.back() += change;
	else
		fTopsValid = false;
	Invalidate();
	_UpdateScrollBar();
}

// Whole pixels keep rows from sharing a pixel line; a negative height counts as 0.
float
BListView::_RowHeight(const BListItem* item)
{
	return std::max(0.0f, std::ceil(item->Height()));
}

void
BListView::_ValidateTops() const
{
	if (fTopsValid)
		return;
	// Heights 20, 15 and 30 give the tops 0, 20, 35 and the end 65.
	fTops.resize(fList.size() + 1);
	float top = 0;
	for (size_t i = 0; i < fList.size(); i++) {
		fTops[i] = top;
		top += _RowHeight(fList[i]);
	}
	fTops[fList.size()] = top;
	fTopsValid = true;
}

// The items' own flags are the real selection; this collects their indices in ascending order, on
// which KeyDown relies for the first and last selected row.
void
BListView::_ValidateSelection() const
{
	if (fSelectionValid)
		return;
	fSelection.clear();
	for (size_t i = 0; i < fList.size(); i++) {
		if (fList[i]->IsSelected())
			fSelection.push_back((int32)i);
	}
	fSelectionValid = true;
}

float
BListView::_VisibleHeight() const
{
	// Bounds are inclusive: 0 to 199 has a Height of 199 but shows 200 pixels.
	return Bounds().Height() + 1.0f;
}

void
BListView::_UpdateScrollBar()
{
	BScrollBar* bar = ScrollBar(B_VERTICAL);
	if (bar == nullptr)
		return;
	float visible = _VisibleHeight();
	// For 500 pixels of rows and 200 visible the range is 0 to 300 and the proportion 0.4; if all
	// rows fit, they are 0 and 1.
	bar->SetRange(0, std::max(0.0f, fTotalHeight - visible));
	bar->SetProportion(fTotalHeight > visible ? visible / fTotalHeight : 1.0f);
	float step = fList.empty() ? kDefaultStep : std::max(1.0f, _RowHeight(fList.front()));
	bar->SetSteps(step, std::max(step, visible));
}

void
BListView::_ScrollToItem(int32 index)
{
	BRect frame = ItemFrame(index);
	if (!frame.IsValid())
		return;
	BRect bounds = Bounds();
	// A row taller than the view is aligned at its top. Otherwise it scrolls just far enough: with
	// bounds 0 to 199, a row from 190 to 209 scrolls to 10.
	if (frame.top < bounds.top || frame.Height() > bounds.Height())
		ScrollTo(bounds.left, frame.top);
	else if (frame.bottom > bounds.bottom)
		ScrollTo(bounds.left, frame.bottom - bounds.Height());
}

void
BListView::_SelectionChanged()
{
	// Marked stale first, so that the hook and the message see the new selection.
	fSelectionValid = false;
	SelectionChanged();
	if (fSelectionMessage != nullptr)
		Invoke(fSelectionMessage);
}

// Passing -1 keeps no row. Returns whether any row changed.
bool
BListView::_DeselectAllBut(int32 keep)
{
	_ValidateSelection();
	if (fSelection.empty() || (fSelection.size() == 1 && fSelection.front() == keep))
		return false;
	std::vector<int32> selected = fSelection;
	bool changed = false;
	for (int32 index : selected) {
		if (index != keep)
			changed |= _DeselectRow(index);
	}
	return changed;
}

// Returns whether the row changed; notifying is left to the caller, so a range causes one
// notification rather than one per row.
bool
BListView::_SelectRow(int32 index)
{
	BListItem* item = fList[index];
	if (item->IsSelected())
		return false;
	item->Select();
	fSelectionValid = false;
	InvalidateItem(index);
	return true;
}

bool
BListView::_DeselectRow(int32 index)
{
	BListItem* item = fList[index];
	if (!item->IsSelected())
		return false;
	item->Deselect();
	fSelectionValid = false;
	InvalidateItem(index);
	return true;
}

// Without an anchor in the list, the first selected row serves, or -1 if there is none.
int32
BListView::_AnchorIndex() const
{
	int32 index = IndexOf(fAnchor);
	return index >= 0 ? index : CurrentSelection(0);
}

// A start outside the list gives -1 at once, which lets KeyDown step past either end without a
// check.
int32
BListView::_NextEnabled(int32 from, int32 step) const
{
	for (int32 i = from; i >= 0 && i < CountItems(); i += step) {
		if (fList[i]->IsEnabled())
			return i;
	}
	return -1;
}
