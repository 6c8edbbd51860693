/*
 * Defines the shared origin and clamps points into a rectangle, edges included.
 */
#include "Point.h"

#include <cstdio>

#include "Rect.h"

// The extern declaration in the header gives this const external linkage.
const BPoint B_ORIGIN(0, 0);

void
BPoint::ConstrainTo(const BRect& rect)
{
	x = x < rect.left ? rect.left : (x > rect.right ? rect.right : x);
	y = y < rect.top ? rect.top : (y > rect.bottom ? rect.bottom : y);
}

void
BPoint::PrintToStream() const
{
	printf("BPoint(x:%.0f, y:%.0f)\n", x, y);
}
