/*
 * Gives the byte size of pixel layouts, lightens or darkens colours, and maps interface colour
 * constants to fixed RGB values. The functions keep no state; tint_color limits the tint and then
 * runs tint_channel on red, green and blue separately, leaving alpha as it was.
 */
#include "GraphicsDefs.h"

#include <cmath>

int32
bytes_per_pixel(color_space space)
{
	switch (space) {
		case B_GRAY8:
		case B_CMAP8:
			return 1;
		case B_RGB16:
		case B_RGB15:
		case B_RGBA15:
			return 2;
		case B_RGB24:
			return 3;
		case B_RGB32:
		case B_RGBA32:
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			return 4;
		// B_GRAY1 lands here too, as its pixels are smaller than a byte, so a caller must check
		// for 0 before dividing by the result.
		default:
			return 0;
	}
}

// Expects a tint from 0 to 2. Up to 1 it scales the distance to white, above 1 the value itself:
// 216 with 0.59 gives 255 - 39 * 0.59 = 231.99, so 232; with 1.147 it gives 216 * 0.853 = 184.25,
// so 184.
static uint8
tint_channel(uint8 value, float tint)
{
	float result;
	if (tint <= 1.0f)
		result = 255.0f - (255.0f - value) * tint;
	else
		result = value * (2.0f - tint);
	if (result < 0.0f)
		result = 0.0f;
	if (result > 255.0f)
		result = 255.0f;
	return (uint8)std::lround(result);
}

rgb_color
tint_color(rgb_color color, float tint)
{
	// NaN would slip through both limits below, as its comparisons are false, and reach the
	// integer rounding.
	if (std::isnan(tint))
		return color;
	if (tint < 0.0f)
		tint = 0.0f;
	if (tint > 2.0f)
		tint = 2.0f;
	return make_color(tint_channel(color.red, tint), tint_channel(color.green, tint),
		tint_channel(color.blue, tint), color.alpha);
}

rgb_color
ui_color(color_which which)
{
	switch (which) {
		case B_PANEL_BACKGROUND_COLOR:
		case B_MENU_BACKGROUND_COLOR:
		case B_SCROLL_BAR_THUMB_COLOR:
			return make_color(216, 216, 216);
		case B_PANEL_TEXT_COLOR:
		case B_DOCUMENT_TEXT_COLOR:
		case B_CONTROL_TEXT_COLOR:
		case B_MENU_ITEM_TEXT_COLOR:
		case B_MENU_SELECTED_ITEM_TEXT_COLOR:
		case B_LIST_ITEM_TEXT_COLOR:
		case B_LIST_SELECTED_ITEM_TEXT_COLOR:
		case B_TOOLTIP_TEXT_COLOR:
		case B_WINDOW_TEXT_COLOR:
		case B_SHADOW_COLOR:
			return make_color(0, 0, 0);
		case B_DOCUMENT_BACKGROUND_COLOR:
		case B_LIST_BACKGROUND_COLOR:
		case B_SHINE_COLOR:
			return make_color(255, 255, 255);
		case B_CONTROL_BACKGROUND_COLOR:
			return make_color(240, 240, 240);
		case B_CONTROL_BORDER_COLOR:
			return make_color(120, 120, 120);
		case B_CONTROL_HIGHLIGHT_COLOR:
			return make_color(102, 153, 204);
		case B_NAVIGATION_BASE_COLOR:
			return make_color(0, 0, 229);
		case B_NAVIGATION_PULSE_COLOR:
			return make_color(0, 0, 0);
		case B_MENU_SELECTION_BACKGROUND_COLOR:
			return make_color(168, 168, 168);
		case B_MENU_SELECTED_BORDER_COLOR:
			return make_color(96, 96, 96);
		case B_LIST_SELECTED_BACKGROUND_COLOR:
			return make_color(184, 184, 184);
		case B_TOOLTIP_BACKGROUND_COLOR:
			return make_color(255, 255, 208);
		case B_WINDOW_TAB_COLOR:
			return make_color(255, 203, 0);
		case B_WINDOW_INACTIVE_TAB_COLOR:
			return make_color(232, 232, 232);
		case B_WINDOW_INACTIVE_TEXT_COLOR:
			return make_color(80, 80, 80);
		case B_DESKTOP_COLOR:
			return make_color(51, 102, 153);
		case B_SUCCESS_COLOR:
			return make_color(0, 204, 0);
		case B_FAILURE_COLOR:
			return make_color(255, 0, 0);
		case B_LINK_TEXT_COLOR:
			return make_color(0, 0, 204);
	}
	// Values without a case above end here.
	return make_color(0, 0, 0);
}
