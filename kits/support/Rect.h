/*
 * Holds a rectangle as four independent edges that are not kept in order. Setters and insets can
 * therefore cross them, and IsValid() is how callers find out. Most geometry is delegated to the
 * float overloads, with the BPoint forms just unpacking their argument.
 */
#pragma once

#include "Point.h"

// An inclusive rectangle: it covers the pixels left..right and top..bottom, so a
// 16x16 bitmap has the frame (0, 0, 15, 15) and Width() is right - left. The
// default rect (0, 0, -1, -1) is the empty one.
class BRect {
public:
	float left = 0;
	float top = 0;
	float right = -1;
	float bottom = -1;

	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}
	// Width here means right - left, as in Width(): passing 15 at x 0 gives right 15 and covers 16
	// pixel columns.
	constexpr BRect(BPoint leftTop, float width, float height)
		: left(leftTop.x), top(leftTop.y), right(leftTop.x + width), bottom(leftTop.y + height) {}

	void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }

	constexpr BPoint LeftTop() const { return BPoint(left, top); }
	constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
	constexpr BPoint LeftBottom() const { return BPoint(left, bottom); }
	constexpr BPoint RightTop() const { return BPoint(right, top); }
	// Each corner setter moves two edges and leaves the opposite corner in place, so it resizes
	// the rectangle; OffsetTo moves it whole.
	void SetLeftTop(BPoint p) { left = p.x; top = p.y; }
	void SetRightBottom(BPoint p) { right = p.x; bottom = p.y; }
	void SetLeftBottom(BPoint p) { left = p.x; bottom = p.y; }
	void SetRightTop(BPoint p) { right = p.x; top = p.y; }

	// A single pixel column has width 0, and the default rect has width -1.
	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	// Whole pixels covered, for sizes of surfaces and bitmaps.
	int32 IntegerWidth() const;
	int32 IntegerHeight() const;

	// Equal edges are still valid: (0, 0, 0, 0) covers one pixel.
	constexpr bool IsValid() const { return left <= right && top <= bottom; }

	// Positive values shrink each side, so the width drops by twice dx; negative values grow the
	// rectangle.
	BRect& InsetBy(float dx, float dy);
	BRect& InsetBy(BPoint p) { return InsetBy(p.x, p.y); }
	BRect& OffsetBy(float dx, float dy);
	BRect& OffsetBy(BPoint p) { return OffsetBy(p.x, p.y); }
	BRect& OffsetTo(float x, float y);
	BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
	BRect InsetByCopy(float dx, float dy) const;
	BRect OffsetByCopy(float dx, float dy) const;
	BRect OffsetToCopy(float x, float y) const;
	BRect OffsetToCopy(BPoint p) const { return OffsetToCopy(p.x, p.y); }

	bool Contains(BPoint p) const;
	bool Contains(const BRect& r) const;
	bool Intersects(const BRect& r) const;

	// Intersection and union bounds.
	BRect operator&(const BRect& r) const;
	BRect operator|(const BRect& r) const;

	// Compares edges exactly, so two empty rectangles with different edges are not equal.
	constexpr bool operator==(const BRect& r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	constexpr bool operator!=(const BRect& r) const { return !(*this == r); }

	void PrintToStream() const;
};
