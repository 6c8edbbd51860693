/*
 * Does the rectangle arithmetic on four inclusive edges. The plain modifiers change the rectangle
 * and return it for chaining; the Copy variants run them on a local copy.
 */
#include "Rect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int32
BRect::IntegerWidth() const
{
	// Rounds the distance between the edges up: 0 to 15 gives 15, and 0 to 10.2 gives 11.
	return (int32)std::ceil(right - left);
}

int32
BRect::IntegerHeight() const
{
	return (int32)std::ceil(bottom - top);
}

BRect&
BRect::InsetBy(float dx, float dy)
{
	left += dx;
	right -= dx;
	top += dy;
	bottom -= dy;
	return *this;
}

BRect&
BRect::OffsetBy(float dx, float dy)
{
	left += dx;
	right += dx;
	top += dy;
	bottom += dy;
	return *this;
}

BRect&
BRect::OffsetTo(float x, float y)
{
	// The far edges must move first, while left and top still hold the old position.
	right += x - left;
	bottom += y - top;
	left = x;
	top = y;
	return *this;
}

BRect
BRect::InsetByCopy(float dx, float dy) const
{
	BRect r(*this);
	return r.InsetBy(dx, dy);
}

BRect
BRect::OffsetByCopy(float dx, float dy) const
{
	BRect r(*this);
	return r.OffsetBy(dx, dy);
}

BRect
BRect::OffsetToCopy(float x, float y) const
{
	BRect r(*this);
	return r.OffsetTo(x, y);
}

bool
BRect::Contains(BPoint p) const
{
	// An invalid rectangle needs no extra test, since no point can satisfy both of its crossed
	// edges.
	return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

bool
BRect::Contains(const BRect& r) const
{
	return IsValid() && r.IsValid() && r.left >= left && r.right <= right && r.top >= top
		&& r.bottom <= bottom;
}

bool
BRect::Intersects(const BRect& r) const
{
	if (!IsValid() || !r.IsValid())
		return false;
	// Edges are inclusive, so 0..15 and 15..30 do intersect.
	return !(r.left > right || r.right < left || r.top > bottom || r.bottom < top);
}

BRect
BRect::operator&(const BRect& r) const
{
	// Disjoint inputs give crossed edges: 0..15 and 20..30 yield left 20 and right 15, which
	// IsValid() rejects.
	return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
		std::min(bottom, r.bottom));
}

BRect
BRect::operator|(const BRect& r) const
{
	// Skipping invalid operands lets a union be built up from a default rect without pulling in
	// the origin.
	if (!IsValid())
		return r;
	if (!r.IsValid())
		return *this;
	return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
		std::max(bottom, r.bottom));
}

void
BRect::PrintToStream() const
{
	printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}
