#pragma once

#include <vector>

#include "Rect.h"

// An inclusive rectangle of whole pixels.
struct clipping_rect {
	int32 left;
	int32 top;
	int32 right;
	int32 bottom;

	constexpr bool operator==(const clipping_rect& other) const
	{
		return left == other.left && top == other.top && right == other.right
			&& bottom == other.bottom;
	}
	constexpr bool operator!=(const clipping_rect& other) const { return !(*this == other); }
};

// A set of pixels. A BRect stands for the pixels left..right x top..bottom
// once its edges are rounded to the nearest pixel centres (so (0, 0, 9, 9) is
// 10x10 pixels), as drawing rounds them.
//
// The rects are kept in bands: sorted from the top, each band a run of rows
// split into rects of equal height that are sorted left to right and do not
// touch, and no two neighbouring bands with the same columns. That form is
// unique, so two regions are equal exactly when their rects are.
class BRegion {
public:
	BRegion() = default;
	BRegion(const BRegion& other) = default;
	BRegion(BRegion&& other) noexcept = default;
	explicit BRegion(BRect rect);
	explicit BRegion(const clipping_rect& rect);
	~BRegion() = default;

	BRegion& operator=(const BRegion& other) = default;
	BRegion& operator=(BRegion&& other) noexcept = default;
	bool operator==(const BRegion& other) const { return fRects == other.fRects; }
	bool operator!=(const BRegion& other) const { return !(*this == other); }

	void Set(BRect rect);
	void Set(const clipping_rect& rect);
	void MakeEmpty();

	// (0, 0, -1, -1) when empty.
	BRect Frame() const;
	clipping_rect FrameInt() const;
	int32 CountRects() const { return (int32)fRects.size(); }
	BRect RectAt(int32 index) const;
	clipping_rect RectAtInt(int32 index) const;
	const std::vector<clipping_rect>& Rects() const { return fRects; }

	bool Intersects(BRect rect) const;
	bool Intersects(const clipping_rect& rect) const;
	bool Contains(BPoint point) const;
	bool Contains(int32 x, int32 y) const;

	void Include(BRect rect);
	void Include(const clipping_rect& rect);
	void Include(const BRegion* region);
	void Include(const BRegion& region) { Include(&region); }
	void Exclude(BRect rect);
	void Exclude(const clipping_rect& rect);
	void Exclude(const BRegion* region);
	void Exclude(const BRegion& region) { Exclude(&region); }
	void IntersectWith(const BRegion* region);
	void IntersectWith(const BRegion& region) { IntersectWith(&region); }

	void OffsetBy(int32 dx, int32 dy);
	void OffsetBy(const BPoint& offset);

	void PrintToStream() const;

	// The pixels a BRect covers; right < left (or bottom < top) when none.
	static clipping_rect ToClippingRect(BRect rect);

private:
	enum Operation { kUnion, kIntersection, kDifference };

	void _Combine(const std::vector<clipping_rect>& other, Operation operation);
	void _UpdateFrame();

	std::vector<clipping_rect> fRects;
	clipping_rect fFrame = {0, 0, -1, -1};
};
