/*
 * Implements the pointer list on top of a std::vector, with int32 indexes checked before they
 * reach it. Bad indexes are answered with false or null, and the list is left unchanged. Items are
 * compared by address only, and removing one never frees it.
 */
#include "List.h"

#include <algorithm>

BList::BList(int32 initialAllocation)
{
	fItems.reserve((size_t)std::max<int32>(0, initialAllocation));
}

bool
BList::AddItem(void* item)
{
	fItems.push_back(item);
	return true;
}

// An index equal to the count is allowed and appends.
bool
BList::AddItem(void* item, int32 index)
{
	if (index < 0 || index > CountItems())
		return false;
	fItems.insert(fItems.begin() + index, item);
	return true;
}

bool
BList::AddList(const BList* list)
{
	if (list == nullptr)
		return false;
	fItems.insert(fItems.end(), list->fItems.begin(), list->fItems.end());
	return true;
}

bool
BList::AddList(const BList* list, int32 index)
{
	if (list == nullptr || index < 0 || index > CountItems())
		return false;
	std::vector<void*> copy = list->fItems;  // the list may be this one
	fItems.insert(fItems.begin() + index, copy.begin(), copy.end());
	return true;
}

// Removes just the first occurrence; later duplicates of the same pointer stay.
bool
BList::RemoveItem(void* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	fItems.erase(fItems.begin() + index);
	return true;
}

void*
BList::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	void* item = fItems[(size_t)index];
	fItems.erase(fItems.begin() + index);
	return item;
}

bool
BList::RemoveItems(int32 index, int32 count)
{
	if (index < 0 || index >= CountItems() || count < 0)
		return false;
	// The range is cut off at the end of the list: with 5 items, index 3 and count 10, end is 5
	// and two items go.
	int32 end = std::min(CountItems(), index + count);
	fItems.erase(fItems.begin() + index, fItems.begin() + end);
	return true;
}

bool
BList::ReplaceItem(int32 index, void* item)
{
	if (index < 0 || index >= CountItems())
		return false;
	fItems[(size_t)index] = item;
	return true;
}

bool
BList::SwapItems(int32 a, int32 b)
{
	if (a < 0 || b < 0 || a >= CountItems() || b >= CountItems())
		return false;
	std::swap(fItems[(size_t)a], fItems[(size_t)b]);
	return true;
}

bool
BList::MoveItem(int32 from, int32 to)
{
	if (from < 0 || to < 0 || from >= CountItems() || to >= CountItems())
		return false;
	void* item = fItems[(size_t)from];
	fItems.erase(fItems.begin() + from);
	// The target is the index after removal: moving 0 to 2 in A B C D gives B C D, then B C A D.
	fItems.insert(fItems.begin() + to, item);
	return true;
}

void
BList::SortItems(int (*compare)(const void*, const void*))
{
	// The comparator receives pointers to the items, as qsort would pass them.
	std::stable_sort(fItems.begin(), fItems.end(),
		[compare](void* a, void* b) { return compare(&a, &b) < 0; });
}

void*
BList::ItemAt(int32 index) const
{
	return index >= 0 && index < CountItems() ? fItems[(size_t)index] : nullptr;
}

void*
BList::FirstItem() const
{
	return fItems.empty() ? nullptr : fItems.front();
}

void*
BList::LastItem() const
{
	return fItems.empty() ? nullptr : fItems.back();
}

int32
BList::IndexOf(const void* item) const
{
	auto it = std::find(fItems.begin(), fItems.end(), item);
	return it == fItems.end() ? -1 : (int32)(it - fItems.begin());
}

void
BList::DoForEach(bool (*func)(void* item))
{
	// Walks a copy, so the callback may add or remove items; an item removed meanwhile is still
	// visited. Returning true stops the walk.
	for (void* item : std::vector<void*>(fItems)) {
		if (func(item))
			break;
	}
}

void
BList::DoForEach(bool (*func)(void* item, void* arg), void* arg)
{
	for (void* item : std::vector<void*>(fItems)) {
		if (func(item, arg))
			break;
	}
}
