#pragma once

#include <string>

#include "Database.h"
#include "DirectoryRegistry.h"
#include "EntryRef.h"
#include "NodeRef.h"
#include "NodeWatcher.h"
#include "VolumeIndex.h"

namespace BPrivate {
namespace storage {

// Everything the kit keeps for the volume, made at first use.
struct Context {
	Context();

	DirectoryRegistry registry;
	Database database;
	VolumeIndex index;
	NodeWatcher watcher;
};

// Null when the volume is unusable.
Context* context();
// The context if there is one; never makes it (for the kit's own threads).
Context* existing_context();
void shutdown_context();

// The path (program form) of a ref; B_ENTRY_NOT_FOUND when its directory is
// unknown. The entry itself need not exist.
status_t resolve_ref(const entry_ref& ref, std::string* path);
// The path of a directory by device and inode, checked against the disk.
status_t resolve_directory(int32 device, int64 inode, std::string* path);
// The ref of a normalised path whose parent directory exists.
status_t ref_for_path(const std::string& path, entry_ref* ref);
// The path of a node: a directory from the registry, a volume file from the index.
status_t resolve_node(const node_ref& node, std::string* path);

}  // namespace storage
}  // namespace BPrivate
