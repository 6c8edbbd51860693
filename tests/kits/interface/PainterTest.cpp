/*
 * Checks the software Painter pixel by pixel on small targets in memory. A Canvas ties together
 * pixels, painter and draw state: a test edits the state, issues drawing calls in view
 * coordinates, then compares single pixels or whole sets of coordinates with values worked out
 * separately. The painter reads the state at each call, so a test may change it between two calls
 * on one canvas. Text tests bound the ink by font metrics and compare renderings with each other,
 * since exact glyph shapes depend on the font.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "Font.h"
#include "Region.h"
#include "Screen.h"
#include "private/Painter.h"

using BPrivate::DrawState;
using BPrivate::Painter;
using BPrivate::PixelBuffer;

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

// Holds (x, y) pairs. Being a set, it compares by content: the order of drawing and repeated
// drawing of a pixel do not show.
typedef std::set<std::pair<int, int>> PixelSet;

// A small target filled with one colour, and a painter on it.
struct Canvas {
	int32 width;
	int32 height;
	std::vector<uint32> pixels;
	Painter painter;
	// The painter keeps pointing at this member and at the pixels, so a Canvas has to stay where
	// it was built. A copy's painter would still draw into the original with the original's state.
	DrawState state;

	Canvas(int32 w, int32 h, rgb_color background = kWhite, bool hasAlpha = false)
		:
		width(w),
		height(h),
		pixels((size_t)w * h, Pack(background))
	{
		// Only describes the memory owned by the pixels vector, with rows packed at four bytes a
		// pixel. hasAlpha decides whether drawing may change the alpha bytes; without it they stay
		// at 255.
		PixelBuffer buffer;
		buffer.bits = reinterpret_cast<uint8*>(pixels.data());
		buffer.width = w;
		buffer.height = h;
		buffer.bytesPerRow = w * 4;
		buffer.hasAlpha = hasAlpha;
		painter.SetTarget(buffer);
		painter.SetState(&state);
	}

	// Alpha goes in the top byte, then red, green and blue, so kRed packs to 0xFFFF0000. Alpha is
	// cast before the shift because 255 << 24 does not fit a signed int.
	static uint32 Pack(rgb_color c)
	{
		return c.blue | (c.green << 8) | (c.red << 16) | ((uint32)c.alpha << 24);
	}

	// Undoes Pack. Coordinates are not range checked, so an x equal to the width would read the
	// first pixel of the next row.
	rgb_color At(int x, int y) const
	{
		uint32 p = pixels[(size_t)y * width + x];
		return rgb_color{(uint8)(p >> 16), (uint8)(p >> 8), (uint8)p, (uint8)(p >> 24)};
	}

	PixelSet Matching(rgb_color color) const
	{
		PixelSet set;
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				if (At(x, y) == color)
					set.insert({x, y});
			}
		}
		return set;
	}

	// Pass the colour the canvas was built with. A pixel painted in exactly that colour counts as
	// unchanged, so tests draw in a different one.
	PixelSet Changed(rgb_color background = kWhite) const
	{
		PixelSet set;
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				if (At(x, y) != background)
					set.insert({x, y});
			}
		}
		return set;
	}

	// For failure messages: '#' where the pixel is not the background.
	std::string Dump(rgb_color background = kWhite) const
	{
		std::string text = "\n";
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++)
				text += At(x, y) == background ? '.' : '#';
			text += '\n';
		}
		return text;
	}
};

// Both edges are included, as in a BRect: (2, 2, 5, 3) gives 4 * 2 = 8 pixels. A right edge left
// of the left one gives an empty set.
PixelSet
rect_pixels(int left, int top, int right, int bottom)
{
	PixelSet set;
	for (int y = top; y <= bottom; y++) {
		for (int x = left; x <= right; x++)
			set.insert({x, y});
	}
	return set;
}

// Compares each channel on its own, alpha included, to leave room for rounding in blends. The
// differences are taken as int, so they can go negative before std::abs.
bool
near(rgb_color a, rgb_color b, int tolerance = 1)
{
	return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance
		&& std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

// The pattern repeats every eight pixels both ways, and the highest bit is the leftmost pixel: x 3
// and x 11 both test 0x10. Coordinates are those of the target, not of the shape being filled.
bool
pattern_bit(const pattern& p, int x, int y)
{
	return (p.data[y & 7] & (0x80 >> (x & 7))) != 0;
}

constexpr pattern kBarberPole = {{0x0f, 0x1e, 0x3c, 0x78, 0xf0, 0xe1, 0xc3, 0x87}};

}  // namespace

// #pragma mark - rects and lines

TEST(Painter, FillRectIsInclusive)
{
	// A new DrawState paints in black with a one-pixel pen, which the tests that set neither rely
	// on.
	Canvas canvas(10, 8);
	canvas.painter.FillRect(BRect(2, 2, 5, 3));
	EXPECT_EQ(canvas.Changed(), rect_pixels(2, 2, 5, 3)) << canvas.Dump();
	EXPECT_EQ(canvas.Matching(kBlack).size(), 8u);
}

TEST(Painter, FractionalRectsRoundToPixelCentres)
{
	Canvas canvas(10, 8);
	// Each edge rounds to the nearest pixel: left 1.6 to 2, top 1.4 to 1, right 3.4 to 3, bottom
	// 2.6 to 3.
	canvas.painter.FillRect(BRect(1.6f, 1.4f, 3.4f, 2.6f));
	EXPECT_EQ(canvas.Changed(), rect_pixels(2, 1, 3, 3)) << canvas.Dump();
	Canvas empty(10, 8);
	// Right is one less than left, which makes the rect invalid; it must not be drawn as one
	// column or swapped round.
	empty.painter.FillRect(BRect(5, 5, 4, 5));
	EXPECT_TRUE(empty.Changed().empty());
}

TEST(Painter, OnePixelLines)
{
	struct Case {
		const char* name;
		BPoint a;
		BPoint b;
		PixelSet expected;
	};
	// Lines include both end points and cover the same pixels in either direction. "shallow"
	// climbs a third of a pixel per column, so y runs 0, 0.33, 0.67, 1, 1.33, 1.67, 2 and rounds
	// to 0, 0, 1, 1, 1, 2, 2. In "steep" the tie at x 1.5 goes to 2.
	const Case cases[] = {
		{"horizontal", BPoint(0, 5), BPoint(9, 5), rect_pixels(0, 5, 9, 5)},
		{"horizontal backwards", BPoint(9, 5), BPoint(0, 5), rect_pixels(0, 5, 9, 5)},
		{"vertical", BPoint(3, 1), BPoint(3, 8), rect_pixels(3, 1, 3, 8)},
		{"single point", BPoint(4, 4), BPoint(4, 4), rect_pixels(4, 4, 4, 4)},
		{"diagonal", BPoint(0, 0), BPoint(5, 5),
			{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
		{"anti-diagonal", BPoint(5, 0), BPoint(0, 5),
			{{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}}},
		{"shallow", BPoint(0, 0), BPoint(6, 2),
			{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
		{"shallow backwards", BPoint(6, 2), BPoint(0, 0),
			{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
		{"steep", BPoint(1, 0), BPoint(2, 4), {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}}},
		{"partly outside", BPoint(-5, 3), BPoint(20, 3), rect_pixels(0, 3, 11, 3)},
	};
	for (const Case& c : cases) {
		Canvas canvas(12, 10);
		canvas.painter.StrokeLine(c.a, c.b);
		EXPECT_EQ(canvas.Changed(), c.expected) << c.name << canvas.Dump();
		// The pen ends at the requested point even when that lies outside the target, as (20, 3)
		// does here.
		EXPECT_EQ(canvas.state.penLocation, c.b) << c.name;
	}
}

TEST(Painter, LineFromThePenAndLineArrays)
{
	Canvas canvas(12, 10);
	canvas.state.penLocation = BPoint(1, 1);
	canvas.painter.StrokeLine(BPoint(1, 8));
	// Starts where the previous call left the pen, at (1, 8). Both lines cover that corner, and
	// the set merges it.
	canvas.painter.StrokeLine(BPoint(10, 8));
	PixelSet expected = rect_pixels(1, 1, 1, 8);
	PixelSet bottom = rect_pixels(1, 8, 10, 8);
	expected.insert(bottom.begin(), bottom.end());
	EXPECT_EQ(canvas.Changed(), expected) << canvas.Dump();

	Canvas lines(12, 10);
	// The count given here matches the two AddLine calls. Each line brings its own colour, and the
	// total of 24 pixels, 12 for each line, leaves no room for any in the high colour.
	lines.painter.BeginLineArray(2);
	lines.painter.AddLine(BPoint(0, 0), BPoint(11, 0), kRed);
	lines.painter.AddLine(BPoint(0, 9), BPoint(11, 9), kBlue);
	lines.painter.EndLineArray();
	EXPECT_EQ(lines.Matching(kRed), rect_pixels(0, 0, 11, 0));
	EXPECT_EQ(lines.Matching(kBlue), rect_pixels(0, 9, 11, 9));
	EXPECT_EQ(lines.Changed().size(), 24u);
}

TEST(Painter, ThickLinesCoverTheirEndPixels)
{
	Canvas canvas(14, 12);
	// The pen is centred on the line: width 3 at y 5 covers rows 4 to 6. It does not lengthen the
	// line, which still runs from x 2 to x 11.
	canvas.state.penSize = 3;
	canvas.painter.StrokeLine(BPoint(2, 5), BPoint(11, 5));
	EXPECT_EQ(canvas.Changed(), rect_pixels(2, 4, 11, 6)) << canvas.Dump();
}

TEST(Painter, StrokeRectOutlinesTheEdgePixels)
{
	Canvas canvas(10, 8);
	canvas.painter.StrokeRect(BRect(1, 1, 6, 4));
	PixelSet expected = rect_pixels(1, 1, 6, 4);
	PixelSet inside = rect_pixels(2, 2, 5, 3);
	for (const auto& p : inside)
		expected.erase(p);
	EXPECT_EQ(canvas.Changed(), expected) << canvas.Dump();

	// Each pixel is drawn once: inverting twice would undo a corner.
	Canvas inverted(10, 8);
	// Inverting white gives black, so a corner hit by two edges would turn white again and drop
	// out of the black set.
	inverted.state.drawingMode = B_OP_INVERT;
	inverted.painter.StrokeRect(BRect(1, 1, 6, 4));
	EXPECT_EQ(inverted.Matching(kBlack), expected) << inverted.Dump();

	Canvas thick(10, 8);
	// The band takes columns 0 and 1 on the left and 8 and 9 on the right. The rect fills the
	// canvas, so only the inner side of the band is checked; anything outside would be cut off.
	thick.state.penSize = 2;
	thick.painter.StrokeRect(BRect(0, 0, 9, 7));
	PixelSet ring = rect_pixels(0, 0, 9, 7);
	for (const auto& p : rect_pixels(2, 2, 7, 5))
		ring.erase(p);
	EXPECT_EQ(thick.Changed(), ring) << thick.Dump();
}

TEST(Painter, RoundRectsLeaveTheCornerPixelsOut)
{
	Canvas stroked(12, 12);
	stroked.painter.StrokeRoundRect(BRect(0, 0, 9, 9), 2, 2);
	PixelSet changed = stroked.Changed();
	for (const auto& corner : PixelSet{{0, 0}, {9, 0}, {0, 9}, {9, 9}})
		EXPECT_EQ(changed.count(corner), 0u) << corner.first << "," << corner.second;
	// With radius 2 the rounding costs just the corner pixel, so positions 1 to 8 of all four
	// edges must be there.
	for (int i = 1; i <= 8; i++) {
		EXPECT_EQ(changed.count({i, 0}), 1u) << i;
		EXPECT_EQ(changed.count({i, 9}), 1u) << i;
		EXPECT_EQ(changed.count({0, i}), 1u) << i;
		EXPECT_EQ(changed.count({9, i}), 1u) << i;
	}
	for (const auto& p : changed)
		EXPECT_TRUE(p.first == 0 || p.first == 9 || p.second == 0 || p.second == 9)
			<< "inside the outline: " << p.first << "," << p.second << stroked.Dump();

	Canvas filled(12, 12);
	filled.painter.FillRoundRect(BRect(0, 0, 9, 9), 2, 2);
	PixelSet expected = rect_pixels(0, 0, 9, 9);
	for (const auto& corner : PixelSet{{0, 0}, {9, 0}, {0, 9}, {9, 9}})
		expected.erase(corner);
	EXPECT_EQ(filled.Changed(), expected) << filled.Dump();

	Canvas square(12, 12);
	// With both radii at zero the corners stay, and the result is a plain filled rect.
	square.painter.FillRoundRect(BRect(1, 1, 5, 5), 0, 0);
	EXPECT_EQ(square.Changed(), rect_pixels(1, 1, 5, 5));
}

TEST(Painter, EllipsesStayInsideTheirRect)
{
	// Even and odd sizes, plus a rect one pixel wide, which is where a radius of zero would show.
	const BRect rects[] = {BRect(2, 2, 11, 7), BRect(1, 1, 14, 14), BRect(3, 4, 3, 9),
		BRect(0, 0, 4, 2)};
	for (const BRect& rect : rects) {
		for (bool fill : {true, false}) {
			Canvas canvas(16, 16);
			if (fill)
				canvas.painter.FillEllipse(rect);
			else
				canvas.painter.StrokeEllipse(rect);
			PixelSet changed = canvas.Changed();
			ASSERT_FALSE(changed.empty());
			// The bounds start beyond the 16-pixel canvas on the wrong side, so the first pixel
			// replaces all four.
			int left = 100;
			int right = -1;
			int top = 100;
			int bottom = -1;
			for (const auto& p : changed) {
				left = std::min(left, p.first);
				right = std::max(right, p.first);
				top = std::min(top, p.second);
				bottom = std::max(bottom, p.second);
				// Mirror images across both axes of the rect.
				int mx = (int)(rect.left + rect.right) - p.first;
				// A mirrored coordinate is the sum of the two edges minus the original: in the
				// rect with top 2 and bottom 7, y 3 maps to 2 + 7 - 3 = 6.
				int my = (int)(rect.top + rect.bottom) - p.second;
				EXPECT_EQ(changed.count({mx, p.second}), 1u) << canvas.Dump();
				EXPECT_EQ(changed.count({p.first, my}), 1u) << canvas.Dump();
			}
			// Touches all four sides, and nothing outside.
			EXPECT_EQ(BRect(left, top, right, bottom), rect) << canvas.Dump();
		}
	}
	Canvas ring(16, 16);
	ring.painter.StrokeEllipse(BRect(1, 1, 14, 14));
	EXPECT_EQ(ring.Changed().count({7, 7}), 0u) << "the centre of an outline is empty";
	EXPECT_EQ(ring.Changed().count({1, 1}), 0u) << "so is the corner";
	Canvas disc(16, 16);
	// Given by centre and radii, the ellipse reaches three pixels to each side of x 7: 4 is inside
	// and 3 is not.
	disc.painter.FillEllipse(BPoint(7, 7), 3, 3);
	EXPECT_EQ(disc.Changed().count({7, 7}), 1u);
	EXPECT_EQ(disc.Changed().count({4, 7}), 1u);
	EXPECT_EQ(disc.Changed().count({3, 7}), 0u);
}

TEST(Painter, ArcsKeepToTheirAngles)
{
	// 0 to 90 degrees: the top right quarter.
	Canvas filled(24, 24);
	// Angles start at the right and run counterclockwise. The centre of this rect is (11, 11) and
	// y grows downwards, so the top right quarter has x of at least 11 and y of at most 11.
	filled.painter.FillArc(BRect(2, 2, 20, 20), 0, 90);
	ASSERT_FALSE(filled.Changed().empty());
	for (const auto& p : filled.Changed()) {
		EXPECT_GE(p.first, 11) << filled.Dump();
		EXPECT_LE(p.second, 11) << filled.Dump();
	}
	// From the centre this is 8 across and 7 up: 64 + 49 = 113, beyond the squared radius of 81.
	// The next point is 4 and 4 away, 32, and so well inside.
	EXPECT_EQ(filled.Changed().count({19, 4}), 0u) << "outside the ellipse";
	EXPECT_EQ(filled.Changed().count({15, 7}), 1u);

	Canvas stroked(24, 24);
	// The last argument is a span, not an end angle: the arc runs from 180 to 270 degrees, from
	// the left end (11 - 9, 11) to the bottom end (11, 11 + 9).
	stroked.painter.StrokeArc(BPoint(11, 11), 9, 9, 180, 90);
	ASSERT_FALSE(stroked.Changed().empty());
	for (const auto& p : stroked.Changed()) {
		EXPECT_LE(p.first, 11) << stroked.Dump();
		EXPECT_GE(p.second, 11) << stroked.Dump();
	}
	EXPECT_EQ(stroked.Changed().count({2, 11}), 1u) << stroked.Dump();
	EXPECT_EQ(stroked.Changed().count({11, 20}), 1u) << stroked.Dump();

	// A negative span goes clockwise: 0 to -90 is the bottom right.
	Canvas clockwise(24, 24);
	clockwise.painter.FillArc(BRect(2, 2, 20, 20), 0, -90);
	for (const auto& p : clockwise.Changed()) {
		EXPECT_GE(p.first, 11);
		EXPECT_GE(p.second, 11);
	}
	Canvas full(24, 24);
	// A full turn covers the whole ellipse, so the start angle of 30 must leave no seam or gap.
	full.painter.FillArc(BRect(2, 2, 20, 20), 30, 360);
	Canvas ellipse(24, 24);
	ellipse.painter.FillEllipse(BRect(2, 2, 20, 20));
	EXPECT_EQ(full.Changed(), ellipse.Changed());
}

TEST(Painter, TrianglesAndPolygonsIncludeTheirOutline)
{
	Canvas triangle(12, 12);
	triangle.painter.FillTriangle(BPoint(0, 0), BPoint(8, 0), BPoint(0, 8));
	PixelSet expected;
	// The slanted edge runs along x + y = 8 and belongs to the fill, so row y holds 9 - y pixels,
	// from nine at the top to one at the bottom.
	for (int y = 0; y <= 8; y++) {
		for (int x = 0; x <= 8 - y; x++)
			expected.insert({x, y});
	}
	EXPECT_EQ(triangle.Changed(), expected) << triangle.Dump();

	Canvas outline(12, 12);
	outline.painter.StrokeTriangle(BPoint(0, 0), BPoint(8, 0), BPoint(0, 8));
	PixelSet edges;
	for (int i = 0; i <= 8; i++) {
		edges.insert({i, 0});
		edges.insert({0, i});
		edges.insert({i, 8 - i});
	}
	EXPECT_EQ(outline.Changed(), edges) << outline.Dump();

	BPoint square[] = {BPoint(1, 1), BPoint(6, 1), BPoint(6, 4), BPoint(1, 4)};
	Canvas polygon(10, 8);
	polygon.painter.FillPolygon(square, 4);
	EXPECT_EQ(polygon.Changed(), rect_pixels(1, 1, 6, 4)) << polygon.Dump();

	Canvas open(10, 8);
	// False leaves out the closing edge from the last point to the first, so (1, 2) and (1, 3)
	// stay white; the other pixels of column 1 belong to the top and bottom edges.
	open.painter.StrokePolygon(square, 4, false);
	PixelSet three = rect_pixels(1, 1, 6, 1);
	for (const auto& p : rect_pixels(6, 1, 6, 4))
		three.insert(p);
	for (const auto& p : rect_pixels(1, 4, 6, 4))
		three.insert(p);
	EXPECT_EQ(open.Changed(), three) << open.Dump();
}

// #pragma mark - patterns and modes

TEST(Painter, BarberPoleStripesRunDiagonally)
{
	Canvas canvas(16, 16);
	canvas.painter.FillRect(BRect(0, 0, 15, 15), kBarberPole);
	for (int y = 0; y < 16; y++) {
		int set = 0;
		for (int x = 0; x < 16; x++) {
			bool black = canvas.At(x, y) == kBlack;
			ASSERT_EQ(black, pattern_bit(kBarberPole, x, y)) << x << "," << y << canvas.Dump();
			// Set bits take the high colour and clear bits the low one, so nothing but pure black
			// or white may appear.
			ASSERT_TRUE(black || canvas.At(x, y) == kWhite);
			set += black;
			// Each stripe moves one pixel left per row.
			if (y > 0 && x < 15) {
				EXPECT_EQ(canvas.At(x, y) == kBlack, canvas.At(x + 1, y - 1) == kBlack);
			}
		}
		// Half the bits in each pattern row are set, which makes 8 of 16 pixels.
		EXPECT_EQ(set, 8) << y;
	}
}

TEST(Painter, PatternsAreAnchoredAtTheTarget)
{
	Canvas canvas(20, 16);
	canvas.painter.SetOrigin(BPoint(5, 3));
	canvas.painter.FillRect(BRect(0, 0, 9, 9), kBarberPole);
	// The origin moves the rect to x 5 to 14 and y 3 to 12, but the bits are looked up by target
	// coordinates. Otherwise the stripes would shift with the origin, and neighbouring views would
	// not line up.
	for (int y = 3; y <= 12; y++) {
		for (int x = 5; x <= 14; x++)
			ASSERT_EQ(canvas.At(x, y) == kBlack, pattern_bit(kBarberPole, x, y)) << x << "," << y;
	}
	EXPECT_EQ(canvas.At(4, 3), kWhite);
	EXPECT_EQ(canvas.At(15, 12), kWhite);
}

TEST(Painter, PatternBitsPerDrawingMode)
{
	// Differs from both drawing colours, so a pixel that was left alone can be told from one
	// painted in the low colour.
	constexpr rgb_color kGround = {10, 20, 30, 255};
	struct Case {
		drawing_mode mode;
		rgb_color onSet;
		rgb_color onClear;
	};
	// Only B_OP_COPY paints the clear bits; the other modes here leave the ground showing through.
	// B_OP_ERASE puts the low colour on the set bits, and B_OP_INVERT ignores both colours and
	// takes each channel from 255: 10 becomes 245.
	const Case cases[] = {
		{B_OP_COPY, kRed, kBlue},
		{B_OP_OVER, kRed, kGround},
		{B_OP_ERASE, kBlue, kGround},
		{B_OP_INVERT, make_color(245, 235, 225), kGround},
		{B_OP_ALPHA, kRed, kGround},
	};
	for (const Case& c : cases) {
		Canvas canvas(8, 8, kGround);
		canvas.state.highColor = kRed;
		canvas.state.lowColor = kBlue;
		canvas.state.drawingMode = c.mode;
		canvas.painter.FillRect(BRect(0, 0, 7, 7), B_MIXED_COLORS);
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < 8; x++) {
				rgb_color expected = pattern_bit(B_MIXED_COLORS, x, y) ? c.onSet : c.onClear;
				ASSERT_EQ(canvas.At(x, y), expected) << "mode " << c.mode << " at " << x << "," << y;
			}
		}
	}
}

TEST(Painter, ArithmeticModes)
{
	constexpr rgb_color kGround = {100, 150, 200, 255};
	constexpr rgb_color kSource = {120, 100, 50, 255};
	struct Case {
		drawing_mode mode;
		rgb_color expected;
	};
	// All work channel by channel. Add gives 100 + 120 = 220, subtract stops at zero for 100 -
	// 120, and blend takes the plain average, (100 + 120) / 2 = 110.
	const Case cases[] = {
		{B_OP_ADD, make_color(220, 250, 250)},
		{B_OP_SUBTRACT, make_color(0, 50, 150)},
		{B_OP_MIN, make_color(100, 100, 50)},
		{B_OP_MAX, make_color(120, 150, 200)},
		{B_OP_BLEND, make_color(110, 125, 125)},
	};
	for (const Case& c : cases) {
		Canvas canvas(4, 4, kGround);
		canvas.state.highColor = kSource;
		canvas.state.drawingMode = c.mode;
		canvas.painter.FillRect(BRect(1, 1, 2, 2));
		EXPECT_EQ(canvas.At(1, 1), c.expected) << "mode " << c.mode;
		EXPECT_EQ(canvas.At(0, 0), kGround);
	}
	// B_OP_SELECT swaps the high and low colours and leaves others alone. Pixel 0 starts red and
	// pixel 1 blue, so they trade places, while the white ones stay.
	Canvas select(4, 1);
	select.painter.EraseRect(BRect(0, 0, 0, 0), kRed);
	select.painter.EraseRect(BRect(1, 0, 1, 0), kBlue);
	select.state.highColor = kRed;
	select.state.lowColor = kBlue;
	select.state.drawingMode = B_OP_SELECT;
	select.painter.FillRect(BRect(0, 0, 3, 0));
	EXPECT_EQ(select.At(0, 0), kBlue);
	EXPECT_EQ(select.At(1, 0), kRed);
	EXPECT_EQ(select.At(2, 0), kWhite);
}

TEST(Painter, InvertAndEraseIgnoreTheDrawingMode)
{
	Canvas canvas(6, 2, make_color(10, 20, 30));
	canvas.state.drawingMode = B_OP_OVER;
	canvas.painter.InvertRect(BRect(0, 0, 2, 1));
	canvas.painter.EraseRect(BRect(3, 0, 5, 1), kRed);
	EXPECT_EQ(canvas.At(0, 0), make_color(245, 235, 225));
	EXPECT_EQ(canvas.At(2, 1), make_color(245, 235, 225));
	EXPECT_EQ(canvas.At(4, 0), kRed);
	// The same inversion a second time brings back the first colour, 255 - 245 = 10.
	canvas.painter.InvertRect(BRect(0, 0, 2, 1));
	EXPECT_EQ(canvas.At(1, 1), make_color(10, 20, 30));
}

TEST(Painter, AlphaModeBlendsTheHighColour)
{
	// A translucent grey wash over white, by the colour's own alpha.
	Canvas canvas(4, 4);
	canvas.state.drawingMode = B_OP_ALPHA;
	canvas.state.highColor = make_color(0, 0, 0, 128);
	// Alpha 128 keeps 127/255 of the white below: 255 * 127 / 255 = 127. The later fill at alpha 0
	// must leave that value alone.
	canvas.painter.FillRect(BRect(0, 0, 3, 3));
	// The channel is cast because a uint8 would be printed as a character.
	EXPECT_TRUE(near(canvas.At(2, 2), make_color(127, 127, 127))) << (int)canvas.At(2, 2).red;
	canvas.state.highColor = make_color(200, 200, 200, 0);
	canvas.painter.FillRect(BRect(0, 0, 3, 3));
	EXPECT_TRUE(near(canvas.At(2, 2), make_color(127, 127, 127)));

	// The opaque target stays opaque even in B_OP_COPY with alpha.
	Canvas copy(2, 2);
	// The alpha of 40 is dropped, since this canvas was made without an alpha channel.
	copy.state.highColor = make_color(1, 2, 3, 40);
	copy.painter.FillRect(BRect(0, 0, 1, 1));
	EXPECT_EQ(copy.At(0, 0), make_color(1, 2, 3, 255));
}

TEST(Painter, AlphaFunctionsOnATransparentBitmap)
{
	// Drawing into a cleared 32-bit bitmap: composite builds up alpha,
	// overlay keeps the bitmap's.
	Canvas composite(4, 1, make_color(0, 0, 0, 0), true);
	composite.state.drawingMode = B_OP_ALPHA;
	composite.state.alphaSource = B_CONSTANT_ALPHA;
	composite.state.alphaFunction = B_ALPHA_COMPOSITE;
	composite.state.highColor = make_color(0, 0, 0, 128);
	composite.painter.FillRect(BRect(0, 0, 3, 0));
	EXPECT_EQ(composite.At(0, 0), make_color(0, 0, 0, 128));
	// Composited over the black at alpha 128, the new alpha is 128 + 128 * 127 / 255, about 192.
	// Red's share is 255 * 128 / 192 = 170, as the stored colour is not multiplied by its alpha.
	composite.state.highColor = make_color(255, 0, 0, 128);
	composite.painter.FillRect(BRect(0, 0, 0, 0));
	EXPECT_TRUE(near(composite.At(0, 0), make_color(170, 0, 0, 192), 2))
		<< (int)composite.At(0, 0).red << " " << (int)composite.At(0, 0).alpha;

	Canvas overlay(4, 1, make_color(0, 0, 0, 0), true);
	overlay.state.drawingMode = B_OP_ALPHA;
	overlay.state.highColor = make_color(255, 255, 255, 128);
	overlay.painter.FillRect(BRect(0, 0, 3, 0));
	EXPECT_EQ(overlay.At(1, 0).alpha, 0);
	// At full alpha the colour is replaced outright, yet the stored alpha stays 0.
	overlay.state.highColor = make_color(255, 255, 255, 255);
	overlay.painter.FillRect(BRect(0, 0, 3, 0));
	EXPECT_EQ(overlay.At(1, 0), make_color(255, 255, 255, 0));

	// B_OP_COPY writes alpha into a bitmap.
	Canvas copy(2, 1, make_color(0, 0, 0, 0), true);
	copy.state.highColor = make_color(9, 8, 7, 125);
	copy.painter.FillRect(BRect(0, 0, 1, 0));
	EXPECT_EQ(copy.At(1, 0), make_color(9, 8, 7, 125));
}

// #pragma mark - bitmaps

namespace {

// Makes a square icon of one palette index. The caller owns the bitmap, and the transparent first
// column lets tests tell which mode skips it.
BBitmap*
make_icon(uint8 index, int size = 4)
{
	BBitmap* bitmap = new BBitmap(BRect(0, 0, size - 1, size - 1), B_CMAP8);
	std::vector<uint8> bits(size * size, index);
	// The first column is transparent.
	for (int y = 0; y < size; y++)
		bits[y * size] = B_TRANSPARENT_MAGIC_CMAP8;
	bitmap->SetBits(bits.data(), (int32)bits.size(), 0, B_CMAP8);
	return bitmap;
}

}  // namespace

TEST(Painter, DrawBitmapOverLeavesTransparentPixels)
{
	BScreen screen;
	// Asks the screen's palette for the index, so the icon's pixels turn back into exactly kRed
	// when drawn.
	uint8 redIndex = screen.IndexForColor(kRed);
	std::unique_ptr<BBitmap> icon(make_icon(redIndex));
	Canvas canvas(8, 8, kBlue);
	canvas.state.drawingMode = B_OP_OVER;
	canvas.painter.DrawBitmap(icon.get(), BPoint(2, 3));
	// The 4 x 4 icon at (2, 3) covers x 2 to 5 and y 3 to 6. Its first column is left out, so 3 *
	// 4 = 12 pixels change.
	EXPECT_EQ(canvas.Matching(kRed), rect_pixels(3, 3, 5, 6)) << canvas.Dump(kBlue);
	EXPECT_EQ(canvas.At(2, 3), kBlue);
	EXPECT_EQ(canvas.Changed(kBlue).size(), 12u);

	// B_OP_COPY copies the transparent colour itself.
	Canvas copy(8, 8, kBlue);
	copy.painter.DrawBitmap(icon.get(), BPoint(2, 3));
	rgb_color magic = B_TRANSPARENT_COLOR;
	// The canvas has no alpha channel, so its pixels keep 255; the constant needs the same alpha
	// before the two are compared.
	magic.alpha = 255;
	EXPECT_EQ(copy.At(2, 3), magic);
	EXPECT_EQ(copy.At(3, 3), kRed);
}

TEST(Painter, DrawBitmap32LeavesOutTransparentPixelsInOver)
{
	BBitmap bitmap(BRect(0, 0, 2, 0), B_RGBA32);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	// Bytes run blue, green, red, alpha. The first two pixels are the same red and differ only in
	// alpha, so it is the zero alpha that keeps the second one out.
	const uint8 pixels[12] = {0, 0, 255, 255, 0, 0, 255, 0, 123, 120, 119, 0};
	memcpy(bits, pixels, sizeof(pixels));
	Canvas canvas(3, 1);
	canvas.state.drawingMode = B_OP_OVER;
	canvas.painter.DrawBitmap(&bitmap, BPoint(0, 0));
	EXPECT_EQ(canvas.At(0, 0), kRed);
	EXPECT_EQ(canvas.At(1, 0), kWhite);
	EXPECT_EQ(canvas.At(2, 0), kWhite);
}

TEST(Painter, DrawBitmapAlphaModes)
{
	BBitmap bitmap(BRect(0, 0, 1, 0), B_RGB32);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	// Opaque black, and black at alpha 64.
	const uint8 pixels[8] = {0, 0, 0, 255, 0, 0, 0, 64};
	memcpy(bits, pixels, sizeof(pixels));

	Canvas constant(2, 1);
	constant.state.drawingMode = B_OP_ALPHA;
	constant.state.alphaSource = B_CONSTANT_ALPHA;
	constant.state.highColor = make_color(0, 0, 0, 128);
	constant.painter.DrawBitmap(&bitmap, BPoint(0, 0));
	// A constant source takes its alpha from the high colour and ignores the bitmap's, so both
	// pixels come out the same although the second has an alpha of 64.
	EXPECT_TRUE(near(constant.At(0, 0), make_color(127, 127, 127))) << (int)constant.At(0, 0).red;
	EXPECT_TRUE(near(constant.At(1, 0), make_color(127, 127, 127)));

	Canvas perPixel(2, 1);
	perPixel.state.drawingMode = B_OP_ALPHA;
	perPixel.painter.DrawBitmap(&bitmap, BPoint(0, 0));
	EXPECT_EQ(perPixel.At(0, 0), kBlack);
	// By the pixel's own alpha, 255 * (255 - 64) / 255 = 191 of the white remains.
	EXPECT_TRUE(near(perPixel.At(1, 0), make_color(191, 191, 191)));

	// An icon on a cleared drag image: constant alpha, composite.
	BScreen screen;
	std::unique_ptr<BBitmap> icon(make_icon(screen.IndexForColor(kRed), 2));
	Canvas drag(3, 3, make_color(0, 0, 0, 0), true);
	drag.state.drawingMode = B_OP_ALPHA;
	drag.state.alphaSource = B_CONSTANT_ALPHA;
	drag.state.alphaFunction = B_ALPHA_COMPOSITE;
	drag.state.highColor = make_color(0, 0, 0, 128);
	// The 2 x 2 icon covers x 1 and 2, with its transparent column at 1. The red pixel keeps its
	// own colour and takes only the alpha of 128 from the high colour, whose black must not show.
	drag.painter.DrawBitmap(icon.get(), BPoint(1, 1));
	EXPECT_EQ(drag.At(2, 1), make_color(255, 0, 0, 128));
	EXPECT_EQ(drag.At(1, 1), make_color(0, 0, 0, 0)) << "transparent icon pixels stay out";
}

TEST(Painter, DrawBitmapScalesToTheDestination)
{
	BBitmap bitmap(BRect(0, 0, 1, 1), B_RGB32);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	const rgb_color colors[4] = {kRed, kBlue, kBlack, make_color(0, 255, 0)};
	// Writes row after row without a gap, which fits because two pixels of four bytes make a full
	// row. The result is red and blue above black and green.
	for (int i = 0; i < 4; i++) {
		bits[4 * i] = colors[i].blue;
		bits[4 * i + 1] = colors[i].green;
		bits[4 * i + 2] = colors[i].red;
		bits[4 * i + 3] = 255;
	}
	Canvas canvas(6, 6);
	// Two source pixels stretched over four make a 2 x 2 block of each. The exact colour matches
	// also show that neighbours are not blended.
	canvas.painter.DrawBitmap(&bitmap, BRect(1, 1, 4, 4));
	EXPECT_EQ(canvas.Matching(kRed), rect_pixels(1, 1, 2, 2));
	EXPECT_EQ(canvas.Matching(kBlue), rect_pixels(3, 1, 4, 2));
	EXPECT_EQ(canvas.Matching(kBlack), rect_pixels(1, 3, 2, 4));
	EXPECT_EQ(canvas.Matching(make_color(0, 255, 0)), rect_pixels(3, 3, 4, 4));
	// One source pixel, from a source rect.
	Canvas part(6, 6);
	// The source rect comes first, then the destination. (1, 0) is the blue pixel at the top
	// right, spread over three pixels.
	part.painter.DrawBitmap(&bitmap, BRect(1, 0, 1, 0), BRect(0, 0, 2, 0));
	EXPECT_EQ(part.Matching(kBlue), rect_pixels(0, 0, 2, 0));
}

TEST(Painter, DrawsIntoABitmap)
{
	BBitmap bitmap(BRect(0, 0, 9, 9), B_RGB32, true);
	PixelBuffer buffer = PixelBuffer::ForBitmap(&bitmap);
	ASSERT_TRUE(buffer.IsValid());
	EXPECT_TRUE(buffer.hasAlpha);
	Painter painter;
	DrawState state;
	state.highColor = make_color(1, 2, 3, 200);
	painter.SetTarget(buffer);
	painter.SetState(&state);
	painter.FillRect(BRect(2, 2, 3, 3));
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	// Finds pixel (3, 2): two whole rows down, then three pixels of four bytes. BytesPerRow is
	// asked for because a bitmap may pad its rows.
	const uint8* p = bits + 2 * bitmap.BytesPerRow() + 4 * 3;
	EXPECT_EQ(make_color(p[2], p[1], p[0], p[3]), make_color(1, 2, 3, 200));
	// The alpha byte of pixel (4, 0), outside the fill: the new bitmap starts out clear and stays
	// so.
	EXPECT_EQ(bits[4 * 4 + 3], 0);
	BBitmap icon(BRect(0, 0, 3, 3), B_CMAP8);
	// A palette bitmap cannot be drawn into, and ForBitmap reports that with an invalid buffer.
	EXPECT_FALSE(PixelBuffer::ForBitmap(&icon).IsValid());
}

// #pragma mark - clipping, copying

TEST(Painter, DrawingStaysInsideTheClip)
{
	// Two separate rects, so a single fill has to be split between them and leave the gap white.
	BRegion clip(BRect(2, 2, 5, 5));
	clip.Include(BRect(10, 0, 12, 3));
	Canvas canvas(16, 10);
	canvas.painter.SetClipping(&clip);
	canvas.painter.FillRect(BRect(0, 0, 15, 9));
	PixelSet expected = rect_pixels(2, 2, 5, 5);
	for (const auto& p : rect_pixels(10, 0, 12, 3))
		expected.insert(p);
	EXPECT_EQ(canvas.Changed(), expected) << canvas.Dump();

	// Every kind of primitive obeys it.
	BRegion small(BRect(4, 4, 8, 6));
	Canvas shapes(16, 10);
	shapes.painter.SetClipping(&small);
	shapes.painter.FillEllipse(BRect(0, 0, 15, 9));
	shapes.painter.StrokeLine(BPoint(0, 0), BPoint(15, 9));
	shapes.painter.FillTriangle(BPoint(0, 9), BPoint(15, 9), BPoint(7, 0));
	// The baseline at 8 is below the clip, so the letters reach up into it and are cut at its
	// edge.
	shapes.painter.DrawString("Mm", 2, BPoint(2, 8));
	shapes.state.penSize = 4;
	shapes.painter.StrokeLine(BPoint(0, 5), BPoint(15, 5));
	for (const auto& p : shapes.Changed())
		EXPECT_TRUE(small.Contains(p.first, p.second)) << p.first << "," << p.second;
	// Without this the loop above would also pass if nothing had been drawn.
	EXPECT_FALSE(shapes.Changed().empty());

	// An empty clip draws nothing; null means the whole target.
	BRegion none;
	Canvas nothing(8, 8);
	nothing.painter.SetClipping(&none);
	nothing.painter.FillRect(BRect(0, 0, 7, 7));
	EXPECT_TRUE(nothing.Changed().empty());
	nothing.painter.SetClipping(nullptr);
	// Reaches far past the target on all sides; the painter cuts it to the 8 * 8 = 64 pixels that
	// exist.
	nothing.painter.FillRect(BRect(-10, -10, 70, 70));
	EXPECT_EQ(nothing.Changed().size(), 64u);
}

TEST(Painter, OriginMapsViewCoordinates)
{
	Canvas canvas(12, 12);
	canvas.painter.SetOrigin(BPoint(4, 3));
	canvas.painter.FillRect(BRect(0, 0, 1, 1));
	EXPECT_EQ(canvas.Changed(), rect_pixels(4, 3, 5, 4));
	// The region is moved by the origin as rects are: x 0 + 4 and y 5 + 3 and 6 + 3 give (4, 8)
	// and (4, 9).
	BRegion region(BRect(0, 5, 0, 6));
	canvas.painter.FillRegion(&region);
	EXPECT_EQ(canvas.Matching(kBlack).count({4, 8}), 1u);
	EXPECT_EQ(canvas.Matching(kBlack).count({4, 9}), 1u);
}

TEST(Painter, ScaleGrowsPixels)
{
	Canvas canvas(10, 10);
	canvas.state.scale = 2;
	// Scaling applies to the area the pixels cover and not just to their corners: pixels 1 and 2
	// span 1 to 3, doubled 2 to 6, which is pixels 2 to 5.
	canvas.painter.FillRect(BRect(1, 1, 2, 2));
	EXPECT_EQ(canvas.Changed(), rect_pixels(2, 2, 5, 5)) << canvas.Dump();
}

TEST(Painter, CopyBitsScrollsOverlappingAreas)
{
	Canvas canvas(4, 10);
	for (int y = 0; y < 10; y++)
		canvas.painter.EraseRect(BRect(0, y, 3, y), make_color((uint8)(y * 10), 0, 0));
	// Each row's red is ten times its y, so a row shows where it came from. Source and destination
	// share rows 3 to 6: copied from the bottom up, row 9 would land on row 6 before row 6 had
	// been read.
	canvas.painter.CopyBits(BRect(0, 3, 3, 9), BRect(0, 0, 3, 6));
	for (int y = 0; y <= 6; y++)
		EXPECT_EQ(canvas.At(2, y), make_color((uint8)((y + 3) * 10), 0, 0)) << y;
	EXPECT_EQ(canvas.At(2, 7), make_color(70, 0, 0));
	// And down, the other way of overlapping.
	canvas.painter.CopyBits(BRect(0, 0, 3, 6), BRect(0, 3, 3, 9));
	for (int y = 3; y <= 9; y++)
		EXPECT_EQ(canvas.At(1, y), make_color((uint8)(y * 10), 0, 0)) << y;
}

// #pragma mark - text

TEST(Painter, TextSitsOnItsBaseline)
{
	Canvas canvas(60, 40);
	BPoint baseline(5, 20);
	float advance = canvas.painter.DrawString("Hg", 2, baseline);
	EXPECT_FLOAT_EQ(advance, canvas.state.font.StringWidth("Hg"));
	EXPECT_EQ(canvas.state.penLocation, BPoint(5 + advance, 20));

	// The bounds come from the font's own metrics, with a pixel to spare for antialiasing, so they
	// hold for whichever font is the default.
	font_height height;
	canvas.state.font.GetHeight(&height);
	int inkAbove = 0;
	int inkBelow = 0;
	// Stays at -1 if no ink of the "H" is found, which then fails the baseline check.
	int lowestH = -1;
	for (const auto& p : canvas.Changed()) {
		EXPECT_GE(p.first, 4) << canvas.Dump();
		EXPECT_LE(p.first, 5 + (int)advance + 1) << canvas.Dump();
		EXPECT_GE(p.second, 20 - (int)height.ascent - 1) << canvas.Dump();
		EXPECT_LE(p.second, 20 + (int)height.descent + 1) << canvas.Dump();
		if (p.second <= 20)
			inkAbove++;
		else
			inkBelow++;
		// "H" is the left half: its lowest ink is on the baseline.
		if (p.first < 5 + (int)canvas.state.font.StringWidth("H") - 1)
			lowestH = std::max(lowestH, p.second);
	}
	// Low thresholds on purpose: they only show that there is ink on both sides of the baseline.
	EXPECT_GT(inkAbove, 10);
	EXPECT_GT(inkBelow, 2) << "the descender of g";
	EXPECT_EQ(lowestH, 20) << canvas.Dump();
	// Dark ink in the high colour, antialiased edges in between.
	EXPECT_FALSE(canvas.Matching(kBlack).empty());
}

TEST(Painter, TextContinuesAtThePen)
{
	Canvas joined(80, 20);
	joined.painter.DrawString("Hello", 5, BPoint(2, 14));
	Canvas pieces(80, 20);
	pieces.state.penLocation = BPoint(2, 14);
	// With no position given, text starts at the pen and leaves it at its end, so "lo" joins on
	// where "Hel" stopped.
	pieces.painter.DrawString("Hel", 3);
	pieces.painter.DrawString("lo", 2);
	EXPECT_NEAR(pieces.state.penLocation.x, joined.state.penLocation.x, 0.01);
	// Same ink, give or take rounding of the second part's start.
	size_t a = joined.Changed().size();
	size_t b = pieces.Changed().size();
	// The second piece may start at a slightly different fraction of a pixel, which changes its
	// soft edges; a tenth of the count is allowed for that.
	EXPECT_NEAR((double)a, (double)b, a * 0.1);
}

TEST(Painter, TextInColourAndWithoutAntialiasing)
{
	Canvas canvas(40, 30, kBlue);
	canvas.state.highColor = kRed;
	// Large enough for the strokes to have fully covered pixels, which the check for pure red
	// below needs.
	canvas.state.font.SetSize(24);
	canvas.painter.DrawString("H", 1, BPoint(2, 24));
	for (const auto& p : canvas.Changed(kBlue)) {
		rgb_color c = canvas.At(p.first, p.second);
		// A blend of red and blue adds no green, and what red gains blue loses, so the two sum to
		// 255 at any coverage. Another sum would mean that some other colour got in.
		EXPECT_EQ(c.green, 0);
		EXPECT_EQ(c.red + c.blue, 255) << "a blend of red over blue";
	}
	EXPECT_FALSE(canvas.Matching(kRed).empty());

	Canvas sharp(40, 20);
	sharp.state.font.SetFlags(B_DISABLE_ANTIALIASING);
	sharp.painter.DrawString("W", 1, BPoint(2, 14));
	EXPECT_FALSE(sharp.Changed().empty());
	// Without antialiasing a pixel is either untouched or fully black, so both sets must be equal.
	EXPECT_EQ(sharp.Changed(), sharp.Matching(kBlack));
}

TEST(Painter, UnderscoreAndStrikeoutFaces)
{
	Canvas underlined(60, 24);
	underlined.state.font.SetFace(B_REGULAR_FACE | B_UNDERSCORE_FACE);
	// Makes sure that the font kept the face, so a missing line below is the painter's doing.
	EXPECT_NE(underlined.state.font.Face() & B_UNDERSCORE_FACE, 0);
	float advance = underlined.painter.DrawString("link", 4, BPoint(2, 14));
	// A full row of ink just under the baseline, as wide as the advance.
	PixelSet row = underlined.Matching(kBlack);
	// The end of the line is rounded, not its length: an advance of 20.6 from x 2 ends at 22.6,
	// rounds to 23 and gives 21 columns, 2 to 22. Column 23 must then be white.
	int32 width = (int32)std::lround(2 + advance) - 2;
	for (int x = 2; x < 2 + width; x++)
		EXPECT_EQ(row.count({x, 15}), 1u) << x << underlined.Dump();
	EXPECT_EQ(underlined.At(2 + width, 15), kWhite);

	Canvas struck(60, 24);
	struck.state.font.SetFace(B_REGULAR_FACE | B_STRIKEOUT_FACE);
	// Spaces have no ink of their own, so every changed pixel belongs to the strikeout line, which
	// has to lie above the baseline at 14.
	struck.painter.DrawString("    ", 4, BPoint(2, 14));
	EXPECT_FALSE(struck.Changed().empty()) << "spaces still get the line";
	for (const auto& p : struck.Changed())
		EXPECT_LT(p.second, 14);
}

TEST(Painter, TextOnATransparentDragImage)
{
	Canvas image(60, 20, make_color(0, 0, 0, 0), true);
	image.state.drawingMode = B_OP_ALPHA;
	image.state.alphaSource = B_CONSTANT_ALPHA;
	image.state.alphaFunction = B_ALPHA_COMPOSITE;
	image.state.highColor = make_color(0, 0, 0, 128);
	image.painter.DrawString("Subject", 7, BPoint(2, 14));
	int maxAlpha = 0;
	for (int y = 0; y < 20; y++) {
		for (int x = 0; x < 60; x++)
			maxAlpha = std::max(maxAlpha, (int)image.At(x, y).alpha);
	}
	// A fully covered pixel takes the constant alpha of 128, and the lower bound allows for
	// strokes that do not quite fill one. The upper bound catches ink composited twice, which
	// would raise 128 to about 192.
	EXPECT_GE(maxAlpha, 120);
	EXPECT_LE(maxAlpha, 128);
	EXPECT_EQ(image.At(59, 0).alpha, 0);
}

TEST(Painter, ShapedAndMissingCharactersDraw)
{
	Canvas canvas(80, 20);
	const char* text = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d e\xcc\x81";
	// A length of -1 means up to the terminating null. Drawing and measuring have to agree on the
	// width, whether or not the font has all the characters.
	float advance = canvas.painter.DrawString(text, -1, BPoint(2, 14));
	EXPECT_FLOAT_EQ(advance, canvas.state.font.StringWidth(text));
	EXPECT_FALSE(canvas.Changed().empty());
}

TEST(Painter, WindowThreadsDrawTextAtTheSameTime)
{
	// Clears the canvas first, so repeated rounds give the same pixels; otherwise the soft edges
	// of the text would grow darker each time.
	auto draw = [](Canvas& canvas, int variant) {
		canvas.painter.EraseRect(BRect(0, 0, 119, 89), kWhite);
		// Sizes run from 9 to 12 and the text depends on odd or even. Variants 0 and 4 are
		// therefore identical, as are 1 and 5, so threads meet on the same text as well as on
		// different ones.
		canvas.state.font.SetSize(9 + variant % 4);
		for (int row = 0; row < 6; row++) {
			std::string text = "Row " + std::to_string(row) + " \xc3\xa9t\xc3\xa9 "
				+ (variant % 2 ? "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d" : "Inbox");
			canvas.painter.DrawString(text.c_str(), -1, BPoint(2, 12 + row * 14));
		}
	};
	std::vector<std::unique_ptr<Canvas>> expected;
	// The reference images are drawn one after another on this thread, before any other is
	// started.
	for (int t = 0; t < 6; t++) {
		expected.push_back(std::make_unique<Canvas>(120, 90));
		draw(*expected.back(), t);
	}
	// Held by pointer because a Canvas must not move. The vector is filled before the threads
	// start, so they only read it.
	std::vector<std::unique_ptr<Canvas>> canvases;
	for (int t = 0; t < 6; t++)
		canvases.push_back(std::make_unique<Canvas>(120, 90));
	std::vector<std::thread> threads;
	for (int t = 0; t < 6; t++) {
		// t is captured by value, since the loop goes on changing its own while the thread runs.
		threads.emplace_back([&, t] {
			for (int i = 0; i < 20; i++)
				draw(*canvases[t], t);
		});
	}
	// All threads have to finish before the pixels are read, and a std::thread destroyed while
	// still joinable ends the program.
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < 6; t++)
		EXPECT_EQ(canvases[t]->pixels, expected[t]->pixels) << t;
}
