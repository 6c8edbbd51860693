#pragma once

#include "GraphicsDefs.h"
#include "Rect.h"

namespace BPrivate {

// The display backend reports the main screen's frame (in screen coordinates)
// here whenever it learns it.
void set_screen_frame(BRect frame);

// The nearest palette index, as BScreen::IndexForColor gives it, without a
// BScreen.
uint8 palette_index_for_color(uint8 red, uint8 green, uint8 blue, uint8 alpha);

// The 256 palette colours, without building the whole color_map.
const rgb_color* palette_colors();

}  // namespace BPrivate
