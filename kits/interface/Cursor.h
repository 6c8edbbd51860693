#pragma once

#include "SupportDefs.h"

enum BCursorID : int32 {
	B_CURSOR_ID_SYSTEM_DEFAULT = 1,
	B_CURSOR_ID_CONTEXT_MENU,
	B_CURSOR_ID_COPY,
	B_CURSOR_ID_CREATE_LINK,
	B_CURSOR_ID_CROSS_HAIR,
	B_CURSOR_ID_FOLLOW_LINK,
	B_CURSOR_ID_GRAB,
	B_CURSOR_ID_GRABBING,
	B_CURSOR_ID_HELP,
	B_CURSOR_ID_I_BEAM,
	B_CURSOR_ID_I_BEAM_HORIZONTAL,
	B_CURSOR_ID_MOVE,
	B_CURSOR_ID_NO_CURSOR,
	B_CURSOR_ID_NOT_ALLOWED,
	B_CURSOR_ID_PROGRESS,
	B_CURSOR_ID_RESIZE_NORTH,
	B_CURSOR_ID_RESIZE_EAST,
	B_CURSOR_ID_RESIZE_SOUTH,
	B_CURSOR_ID_RESIZE_WEST,
	B_CURSOR_ID_RESIZE_NORTH_EAST,
	B_CURSOR_ID_RESIZE_NORTH_WEST,
	B_CURSOR_ID_RESIZE_SOUTH_EAST,
	B_CURSOR_ID_RESIZE_SOUTH_WEST,
	B_CURSOR_ID_RESIZE_NORTH_SOUTH,
	B_CURSOR_ID_RESIZE_EAST_WEST,
	B_CURSOR_ID_RESIZE_NORTH_EAST_SOUTH_WEST,
	B_CURSOR_ID_RESIZE_NORTH_WEST_SOUTH_EAST,
	B_CURSOR_ID_ZOOM_IN,
	B_CURSOR_ID_ZOOM_OUT,
	// A cursor made from 16x16 cursor data.
	B_CURSOR_ID_CUSTOM = 1000,
};

// Cursor data: 68 bytes. Byte 0 is the size (16), byte 1 the bits per pixel
// (1), byte 2 the hot spot's row and byte 3 its column; then 32 bytes of
// colour bits (2 per row from the top, most significant bit leftmost; 1 is
// black, 0 white) and 32 bytes of mask bits in the same order (1 is drawn,
// 0 is see-through).
constexpr int32 B_CURSOR_DATA_SIZE = 68;

// The arrow the system shows by default, and the text cursor.
extern const uint8 B_HAND_CURSOR[B_CURSOR_DATA_SIZE];
extern const uint8 B_I_BEAM_CURSOR[B_CURSOR_DATA_SIZE];

namespace BPrivate {
class CursorAccess;
}

// A cursor is either one of the desktop's cursors (by id) or a 16x16 image;
// the display backend turns it into a desktop cursor. Cursor data equal to
// B_HAND_CURSOR or B_I_BEAM_CURSOR gives the desktop's arrow or text cursor.
class BCursor {
public:
	constexpr explicit BCursor(BCursorID id) : fID(id), fData() {}
	explicit BCursor(const void* cursorData);
	BCursor(const BCursor& other) = default;
	BCursor& operator=(const BCursor& other) = default;

	bool operator==(const BCursor& other) const;
	bool operator!=(const BCursor& other) const { return !(*this == other); }

private:
	friend class BPrivate::CursorAccess;

	BCursorID fID;
	uint8 fData[B_CURSOR_DATA_SIZE];  // used by B_CURSOR_ID_CUSTOM only
};

extern const BCursor* const B_CURSOR_SYSTEM_DEFAULT;
extern const BCursor* const B_CURSOR_I_BEAM;
