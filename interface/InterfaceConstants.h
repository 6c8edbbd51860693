#pragma once

#include "SupportDefs.h"

// The message codes of the shared interface elements.

// A resize toggle was flipped: bool "State" is the new state (CResizeView).
constexpr uint32 MSG_PANE_EXPANDED = '9003';
// The window-shade button was clicked (CWindowShadeButton).
constexpr uint32 MSG_WINDOW_SHADE = '9016';

// The move and resize keys of CBaseWindow, each a 15-pixel step.
constexpr uint32 MSG_GROW_HEIGHT = '9019';
constexpr uint32 MSG_SHRINK_HEIGHT = '9020';
constexpr uint32 MSG_GROW_WIDTH = '9021';
constexpr uint32 MSG_SHRINK_WIDTH = '9022';
constexpr uint32 MSG_MOVE_RIGHT = '9023';
constexpr uint32 MSG_MOVE_LEFT = '9024';
constexpr uint32 MSG_MOVE_UP = '9025';
constexpr uint32 MSG_MOVE_DOWN = '9026';

// What a link label opens (CHyperTextStringView).
enum url_type : int32 {
	URL_WEB = 0,   // a web address, opened by the desktop's "text/html" handler
	URL_MAIL = 1,  // a mail contact, opened as a new message to it
};

// The panel grey that the controls draw on.
constexpr uint8 kPANEL_GREY = 216;
