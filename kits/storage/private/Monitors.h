#pragma once

#include "NodeWatcher.h"

namespace BPrivate {
namespace storage {

// The node-monitor table (NodeMonitor.cpp) as a listener of the watcher.
WatchListener& node_monitor_listener();
// Forgets every watch (the volume is going away).
void clear_node_monitors();

}  // namespace storage
}  // namespace BPrivate
