/*
 * Declares a list whose storage is one vector of raw pointers. Copying a list copies the pointers,
 * so both lists then refer to the same objects.
 */
#pragma once

#include <vector>

#include "SupportDefs.h"

// An ordered list of untyped pointers; the list never owns its items.
class BList {
public:
	// The argument only reserves room; the list still starts with no items.
	BList(int32 initialAllocation = 20);
	BList(const BList& other) = default;
	BList& operator=(const BList& other) = default;
	virtual ~BList() = default;

	bool AddItem(void* item);
	bool AddItem(void* item, int32 index);
	bool AddList(const BList* list);
	bool AddList(const BList* list, int32 index);
	bool RemoveItem(void* item);
	void* RemoveItem(int32 index);
	bool RemoveItems(int32 index, int32 count);
	bool ReplaceItem(int32 index, void* item);
	void MakeEmpty() { fItems.clear(); }

	bool SwapItems(int32 a, int32 b);
	bool MoveItem(int32 from, int32 to);
	void SortItems(int (*compare)(const void*, const void*));

	void* ItemAt(int32 index) const;
	// Skips the bounds check of ItemAt, so the index must already be known to lie within the list.
	void* ItemAtFast(int32 index) const { return fItems[index]; }
	void* FirstItem() const;
	void* LastItem() const;
	// Points straight into the vector: adding or removing items can invalidate it.
	void** Items() const { return const_cast<void**>(fItems.data()); }

	bool HasItem(const void* item) const { return IndexOf(item) >= 0; }
	int32 IndexOf(const void* item) const;
	int32 CountItems() const { return (int32)fItems.size(); }
	bool IsEmpty() const { return fItems.empty(); }

	void DoForEach(bool (*func)(void* item));
	void DoForEach(bool (*func)(void* item, void* arg), void* arg);

private:
	std::vector<void*> fItems;
};
