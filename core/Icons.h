#pragma once

#include "SupportDefs.h"

// The program's colour-mapped icons: B_CMAP8 palette indices, rows of exactly
// the icon's width, index 255 transparent. "_BITS_LARGE" arrays are 32 x 32,
// "_BITS_MINI" arrays 16 x 16.
extern const uint8 kPERSON_BITS_LARGE[1024];
extern const uint8 kPERSON_BITS_MINI[256];
// A folder transfer's row: moving and copying messages.
extern const uint8 kMOVING_BITS_LARGE[1024];
extern const uint8 kCOPYING_BITS_LARGE[1024];
// A web link being dragged.
extern const uint8 kINTERNET_BITS_MINI[256];
