#pragma once

#include "Cursor.h"

namespace BPrivate {

// What the display backend needs to show a BCursor.
class CursorAccess {
public:
	static BCursorID ID(const BCursor& cursor) { return cursor.fID; }
	// The 68 bytes of cursor data, for B_CURSOR_ID_CUSTOM.
	static const uint8* Data(const BCursor& cursor) { return cursor.fData; }
};

}  // namespace BPrivate
