/*
 * Checks that entry and node references compare by content, and that an entry reference owns its
 * name, so changing or moving one object leaves the others intact.
 */
#include <gtest/gtest.h>

#include <utility>

#include "EntryRef.h"
#include "NodeRef.h"

TEST(EntryRef, ComparesByValue)
{
	entry_ref a(3, 42, "in"), b(3, 42, "in"), c(3, 42, "out"), d(4, 42, "in");
	EXPECT_EQ(a, b);
	EXPECT_NE(a, c);
	EXPECT_NE(a, d);
	// Both numbers tie, so the name decides: "in" sorts before "out".
	EXPECT_TRUE(a < c);
}

TEST(EntryRef, CopiesOwnTheirName)
{
	entry_ref a(1, 2, "name");
	entry_ref b = a;
	a.set_name("other");
	EXPECT_STREQ(b.name, "name");
	entry_ref c = std::move(b);
	EXPECT_STREQ(c.name, "name");
	// A move hands the name over and leaves null behind.
	EXPECT_EQ(b.name, nullptr);
	c = a;
	EXPECT_EQ(c, a);
}

TEST(EntryRef, NullAndEmptyNamesAreEqual)
{
	// The "no file" ref is written with an empty name; a default ref has none.
	entry_ref none(-1, -1, "");
	EXPECT_EQ(none, entry_ref());
	EXPECT_NE(none, entry_ref(-1, -1, "x"));
}

TEST(NodeRef, ComparesByValue)
{
	EXPECT_EQ(node_ref(1, 5), node_ref(1, 5));
	EXPECT_NE(node_ref(1, 5), node_ref(2, 5));
	EXPECT_TRUE(node_ref(1, 5) < node_ref(1, 6));
}
