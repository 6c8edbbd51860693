/*
 * Holds a location as a status and an entry_ref, and works out the path anew whenever an operation
 * needs one. _SetPath checks and normalizes a path before it becomes a ref; a given ref is kept as
 * it is unless links are followed. Operations on the disk get their path from _Path, turn it into
 * a real one with to_real and make the system call. GetStat, moves and removals then pass inodes
 * to the shared Context, so that its records stay in step with the disk.
 */
#include "Entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Directory.h"
#include "Path.h"
#include "private/Context.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

BEntry::BEntry() = default;

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse)
{
	SetTo(dir, path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const BEntry& entry)
	: fStatus(entry.fStatus), fRef(entry.fRef)
{
}

BEntry::~BEntry() = default;

BEntry&
BEntry::operator=(const BEntry& other)
{
	fStatus = other.fStatus;
	fRef = other.fRef;
	return *this;
}

void
BEntry::Unset()
{
	fStatus = B_NO_INIT;
	fRef = entry_ref();
}

// Clears the entry first and fills fRef only at the end, so a failure leaves an empty ref with its
// error in fStatus. The entry itself may be missing.
status_t
BEntry::_SetPath(const char* rawPath, bool traverse)
{
	Unset();
	if (rawPath == nullptr || rawPath[0] == '\0')
		return fStatus = B_BAD_VALUE;
	std::string path = normalize_path(rawPath);
	if (path.empty())
		return fStatus = B_BAD_VALUE;
	status_t status = check_volume(path);
	if (status != B_OK)
		return fStatus = status;
	if (path.size() >= B_PATH_NAME_LENGTH)
		return fStatus = B_NAME_TOO_LONG;
	if (traverse) {
		struct stat st;
		std::string real = to_real(path);
		// lstat looks at the last component itself: a missing entry or a plain file keeps its
		// path, and only a link is resolved. realpath fails for a dangling link, and that error
		// becomes the status. It allocates its result, which has to be freed here.
		if (lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
			char* resolved = realpath(real.c_str(), nullptr);
			if (resolved == nullptr)
				return fStatus = errno_status();
			path = to_boot(resolved);
			free(resolved);
		}
	}
	std::string parent, leaf;
	split_path(path, &parent, &leaf);
	if (!leaf.empty() && leaf.size() >= B_FILE_NAME_LENGTH)
		return fStatus = B_NAME_TOO_LONG;
	entry_ref ref;
	status = ref_for_path(path, &ref);
	if (status != B_OK)
		return fStatus = status;
	fRef = std::move(ref);
	return fStatus = B_OK;
}

status_t
BEntry::SetTo(const char* path, bool traverse)
{
	return _SetPath(path, traverse);
}

status_t
BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path;
	status_t status = resolve_ref(*ref, &path);
	if (status != B_OK)
		return fStatus = status;
	if (!traverse) {
		status = check_volume(path);
		if (status != B_OK)
			return fStatus = status;
		fRef = *ref;
		return fStatus = B_OK;
	}
	return _SetPath(path.c_str(), true);
}

status_t
BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	Unset();
	if (dir == nullptr || path == nullptr)
		return fStatus = B_BAD_VALUE;
	// An absolute path stands alone and dir is not asked, though it must not be null. With dir at
	// /boot/home, "a/b" becomes /boot/home/a/b, and an empty path means the directory itself.
	if (path[0] == '/')
		return _SetPath(path, traverse);
	BEntry dirEntry;
	status_t status = dir->GetEntry(&dirEntry);
	if (status != B_OK)
		return fStatus = status;
	std::string dirPath;
	status = dirEntry._Path(&dirPath);
	if (status != B_OK)
		return fStatus = status;
	if (path[0] == '\0')
		return _SetPath(dirPath.c_str(), traverse);
	return _SetPath((dirPath + "/" + path).c_str(), traverse);
}

status_t
BEntry::_Path(std::string* path) const
{
	if (fStatus != B_OK)
		return fStatus;
	// Resolved at each call, not cached, because a folder above the entry may have been renamed
	// since the ref was stored.
	return resolve_ref(fRef, path);
}

bool
BEntry::Exists() const
{
	struct stat st;
	return GetStat(&st) == B_OK;
}

status_t
BEntry::GetStat(struct stat* st) const
{
	std::string path;
	status_t status = _Path(&path);
	if (status != B_OK)
		return status;
	if (lstat(to_real(path).c_str(), st) != 0)
		return errno_status();
	// A folder's node ref must lead back to it (for watch_node, BDirectory).
	if (S_ISDIR(st->st_mode)) {
		Context* c = context();
		std::string known;
		if (c != nullptr && (!c->registry.Path((int32)st->st_dev, (int64)st->st_ino, &known)
				|| known != path))
			c->registry.Add(path, (int32)st->st_dev, (int64)st->st_ino);
	}
	return B_OK;
}

status_t
BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	*ref = fRef;
	return B_OK;
}

status_t
BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::string current;
	status_t status = _Path(&current);
	if (status != B_OK) {
		path->Unset();
		return status;
	}
	return path->SetTo(current.c_str());
}

status_t
BEntry::GetParent(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	std::string path;
	status_t status = _Path(&path);
	if (status != B_OK)
		return status;
	if (path == "/")
		return B_ENTRY_NOT_FOUND;
	std::string parent, leaf;
	split_path(path, &parent, &leaf);
	return entry->SetTo(parent.c_str());
}

status_t
BEntry::GetParent(BDirectory* dir) const
{
	if (dir == nullptr)
		return B_BAD_VALUE;
	std::string path;
	status_t status = _Path(&path);
	if (status != B_OK)
		return status;
	if (path == "/")
		return B_ENTRY_NOT_FOUND;
	std::string parent, leaf;
	split_path(path, &parent, &leaf);
	return dir->SetTo(parent.c_str());
}

status_t
BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string path;
	// For a ref named "." the name comes from the resolved path instead; the root has an empty
	// leaf and gives "/". If the path cannot be resolved, "." itself is returned.
	if (strcmp(fRef.name, ".") == 0 && _Path(&path) == B_OK) {
		std::string parent, leaf;
		split_path(path, &parent, &leaf);
		snprintf(buffer, B_FILE_NAME_LENGTH, "%s", leaf.empty() ? "/" : leaf.c_str());
		return B_OK;
	}
	snprintf(buffer, B_FILE_NAME_LENGTH, "%s", fRef.name);
	return B_OK;
}

status_t
BEntry::Rename(const char* name, bool clobber)
{
	if (fStatus != B_OK)
		return fStatus;
	std::string path;
	status_t status = _Path(&path);
	if (status != B_OK)
		return status;
	std::string parent, leaf;
	split_path(path, &parent, &leaf);
	return _Move(parent, name, clobber);
}

status_t
BEntry::MoveTo(BDirectory* dir, const char* name, bool clobber)
{
	if (fStatus != B_OK)
		return fStatus;
	if (dir == nullptr)
		return B_BAD_VALUE;
	BEntry dirEntry;
	status_t status = dir->GetEntry(&dirEntry);
	if (status != B_OK)
		return status;
	std::string dirPath;
	status = dirEntry._Path(&dirPath);
	if (status != B_OK)
		return status;
	return _Move(dirPath, name != nullptr ? name : fRef.name, clobber);
}

status_t
BEntry::_Move(const std::string& directory, const char* name, bool clobber)
{
	status_t status = check_leaf(name);
	if (status != B_OK)
		return status;
	std::string from;
	status = _Path(&from);
	if (status != B_OK)
		return status;
	std::string to = directory == "/" ? "/" + std::string(name) : directory + "/" + name;
	status = check_volume(to);
	if (status != B_OK)
		return status;
	std::string realFrom = to_real(from);
	std::string realTo = to_real(to);
	// Taken before the move, while the old name still exists: the type picks the fallback, and
	// type and inode are needed for the notices below. A missing source fails here even if both
	// names are equal.
	struct stat st;
	if (lstat(realFrom.c_str(), &st) != 0)
		return errno_status();
	// Without this, moving an entry onto itself without clobber would fail because the name is
	// taken.
	if (from == to)
		return B_OK;
	checkpoint();
	if (clobber) {
		if (rename(realFrom.c_str(), realTo.c_str()) != 0)
			return errno_status();
	} else if (renameat2(AT_FDCWD, realFrom.c_str(), AT_FDCWD, realTo.c_str(),
			RENAME_NOREPLACE) != 0) {
		// A file system or kernel without the no-replace flag answers with one of these two
		// errors; any other one, such as a taken name, is final.
		if (errno != EINVAL && errno != ENOSYS)
			return errno_status();
		// The file system cannot refuse to replace: a link does, for files.
		if (S_ISDIR(st.st_mode)) {
			struct stat existing;
			if (lstat(realTo.c_str(), &existing) == 0)
				return B_FILE_EXISTS;
			if (rename(realFrom.c_str(), realTo.c_str()) != 0)
				return errno_status();
		} else {
			// link fails when the name is taken, and the old name goes only after the new one
			// exists. Folders cannot be hard linked, hence the branch above.
			if (link(realFrom.c_str(), realTo.c_str()) != 0)
				return errno_status();
			if (unlink(realFrom.c_str()) != 0)
				return errno_status();
		}
	}

	entry_ref newRef;
	if (ref_for_path(to, &newRef) == B_OK) {
		Context* c = context();
		// A move keeps the inode, so it identifies a folder to the registry or a regular file to
		// the index. A regular file that leaves the volume, or goes where in_hidden holds, is
		// dropped from the index instead. Other kinds, such as links, are not reported.
		if (c != nullptr && in_volume(to) && !in_hidden(to)) {
			if (S_ISDIR(st.st_mode))
				c->registry.Moved((int64)st.st_ino, newRef.directory, name);
			else if (S_ISREG(st.st_mode))
				c->index.FileMoved((int64)st.st_ino, newRef.directory, name);
		} else if (c != nullptr && S_ISREG(st.st_mode) && in_volume(from))
			c->index.FileRemoved((int64)st.st_ino);
		fRef = std::move(newRef);
	}
	return B_OK;
}

status_t
BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	std::string path;
	status_t status = _Path(&path);
	if (status != B_OK)
		return status;
	std::string real = to_real(path);
	struct stat st;
	if (lstat(real.c_str(), &st) != 0)
		return errno_status();
	checkpoint();
	Context* c = context();
	// The watcher is told before the entry goes; if the removal fails, a second call with -1 as
	// the inode follows.
	if (c != nullptr)
		c->watcher.EntryRemoving(fRef.directory, fRef.name, (int64)st.st_ino);
	int result = S_ISDIR(st.st_mode) ? rmdir(real.c_str()) : unlink(real.c_str());
	if (result != 0) {
		status = errno_status();
		if (c != nullptr)
			c->watcher.EntryRemoving(fRef.directory, fRef.name, -1);
		// rmdir may report a folder with entries as EEXIST, which would otherwise come out as
		// B_FILE_EXISTS.
		return status == B_FILE_EXISTS ? B_DIRECTORY_NOT_EMPTY : status;
	}
	if (c != nullptr) {
		// The link count was read before the removal: 1 means the last name is gone, while 2 means
		// another name still uses the inode, so its records stay. A folder's count is not looked
		// at.
		if (S_ISDIR(st.st_mode)) {
			c->registry.Removed((int64)st.st_ino);
			c->database.RemoveAllOverflow((int32)st.st_dev, (int64)st.st_ino);
		} else if (st.st_nlink <= 1) {
			if (S_ISREG(st.st_mode) && in_volume(path))
				c->index.FileRemoved((int64)st.st_ino);
			else
				c->database.RemoveAllOverflow((int32)st.st_dev, (int64)st.st_ino);
		}
	}
	return B_OK;
}

bool
BEntry::operator==(const BEntry& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus == other.fStatus;
	return fRef == other.fRef;
}

status_t
get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == nullptr || ref == nullptr)
		return B_BAD_VALUE;
	// Links are not followed, so a path to a link gives the ref of the link itself.
	BEntry entry(path);
	status_t status = entry.InitCheck();
	if (status != B_OK)
		return status;
	return entry.GetRef(ref);
}
