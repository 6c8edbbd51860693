#pragma once

#include "SupportDefs.h"

// The kits' message codes. The program's own codes are four digits ('3856')
// or lower-case words ('slch'), so these never clash with them.
enum : uint32 {
	// application
	B_ABOUT_REQUESTED = '_ABR',
	B_APP_ACTIVATED = '_ACT',
	B_ARGV_RECEIVED = '_ARG',
	B_QUIT_REQUESTED = '_QRQ',
	B_CANCEL = '_CNC',
	B_INVALIDATE = '_IVL',
	B_KEY_DOWN = '_KYD',
	B_KEY_UP = '_KYU',
	B_UNMAPPED_KEY_DOWN = '_UKD',
	B_UNMAPPED_KEY_UP = '_UKU',
	B_MODIFIERS_CHANGED = '_MCH',
	B_MINIMIZE = '_WMN',
	B_MOUSE_DOWN = '_MDN',
	B_MOUSE_MOVED = '_MMV',
	B_MOUSE_ENTER_EXIT = '_MEX',
	B_MOUSE_UP = '_MUP',
	B_MOUSE_WHEEL_CHANGED = '_MWC',
	B_OPEN_IN_WORKSPACE = '_OWS',
	B_PRINTER_CHANGED = '_PCH',
	B_PULSE = '_PUL',
	B_READY_TO_RUN = '_RTR',
	B_REFS_RECEIVED = '_RRC',
	B_SCREEN_CHANGED = '_SCH',
	B_VALUE_CHANGED = '_VCH',
	B_VIEW_MOVED = '_VMV',
	B_VIEW_RESIZED = '_VRS',
	B_WINDOW_ACTIVATED = '_WAC',
	B_WINDOW_MOVED = '_WMV',
	B_WINDOW_RESIZED = '_WRS',
	B_WORKSPACES_CHANGED = '_WCG',
	B_WORKSPACE_ACTIVATED = '_WAK',
	B_ZOOM = '_WZM',
	B_INPUT_METHOD_EVENT = 'IMEV',

	// replies and scripting
	B_NO_REPLY = '_NRP',
	B_REPLY = '_RPL',
	B_MESSAGE_NOT_UNDERSTOOD = '_NUN',
	B_SET_PROPERTY = 'PSET',
	B_GET_PROPERTY = 'PGET',

	// data
	B_SIMPLE_DATA = 'DATA',
	B_MIME_DATA = 'MIME',
	B_ARCHIVED_OBJECT = 'ARCV',
	B_UPDATE_STATUS_BAR = 'SBUP',
	B_RESET_STATUS_BAR = 'SBRS',
	B_NODE_MONITOR = 'NDMN',
	B_QUERY_UPDATE = 'QUPD',
	B_SAVE_REQUESTED = '_SVR',
	B_CLIPBOARD_CHANGED = 'CLCH',

	// editing
	B_CUT = 'CCUT',
	B_COPY = 'COPY',
	B_PASTE = 'PSTE',
	B_SELECT_ALL = 'SALL',
	B_UNDO = 'UNDO',
	B_REDO = 'REDO',

	// drag and drop replies: what the drop target did with the data
	B_MOVE_TARGET = 'DDMV',
	B_COPY_TARGET = 'DDCP',
	B_LINK_TARGET = 'DDLN',
	B_TRASH_TARGET = 'DDTR',

	// controls
	B_CONTROL_INVOKED = 'CIVK',
	B_CONTROL_MODIFIED = 'CMOD',
};

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200
