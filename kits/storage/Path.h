#pragma once

#include <string>

#include "EntryRef.h"
#include "StorageDefs.h"

class BDirectory;
class BEntry;

// An absolute path. Paths in the volume keep their "/boot/..." form.
class BPath {
public:
	BPath();
	BPath(const BPath& path);
	BPath(const entry_ref* ref);
	BPath(const BEntry* entry);
	BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
	BPath(const BDirectory* dir, const char* leaf, bool normalize = false);
	~BPath();

	status_t InitCheck() const { return fStatus; }

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	// A relative path is taken from the working directory; normalize also
	// resolves links (the path must then exist).
	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BDirectory* dir, const char* leaf, bool normalize = false);
	void Unset();

	status_t Append(const char* path, bool normalize = false);

	// Null while unset.
	const char* Path() const;
	const char* Leaf() const;
	status_t GetParent(BPath* path) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }
	bool operator!=(const char* path) const { return !(*this == path); }
	BPath& operator=(const BPath& other);
	BPath& operator=(const char* path);

private:
	std::string fPath;
	status_t fStatus = B_NO_INIT;
};
