/*
 * Exercises the pointer list: inserting, looking up, removing, sorting and reordering. The list
 * holds addresses of local variables, so they must outlive it.
 */
#include <gtest/gtest.h>

#include "List.h"

static int
_CompareInts(const void* a, const void* b)
{
	int x = **(int* const*)a, y = **(int* const*)b;
	return x - y;
}

TEST(BList, AddRemoveAndIndex)
{
	int a = 1, b = 2, c = 3;
	BList list;
	EXPECT_TRUE(list.AddItem(&a));
	EXPECT_TRUE(list.AddItem(&c));
	EXPECT_TRUE(list.AddItem(&b, 1));
	EXPECT_FALSE(list.AddItem(&b, 9));
	EXPECT_EQ(list.CountItems(), 3);
	EXPECT_EQ(list.ItemAt(1), &b);
	EXPECT_EQ(list.ItemAt(3), nullptr);
	EXPECT_EQ(list.IndexOf(&c), 2);
	// The cast selects removal by index; a bare 0 could also convert to a null item pointer.
	EXPECT_EQ(list.RemoveItem((int32)0), &a);
	EXPECT_TRUE(list.RemoveItem(&c));
	EXPECT_FALSE(list.HasItem(&c));
	EXPECT_EQ(list.FirstItem(), &b);
}

TEST(BList, SortsSwapsAndMoves)
{
	int v[] = {5, 1, 4, 2};
	BList list;
	for (int& x : v)
		list.AddItem(&x);
	list.SortItems(_CompareInts);
	EXPECT_EQ(*(int*)list.ItemAt(0), 1);
	EXPECT_EQ(*(int*)list.ItemAt(3), 5);
	list.SwapItems(0, 3);
	EXPECT_EQ(*(int*)list.FirstItem(), 5);
	// The order goes from 5, 2, 4, 1 to 2, 4, 5, 1.
	list.MoveItem(0, 2);
	EXPECT_EQ(*(int*)list.ItemAt(2), 5);
	BList copy;
	copy.AddList(&list);
	// Adding a list to itself must double it, here from 4 to 8 items.
	copy.AddList(&copy, 0);
	EXPECT_EQ(copy.CountItems(), 8);
}
