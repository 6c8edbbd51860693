#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Node.h"

class BFile;

// One directory entry as GetNextDirents gives it: the entry's device and node
// and its directory's device and node, then its name.
struct node_dirent {
	int32 d_dev;
	int32 d_pdev;
	int64 d_ino;
	int64 d_pino;
	uint16 d_reclen;
	char d_name[1];
};

// A folder. Its entries come in byte order of their names, without "." and "..".
class BDirectory : public BNode {
public:
	BDirectory();
	BDirectory(const BDirectory& dir);
	BDirectory(const entry_ref* ref);
	BDirectory(const node_ref* nref);
	BDirectory(const BEntry* entry);
	BDirectory(const char* path);
	BDirectory(const BDirectory* dir, const char* path);
	~BDirectory() override;

	// A path that names anything but a directory fails (B_NOT_A_DIRECTORY).
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const node_ref* nref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* dir, const char* path);
	void Unset();

	status_t GetEntry(BEntry* entry) const;
	bool IsRootDirectory() const;

	status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
	bool Contains(const char* path, int32 nodeFlavors = B_ANY_NODE) const;
	bool Contains(const BEntry* entry, int32 nodeFlavors = B_ANY_NODE) const;
	status_t GetStatFor(const char* path, struct stat* st) const;

	// Iteration; each returns an error (B_ENTRY_NOT_FOUND) after the last entry.
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t GetNextRef(entry_ref* ref);
	// As many entries as fit in bufferSize bytes, at most count; 0 at the end.
	int32 GetNextDirents(node_dirent* buffer, size_t bufferSize, int32 count = INT32_MAX);
	status_t Rewind();
	int32 CountEntries() const;

	status_t CreateDirectory(const char* path, BDirectory* dir);
	// Without failIfExists an existing file is opened and emptied.
	status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);

	BDirectory& operator=(const BDirectory& dir);

private:
	status_t _OpenDirectory(const std::string& path);
	status_t _PathOf(const char* relative, std::string* path) const;
	status_t _Load(std::vector<std::pair<std::string, int64>>* entries) const;

	std::vector<std::pair<std::string, int64>> fEntries;  // name, inode; sorted
	size_t fNext = 0;
	bool fLoaded = false;
};

// Creates a directory and every missing parent; fails when one of them is not
// a directory.
status_t create_directory(const char* path, mode_t mode);
