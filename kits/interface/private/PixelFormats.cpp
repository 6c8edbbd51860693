/*
 * Converts single pixels between the raw bytes of a row and rgb_color, with a switch case for each
 * group of colour spaces. read_pixel and write_pixel mirror each other's byte layouts, so a change
 * to one needs the same change in the other and, for a new space, in is_supported_space. In an
 * unsupported space a read gives transparent black and a write does nothing. Neither checks x
 * against the row's length; the caller must.
 */
#include "PixelFormats.h"

#include "ScreenPrivate.h"

namespace BPrivate {

bool
is_supported_space(color_space space)
{
	switch (space) {
		case B_GRAY1:
		case B_GRAY8:
		case B_CMAP8:
		case B_RGB15:
		case B_RGBA15:
		case B_RGB16:
		case B_RGB24:
		case B_RGB32:
		case B_RGBA32:
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			return true;
		default:
			return false;
	}
}

rgb_color
read_pixel(color_space space, const uint8* row, int32 x)
{
	switch (space) {
		// The leftmost pixel is the top bit: x = 10 is mask 0x20 in row[1].
		case B_GRAY1: {
			// A set bit is black.
			bool set = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
			uint8 value = set ? 0 : 255;
			return make_color(value, value, value);
		}
		case B_GRAY8:
			return make_color(row[x], row[x], row[x]);
		case B_CMAP8:
			return palette_colors()[row[x]];
		case B_RGB15:
		case B_RGBA15:
		case B_RGB16: {
			uint16 value = (uint16)(row[2 * x] | (row[2 * x + 1] << 8));
			if (space == B_RGB16) {
				uint8 r = (value >> 11) & 31;
				uint8 g = (value >> 5) & 63;
				uint8 b = value & 31;
				// Repeating the top bits below stretches each channel to the full range: 31
				// becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
				return make_color((uint8)(r << 3 | r >> 2), (uint8)(g << 2 | g >> 4),
					(uint8)(b << 3 | b >> 2));
			}
			uint8 r = (value >> 10) & 31;
			uint8 g = (value >> 5) & 31;
			uint8 b = value & 31;
			// Only B_RGBA15 gives the top bit a meaning; the others read as opaque.
			uint8 a = space == B_RGBA15 && (value & 0x8000) == 0 ? 0 : 255;
			return make_color((uint8)(r << 3 | r >> 2), (uint8)(g << 3 | g >> 2),
				(uint8)(b << 3 | b >> 2), a);
		}
		case B_RGB24:
			return make_color(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
		case B_RGB32:
		case B_RGBA32:
			return make_color(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			return make_color(row[4 * x + 1], row[4 * x + 2], row[4 * x + 3], row[4 * x]);
		default:
			return make_color(0, 0, 0, 0);
	}
}

void
write_pixel(color_space space, uint8* row, int32 x, rgb_color c)
{
	switch (space) {
		case B_GRAY1: {
			int luminance = (299 * c.red + 587 * c.green + 114 * c.blue) / 1000;
			uint8 bit = (uint8)(0x80 >> (x & 7));
			// Changes this pixel's bit alone, since seven neighbours share the byte. Pure red (76)
			// turns black, pure green (149) white.
			if (luminance < 128)
				row[x >> 3] |= bit;
			else
				row[x >> 3] &= (uint8)~bit;
			break;
		}
		case B_GRAY8:
			// The weights add up to 1000, so greys keep their value; 500 rounds to nearest.
			row[x] = (uint8)((299 * c.red + 587 * c.green + 114 * c.blue + 500) / 1000);
			break;
		case B_CMAP8:
			row[x] = palette_index_for_color(c.red, c.green, c.blue, c.alpha);
			break;
		case B_RGB15:
		case B_RGBA15:
		case B_RGB16: {
			uint16 value;
			if (space == B_RGB16) {
				// The low bits are dropped: red 135 is stored as 16 and reads back as 132.
				value = (uint16)((c.red >> 3) << 11 | (c.green >> 2) << 5 | c.blue >> 3);
			} else {
				value = (uint16)((c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3);
				// Alpha shrinks to one bit: 127 becomes transparent, 128 opaque.
				if (space == B_RGB15 || c.alpha >= 128)
					value |= 0x8000;
			}
			row[2 * x] = (uint8)value;
			row[2 * x + 1] = (uint8)(value >> 8);
			break;
		}
		case B_RGB24:
			row[3 * x] = c.blue;
			row[3 * x + 1] = c.green;
			row[3 * x + 2] = c.red;
			break;
		case B_RGB32:
		case B_RGBA32:
			row[4 * x] = c.blue;
			row[4 * x + 1] = c.green;
			row[4 * x + 2] = c.red;
			row[4 * x + 3] = c.alpha;
			break;
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			row[4 * x] = c.alpha;
			row[4 * x + 1] = c.red;
			row[4 * x + 2] = c.green;
			row[4 * x + 3] = c.blue;
			break;
		default:
			break;
	}
}

}  // namespace BPrivate
