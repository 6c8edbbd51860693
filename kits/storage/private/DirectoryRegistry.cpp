/*
 * Answers which path a device and inode stand for from a tree of the volume's folders kept in
 * memory. fVolume links a folder to its parent and fChildren finds it by parent and name, so the
 * two must change together under fLock. Scan fills them from the disk, Added, Moved and Removed
 * keep them current, and Resolve checks an answer against the disk before it falls back on a new
 * Scan. fLock is not recursive, so code that holds it must not call the public methods.
 */
#include "DirectoryRegistry.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "StorageRoot.h"

namespace BPrivate {
namespace storage {

static const int kMaxDepth = 256;

// Monotonic, so setting the wall clock cannot upset the rescan limit; 2 s and 500000 ns give
// 2000500.
static bigtime_t
_Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

std::vector<int64>
DirectoryRegistry::Scan()
{
	std::vector<int64> found;
	std::string root = root_path();
	int64 rootInode = root_inode();
	if (root.empty())
		return found;
	// Opened before the tables are cleared, so a failure leaves the old tree in place.
	int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return found;
	std::lock_guard<std::mutex> lock(fLock);
	fVolume.clear();
	fChildren.clear();
	fVolume[rootInode] = Directory();
	found.push_back(rootInode);
	_Scan(fd, rootInode, 0, &found);
	fLastRescan = _Now();
	return found;
}

// Walks one directory (fd is consumed); only directory entries are looked at,
// by their d_type, so the files of a large volume cost no stat call.
void
DirectoryRegistry::_Scan(int dirFd, int64 inode, int depth, std::vector<int64>* found)
{
	DIR* dir = fdopendir(dirFd);
	if (dir == nullptr) {
		// fdopendir takes over the descriptor only when it succeeds.
		close(dirFd);
		return;
	}
	bool atRoot = depth == 0;
	std::vector<std::pair<std::string, int64>> subdirectories;
	while (struct dirent* entry = readdir(dir)) {
		const char* name = entry->d_name;
		if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
			continue;
		if (atRoot && strcmp(name, kHiddenName) == 0)
			continue;
		bool isDirectory = entry->d_type == DT_DIR;
		int64 childInode = (int64)entry->d_ino;
		// Some file systems do not fill in d_type; only then is a stat call spent on the entry.
		if (entry->d_type == DT_UNKNOWN) {
			struct stat st;
			if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
				isDirectory = S_ISDIR(st.st_mode);
				childInode = (int64)st.st_ino;
			}
		}
		if (isDirectory)
			subdirectories.emplace_back(name, childInode);
	}
	for (auto& [name, childInode] : subdirectories) {
		if (fVolume.count(childInode) != 0)
			continue;  // a loop through a bind mount
		Directory& child = fVolume[childInode];
		child.parent = inode;
		child.name = name;
		fChildren[{inode, name}] = childInode;
		found->push_back(childInode);
		// A folder 256 levels down is recorded but not entered. This fits the 257 steps of _Path:
		// 256 parents up and one more to meet the root.
		if (depth + 1 >= kMaxDepth)
			continue;
		// Opened relative to the parent, whose stream must therefore stay open until the loop
		// ends.
		int childFd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW
			| O_CLOEXEC);
		if (childFd >= 0)
			_Scan(childFd, childInode, depth + 1, found);
	}
	closedir(dir);
}

bool
DirectoryRegistry::_Path(int32 device, int64 inode, std::string* path)
{
	if (device == volume_device()) {
		int64 rootInode = root_inode();
		std::string result;
		int64 current = inode;
		for (int steps = 0; steps < kMaxDepth + 1; steps++) {
			if (current == rootInode) {
				*path = std::string(B_BOOT_PATH) + result;
				return true;
			}
			auto found = fVolume.find(current);
			if (found == fVolume.end())
				break;
			result = "/" + found->second.name + result;
			current = found->second.parent;
		}
	}
	// Folders inside the hidden folder share the volume's device but are kept here, so a failed
	// walk still looks.
	auto outside = fOutside.find({device, inode});
	if (outside != fOutside.end()) {
		*path = outside->second;
		return true;
	}
	return false;
}

bool
DirectoryRegistry::Path(int32 device, int64 inode, std::string* path)
{
	std::lock_guard<std::mutex> lock(fLock);
	return _Path(device, inode, path);
}

static bool
_Matches(const std::string& path, int32 device, int64 inode)
{
	struct stat st;
	return lstat(to_real(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)
		&& (int32)st.st_dev == device && (int64)st.st_ino == inode;
}

// fLock is free between the steps, because Path and Scan take it themselves. The folder can move
// at any time, so a true result holds only for the moment of the check.
bool
DirectoryRegistry::Resolve(int32 device, int64 inode, std::string* path)
{
	std::string candidate;
	if (Path(device, inode, &candidate) && _Matches(candidate, device, inode)) {
		*path = candidate;
		return true;
	}
	if (device != volume_device())
		return false;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// A directory that is really gone must not rescan the volume at every try.
		if (_Now() - fLastRescan < 20000)
			return false;
	}
	Scan();
	if (Path(device, inode, &candidate) && _Matches(candidate, device, inode)) {
		*path = candidate;
		return true;
	}
	return false;
}

void
DirectoryRegistry::Add(const std::string& path, int32 device, int64 inode)
{
	if (!in_volume(path) || in_hidden(path)) {
		std::lock_guard<std::mutex> lock(fLock);
		fOutside[{device, inode}] = path;
		return;
	}
	if (device != volume_device())
		return;
	// Record the chain of ancestors too, so the path can be built.
	std::string real = root_path();
	int64 parent = root_inode();
	// Skips the five characters of /boot. For /boot/home/docs the first round takes home (6 to 9)
	// and the second docs (11 to 14); /boot alone adds nothing.
	size_t i = 5;
	while (i < path.size()) {
		size_t j = path.find('/', i + 1);
		if (j == std::string::npos)
			j = path.size();
		std::string name = path.substr(i + 1, j - i - 1);
		real += "/" + name;
		int64 childInode;
		if (j == path.size())
			childInode = inode;
		else {
			struct stat st;
			if (lstat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
				return;
			childInode = (int64)st.st_ino;
		}
		Added(parent, name, childInode);
		parent = childInode;
		i = j;
	}
}

void
DirectoryRegistry::Added(int64 parent, const std::string& name, int64 inode)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (inode == root_inode())
		return;
	auto found = fVolume.find(inode);
	if (found != fVolume.end()) {
		if (found->second.parent == parent && found->second.name == name)
			return;
		// The folder had another place before; without this Child would still find it there.
		fChildren.erase({found->second.parent, found->second.name});
	}
	// Another inode held this name and has been replaced. Paths below it stop resolving, because
	// their parent link now leads nowhere.
	auto clash = fChildren.find({parent, name});
	if (clash != fChildren.end() && clash->second != inode)
		fVolume.erase(clash->second);
	Directory& directory = fVolume[inode];
	directory.parent = parent;
	directory.name = name;
	fChildren[{parent, name}] = inode;
}

void
DirectoryRegistry::Moved(int64 inode, int64 newParent, const std::string& newName)
{
	Added(newParent, newName, inode);
}

void
DirectoryRegistry::_Unlink(int64 inode)
{
	auto found = fVolume.find(inode);
	if (found == fVolume.end())
		return;
	// An entry goes only while it still points at this inode, in case the name has passed to
	// another.
	auto child = fChildren.find({found->second.parent, found->second.name});
	if (child != fChildren.end() && child->second == inode)
		fChildren.erase(child);
	fVolume.erase(found);
}

void
DirectoryRegistry::Removed(int64 inode)
{
	std::lock_guard<std::mutex> lock(fLock);
	_Unlink(inode);
}

int64
DirectoryRegistry::Child(int64 parent, const std::string& name)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fChildren.find({parent, name});
	return found != fChildren.end() ? found->second : -1;
}

bool
DirectoryRegistry::IsVolumeDirectory(int64 inode)
{
	std::lock_guard<std::mutex> lock(fLock);
	return inode == root_inode() || fVolume.count(inode) != 0;
}

}  // namespace storage
}  // namespace BPrivate
