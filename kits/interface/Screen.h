#pragma once

#include "GraphicsDefs.h"
#include "Rect.h"

// The fixed system palette that B_CMAP8 data indexes. index_map takes a
// colour reduced to 5 bits per channel ((r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
// to its nearest index; inversion_map takes an index to the index nearest to
// its inverted colour.
struct color_map {
	int32 id;
	rgb_color color_list[256];
	uint8 inversion_map[256];
	uint8 index_map[32768];
};

// The system palette:
//   0..31     greys 0, 8, 16, ..., 248 (the panel shades 152, 184, 216, ... are
//             all multiples of 8)
//   32..246   the 6x6x6 cube of 0, 51, 102, 153, 204, 255 per channel, red
//             major, without black (which is index 0)
//   247..254  (0, 0, 229) navigation blue, (255, 203, 0) tab yellow,
//             (255, 255, 208) tooltip yellow, (255, 232, 152) light yellow,
//             (176, 208, 255) light blue, (128, 64, 0) brown, (192, 0, 0) dark
//             red, (0, 128, 0) dark green
//   255       transparent: B_TRANSPARENT_COLOR, alpha 0
// Every colour occurs once, so IndexForColor(ColorForIndex(i)) == i.
const color_map* system_colors();

struct screen_id {
	int32 id;
	constexpr bool operator==(const screen_id& other) const { return id == other.id; }
};

constexpr screen_id B_MAIN_SCREEN_ID = {0};

// The screen. There is one: its frame comes from the display backend (the
// headless one keeps the default (0, 0, 1023, 767)).
class BScreen {
public:
	explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);

	bool IsValid() const { return fValid; }
	status_t InitCheck() const { return fValid ? B_OK : B_BAD_VALUE; }
	screen_id ID() const { return fID; }

	BRect Frame() const;
	color_space ColorSpace() const { return B_RGB32; }

	const color_map* ColorMap() const { return system_colors(); }
	rgb_color ColorForIndex(uint8 index) const;
	// The nearest palette colour; any colour with alpha 0 gives 255.
	uint8 IndexForColor(rgb_color color) const;
	uint8 IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255) const;
	uint8 InvertIndex(uint8 index) const;

private:
	screen_id fID;
	bool fValid;
};
