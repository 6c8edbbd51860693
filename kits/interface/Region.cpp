/*
 * Implements pixel sets as sorted, banded lists of inclusive rects. Float input is rounded to
 * whole pixels first, then union, difference and intersection all go through _Combine, which cuts
 * both operands into horizontal strips, merges their column spans with combine_spans and joins
 * equal strips again. Queries rely on the resulting order to stop early. Each change to the rects
 * ends by refreshing the cached frame, which the queries use as a quick rejection test.
 */
#include "Region.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// An inclusive run of columns within one band.
struct Span {
	int32 left;
	int32 right;
};

// Rows top..bottom, inclusive, whose rects are the half-open index range [begin, end) of the
// source vector.
struct Band {
	int32 top;
	int32 bottom;
	size_t begin;
	size_t end;
};

// Rounds to the nearest integer with halves going up: 2.5 gives 3 and -0.5 gives 0. Results stay
// within plus or minus 2^30, which leaves room for the + 1 and - 1 steps used when combining.
int32
round_coordinate(float value)
{
	// Out-of-range and NaN coordinates must not overflow int32.
	constexpr float kLimit = 1 << 30;
	// Written as a negated comparison so that NaN, which fails every ordering test, also takes
	// this branch.
	if (!(value > -kLimit))
		return -(1 << 30);
	if (value > kLimit)
		return 1 << 30;
	return (int32)std::floor(value + 0.5f);
}

bool
is_empty(const clipping_rect& rect)
{
	return rect.right < rect.left || rect.bottom < rect.top;
}

// Groups consecutive rects with the same top. This needs the banded order, where rects with equal
// tops are adjacent and share one bottom; a vector with a single rect meets it trivially.
std::vector<Band>
bands_of(const std::vector<clipping_rect>& rects)
{
	std::vector<Band> bands;
	size_t i = 0;
	while (i < rects.size()) {
		size_t j = i + 1;
		while (j < rects.size() && rects[j].top == rects[i].top)
			j++;
		bands.push_back(Band{rects[i].top, rects[i].bottom, i, j});
		i = j;
	}
	return bands;
}

// Combines two span lists of the same rows into out, which is cleared first. Both inputs must be
// sorted left to right without overlaps, and the output has the same form. The operation numbers
// follow the order of BRegion::Operation, since _Combine casts that enum to int; reordering it
// would change which case runs.
void
combine_spans(const clipping_rect* a, size_t aCount, const clipping_rect* b, size_t bCount,
	int operation, std::vector<Span>& out)
{
	out.clear();
	size_t i = 0;
	size_t j = 0;
	switch (operation) {
		case 0: {  // union
			while (i < aCount || j < bCount) {
				Span next;
				if (j >= bCount || (i < aCount && a[i].left <= b[j].left))
					next = Span{a[i].left, a[i++].right};
				else
					next = Span{b[j].left, b[j++].right};
				// The + 1 also joins spans that merely touch: 0..4 and 5..9 become 0..9. Without
				// it the same pixels could have two different forms, and operator== compares
				// rects.
				if (!out.empty() && next.left <= out.back().right + 1)
					out.back().right = std::max(out.back().right, next.right);
				else
					out.push_back(next);
			}
			break;
		}
		case 1: {  // intersection
			while (i < aCount && j < bCount) {
				int32 left = std::max(a[i].left, b[j].left);
				int32 right = std::min(a[i].right, b[j].right);
				if (left <= right)
					out.push_back(Span{left, right});
				// The span that ends first cannot meet anything further right, so it is the one to
				// drop; the other may still overlap the next span.
				if (a[i].right < b[j].right)
					i++;
				else
					j++;
			}
			break;
		}
		default: {  // difference
			for (; i < aCount; i++) {
				int32 left = a[i].left;
				int32 right = a[i].right;
				while (j < bCount && b[j].right < left)
					j++;
				// Scanning uses k and leaves j in place, because one b span can reach across
				// several a spans.
				size_t k = j;
				while (k < bCount && b[k].left <= right && left <= right) {
					// Keeps the piece before the hole, then moves left past it. Taking 3..5 out of
					// 0..9 emits 0..2, sets left to 6, and the test after the loop emits 6..9.
					if (b[k].left > left)
						out.push_back(Span{left, b[k].left - 1});
					left = std::max(left, b[k].right + 1);
					k++;
				}
				if (left <= right)
					out.push_back(Span{left, right});
			}
			break;
		}
	}
}

}  // namespace

BRegion::BRegion(BRect rect)
{
	Set(rect);
}

BRegion::BRegion(const clipping_rect& rect)
{
	Set(rect);
}

clipping_rect
BRegion::ToClippingRect(BRect rect)
{
	return clipping_rect{round_coordinate(rect.left), round_coordinate(rect.top),
		round_coordinate(rect.right), round_coordinate(rect.bottom)};
}

void
BRegion::Set(BRect rect)
{
	Set(ToClippingRect(rect));
}

// An empty rect leaves an empty region, so no empty rect is ever stored by this path.
void
BRegion::Set(const clipping_rect& rect)
{
	fRects.clear();
	if (!is_empty(rect))
		fRects.push_back(rect);
	_UpdateFrame();
}

void
BRegion::MakeEmpty()
{
	fRects.clear();
	_UpdateFrame();
}

BRect
BRegion::Frame() const
{
	if (fRects.empty())
		return BRect();
	return BRect(fFrame.left, fFrame.top, fFrame.right, fFrame.bottom);
}

clipping_rect
BRegion::FrameInt() const
{
	return fFrame;
}

BRect
BRegion::RectAt(int32 index) const
{
	if (index < 0 || index >= CountRects())
		return BRect();
	const clipping_rect& r = fRects[index];
	return BRect(r.left, r.top, r.right, r.bottom);
}

clipping_rect
BRegion::RectAtInt(int32 index) const
{
	if (index < 0 || index >= CountRects())
		return clipping_rect{0, 0, -1, -1};
	return fRects[index];
}

bool
BRegion::Intersects(BRect rect) const
{
	return Intersects(ToClippingRect(rect));
}

bool
BRegion::Intersects(const clipping_rect& rect) const
{
	if (is_empty(rect) || fRects.empty())
		return false;
	if (rect.right < fFrame.left || rect.left > fFrame.right || rect.bottom < fFrame.top
		|| rect.top > fFrame.bottom)
		return false;
	// Rects are sorted by top, so the first one below the argument ends the search.
	for (const clipping_rect& r : fRects) {
		if (r.top > rect.bottom)
			break;
		if (r.left <= rect.right && rect.left <= r.right && r.top <= rect.bottom
			&& rect.top <= r.bottom)
			return true;
	}
	return false;
}

bool
BRegion::Contains(BPoint point) const
{
	return Contains(round_coordinate(point.x), round_coordinate(point.y));
}

bool
BRegion::Contains(int32 x, int32 y) const
{
	if (fRects.empty() || x < fFrame.left || x > fFrame.right || y < fFrame.top
		|| y > fFrame.bottom)
		return false;
	// The first rect of the band that holds row y, if any.
	auto it = std::partition_point(fRects.begin(), fRects.end(),
		[y](const clipping_rect& r) { return r.bottom < y; });
	// Walks the one band that can hold row y. Within it lefts ascend, so a rect starting beyond x
	// ends the search.
	for (; it != fRects.end() && it->top <= y; ++it) {
		if (it->left <= x && x <= it->right)
			return true;
		if (it->left > x)
			break;
	}
	return false;
}

void
BRegion::Include(BRect rect)
{
	Include(ToClippingRect(rect));
}

void
BRegion::Include(const clipping_rect& rect)
{
	if (is_empty(rect))
		return;
	if (fRects.empty()) {
		Set(rect);
		return;
	}
	std::vector<clipping_rect> other{rect};
	_Combine(other, kUnion);
}

void
BRegion::Include(const BRegion* region)
{
	if (region == nullptr || region->fRects.empty())
		return;
	// The source is already in banded form, so a plain copy is the union.
	if (fRects.empty()) {
		*this = *region;
		return;
	}
	_Combine(region->fRects, kUnion);
}

void
BRegion::Exclude(BRect rect)
{
	Exclude(ToClippingRect(rect));
}

void
BRegion::Exclude(const clipping_rect& rect)
{
	if (is_empty(rect) || fRects.empty())
		return;
	std::vector<clipping_rect> other{rect};
	_Combine(other, kDifference);
}

void
BRegion::Exclude(const BRegion* region)
{
	if (region == nullptr || region->fRects.empty() || fRects.empty())
		return;
	_Combine(region->fRects, kDifference);
}

// A null or empty argument empties this region, whereas Include and Exclude ignore one.
void
BRegion::IntersectWith(const BRegion* region)
{
	if (region == nullptr || region->fRects.empty()) {
		MakeEmpty();
		return;
	}
	if (fRects.empty())
		return;
	_Combine(region->fRects, kIntersection);
}

// Shifting all rects alike preserves their order and gaps, so the bands need no rebuilding.
void
BRegion::OffsetBy(int32 dx, int32 dy)
{
	for (clipping_rect& r : fRects) {
		r.left += dx;
		r.right += dx;
		r.top += dy;
		r.bottom += dy;
	}
	_UpdateFrame();
}

void
BRegion::OffsetBy(const BPoint& offset)
{
	OffsetBy(round_coordinate(offset.x), round_coordinate(offset.y));
}

void
BRegion::PrintToStream() const
{
	printf("BRegion: %d rects, frame (%d, %d, %d, %d)\n", (int)fRects.size(), (int)fFrame.left,
		(int)fFrame.top, (int)fFrame.right, (int)fFrame.bottom);
	for (const clipping_rect& r : fRects)
		printf("  (%d, %d, %d, %d)\n", (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
}

void
BRegion::_Combine(const std::vector<clipping_rect>& other, Operation operation)
{
	// Sweep down through every row boundary of both regions; between two
	// boundaries each side has at most one band, so the result's band there
	// is the combination of two span lists.
	std::vector<Band> aBands = bands_of(fRects);
	std::vector<Band> bBands = bands_of(other);
	std::vector<int32> edges;
	edges.reserve(2 * (aBands.size() + bBands.size()));
	for (const Band& band : aBands) {
		edges.push_back(band.top);
		// bottom + 1 is the first row after the band. Bands 0..9 and 5..14 give the edges 0, 5,
		// 10, 15 and so the strips 0..4, 5..9 and 10..14.
		edges.push_back(band.bottom + 1);
	}
	for (const Band& band : bBands) {
		edges.push_back(band.top);
		edges.push_back(band.bottom + 1);
	}
	std::sort(edges.begin(), edges.end());
	edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

	std::vector<clipping_rect> result;
	result.reserve(fRects.size() + other.size());
	std::vector<Span> spans;
	size_t previousBegin = 0;
	size_t previousEnd = 0;  // the last band written, [previousBegin, previousEnd)
	size_t ai = 0;
	size_t bi = 0;
	for (size_t e = 0; e + 1 < edges.size(); e++) {
		int32 top = edges[e];
		int32 bottom = edges[e + 1] - 1;
		// Strips run downwards, so bands that end above this one are finished with and both
		// indices only move forward.
		while (ai < aBands.size() && aBands[ai].bottom < top)
			ai++;
		while (bi < bBands.size() && bBands[bi].bottom < top)
			bi++;
		const clipping_rect* a = nullptr;
		size_t aCount = 0;
		// The band may start below this strip, in which case this side contributes no spans.
		if (ai < aBands.size() && aBands[ai].top <= top) {
			a = fRects.data() + aBands[ai].begin;
			aCount = aBands[ai].end - aBands[ai].begin;
		}
		const clipping_rect* b = nullptr;
		size_t bCount = 0;
		if (bi < bBands.size() && bBands[bi].top <= top) {
			b = other.data() + bBands[bi].begin;
			bCount = bBands[bi].end - bBands[bi].begin;
		}
		// Without spans from a, only a union can yield anything, and then only if b has some.
		if (aCount == 0 && (operation != kUnion || bCount == 0))
			continue;
		combine_spans(a, aCount, b, bCount, (int)operation, spans);
		if (spans.empty())
			continue;

		// The strip may extend the last band when it follows without a gap and has identical
		// columns. Rows 0..4 and 5..9, both with columns 0..9, thus become the one rect (0, 0, 9,
		// 9), which keeps neighbouring bands distinct.
		bool extends = previousEnd > previousBegin && result[previousBegin].bottom + 1 == top
			&& previousEnd - previousBegin == spans.size();
		for (size_t k = 0; extends && k < spans.size(); k++) {
			const clipping_rect& r = result[previousBegin + k];
			extends = r.left == spans[k].left && r.right == spans[k].right;
		}
		if (extends) {
			for (size_t k = previousBegin; k < previousEnd; k++)
				result[k].bottom = bottom;
			continue;
		}
		previousBegin = result.size();
		for (const Span& span : spans)
			result.push_back(clipping_rect{span.left, top, span.right, bottom});
		previousEnd = result.size();
	}
	// The swap comes last because a points into fRects, and other may be this region's own vector
	// when a region is combined with itself.
	fRects.swap(result);
	_UpdateFrame();
}

void
BRegion::_UpdateFrame()
{
	if (fRects.empty()) {
		fFrame = clipping_rect{0, 0, -1, -1};
		return;
	}
	// The first rect has the smallest top, so the loop leaves top alone.
	fFrame = fRects.front();
	for (const clipping_rect& r : fRects) {
		fFrame.left = std::min(fFrame.left, r.left);
		fFrame.right = std::max(fFrame.right, r.right);
		fFrame.bottom = std::max(fFrame.bottom, r.bottom);
	}
}
