/*
 * Holds the fixed 256-colour palette, the lookup tables derived from it and the frame of the
 * screen. The palette is built at compile time, while the colour map is computed on the first call
 * of system_colors and then shared. Colour lookups search the palette itself, and the frame is
 * read and replaced under a mutex.
 */
#include "Screen.h"

#include <mutex>

#include "private/ScreenPrivate.h"

namespace {

struct Palette {
	rgb_color colors[256];

	constexpr Palette() : colors()
	{
		int index = 0;
		for (int i = 0; i < 32; i++) {
			uint8 grey = (uint8)(i * 8);
			colors[index++] = {grey, grey, grey, 255};
		}
		for (int r = 0; r < 6; r++) {
			for (int g = 0; g < 6; g++) {
				for (int b = 0; b < 6; b++) {
					// Black is already grey 0; skipping it leaves 215 cube colours, so 32 + 215 +
					// 8 = 255 entries precede the transparent one.
					if (r == 0 && g == 0 && b == 0)
						continue;
					colors[index++] = {(uint8)(r * 51), (uint8)(g * 51), (uint8)(b * 51), 255};
				}
			}
		}
		const rgb_color extras[] = {
			{0, 0, 229, 255}, {255, 203, 0, 255}, {255, 255, 208, 255}, {255, 232, 152, 255},
			{176, 208, 255, 255}, {128, 64, 0, 255}, {192, 0, 0, 255}, {0, 128, 0, 255},
		};
		for (const rgb_color& color : extras)
			colors[index++] = color;
		colors[index] = B_TRANSPARENT_COLOR;
	}
};

constexpr Palette kPalette;
static_assert(kPalette.colors[254].green == 128 && kPalette.colors[255].alpha == 0,
	"the palette must fill exactly 256 entries");

uint8
nearest_index(int red, int green, int blue)
{
	// Weighted towards green as the eye is; ties go to the lower index.
	int best = 0;
	int bestDistance = INT32_MAX;
	// Stops before 255, so an opaque colour never maps to the transparent entry. For (5, 5, 5),
	// grey 0 scores 225 and grey 8 scores 81, so index 1 wins.
	for (int i = 0; i < 255; i++) {
		const rgb_color& c = kPalette.colors[i];
		int dr = c.red - red;
		int dg = c.green - green;
		int db = c.blue - blue;
		int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
		if (distance < bestDistance) {
			bestDistance = distance;
			best = i;
			if (distance == 0)
				break;
		}
	}
	return (uint8)best;
}

color_map*
build_color_map()
{
	color_map* map = new color_map;
	map->id = 0;
	for (int i = 0; i < 256; i++)
		map->color_list[i] = kPalette.colors[i];
	for (int i = 0; i < 255; i++) {
		const rgb_color& c = kPalette.colors[i];
		// Black, index 0, inverts to white, the last cube entry at 246.
		map->inversion_map[i] = nearest_index(255 - c.red, 255 - c.green, 255 - c.blue);
	}
	map->inversion_map[255] = 255;
	for (int i = 0; i < 32768; i++) {
		// The centre of the 5-bit cell, with 31 reaching 255.
		int r = ((i >> 10) & 31) * 255 / 31;
		int g = ((i >> 5) & 31) * 255 / 31;
		int b = (i & 31) * 255 / 31;
		map->index_map[i] = nearest_index(r, g, b);
	}
	return map;
}

std::mutex sFrameLock;
BRect sScreenFrame(0, 0, 1023, 767);  // guarded by sFrameLock

}  // namespace

const color_map*
system_colors()
{
	// Never freed: windows may draw while the program exits.
	static const color_map* sMap = build_color_map();
	return sMap;
}

namespace BPrivate {

void
set_screen_frame(BRect frame)
{
	std::lock_guard<std::mutex> lock(sFrameLock);
	sScreenFrame = frame;
}

uint8
palette_index_for_color(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	// Any other alpha is ignored. The search uses all 8 bits per channel, not the 5-bit index_map,
	// so palette colours find their own index.
	if (alpha == 0)
		return B_TRANSPARENT_MAGIC_CMAP8;
	return nearest_index(red, green, blue);
}

const rgb_color*
palette_colors()
{
	return kPalette.colors;
}

}  // namespace BPrivate

BScreen::BScreen(screen_id id)
	:
	fID(id),
	fValid(id == B_MAIN_SCREEN_ID)
{
}

BRect
BScreen::Frame() const
{
	// Copies the frame under the lock, so a concurrent set_screen_frame cannot leave it half
	// updated.
	std::lock_guard<std::mutex> lock(sFrameLock);
	return sScreenFrame;
}

rgb_color
BScreen::ColorForIndex(uint8 index) const
{
	return kPalette.colors[index];
}

uint8
BScreen::IndexForColor(rgb_color color) const
{
	return BPrivate::palette_index_for_color(color.red, color.green, color.blue, color.alpha);
}

uint8
BScreen::IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) const
{
	return BPrivate::palette_index_for_color(red, green, blue, alpha);
}

uint8
BScreen::InvertIndex(uint8 index) const
{
	// The first use builds the whole colour map.
	return system_colors()->inversion_map[index];
}
