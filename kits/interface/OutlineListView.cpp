/*
 * Keeps a tree of rows as two flat arrays: fFullList holds every row in order, and the inherited
 * fList holds those that are shown. Depth comes from the level stored in each row, so a subtree is
 * simply the run of deeper rows behind its head. Adding, removing, expanding and collapsing patch
 * the shown rows where they can; edits that may change which row lies under which go through
 * _RebuildShown, which works out the shown rows and the subitem flags afresh. Code that edits
 * fFullList has to leave fList, fShown and fHasSubitems in step with it.
 */
#include "OutlineListView.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "List.h"

namespace {

const float kIndent = 10.0f;
const rgb_color kLatchColor = {80, 80, 80, 255};

float
_LatchLeft(const BListItem* item)
{
	// A row's latch takes the ten pixels its level adds: at level 2 it covers x from 20 up to, but
	// not including, 30, and the content starts at 30.
	return kIndent * (float)item->OutlineLevel();
}

}  // namespace

BOutlineListView::BOutlineListView(BRect frame, const char* name, list_view_type type,
	uint32 resizingMode, uint32 flags)
	: BListView(frame, name, type, resizingMode, flags)
{
}

BOutlineListView::~BOutlineListView()
{
	// Hidden rows are found in the full list only, so they have to be released from here. Clearing
	// fList afterwards leaves the base destructor, which runs next, no rows to handle.
	for (BListItem* item : fFullList)
		_Release(item);
	fList.clear();
}

// #pragma mark - hooks

void
BOutlineListView::MouseDown(BPoint where)
{
	int32 index = IndexOf(where);
	if (index >= 0 && _InLatch(index, where)) {
		BListItem* item = fList[index];
		if (item->IsExpanded())
			Collapse(item);
		else
			Expand(item);
		// A click on the latch ends here, so it does not select the row.
		return;
	}
	BListView::MouseDown(where);
}

void
BOutlineListView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes > 0 && bytes != nullptr
		&& (bytes[0] == B_LEFT_ARROW || bytes[0] == B_RIGHT_ARROW)) {
		if (BListItem* item = ItemAt(CurrentSelection(0))) {
			if (bytes[0] == B_RIGHT_ARROW)
				Expand(item);
			else
				Collapse(item);
		}
		// The two arrow keys are used up even when no row was found to act on; they do not reach
		// the base class.
		return;
	}
	BListView::KeyDown(bytes, numBytes);
}

void
BOutlineListView::_DrawRow(int32 index, BRect frame)
{
	BListItem* item = fList[index];
	float latch = _LatchLeft(item);
	if (item->HasSubitems()) {
		PushState();
		SetHighColor(kLatchColor);
		// Cut to a whole pixel so the triangle's edges stay sharp: a row from 0 to 13 has its
		// middle at 6, not 6.5.
		float middle = (float)(int32)((frame.top + frame.bottom) / 2);
		if (item->IsExpanded()) {
			FillTriangle(BPoint(latch + 1, middle - 2), BPoint(latch + 9, middle - 2),
				BPoint(latch + 5, middle + 2));
		} else {
			FillTriangle(BPoint(latch + 3, middle - 4), BPoint(latch + 3, middle + 4),
				BPoint(latch + 7, middle));
		}
		PopState();
	}
	// Rows without subitems are moved past the latch column too, so the labels of one level line
	// up whether or not a latch is drawn.
	frame.left = latch + kIndent;
	BListView::_DrawRow(index, frame);
}

bool
BOutlineListView::_InLatch(int32 index, BPoint where) const
{
	const BListItem* item = fList[index];
	float latch = _LatchLeft(item);
	return item->HasSubitems() && where.x >= latch && where.x < latch + kIndent;
}

// #pragma mark - rows

bool
BOutlineListView::AddItem(BListItem* item)
{
	return AddItem(item, FullListCountItems());
}

bool
BOutlineListView::AddItem(BListItem* item, int32 fullListIndex)
{
	// An item that already has an owner is refused, since a row can be in one list at a time. An
	// index equal to the count appends.
	if (item == nullptr || item->fOwner != nullptr || fullListIndex < 0
		|| fullListIndex > FullListCountItems())
		return false;
	_Adopt(item);
	fFullList.insert(fFullList.begin() + fullListIndex, item);
	item->fHasSubitems = false;
	// A row put before deeper rows takes them as its subitems: work the
	// tree out again.
	if (fullListIndex + 1 < FullListCountItems()
		&& fFullList[fullListIndex + 1]->fLevel > item->fLevel) {
		if (_RebuildShown())
			_SelectionChanged();
		return true;
	}

	int32 super = _SuperIndex(fullListIndex);
	BListItem* superitem = super >= 0 ? fFullList[super] : nullptr;
	// The first subitem gives its superitem a latch, so that row has to be drawn again.
	if (superitem != nullptr && !superitem->fHasSubitems) {
		superitem->fHasSubitems = true;
		if (superitem->fShown)
			InvalidateItem(IndexOf(superitem));
	}
	// A row is shown when its superitem is both shown and expanded. Being expanded is not enough:
	// a row further up may be collapsed and hide them both.
	if (superitem == nullptr || (superitem->fShown && superitem->IsExpanded()))
		_InsertRow(item, _ShownIndexFor(fullListIndex));
	return true;
}

bool
BOutlineListView::AddList(BList* list)
{
	return AddList(list, FullListCountItems());
}

bool
BOutlineListView::AddList(BList* list, int32 fullListIndex)
{
	if (list == nullptr || fullListIndex < 0 || fullListIndex > FullListCountItems())
		return false;
	for (int32 i = 0; i < list->CountItems(); i++) {
		// An item that AddItem refuses does not advance the index, so the next one takes its place
		// and the added rows stay adjacent and in order.
		if (AddItem(static_cast<BListItem*>(list->ItemAt(i)), fullListIndex))
			fullListIndex++;
	}
	return true;
}

bool
BOutlineListView::AddUnder(BListItem* item, BListItem* superitem)
{
	int32 super = FullListIndexOf(superitem);
	// Checked before the level is written, so a refused item keeps the level it had.
	if (item == nullptr || super < 0 || item->fOwner != nullptr)
		return false;
	item->fLevel = superitem->fLevel + 1;
	return AddItem(item, _SubtreeEnd(super));
}

bool
BOutlineListView::RemoveItem(BListItem* item)
{
	int32 index = FullListIndexOf(item);
	if (index < 0)
		return false;
	_RemoveRange(index, _SubtreeEnd(index));
	return true;
}

BListItem*
BOutlineListView::RemoveItem(int32 fullListIndex)
{
	BListItem* item = FullListItemAt(fullListIndex);
	if (item == nullptr)
		return nullptr;
	_RemoveRange(fullListIndex, _SubtreeEnd(fullListIndex));
	return item;
}

bool
BOutlineListView::RemoveItems(int32 fullListIndex, int32 count)
{
	if (fullListIndex < 0 || count < 0 || fullListIndex >= FullListCountItems())
		return false;
	int32 end = std::min(fullListIndex + count, FullListCountItems());
	// The end moves while the loop runs, so no row is left behind without its superitem. With
	// levels 0, 1, 1, 0, removing one row at 0 starts with end 1, and the first pass raises it to
	// 3.
	for (int32 i = fullListIndex; i < end; i++)
		end = std::max(end, _SubtreeEnd(i));
	_RemoveRange(fullListIndex, end);
	return true;
}

void
BOutlineListView::MakeEmpty()
{
	if (fFullList.empty())
		return;
	_RemoveRange(0, FullListCountItems());
	if (Bounds().top != 0)
		ScrollTo(Bounds().left, 0);
}

bool
BOutlineListView::ReplaceItem(int32 fullListIndex, BListItem* item)
{
	BListItem* old = FullListItemAt(fullListIndex);
	if (item == nullptr || old == nullptr || item->fOwner != nullptr)
		return false;
	bool selected = old->IsSelected();
	old->Deselect();
	_Adopt(item);
	fFullList[fullListIndex] = item;
	// The new row brings its own level and expanded state, which can move the rows behind it to
	// another superitem or hide them. The old row is released only once the shown rows were
	// rebuilt without it.
	bool lost = _RebuildShown();
	_Release(old);
	if (selected || lost || item->IsSelected())
		_SelectionChanged();
	return true;
}

bool
BOutlineListView::SwapItems(int32 a, int32 b)
{
	if (FullListItemAt(a) == nullptr || FullListItemAt(b) == nullptr)
		return false;
	// Only the two rows change places. Their subitems stay where they are and belong to whatever
	// row now precedes them at a smaller level.
	std::swap(fFullList[a], fFullList[b]);
	if (_RebuildShown())
		_SelectionChanged();
	return true;
}

bool
BOutlineListView::MoveItem(int32 from, int32 to)
{
	if (FullListItemAt(from) == nullptr || FullListItemAt(to) == nullptr)
		return false;
	BListItem* item = fFullList[from];
	fFullList.erase(fFullList.begin() + from);
	// The target index counts the list without the moved row: in A B C D, moving 1 to 3 leaves A C
	// D, then gives A C D B, so the row ends up at exactly that index. Its subitems do not travel
	// with it.
	fFullList.insert(fFullList.begin() + to, item);
	if (_RebuildShown())
		_SelectionChanged();
	return true;
}

void
BOutlineListView::SortItems(int (*compare)(const void*, const void*))
{
	if (compare == nullptr)
		return;
	_SortRange(0, FullListCountItems(), false, [compare](const BListItem* a, const BListItem* b) {
		// The function gets pointers to the item pointers, as a qsort comparison over an array of
		// items would.
		return compare(&a, &b);
	});
	_RebuildShown();
}

BListItem*
BOutlineListView::FullListItemAt(int32 fullListIndex) const
{
	if (fullListIndex < 0 || fullListIndex >= FullListCountItems())
		return nullptr;
	return fFullList[fullListIndex];
}

int32
BOutlineListView::FullListIndexOf(const BListItem* item) const
{
	if (item == nullptr)
		return -1;
	auto found = std::find(fFullList.begin(), fFullList.end(), item);
	return found == fFullList.end() ? -1 : (int32)(found - fFullList.begin());
}

void
BOutlineListView::FullListSortItems(int (*compare)(const BListItem*, const BListItem*))
{
	SortItemsUnder(nullptr, false, compare);
}

// #pragma mark - the tree

void
BOutlineListView::Expand(BListItem* item)
{
	ExpandOrCollapse(item, true);
}

void
BOutlineListView::Collapse(BListItem* item)
{
	ExpandOrCollapse(item, false);
}

void
BOutlineListView::ExpandOrCollapse(BListItem* item, bool expand)
{
	int32 full = FullListIndexOf(item);
	if (full < 0 || item->IsExpanded() == expand)
		return;
	// The state is kept even for a row that is hidden, and takes effect when the rows above it are
	// opened.
	item->SetExpanded(expand);
	if (!item->fShown)
		return;
	int32 shown = IndexOf(item);
	InvalidateItem(shown);
	if (!item->fHasSubitems)
		return;
	if (expand) {
		// The new shown list is the rows up to the item, the part of its subtree that is open, and
		// the old rest. A collapsed row sets hide to its level, and deeper rows are skipped until
		// one at that level or above ends it. With B(1, collapsed), C(2), D(1) under the item, B
		// sets hide to 1, C is skipped and D is shown.
		std::vector<BListItem*> rows(fList.begin(), fList.begin() + shown + 1);
		uint32 hide = UINT_MAX;
		int32 end = _SubtreeEnd(full);
		for (int32 i = full + 1; i < end; i++) {
			BListItem* row = fFullList[i];
			if (row->fLevel > hide)
				continue;
			rows.push_back(row);
			hide = row->IsExpanded() ? UINT_MAX : row->fLevel;
		}
		rows.insert(rows.end(), fList.begin() + shown + 1, fList.end());
		_SetRows(std::move(rows));
	} else {
		// The shown part of the subtree is the unbroken run of deeper rows behind the item, so
		// counting it needs no look at the full list.
		int32 count = 0;
		while (shown + 1 + count < CountItems() && fList[shown + 1 + count]->fLevel > item->fLevel)
			count++;
		if (_EraseRows(shown + 1, count))
			_SelectionChanged();
	}
}

bool
BOutlineListView::IsExpanded(int32 index) const
{
	BListItem* item = ItemAt(index);
	return item != nullptr && item->IsExpanded();
}

BListItem*
BOutlineListView::Superitem(const BListItem* item) const
{
	int32 index = FullListIndexOf(item);
	if (index < 0)
		return nullptr;
	int32 super = _SuperIndex(index);
	return super >= 0 ? fFullList[super] : nullptr;
}

int32
BOutlineListView::CountItemsUnder(BListItem* superitem, bool oneLevelOnly) const
{
	int32 begin;
	int32 end;
	_RangeUnder(superitem, &begin, &end);
	if (!oneLevelOnly)
		return end - begin;
	int32 count = 0;
	uint32 level = UINT_MAX;
	for (int32 i = begin; i < end; i++) {
		// A direct subitem is a row that no earlier row of the range is shallower than, so levels
		// may skip steps: levels 2, 1, 2, 1 under a level-0 row count as three, the first, second
		// and fourth.
		if (fFullList[i]->fLevel <= level) {
			level = fFullList[i]->fLevel;
			count++;
		}
	}
	return count;
}

BListItem*
BOutlineListView::ItemUnderAt(BListItem* superitem, bool oneLevelOnly, int32 index) const
{
	int32 begin;
	int32 end;
	_RangeUnder(superitem, &begin, &end);
	if (index < 0)
		return nullptr;
	if (!oneLevelOnly)
		return index < end - begin ? fFullList[begin + index] : nullptr;
	uint32 level = UINT_MAX;
	for (int32 i = begin; i < end; i++) {
		if (fFullList[i]->fLevel <= level) {
			level = fFullList[i]->fLevel;
			if (index-- == 0)
				return fFullList[i];
		}
	}
	return nullptr;
}

BListItem*
BOutlineListView::EachItemUnder(BListItem* superitem, bool oneLevelOnly,
	BListItem* (*func)(BListItem* item, void* data), void* data)
{
	if (func == nullptr)
		return nullptr;
	int32 begin;
	int32 end;
	_RangeUnder(superitem, &begin, &end);
	// A copy, so that func may change the list.
	std::vector<BListItem*> rows;
	uint32 level = UINT_MAX;
	for (int32 i = begin; i < end; i++) {
		if (!oneLevelOnly || fFullList[i]->fLevel <= level) {
			level = std::min(level, fFullList[i]->fLevel);
			rows.push_back(fFullList[i]);
		}
	}
	// The copy holds bare pointers: func may take rows off the list, but must not delete one it
	// has yet to be called with.
	for (BListItem* row : rows) {
		if (BListItem* result = func(row, data))
			return result;
	}
	return nullptr;
}

void
BOutlineListView::SortItemsUnder(BListItem* superitem, bool oneLevelOnly,
	int (*compare)(const BListItem*, const BListItem*))
{
	if (compare == nullptr)
		return;
	int32 begin;
	int32 end;
	_RangeUnder(superitem, &begin, &end);
	if (end - begin < 2)
		return;
	_SortRange(begin, end, oneLevelOnly, compare);
	_RebuildShown();
}

// #pragma mark - private

template<typename Compare>
void
BOutlineListView::_SortRange(int32 begin, int32 end, bool oneLevelOnly, Compare compare)
{
	if (end - begin < 2)
		return;
	// The direct subitems head groups that hold their own subitems: a row
	// heads a group when no earlier row of the range is shallower.
	std::vector<std::pair<int32, int32>> groups;
	uint32 level = UINT_MAX;
	for (int32 i = begin; i < end; i++) {
		if (fFullList[i]->fLevel <= level) {
			level = fFullList[i]->fLevel;
			groups.emplace_back(i, i + 1);
		} else {
			groups.back().second = i + 1;
		}
	}
	if (!oneLevelOnly) {
		// The inner levels go first. Each call reorders rows only behind a group's head, so the
		// heads and the bounds noted in groups still hold for the sort below.
		for (const auto& group : groups)
			_SortRange(group.first + 1, group.second, false, compare);
	}
	// Stable, so rows that compare equal keep their order. Only the index pairs move here; the
	// comparison still reads fFullList, which is why the sorted rows are gathered apart and copied
	// back last.
	std::stable_sort(groups.begin(), groups.end(),
		[this, &compare](const std::pair<int32, int32>& a, const std::pair<int32, int32>& b) {
			return compare(fFullList[a.first], fFullList[b.first]) < 0;
		});
	std::vector<BListItem*> sorted;
	sorted.reserve(end - begin);
	for (const auto& group : groups)
		sorted.insert(sorted.end(), fFullList.begin() + group.first, fFullList.begin() + group.second);
	std::copy(sorted.begin(), sorted.end(), fFullList.begin() + begin);
}

int32
BOutlineListView::_SuperIndex(int32 fullIndex) const
{
	uint32 level = fFullList[fullIndex]->fLevel;
	if (level == 0)
		return -1;
	// The nearest shallower row counts, however large the step: a level-3 row right behind a
	// level-1 row lies under it. A deep row with nothing shallower before it has no superitem and
	// is treated as a top row.
	for (int32 i = fullIndex - 1; i >= 0; i--) {
		if (fFullList[i]->fLevel < level)
			return i;
	}
	return -1;
}

int32
BOutlineListView::_SubtreeEnd(int32 fullIndex) const
{
	uint32 level = fFullList[fullIndex]->fLevel;
	int32 end = fullIndex + 1;
	while (end < FullListCountItems() && fFullList[end]->fLevel > level)
		end++;
	return end;
}

int32
BOutlineListView::_ShownIndexFor(int32 fullIndex) const
{
	// Everything shown but the new row: the indices agree.
	if (CountItems() == FullListCountItems() - 1)
		return fullIndex;
	// Otherwise the new row goes behind the nearest earlier row that is shown; with none it
	// becomes the first.
	for (int32 i = fullIndex - 1; i >= 0; i--) {
		if (fFullList[i]->fShown)
			return IndexOf(fFullList[i]) + 1;
	}
	return 0;
}

void
BOutlineListView::_UpdateSubitemFlag(int32 fullIndex)
{
	if (fullIndex < 0 || fullIndex >= FullListCountItems())
		return;
	BListItem* item = fFullList[fullIndex];
	bool has = fullIndex + 1 < FullListCountItems() && fFullList[fullIndex + 1]->fLevel > item->fLevel;
	if (has == item->fHasSubitems)
		return;
	item->fHasSubitems = has;
	if (item->fShown)
		InvalidateItem(IndexOf(item));
}

bool
BOutlineListView::_RebuildShown()
{
	std::vector<BListItem*> rows;
	rows.reserve(fFullList.size());
	bool lost = false;
	// UINT_MAX hides nothing, as no level is greater. A collapsed row without subitems sets hide
	// as well, but the row after it is not deeper and so is shown.
	uint32 hide = UINT_MAX;
	for (int32 i = 0; i < FullListCountItems(); i++) {
		BListItem* item = fFullList[i];
		item->fHasSubitems = i + 1 < FullListCountItems() && fFullList[i + 1]->fLevel > item->fLevel;
		if (item->fLevel > hide) {
			// A row that ends up hidden must not stay selected. The caller is told through the
			// result and sends the notice itself, once its own change is complete.
			if (item->IsSelected()) {
				item->Deselect();
				lost = true;
			}
			continue;
		}
		rows.push_back(item);
		hide = item->IsExpanded() ? UINT_MAX : item->fLevel;
	}
	_SetRows(std::move(rows));
	return lost;
}

bool
BOutlineListView::_RemoveRange(int32 begin, int32 end)
{
	if (begin >= end)
		return false;
	// The shown rows of a range follow one another.
	int32 firstShown = -1;
	int32 shownCount = 0;
	// With no row hidden the full-list index is the shown index too, which saves a search.
	bool allShown = CountItems() == FullListCountItems();
	for (int32 i = begin; i < end; i++) {
		if (!fFullList[i]->fShown)
			continue;
		if (firstShown < 0)
			firstShown = allShown ? i : IndexOf(fFullList[i]);
		shownCount++;
	}
	// Taken while the range is still in the list. The superitem lies before the range, so its
	// index stays good after the erase, when its latch may have to go.
	int32 super = _SuperIndex(begin);
	bool selected = firstShown >= 0 && _EraseRows(firstShown, shownCount);
	for (int32 i = begin; i < end; i++) {
		selected |= fFullList[i]->IsSelected();
		fFullList[i]->Deselect();
		_Release(fFullList[i]);
	}
	fFullList.erase(fFullList.begin() + begin, fFullList.begin() + end);
	_UpdateSubitemFlag(super);
	if (selected)
		_SelectionChanged();
	return selected;
}

void
BOutlineListView::_RangeUnder(const BListItem* superitem, int32* begin, int32* end) const
{
	if (superitem == nullptr) {
		*begin = 0;
		*end = FullListCountItems();
		return;
	}
	int32 index = FullListIndexOf(superitem);
	// A row that is not in this list gives an empty range, so the callers count nothing, find
	// nothing and sort nothing.
	if (index < 0) {
		*begin = *end = 0;
		return;
	}
	*begin = index + 1;
	*end = _SubtreeEnd(index);
}
