#pragma once

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "SupportDefs.h"

namespace BPrivate {
namespace storage {

// Directory inode -> current path, so that an entry_ref {device, directory,
// name} resolves. Volume directories are kept as a tree (parent inode and
// name), so the rename of a folder moves everything below it at once;
// directories outside the volume are kept by their real path.
class DirectoryRegistry {
public:
	// Walks the volume's directories (never its files) from the root.
	// Returns the inodes found, for the watcher.
	std::vector<int64> Scan();

	// The path (program form) of a directory, checked against the disk; the
	// registry rescans the volume once when it is stale.
	bool Resolve(int32 device, int64 inode, std::string* path);
	// Unchecked path, from the registry alone.
	bool Path(int32 device, int64 inode, std::string* path);

	// Records a directory by its program path and stat, with its ancestors.
	void Add(const std::string& path, int32 device, int64 inode);
	// A volume directory appeared, moved or went.
	void Added(int64 parent, const std::string& name, int64 inode);
	void Moved(int64 inode, int64 newParent, const std::string& newName);
	void Removed(int64 inode);
	// The inode of a volume directory's subdirectory, or -1.
	int64 Child(int64 parent, const std::string& name);
	bool IsVolumeDirectory(int64 inode);

private:
	struct Directory {
		int64 parent = -1;
		std::string name;
	};

	bool _Path(int32 device, int64 inode, std::string* path);  // fLock held
	void _Scan(int dirFd, int64 inode, int depth, std::vector<int64>* found);
	void _Unlink(int64 inode);

	std::mutex fLock;
	std::unordered_map<int64, Directory> fVolume;                // guarded by fLock
	std::map<std::pair<int64, std::string>, int64> fChildren;     // guarded by fLock
	std::map<std::pair<int32, int64>, std::string> fOutside;      // guarded by fLock
	bigtime_t fLastRescan = 0;
};

}  // namespace storage
}  // namespace BPrivate
