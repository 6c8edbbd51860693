#pragma once

#include "AppDefs.h"
#include "Messenger.h"
#include "NodeRef.h"
#include "SupportDefs.h"

class BHandler;
class BLooper;

// "opcode" values of B_NODE_MONITOR notices (and of B_QUERY_UPDATE).
enum {
	B_ENTRY_CREATED = 1,
	B_ENTRY_REMOVED,
	B_ENTRY_MOVED,
	B_STAT_CHANGED,
	B_ATTR_CHANGED,
	B_DEVICE_MOUNTED,
	B_DEVICE_UNMOUNTED,
};

// What to watch.
enum {
	B_STOP_WATCHING = 0x0000,
	B_WATCH_NAME = 0x0001,       // the node's own rename, move and removal
	B_WATCH_STAT = 0x0002,       // B_STAT_CHANGED
	B_WATCH_ATTR = 0x0004,       // B_ATTR_CHANGED, with "attr" for the kit's own writes
	B_WATCH_DIRECTORY = 0x0008,  // entries created, removed and moved in a directory
	B_WATCH_ALL = 0x000f,
	B_WATCH_MOUNT = 0x0010,
};

// Notices arrive asynchronously, after the change, as B_NODE_MONITOR messages
// with "opcode", "device", "node", "name" and "directory" (created, removed)
// or "from directory" and "to directory" (moved). A target gets one notice
// per change. Flags add to those already set for the node and target;
// B_STOP_WATCHING ends the node's watch for that target.
status_t watch_node(const node_ref* node, uint32 flags, BMessenger target);
status_t watch_node(const node_ref* node, uint32 flags, const BHandler* handler,
	const BLooper* looper = nullptr);
// Ends every watch aimed at the target.
status_t stop_watching(BMessenger target);
status_t stop_watching(const BHandler* handler, const BLooper* looper = nullptr);
