#pragma once

#include "StorageDefs.h"

// Icon sizes, in pixels: square B_CMAP8 bitmaps of one byte per pixel.
enum icon_size {
	B_LARGE_ICON = 32,
	B_MINI_ICON = 16,
};

// What a preferred application is for.
enum app_verb {
	B_OPEN = 0,
};

// Attribute names and types of icons.
#define B_MINI_ICON_TYPE 'MICN'
#define B_LARGE_ICON_TYPE 'ICON'
