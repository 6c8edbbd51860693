/*
 * Checks BRegion in two ways: against expected rect lists worked out by hand, and against a
 * brute-force pixel grid. The random test applies the same operation to a region and to a Model,
 * then compares them pixel by pixel and checks that the rect list is in canonical form. The table
 * test compares exact rects first and then runs the same canonical check. Operation codes are
 * shared by the model, the table and the random test: 0 includes, 1 excludes and 2 intersects.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Region.h"

namespace {

// Side of the square grid: pixels run from 0 to 39 on both axes.
constexpr int kGrid = 40;

// A plain grid of pixels to check regions against.
struct Model {
	std::vector<char> pixels = std::vector<char>(kGrid * kGrid, 0);

	// Visits the whole grid and not just the pixels of r, because an intersection has to clear
	// what lies outside r. Edges are inclusive, as in the region, and parts of r beyond the grid
	// are dropped.
	void Apply(const clipping_rect& r, int operation)
	{
		for (int y = 0; y < kGrid; y++) {
			for (int x = 0; x < kGrid; x++) {
				bool inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
				char& p = pixels[y * kGrid + x];
				if (operation == 0)
					p = p || inside;
				else if (operation == 1)
					p = p && !inside;
				else
					p = p && inside;
			}
		}
	}
};

void
ExpectMatches(const BRegion& region, const Model& model)
{
	// Pixels outside the grid go unchecked, so a region may reach past it and still match. A
	// failed ASSERT leaves this helper but not the calling test.
	for (int y = 0; y < kGrid; y++) {
		for (int x = 0; x < kGrid; x++)
			ASSERT_EQ(region.Contains(x, y), model.pixels[y * kGrid + x] != 0) << x << "," << y;
	}
}

// Bands sorted from the top, rects in a band of equal rows, sorted, apart,
// and no two touching bands with the same columns.
void
ExpectCanonical(const BRegion& region)
{
	// The first pass compares each rect with the one before it. That is enough to prove the order
	// and to let the second pass group rects into bands by their top row.
	const std::vector<clipping_rect>& rects = region.Rects();
	for (size_t i = 0; i < rects.size(); i++) {
		const clipping_rect& r = rects[i];
		ASSERT_LE(r.left, r.right);
		ASSERT_LE(r.top, r.bottom);
		if (i == 0)
			continue;
		const clipping_rect& p = rects[i - 1];
		if (p.top == r.top) {
			ASSERT_EQ(p.bottom, r.bottom);
			// At least one free column must lie between neighbours: right 4 and left 6 pass, while
			// right 4 and left 5 should have been merged into one rect.
			ASSERT_LT(p.right + 1, r.left) << "rects of a band touch";
		} else {
			ASSERT_LT(p.bottom, r.top) << "bands overlap";
		}
	}
	struct Band {
		int32 top;
		int32 bottom;
		std::vector<std::pair<int32, int32>> columns;
	};
	std::vector<Band> bands;
	for (const clipping_rect& r : rects) {
		// Rects of one band follow each other, so a new top row starts a new band.
		if (bands.empty() || bands.back().top != r.top)
			bands.push_back(Band{r.top, r.bottom, {}});
		bands.back().columns.emplace_back(r.left, r.right);
	}
	for (size_t i = 1; i < bands.size(); i++) {
		// Bands of rows 0-1 and 2-4 touch, since 2 == 1 + 1. They may stay apart only when their
		// column lists differ.
		ASSERT_FALSE(bands[i].top == bands[i - 1].bottom + 1
			&& bands[i].columns == bands[i - 1].columns)
			<< "neighbouring bands with the same columns";
	}
}

}  // namespace

TEST(BRegion, RectIsInclusive)
{
	BRegion region(BRect(2, 3, 5, 4));
	EXPECT_EQ(region.CountRects(), 1);
	EXPECT_EQ(region.Frame(), BRect(2, 3, 5, 4));
	EXPECT_TRUE(region.Contains(BPoint(2, 3)));
	EXPECT_TRUE(region.Contains(BPoint(5, 4)));
	EXPECT_FALSE(region.Contains(BPoint(6, 4)));
	EXPECT_FALSE(region.Contains(BPoint(5, 5)));
	EXPECT_FALSE(region.Contains(BPoint(1, 3)));
}

TEST(BRegion, EmptyAndInvalidRects)
{
	BRegion region;
	EXPECT_EQ(region.CountRects(), 0);
	// The frame of an empty region equals a default BRect, which is itself invalid and adds
	// nothing when included below.
	EXPECT_EQ(region.Frame(), BRect());
	region.Include(BRect());
	region.Include(BRect(5, 5, 4, 9));
	EXPECT_EQ(region.CountRects(), 0);
	EXPECT_FALSE(region.Intersects(BRect(0, 0, 100, 100)));
	// A one-pixel strip is not empty.
	region.Include(BRect(7, 0, 7, 9));
	EXPECT_EQ(region.CountRects(), 1);
	EXPECT_TRUE(region.Contains(7, 9));
	region.MakeEmpty();
	EXPECT_EQ(region.CountRects(), 0);
	EXPECT_EQ(region.RectAt(0), BRect());
}

TEST(BRegion, OperationsTable)
{
	struct Case {
		const char* name;
		BRect base;
		int operation;  // 0 include, 1 exclude, 2 intersect
		BRect other;
		std::vector<BRect> expected;
	};
	// The expected rects are listed in band order. For the overlapping squares 0-4 and 2-6, rows
	// 0-1 hold the first square, rows 2-4 the union of columns 0-6, and rows 5-6 the second
	// square.
	const Case cases[] = {
		{"include adjacent horizontally merges", BRect(0, 0, 4, 4), 0, BRect(5, 0, 9, 4),
			{BRect(0, 0, 9, 4)}},
		{"include adjacent vertically merges", BRect(0, 0, 4, 4), 0, BRect(0, 5, 4, 9),
			{BRect(0, 0, 4, 9)}},
		{"include apart keeps two", BRect(0, 0, 4, 4), 0, BRect(6, 0, 9, 4),
			{BRect(0, 0, 4, 4), BRect(6, 0, 9, 4)}},
		{"include contained changes nothing", BRect(0, 0, 9, 9), 0, BRect(2, 2, 3, 3),
			{BRect(0, 0, 9, 9)}},
		{"include overlapping gives bands", BRect(0, 0, 4, 4), 0, BRect(2, 2, 6, 6),
			{BRect(0, 0, 4, 1), BRect(0, 2, 6, 4), BRect(2, 5, 6, 6)}},
		{"exclude middle leaves a frame", BRect(0, 0, 9, 9), 1, BRect(3, 3, 6, 6),
			{BRect(0, 0, 9, 2), BRect(0, 3, 2, 6), BRect(7, 3, 9, 6), BRect(0, 7, 9, 9)}},
		{"exclude everything", BRect(2, 2, 5, 5), 1, BRect(0, 0, 9, 9), {}},
		{"exclude apart changes nothing", BRect(0, 0, 4, 4), 1, BRect(10, 10, 12, 12),
			{BRect(0, 0, 4, 4)}},
		{"exclude a column splits", BRect(0, 0, 9, 0), 1, BRect(5, 0, 5, 0),
			{BRect(0, 0, 4, 0), BRect(6, 0, 9, 0)}},
		{"intersect overlap", BRect(0, 0, 5, 5), 2, BRect(3, 4, 9, 9), {BRect(3, 4, 5, 5)}},
		{"intersect apart is empty", BRect(0, 0, 4, 4), 2, BRect(5, 5, 9, 9), {}},
		{"intersect touching edge pixel", BRect(0, 0, 4, 4), 2, BRect(4, 4, 9, 9),
			{BRect(4, 4, 4, 4)}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BRegion region(c.base);
		BRegion other(c.other);
		if (c.operation == 0)
			region.Include(&other);
		else if (c.operation == 1)
			region.Exclude(&other);
		else
			region.IntersectWith(&other);
		// Fatal on a wrong count, so the loop below does not ask for rects that are not there.
		ASSERT_EQ(region.CountRects(), (int32)c.expected.size());
		for (size_t i = 0; i < c.expected.size(); i++)
			EXPECT_EQ(region.RectAt((int32)i), c.expected[i]) << i;
		ExpectCanonical(region);
	}
}

TEST(BRegion, RectOverloadsMatchRegionOverloads)
{
	BRegion a(BRect(0, 0, 9, 9));
	a.Exclude(BRect(3, 3, 5, 5));
	a.Include(BRect(20, 0, 25, 2));
	BRegion b(BRect(0, 0, 9, 9));
	BRegion hole(BRect(3, 3, 5, 5));
	BRegion extra(BRect(20, 0, 25, 2));
	b.Exclude(&hole);
	b.Include(&extra);
	EXPECT_EQ(a, b);
	EXPECT_EQ(a.Frame(), BRect(0, 0, 25, 9));
	// Takes a single corner pixel away, which must be enough to make the regions unequal.
	b.Exclude(BRect(25, 0, 25, 0));
	EXPECT_NE(a, b);
}

TEST(BRegion, FractionalEdgesRoundToPixelCentres)
{
	// Each edge is rounded on its own: 1.4 to 1, 1.6 to 2, 3.5 to 4 and 2.4 to 2.
	BRegion region(BRect(1.4f, 1.6f, 3.5f, 2.4f));
	EXPECT_EQ(region.Frame(), BRect(1, 2, 4, 2));
}

TEST(BRegion, OffsetAndIntersects)
{
	BRegion region(BRect(0, 0, 4, 4));
	region.Include(BRect(10, 10, 12, 12));
	// The rects become (3, -2, 7, 2) and (13, 8, 15, 10), so negative coordinates are covered too.
	region.OffsetBy(3, -2);
	EXPECT_TRUE(region.Contains(3, -2));
	EXPECT_TRUE(region.Contains(15, 10));
	EXPECT_FALSE(region.Contains(0, 0));
	EXPECT_EQ(region.Frame(), BRect(3, -2, 15, 10));
	EXPECT_TRUE(region.Intersects(BRect(15, 10, 20, 20)));
	// Inside the frame but in the gap between the two rects.
	EXPECT_FALSE(region.Intersects(BRect(9, 4, 11, 6)));
}

TEST(BRegion, CopyAndAssignAreIndependent)
{
	BRegion a(BRect(0, 0, 9, 9));
	BRegion b(a);
	BRegion c;
	c = a;
	a.Exclude(BRect(0, 0, 9, 4));
	EXPECT_EQ(b.Frame(), BRect(0, 0, 9, 9));
	EXPECT_EQ(c, b);
	EXPECT_NE(a, b);
}

TEST(BRegion, RandomOperationsMatchAPixelModel)
{
	std::mt19937 random(1234);
	// Reaches two pixels past the grid on both sides, so some rects cross its edge.
	std::uniform_int_distribution<int> coordinate(-2, kGrid + 1);
	for (int round = 0; round < 60; round++) {
		BRegion region;
		Model model;
		for (int step = 0; step < 25; step++) {
			int x0 = coordinate(random);
			int x1 = coordinate(random);
			int y0 = coordinate(random);
			int y1 = coordinate(random);
			clipping_rect r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
				std::max(y0, y1)};
			// About one step in five intersects; the others are split evenly between include and
			// exclude. An intersection in the first five steps turns into an include, as it would
			// leave little to work on.
			int operation = random() % 5 == 0 ? 2 : (int)(random() % 2);
			if (operation == 2 && step < 5)
				operation = 0;
			BRegion other(r);
			if (operation == 0)
				region.Include(&other);
			else if (operation == 1)
				region.Exclude(r);
			else
				region.IntersectWith(&other);
			model.Apply(r, operation);
			ExpectMatches(region, model);
			ExpectCanonical(region);
			// The helpers' ASSERTs return from the helpers alone, so the test has to stop here
			// itself.
			if (HasFatalFailure())
				return;
		}
		// Two regions holding the same pixels compare equal.
		BRegion grid(clipping_rect{0, 0, kGrid - 1, kGrid - 1});
		// The model holds nothing outside the grid, so the region has to lose those pixels before
		// the two can be compared.
		region.IntersectWith(&grid);
		BRegion rebuilt;
		for (int y = 0; y < kGrid; y++) {
			for (int x = 0; x < kGrid; x++) {
				// Adding single pixels builds the area by quite another route, so equality shows
				// that the stored form depends on the pixels and not on the history.
				if (model.pixels[y * kGrid + x])
					rebuilt.Include(clipping_rect{x, y, x, y});
			}
		}
		EXPECT_EQ(rebuilt, region);
	}
}

TEST(BRegion, ManyRectsStayFast)
{
	// A checkerboard of 400 cells, then holes punched into it.
	BRegion region;
	// Cells are 10 pixels wide and those with an even sum are filled. They meet at corners only,
	// so none merge and 200 rects remain.
	for (int y = 0; y < 20; y++) {
		for (int x = 0; x < 20; x++) {
			if ((x + y) % 2 == 0)
				region.Include(BRect(x * 10, y * 10, x * 10 + 9, y * 10 + 9));
		}
	}
	EXPECT_EQ(region.CountRects(), 200);
	// The 3x3 holes run down the diagonal and reach pixels whose x and y differ by at most 2. That
	// removes (100, 100) but spares (100, 109) in the same cell.
	for (int i = 0; i < 200; i++)
		region.Exclude(BRect(i, i, i + 2, i + 2));
	EXPECT_FALSE(region.Contains(100, 100));
	EXPECT_TRUE(region.Contains(100, 109));
	ExpectCanonical(region);
}
