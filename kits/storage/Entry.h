#pragma once

#include <string>

#include "EntryRef.h"
#include "Statable.h"
#include "StorageDefs.h"

class BDirectory;
class BPath;

// A location in the file system: a directory and a name. The entry need not
// exist, but its directory must. It follows the renames of its folders.
class BEntry : public BStatable {
public:
	BEntry();
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const char* path, bool traverse = false);
	BEntry(const BEntry& entry);
	~BEntry() override;

	status_t InitCheck() const { return fStatus; }
	bool Exists() const;
	status_t GetStat(struct stat* st) const override;

	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const char* path, bool traverse = false);
	void Unset();

	status_t GetRef(entry_ref* ref) const;
	status_t GetPath(BPath* path) const;
	status_t GetParent(BEntry* entry) const;
	status_t GetParent(BDirectory* dir) const;
	// buffer holds at least B_FILE_NAME_LENGTH bytes.
	status_t GetName(char* buffer) const;

	// A new name in the same folder. B_FILE_EXISTS when the name is taken
	// (without clobber); B_BAD_VALUE for a name with "/", B_NAME_TOO_LONG.
	status_t Rename(const char* name, bool clobber = false);
	// Into another folder, under a new name or the same one.
	status_t MoveTo(BDirectory* dir, const char* name = nullptr, bool clobber = false);
	// Removes a file, a link or an empty folder; the entry stays set.
	status_t Remove();

	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }
	BEntry& operator=(const BEntry& other);

private:
	status_t _SetPath(const char* path, bool traverse);
	status_t _Path(std::string* path) const;
	status_t _Move(const std::string& directory, const char* name, bool clobber);

	status_t fStatus = B_NO_INIT;
	entry_ref fRef;
};

// The ref of an entry named by a path (the entry need not exist).
status_t get_ref_for_path(const char* path, entry_ref* ref);
