#pragma once

#include "Rect.h"

class BView;

// After a view was resized to (width, height): invalidates only the strips
// that the new size uncovered, or the one-pixel column and row at the new
// edges where it shrank, and records the bounds. The first resize after
// construction (last bounds right and bottom -1) repaints the whole view.
void InvalidateResizedArea(BView* view, BRect* lastBounds, float width, float height);
