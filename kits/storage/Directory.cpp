/*
 * Opens folders and lists, searches and creates what is in them. The SetTo forms each work out a
 * full path and end in _OpenDirectory, which also reports the folder to the context's registry and
 * watcher. Methods that need a full path get it from _PathOf, which looks up the folder's own path
 * on each call. GetNextEntry, GetNextRef and GetNextDirents share one sorted snapshot and one
 * position: _Load fills it at the first call, and Rewind, Unset or opening another folder drops
 * it.
 */
#include "Directory.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "Entry.h"
#include "File.h"
#include "Path.h"
#include "private/Context.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

BDirectory::BDirectory() = default;

// Only the node is copied, not the source's snapshot or its place in it.
BDirectory::BDirectory(const BDirectory& dir)
	: BNode(dir)
{
}

BDirectory::BDirectory(const entry_ref* ref)
{
	SetTo(ref);
}

BDirectory::BDirectory(const node_ref* nref)
{
	SetTo(nref);
}

BDirectory::BDirectory(const BEntry* entry)
{
	SetTo(entry);
}

BDirectory::BDirectory(const char* path)
{
	SetTo(path);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path)
{
	SetTo(dir, path);
}

BDirectory::~BDirectory() = default;

BDirectory&
BDirectory::operator=(const BDirectory& dir)
{
	// Assigning an object to itself keeps the iteration where it is; any other assignment starts
	// over.
	if (this != &dir) {
		BNode::operator=(dir);
		fEntries.clear();
		fNext = 0;
		fLoaded = false;
	}
	return *this;
}

void
BDirectory::Unset()
{
	BNode::Unset();
	fEntries.clear();
	fNext = 0;
	fLoaded = false;
}

status_t
BDirectory::_OpenDirectory(const std::string& path)
{
	// The snapshot belongs to the earlier folder, so it goes even if the open below fails.
	fEntries.clear();
	fNext = 0;
	fLoaded = false;
	// O_DIRECTORY makes the open fail for anything that is not a folder.
	status_t status = _Open(path, O_RDONLY | O_DIRECTORY);
	if (status != B_OK)
		return status;
	// Without a context the folder is still opened, just not registered or watched.
	if (Context* c = context()) {
		node_ref node;
		GetNodeRef(&node);
		std::string known;
		// Adds the path when the node is unknown or is known under another path, as after a move.
		if (!c->registry.Path(node.device, node.node, &known) || known != path)
			c->registry.Add(path, node.device, node.node);
		// A folder made a moment ago may not be watched yet; changes in it
		// from now on must be seen.
		if (in_volume(path) && !in_hidden(path))
			c->watcher.WatchDirectory(node.device, node.node, to_real(path));
	}
	return B_OK;
}

status_t
BDirectory::SetTo(const char* path)
{
	if (path == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return _OpenDirectory(normalize_path(path));
}

status_t
BDirectory::SetTo(const entry_ref* ref)
{
	// Unset comes first, so after any failure the object does not still refer to the folder it had
	// before.
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path;
	status_t status = resolve_ref(*ref, &path);
	if (status != B_OK)
		return fStatus = status;
	return _OpenDirectory(path);
}

status_t
BDirectory::SetTo(const node_ref* nref)
{
	Unset();
	if (nref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path;
	status_t status = resolve_directory(nref->device, nref->node, &path);
	if (status != B_OK)
		return fStatus = status;
	return _OpenDirectory(path);
}

status_t
BDirectory::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	BPath path;
	status_t status = entry->GetPath(&path);
	if (status != B_OK)
		return fStatus = status;
	return _OpenDirectory(path.Path());
}

status_t
BDirectory::SetTo(const BDirectory* dir, const char* path)
{
	Unset();
	if (dir == nullptr || path == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string full;
	status_t status = dir->_PathOf(path, &full);
	if (status != B_OK)
		return fStatus = status;
	return _OpenDirectory(full);
}

// The program path of a path relative to this directory.
status_t
BDirectory::_PathOf(const char* relative, std::string* path) const
{
	// Checked even for an absolute path, so an object that is not set up fails here whatever the
	// argument.
	if (InitCheck() != B_OK)
		return InitCheck();
	if (relative == nullptr)
		return B_BAD_VALUE;
	if (relative[0] == '/') {
		*path = normalize_path(relative);
		return B_OK;
	}
	node_ref node;
	status_t status = GetNodeRef(&node);
	if (status != B_OK)
		return status;
	std::string self;
	// The node is the folder's identity, and its path is looked up from that instead of being
	// remembered from SetTo.
	status = resolve_directory(node.device, node.node, &self);
	if (status != B_OK)
		return status;
	// An empty path means the folder itself; GetEntry, IsRootDirectory and Contains ask for it
	// that way.
	if (relative[0] == '\0') {
		*path = self;
		return B_OK;
	}
	*path = normalize_path((self + "/" + relative).c_str());
	return B_OK;
}

status_t
BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	std::string path;
	status_t status = _PathOf("", &path);
	if (status != B_OK)
		return status;
	return entry->SetTo(path.c_str());
}

bool
BDirectory::IsRootDirectory() const
{
	std::string path;
	// The boot path counts as a root just as "/" does.
	return _PathOf("", &path) == B_OK && (path == "/" || path == B_BOOT_PATH);
}

status_t
BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
	if (path == nullptr || entry == nullptr)
		return B_BAD_VALUE;
	std::string full;
	status_t status = _PathOf(path, &full);
	if (status != B_OK)
		return status;
	status = entry->SetTo(full.c_str(), traverse);
	if (status != B_OK)
		return status;
	// An entry can be set to a name that does not exist yet, so success above does not prove that
	// something was found.
	if (!entry->Exists()) {
		entry->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return B_OK;
}

status_t
BDirectory::GetStatFor(const char* path, struct stat* st) const
{
	if (InitCheck() != B_OK)
		return InitCheck();
	if (path == nullptr || st == nullptr)
		return B_BAD_VALUE;
	// Works from the open descriptor, so no path of the folder is needed. A symbolic link is
	// reported itself, not its target.
	if (fstatat(Descriptor(), path, st, AT_SYMLINK_NOFOLLOW) != 0)
		return errno_status();
	return B_OK;
}

bool
BDirectory::Contains(const char* path, int32 nodeFlavors) const
{
	if (InitCheck() != B_OK || path == nullptr)
		return false;
	struct stat st;
	if (path[0] == '/') {
		// An absolute path is a program path and has to be mapped with to_real; a relative one
		// starts at the descriptor.
		if (lstat(to_real(normalize_path(path)).c_str(), &st) != 0)
			return false;
	} else if (fstatat(Descriptor(), path, &st, AT_SYMLINK_NOFOLLOW) != 0)
		return false;
	// Whatever is neither a folder nor a link counts as a file, for instance a FIFO.
	int32 flavor = S_ISDIR(st.st_mode) ? B_DIRECTORY_NODE
		: S_ISLNK(st.st_mode) ? B_SYMLINK_NODE : B_FILE_NODE;
	return (nodeFlavors & flavor) != 0;
}

bool
BDirectory::Contains(const BEntry* entry, int32 nodeFlavors) const
{
	if (entry == nullptr || InitCheck() != B_OK)
		return false;
	BPath path;
	std::string self;
	if (entry->GetPath(&path) != B_OK || _PathOf("", &self) != B_OK)
		return false;
	std::string full = path.Path();
	// The slash is part of the comparison, so "/a/b" does not claim "/a/bc" or itself. Entries at
	// any depth match: "/a/b/c/d" passes too.
	if (full.compare(0, self.size() + 1, self + "/") != 0)
		return false;
	return Contains(full.c_str(), nodeFlavors);
}

status_t
BDirectory::_Load(std::vector<std::pair<std::string, int64>>* entries) const
{
	entries->clear();
	if (InitCheck() != B_OK)
		return InitCheck();
	checkpoint();
	// Opening "." anew gives a separate read position, so each load starts at the first entry. A
	// duplicate of the descriptor would share its offset.
	int fd = openat(Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return errno_status();
	DIR* dir = fdopendir(fd);
	if (dir == nullptr) {
		close(fd);
		return errno_status();
	}
	struct stat self;
	// Device and inode together identify the volume's root. The hidden folder is left out only
	// there; the same name deeper down is listed.
	bool atRoot = fstat(Descriptor(), &self) == 0 && (int32)self.st_dev == volume_device()
		&& (int64)self.st_ino == root_inode();
	while (struct dirent* entry = readdir(dir)) {
		const char* name = entry->d_name;
		if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
			continue;
		if (atRoot && strcmp(name, kHiddenName) == 0)
			continue;
		entries->emplace_back(name, (int64)entry->d_ino);
	}
	// Closes fd as well, which fdopendir took over.
	closedir(dir);
	// readdir promises no order, so sorting makes listings repeatable. Names compare by byte
	// value, which puts "B" before "a".
	std::sort(entries->begin(), entries->end(),
		[](const auto& a, const auto& b) { return a.first < b.first; });
	return B_OK;
}

status_t
BDirectory::Rewind()
{
	if (InitCheck() != B_OK)
		return InitCheck();
	// Only drops the snapshot. The next iterating call reads the folder again and so sees what has
	// changed.
	fEntries.clear();
	fNext = 0;
	fLoaded = false;
	return B_OK;
}

int32
BDirectory::CountEntries() const
{
	// Counts in a list of its own, so a running iteration keeps its place. A folder that cannot be
	// read counts as 0.
	std::vector<std::pair<std::string, int64>> entries;
	if (_Load(&entries) != B_OK)
		return 0;
	return (int32)entries.size();
}

status_t
BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	entry_ref ref;
	status_t status = GetNextRef(&ref);
	if (status != B_OK) {
		// At the end of the list the entry is cleared too, so it does not keep the previous one.
		entry->Unset();
		return status;
	}
	return entry->SetTo(&ref, traverse);
}

status_t
BDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	// Taken once: entries made later do not show until Rewind, and removed ones are still
	// returned. After a failed load fLoaded stays false, so the next call tries again.
	if (!fLoaded) {
		status_t status = _Load(&fEntries);
		if (status != B_OK)
			return status;
		fLoaded = true;
		fNext = 0;
	}
	if (fNext >= fEntries.size())
		return B_ENTRY_NOT_FOUND;
	node_ref self;
	GetNodeRef(&self);
	*ref = entry_ref(self.device, self.node, fEntries[fNext++].first.c_str());
	return B_OK;
}

int32
BDirectory::GetNextDirents(node_dirent* buffer, size_t bufferSize, int32 count)
{
	if (buffer == nullptr || InitCheck() != B_OK)
		return B_BAD_VALUE;
	if (!fLoaded) {
		status_t status = _Load(&fEntries);
		if (status != B_OK)
			return status;
		fLoaded = true;
		fNext = 0;
	}
	node_ref self;
	GetNodeRef(&self);
	char* out = reinterpret_cast<char*>(buffer);
	size_t used = 0;
	int32 written = 0;
	while (written < count && fNext < fEntries.size()) {
		const std::string& name = fEntries[fNext].first;
		size_t length = offsetof(node_dirent, d_name) + name.size() + 1;
		// Rounds up to a multiple of 8, so the next record starts aligned: 37 becomes 44 & ~7 =
		// 40, and 40 stays 40.
		length = (length + 7) & ~(size_t)7;
		// fNext has not moved yet, so an entry that does not fit comes first in the next call.
		if (used + length > bufferSize)
			break;
		node_dirent* entry = reinterpret_cast<node_dirent*>(out + used);
		entry->d_dev = self.device;
		entry->d_pdev = self.device;
		entry->d_ino = fEntries[fNext].second;
		entry->d_pino = self.node;
		// The rounded length is also the distance to the next record, which a reader adds to get
		// there.
		entry->d_reclen = (uint16)length;
		memcpy(entry->d_name, name.c_str(), name.size() + 1);
		used += length;
		written++;
		fNext++;
	}
	// Keeps a full stop apart from the end of the folder, where the result is 0.
	if (written == 0 && fNext < fEntries.size())
		return B_BAD_VALUE;  // the buffer cannot hold the next entry
	return written;
}

status_t
BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	std::string full;
	status_t status = _PathOf(path, &full);
	if (status != B_OK)
		return status;
	status = check_volume(full);
	if (status != B_OK)
		return status;
	// Makes the last component only, so a missing parent is an error here, unlike in
	// create_directory. The process's umask limits the 0777.
	if (mkdir(to_real(full).c_str(), 0777) != 0)
		return errno_status();
	if (dir != nullptr)
		return dir->SetTo(full.c_str());
	BDirectory made(full.c_str());  // registers it
	return B_OK;
}

status_t
BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	std::string full;
	status_t status = _PathOf(path, &full);
	if (status != B_OK)
		return status;
	// Without failIfExists an existing file is emptied, not just opened.
	uint32 mode = B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
	BFile local;
	// When the caller wants no file object, the local one creates the file and closes it on
	// return.
	BFile* target = file != nullptr ? file : &local;
	return target->SetTo(full.c_str(), mode);
}

status_t
create_directory(const char* rawPath, mode_t mode)
{
	if (rawPath == nullptr || rawPath[0] == '\0')
		return B_BAD_VALUE;
	std::string path = normalize_path(rawPath);
	status_t status = check_volume(path);
	if (status != B_OK)
		return status;
	std::string partial;
	size_t i = 0;
	while (i < path.size()) {
		// Each round ends one component further: "/x/a/b" gives "/x" (j = 2), "/x/a" (j = 4) and,
		// with no slash left, "/x/a/b" (j = 6).
		size_t j = path.find('/', i + 1);
		if (j == std::string::npos)
			j = path.size();
		partial = path.substr(0, j);
		i = j;
		// These two are taken as given, so no mkdir is tried on them.
		if (partial == B_BOOT_PATH || partial == "/")
			continue;
		std::string real = to_real(partial);
		if (mkdir(real.c_str(), mode) != 0) {
			// An existing component is fine as long as it is a folder, which also covers another
			// process making it at the same moment. stat follows links, so a link to a folder
			// passes.
			if (errno != EEXIST)
				return errno_status();
			struct stat st;
			if (stat(real.c_str(), &st) != 0)
				return errno_status();
			if (!S_ISDIR(st.st_mode))
				return B_NOT_A_DIRECTORY;
		}
	}
	BDirectory made(path.c_str());  // registers it
	// Opening the finished path also gives the final status; the parents made on the way are not
	// opened here.
	return made.InitCheck();
}
