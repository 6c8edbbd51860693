#pragma once

#include "GraphicsDefs.h"
#include "SupportDefs.h"

// Resizing modes: how a view's edges follow its parent when the parent is
// resized. Each of the view's four edges has a 4-bit field saying which edge
// of the parent it keeps its distance to: left edge in bits 12-15, top 8-11,
// right 4-7, bottom 0-3. An empty horizontal (or vertical) pair behaves as
// "left" (or "top"), so B_FOLLOW_NONE is the same as left | top.
enum {
	_B_FOLLOW_KEEP_ = 0,    // the edge does not move
	_B_FOLLOW_NEAR_ = 1,    // keeps its distance to the parent's left or top
	_B_FOLLOW_FAR_ = 2,     // keeps its distance to the parent's right or bottom
	_B_FOLLOW_CENTRE_ = 3,  // moves by half the parent's change
};

constexpr uint32
_b_follow_rule(uint32 left, uint32 top, uint32 right, uint32 bottom)
{
	return (left << 12) | (top << 8) | (right << 4) | bottom;
}

constexpr uint32 B_FOLLOW_NONE = 0;
constexpr uint32 B_FOLLOW_LEFT = _b_follow_rule(_B_FOLLOW_NEAR_, 0, _B_FOLLOW_NEAR_, 0);
constexpr uint32 B_FOLLOW_RIGHT = _b_follow_rule(_B_FOLLOW_FAR_, 0, _B_FOLLOW_FAR_, 0);
constexpr uint32 B_FOLLOW_LEFT_RIGHT = _b_follow_rule(_B_FOLLOW_NEAR_, 0, _B_FOLLOW_FAR_, 0);
constexpr uint32 B_FOLLOW_H_CENTER = _b_follow_rule(_B_FOLLOW_CENTRE_, 0, _B_FOLLOW_CENTRE_, 0);
constexpr uint32 B_FOLLOW_TOP = _b_follow_rule(0, _B_FOLLOW_NEAR_, 0, _B_FOLLOW_NEAR_);
constexpr uint32 B_FOLLOW_BOTTOM = _b_follow_rule(0, _B_FOLLOW_FAR_, 0, _B_FOLLOW_FAR_);
constexpr uint32 B_FOLLOW_TOP_BOTTOM = _b_follow_rule(0, _B_FOLLOW_NEAR_, 0, _B_FOLLOW_FAR_);
constexpr uint32 B_FOLLOW_V_CENTER = _b_follow_rule(0, _B_FOLLOW_CENTRE_, 0, _B_FOLLOW_CENTRE_);
constexpr uint32 B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM;
constexpr uint32 B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES;

// View flags. They live above the 16 bits of the resizing mode, so the two
// never share a bit.
constexpr uint32 B_FULL_UPDATE_ON_RESIZE = 0x80000000u;
constexpr uint32 B_WILL_DRAW = 0x20000000u;
constexpr uint32 B_PULSE_NEEDED = 0x10000000u;
constexpr uint32 B_NAVIGABLE_JUMP = 0x08000000u;
constexpr uint32 B_FRAME_EVENTS = 0x04000000u;
constexpr uint32 B_NAVIGABLE = 0x02000000u;
constexpr uint32 B_SUBPIXEL_PRECISE = 0x01000000u;
constexpr uint32 B_DRAW_ON_CHILDREN = 0x00800000u;
constexpr uint32 B_INPUT_METHOD_AWARE = 0x00400000u;

// Window looks, feels, types and flags.
enum window_look : uint32 {
	B_BORDERED_WINDOW_LOOK = 20,
	B_NO_BORDER_WINDOW_LOOK = 19,
	B_TITLED_WINDOW_LOOK = 1,
	B_DOCUMENT_WINDOW_LOOK = 11,
	B_MODAL_WINDOW_LOOK = 3,
	B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel : uint32 {
	B_NORMAL_WINDOW_FEEL = 0,
	B_MODAL_SUBSET_WINDOW_FEEL = 2,
	B_MODAL_APP_WINDOW_FEEL = 1,
	B_MODAL_ALL_WINDOW_FEEL = 3,
	B_FLOATING_SUBSET_WINDOW_FEEL = 5,
	B_FLOATING_APP_WINDOW_FEEL = 4,
	B_FLOATING_ALL_WINDOW_FEEL = 6,
};

enum window_type : uint32 {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,
	B_MODAL_WINDOW = 3,
	B_DOCUMENT_WINDOW = 11,
	B_BORDERED_WINDOW = 20,
	B_FLOATING_WINDOW = 21,
};

constexpr uint32 B_NOT_MOVABLE = 0x00000001;
constexpr uint32 B_NOT_CLOSABLE = 0x00000020;
constexpr uint32 B_NOT_ZOOMABLE = 0x00000040;
constexpr uint32 B_NOT_MINIMIZABLE = 0x00004000;
constexpr uint32 B_NOT_H_RESIZABLE = 0x00000200;
constexpr uint32 B_NOT_V_RESIZABLE = 0x00000400;
constexpr uint32 B_NOT_RESIZABLE = B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE;
constexpr uint32 B_OUTLINE_RESIZE = 0x00001000;
constexpr uint32 B_WILL_ACCEPT_FIRST_CLICK = 0x00000010;
constexpr uint32 B_AVOID_FRONT = 0x00000080;
constexpr uint32 B_AVOID_FOCUS = 0x00002000;
constexpr uint32 B_NO_WORKSPACE_ACTIVATION = 0x00000100;
constexpr uint32 B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000;
constexpr uint32 B_ASYNCHRONOUS_CONTROLS = 0x00080000;
constexpr uint32 B_QUIT_ON_WINDOW_CLOSE = 0x00100000;

constexpr uint32 B_CURRENT_WORKSPACE = 0;
constexpr uint32 B_ALL_WORKSPACES = 0xffffffffu;

// Keys. A key event's "byte" values are the UTF-8 bytes of the character;
// keys without a character have these codes below 32 (and 127).
enum {
	B_BACKSPACE = 0x08,
	B_RETURN = 0x0a,
	B_ENTER = 0x0a,
	B_SPACE = 0x20,
	B_TAB = 0x09,
	B_ESCAPE = 0x1b,
	B_SUBSTITUTE = 0x1a,
	B_LEFT_ARROW = 0x1c,
	B_RIGHT_ARROW = 0x1d,
	B_UP_ARROW = 0x1e,
	B_DOWN_ARROW = 0x1f,
	B_INSERT = 0x05,
	B_DELETE = 0x7f,
	B_HOME = 0x01,
	B_END = 0x04,
	B_PAGE_UP = 0x0b,
	B_PAGE_DOWN = 0x0c,
	B_FUNCTION_KEY = 0x10,
};

// The "key" codes of function keys (their byte is B_FUNCTION_KEY).
enum {
	B_F1_KEY = 0x02,
	B_F2_KEY = 0x03,
	B_F3_KEY = 0x04,
	B_F4_KEY = 0x05,
	B_F5_KEY = 0x06,
	B_F6_KEY = 0x07,
	B_F7_KEY = 0x08,
	B_F8_KEY = 0x09,
	B_F9_KEY = 0x0a,
	B_F10_KEY = 0x0b,
	B_F11_KEY = 0x0c,
	B_F12_KEY = 0x0d,
	B_PRINT_KEY = 0x0e,
	B_SCROLL_KEY = 0x0f,
	B_PAUSE_KEY = 0x10,
};

// Modifier bits. On Linux the Command key is Ctrl (the desktop's key for
// Copy, Quit, ...), the Control modifier is Alt and the Option modifier is
// the Super key, so all four can be held together.
enum {
	B_SHIFT_KEY = 0x00000001,
	B_COMMAND_KEY = 0x00000002,
	B_CONTROL_KEY = 0x00000004,
	B_CAPS_LOCK = 0x00000008,
	B_SCROLL_LOCK = 0x00000010,
	B_NUM_LOCK = 0x00000020,
	B_OPTION_KEY = 0x00000040,
	B_MENU_KEY = 0x00000080,
	B_LEFT_SHIFT_KEY = 0x00000100,
	B_RIGHT_SHIFT_KEY = 0x00000200,
	B_LEFT_COMMAND_KEY = 0x00000400,
	B_RIGHT_COMMAND_KEY = 0x00000800,
	B_LEFT_CONTROL_KEY = 0x00001000,
	B_RIGHT_CONTROL_KEY = 0x00002000,
	B_LEFT_OPTION_KEY = 0x00004000,
	B_RIGHT_OPTION_KEY = 0x00008000,
};

// The modifier keys held now, from the display's live input state (not from
// any window's queue), so it is right on any thread at any moment.
uint32 modifiers();

// Mouse buttons ("buttons" bits).
enum {
	B_PRIMARY_MOUSE_BUTTON = 0x01,
	B_SECONDARY_MOUSE_BUTTON = 0x02,
	B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// MouseMoved transits: where the pointer is relative to the view.
enum {
	B_ENTERED_VIEW = 0,
	B_INSIDE_VIEW,
	B_EXITED_VIEW,
	B_OUTSIDE_VIEW,
};

// SetEventMask / SetMouseEventMask.
enum {
	B_POINTER_EVENTS = 0x00000001,
	B_KEYBOARD_EVENTS = 0x00000002,
};

enum {
	B_LOCK_WINDOW_FOCUS = 0x00000001,
	B_SUSPEND_VIEW_FOCUS = 0x00000002,
	B_NO_POINTER_HISTORY = 0x00000004,
	B_FULL_POINTER_HISTORY = 0x00000008,
};

enum alignment {
	B_ALIGN_LEFT,
	B_ALIGN_RIGHT,
	B_ALIGN_CENTER,
	B_ALIGN_HORIZONTAL_CENTER = B_ALIGN_CENTER,
};

enum vertical_alignment {
	B_ALIGN_TOP = 0x10,
	B_ALIGN_MIDDLE = 0x20,
	B_ALIGN_BOTTOM = 0x30,
};

enum orientation {
	B_HORIZONTAL,
	B_VERTICAL,
};

enum border_style {
	B_PLAIN_BORDER,
	B_FANCY_BORDER,
	B_NO_BORDER,
};

// The longest time between two presses that still makes them one double
// click: 500,000 microseconds.
status_t get_click_speed(bigtime_t* interval);
// How long a key is held before it repeats, and how often it then repeats
// (repeats a second).
status_t get_key_repeat_delay(bigtime_t* delay);
status_t get_key_repeat_rate(int32* rate);

// The thickness of scroll bars: a vertical bar is this many pixels wide.
constexpr float B_V_SCROLL_BAR_WIDTH = 14.0f;
constexpr float B_H_SCROLL_BAR_HEIGHT = 14.0f;
