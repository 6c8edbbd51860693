#pragma once

#include "Mime.h"  // icon_size

#include "SupportDefs.h"

// A colour with straight (not premultiplied) alpha; alpha 255 is opaque.
struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	constexpr rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		red = r;
		green = g;
		blue = b;
		alpha = a;
		return *this;
	}
	constexpr bool operator==(const rgb_color& other) const
	{
		return red == other.red && green == other.green && blue == other.blue
			&& alpha == other.alpha;
	}
	constexpr bool operator!=(const rgb_color& other) const { return !(*this == other); }
};

constexpr rgb_color
make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
	return rgb_color{red, green, blue, alpha};
}

// The magic colour: as a view colour it means "do not erase", in 32-bit
// bitmaps it marks pixels that B_OP_OVER leaves out.
constexpr rgb_color B_TRANSPARENT_COLOR = {119, 120, 123, 0};
constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;
// The palette index that stands for "no pixel" in B_CMAP8 data.
constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 255;
constexpr uint8 B_TRANSPARENT_8_BIT = B_TRANSPARENT_MAGIC_CMAP8;

// 8x8 bits, one byte per row from the top; the most significant bit is the
// leftmost column. Set bits draw in the high colour, clear bits in the low one.
struct pattern {
	uint8 data[8];

	constexpr bool operator==(const pattern& other) const
	{
		for (int i = 0; i < 8; i++) {
			if (data[i] != other.data[i])
				return false;
		}
		return true;
	}
	constexpr bool operator!=(const pattern& other) const { return !(*this == other); }
};

constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

// Pixel layouts. The 32-bit spaces are B, G, R, A bytes in memory (the _BIG
// ones A, R, G, B); B_RGB32 carries alpha like B_RGBA32 does, so that 32-bit
// drag images can be translucent.
enum color_space : uint32 {
	B_NO_COLOR_SPACE = 0x0000,
	B_GRAY1 = 0x0001,
	B_GRAY8 = 0x0002,
	B_RGB24 = 0x0003,
	B_CMAP8 = 0x0004,
	B_RGB16 = 0x0005,
	B_RGB32 = 0x0008,
	B_RGB15 = 0x0010,
	B_RGBA15 = 0x2010,
	B_RGBA32 = 0x2008,
	B_RGB32_BIG = 0x1008,
	B_RGBA32_BIG = 0x3008,
};

// Bytes per pixel, or 0 for B_GRAY1 and unknown spaces.
int32 bytes_per_pixel(color_space space);

enum drawing_mode : uint32 {
	B_OP_COPY,
	B_OP_OVER,
	B_OP_ERASE,
	B_OP_INVERT,
	B_OP_ADD,
	B_OP_SUBTRACT,
	B_OP_BLEND,
	B_OP_MIN,
	B_OP_MAX,
	B_OP_SELECT,
	B_OP_ALPHA,
};

enum source_alpha : uint32 {
	B_PIXEL_ALPHA,
	B_CONSTANT_ALPHA,
};

// How B_OP_ALPHA treats the destination's own alpha: overlay keeps it,
// composite accumulates it (what drawing into a transparent bitmap needs).
enum alpha_function : uint32 {
	B_ALPHA_OVERLAY,
	B_ALPHA_COMPOSITE,
};

enum cap_mode : uint32 {
	B_BUTT_CAP,
	B_ROUND_CAP,
	B_SQUARE_CAP,
};

enum join_mode : uint32 {
	B_MITER_JOIN,
	B_ROUND_JOIN,
	B_BEVEL_JOIN,
	B_BUTT_JOIN,
	B_SQUARE_JOIN,
};

constexpr float B_DEFAULT_MITER_LIMIT = 10.0f;

// Tints: below 1 lightens towards white (0 is white), above 1 darkens towards
// black (2 is black).
constexpr float B_LIGHTEN_MAX_TINT = 0.0f;
constexpr float B_LIGHTEN_2_TINT = 0.385f;
constexpr float B_LIGHTEN_1_TINT = 0.590f;
constexpr float B_NO_TINT = 1.0f;
constexpr float B_DARKEN_1_TINT = 1.147f;
constexpr float B_DARKEN_2_TINT = 1.295f;
constexpr float B_DARKEN_3_TINT = 1.407f;
constexpr float B_DARKEN_4_TINT = 1.555f;
constexpr float B_DARKEN_MAX_TINT = 2.0f;
constexpr float B_DISABLED_LABEL_TINT = B_DARKEN_3_TINT;
constexpr float B_HIGHLIGHT_BACKGROUND_TINT = B_DARKEN_2_TINT;
constexpr float B_DISABLED_MARK_TINT = B_LIGHTEN_2_TINT;

rgb_color tint_color(rgb_color color, float tint);

enum color_which : int32 {
	B_PANEL_BACKGROUND_COLOR = 1,
	B_PANEL_TEXT_COLOR = 2,
	B_DOCUMENT_BACKGROUND_COLOR = 3,
	B_DOCUMENT_TEXT_COLOR = 4,
	B_CONTROL_BACKGROUND_COLOR = 5,
	B_CONTROL_TEXT_COLOR = 6,
	B_CONTROL_BORDER_COLOR = 7,
	B_CONTROL_HIGHLIGHT_COLOR = 8,
	B_NAVIGATION_BASE_COLOR = 9,
	B_NAVIGATION_PULSE_COLOR = 10,
	B_SHINE_COLOR = 11,
	B_SHADOW_COLOR = 12,
	B_MENU_BACKGROUND_COLOR = 13,
	B_MENU_SELECTION_BACKGROUND_COLOR = 14,
	B_MENU_ITEM_TEXT_COLOR = 15,
	B_MENU_SELECTED_ITEM_TEXT_COLOR = 16,
	B_MENU_SELECTED_BORDER_COLOR = 17,
	B_LIST_BACKGROUND_COLOR = 18,
	B_LIST_SELECTED_BACKGROUND_COLOR = 19,
	B_LIST_ITEM_TEXT_COLOR = 20,
	B_LIST_SELECTED_ITEM_TEXT_COLOR = 21,
	B_SCROLL_BAR_THUMB_COLOR = 22,
	B_TOOLTIP_BACKGROUND_COLOR = 23,
	B_TOOLTIP_TEXT_COLOR = 24,
	B_WINDOW_TAB_COLOR = 25,
	B_WINDOW_TEXT_COLOR = 26,
	B_WINDOW_INACTIVE_TAB_COLOR = 27,
	B_WINDOW_INACTIVE_TEXT_COLOR = 28,
	B_DESKTOP_COLOR = 29,
	B_SUCCESS_COLOR = 30,
	B_FAILURE_COLOR = 31,
	B_LINK_TEXT_COLOR = 32,
	// Other names for the same colours.
	B_KEYBOARD_NAVIGATION_COLOR = B_NAVIGATION_BASE_COLOR,
	B_MENU_SELECTED_BACKGROUND_COLOR = B_MENU_SELECTION_BACKGROUND_COLOR,
};

// The colours of the grey panel look; an unknown constant gives black.
rgb_color ui_color(color_which which);
