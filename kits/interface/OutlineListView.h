#pragma once

#include "ListView.h"

// A list of rows in a tree. The full list holds every row in order; a row's
// superitem is the nearest earlier row of a smaller outline level. The rows
// under a collapsed row are hidden: CountItems, ItemAt, IndexOf, Select and
// the other BListView calls see the shown rows only, the FullList calls see
// them all. AddItem(item, index), RemoveItem(index), RemoveItems,
// ReplaceItem, SwapItems and MoveItem take full-list indices; removing a row
// removes its subitems with it.
//
// Every row is indented by ten pixels a level, and a row with subitems has
// a latch in the ten pixels left of its frame: x from 10 * level to
// 10 * level + 10. A click there expands or collapses the row.
class BOutlineListView : public BListView {
public:
	BOutlineListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	~BOutlineListView() override;

	void MouseDown(BPoint where) override;
	// Left collapses the selected row, Right expands it.
	void KeyDown(const char* bytes, int32 numBytes) override;

	bool AddItem(BListItem* item) override;
	bool AddItem(BListItem* item, int32 fullListIndex) override;
	bool AddList(BList* list) override;
	bool AddList(BList* list, int32 fullListIndex) override;
	// As the last subitem of superitem, one level below it.
	bool AddUnder(BListItem* item, BListItem* superitem);
	bool RemoveItem(BListItem* item) override;
	BListItem* RemoveItem(int32 fullListIndex) override;
	bool RemoveItems(int32 fullListIndex, int32 count) override;
	void MakeEmpty() override;
	bool ReplaceItem(int32 fullListIndex, BListItem* item) override;
	bool SwapItems(int32 a, int32 b) override;
	bool MoveItem(int32 from, int32 to) override;
	// Sorts every level, each row keeping its subitems.
	void SortItems(int (*compare)(const void*, const void*)) override;

	int32 FullListCountItems() const { return (int32)fFullList.size(); }
	BListItem* FullListItemAt(int32 fullListIndex) const;
	int32 FullListIndexOf(const BListItem* item) const;
	bool FullListHasItem(const BListItem* item) const { return FullListIndexOf(item) >= 0; }
	void FullListSortItems(int (*compare)(const BListItem*, const BListItem*));

	void Expand(BListItem* item);
	void Collapse(BListItem* item);
	// Of the shown row at index.
	bool IsExpanded(int32 index) const;

	BListItem* Superitem(const BListItem* item) const;
	// The rows under superitem (the whole list when null): only its direct
	// subitems when oneLevelOnly.
	int32 CountItemsUnder(BListItem* superitem, bool oneLevelOnly) const;
	BListItem* ItemUnderAt(BListItem* superitem, bool oneLevelOnly, int32 index) const;
	// Calls func for each row under superitem, from the top, until it
	// returns a row; that row is the result.
	BListItem* EachItemUnder(BListItem* superitem, bool oneLevelOnly,
		BListItem* (*func)(BListItem* item, void* data), void* data);
	// Orders the rows under superitem (the level-0 rows when null), each
	// keeping its subitems; below them too unless oneLevelOnly.
	void SortItemsUnder(BListItem* superitem, bool oneLevelOnly,
		int (*compare)(const BListItem*, const BListItem*));

protected:
	// Expands or collapses the row; Expand and Collapse call it.
	virtual void ExpandOrCollapse(BListItem* item, bool expand);

private:
	void _DrawRow(int32 index, BRect frame) override;
	bool _InLatch(int32 index, BPoint where) const;
	// The end (exclusive) of the subtree of the row at fullIndex.
	int32 _SubtreeEnd(int32 fullIndex) const;
	// The full-list index of the superitem of the row at fullIndex, -1 for
	// none.
	int32 _SuperIndex(int32 fullIndex) const;
	// The shown index a shown row at fullIndex takes.
	int32 _ShownIndexFor(int32 fullIndex) const;
	void _UpdateSubitemFlag(int32 fullIndex);
	// Shows exactly the rows that should be shown; true when a hidden row
	// lost its selection.
	bool _RebuildShown();
	// Removes the rows fullIndex..end of the full list.
	bool _RemoveRange(int32 fullIndex, int32 end);
	// The full-list range under superitem (all rows when null).
	void _RangeUnder(const BListItem* superitem, int32* begin, int32* end) const;
	template<typename Compare>
	void _SortRange(int32 begin, int32 end, bool oneLevelOnly, Compare compare);

	std::vector<BListItem*> fFullList;  // every row, in order; not owned
};
