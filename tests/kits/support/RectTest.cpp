/*
 * Checks rectangle and point arithmetic. Edges are inclusive and the width is right minus left, so
 * a rectangle one pixel wide has width 0 and an invalid one has a negative width.
 */
#include <gtest/gtest.h>

#include "Rect.h"

TEST(BRect, DefaultIsTheEmptyRect)
{
	BRect r;
	EXPECT_EQ(r, BRect(0, 0, -1, -1));
	EXPECT_FALSE(r.IsValid());
	EXPECT_EQ(r.Width(), -1);
}

TEST(BRect, GeometryIsInclusive)
{
	BRect r(0, 0, 15, 15);
	EXPECT_EQ(r.Width(), 15);
	EXPECT_EQ(r.IntegerWidth(), 15);
	EXPECT_TRUE(r.Contains(BPoint(15, 15)));
	EXPECT_FALSE(r.Contains(BPoint(15.5f, 15)));
	// A one-pixel strip is still valid.
	EXPECT_TRUE(BRect(4, 0, 4, 9).IsValid());
}

TEST(BRect, InsetOffsetAndMoves)
{
	BRect r(10, 20, 110, 220);
	r.InsetBy(2, 3);
	EXPECT_EQ(r, BRect(12, 23, 108, 217));
	r.OffsetTo(0, 0);
	EXPECT_EQ(r, BRect(0, 0, 96, 194));
	r.OffsetBy(5, -5);
	EXPECT_EQ(r.LeftTop(), BPoint(5, -5));
	// The width of 96 and height of 194 are kept, so the corner (1, 1) gives (97, 195).
	EXPECT_EQ(r.OffsetToCopy(BPoint(1, 1)), BRect(1, 1, 97, 195));
}

TEST(BRect, IntersectionAndUnion)
{
	BRect a(0, 0, 10, 10), b(5, 5, 20, 20), c(11, 0, 12, 1);
	EXPECT_TRUE(a.Intersects(b));
	EXPECT_FALSE(a.Intersects(c));
	EXPECT_EQ(a & b, BRect(5, 5, 10, 10));
	EXPECT_EQ(a | b, BRect(0, 0, 20, 20));
	EXPECT_EQ(BRect() | a, a);
	// The left edge 11 of c lies past the right edge 10 of a, which makes the intersection
	// inverted and so invalid.
	EXPECT_FALSE((a & c).IsValid());
	EXPECT_TRUE(a.Contains(BRect(1, 1, 10, 10)));
	EXPECT_FALSE(a.Contains(b));
}

TEST(BPoint, ArithmeticAndConstrain)
{
	BPoint p(3, 4);
	EXPECT_EQ(p + BPoint(1, 1), BPoint(4, 5));
	EXPECT_EQ(p - BPoint(3, 4), B_ORIGIN);
	p.ConstrainTo(BRect(0, 0, 2, 10));
	EXPECT_EQ(p, BPoint(2, 4));
}
