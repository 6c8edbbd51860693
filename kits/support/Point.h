/*
 * Provides a small float coordinate pair with arithmetic by component.
 */
#pragma once

#include "SupportDefs.h"

// A point on pixel centres: (0, 0) is the centre of the top-left pixel.
class BPoint {
public:
	float x = 0;
	float y = 0;

	constexpr BPoint() = default;
	constexpr BPoint(float px, float py) : x(px), y(py) {}

	void Set(float px, float py) { x = px; y = py; }
	// Naming the class here avoids including Rect.h, which itself needs BPoint to be complete.
	void ConstrainTo(const class BRect& rect);
	void PrintToStream() const;

	constexpr BPoint operator+(const BPoint& p) const { return BPoint(x + p.x, y + p.y); }
	constexpr BPoint operator-(const BPoint& p) const { return BPoint(x - p.x, y - p.y); }
	constexpr BPoint operator-() const { return BPoint(-x, -y); }
	BPoint& operator+=(const BPoint& p) { x += p.x; y += p.y; return *this; }
	BPoint& operator-=(const BPoint& p) { x -= p.x; y -= p.y; return *this; }
	// Compares the floats exactly, without tolerance, so results of different calculations may
	// differ by a rounding error and be unequal.
	constexpr bool operator==(const BPoint& p) const { return x == p.x && y == p.y; }
	constexpr bool operator!=(const BPoint& p) const { return !(*this == p); }
};

extern const BPoint B_ORIGIN;
