#pragma once

#include "GraphicsDefs.h"

namespace BPrivate {

// One pixel of a row in any supported colour space, as a straight-alpha
// colour. B_CMAP8 goes through the system palette, index 255 reading as
// B_TRANSPARENT_COLOR (alpha 0); spaces without alpha read as opaque.
rgb_color read_pixel(color_space space, const uint8* row, int32 x);
// The nearest the space can hold; alpha 0 is index 255 in B_CMAP8.
void write_pixel(color_space space, uint8* row, int32 x, rgb_color color);
bool is_supported_space(color_space space);

}  // namespace BPrivate
