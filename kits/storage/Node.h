#pragma once

#include <string>
#include <vector>

#include "EntryRef.h"
#include "Statable.h"
#include "StorageDefs.h"
#include "String.h"
#include "TypeConstants.h"

class BDirectory;
class BEntry;

struct attr_info {
	uint32 type;
	off_t size;
};

// A file, folder or link, with its typed attributes. An attribute holds a type
// code and bytes; the type given to ReadAttr is not checked. Values too large
// for the file system are kept by the kit elsewhere, transparently.
class BNode : public BStatable {
public:
	BNode();
	BNode(const entry_ref* ref);
	BNode(const BEntry* entry);
	BNode(const char* path);
	BNode(const BDirectory* dir, const char* path);
	BNode(const BNode& node);
	~BNode() override;

	status_t InitCheck() const { return fStatus; }
	status_t GetStat(struct stat* st) const override;

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* dir, const char* path);
	void Unset();

	status_t Sync();

	// At offset 0 the value is replaced (its size becomes length and its type
	// type); a larger offset patches or extends it. Returns the bytes written.
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
		size_t length);
	// Returns the bytes read, or B_ENTRY_NOT_FOUND when there is no such attribute.
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
		size_t length) const;
	status_t RemoveAttr(const char* name);
	status_t RenameAttr(const char* oldName, const char* newName);
	status_t GetAttrInfo(const char* name, attr_info* info) const;
	// buffer holds B_ATTR_NAME_LENGTH bytes; B_ENTRY_NOT_FOUND after the last.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();
	status_t WriteAttrString(const char* name, const BString* data);
	status_t ReadAttrString(const char* name, BString* result) const;

	// A new descriptor for the node, or a negative status.
	int Dup();

	bool operator==(const BNode& other) const;
	bool operator!=(const BNode& other) const { return !(*this == other); }
	BNode& operator=(const BNode& other);

protected:
	// Opens path (program form) with the open(2) flags.
	status_t _Open(const std::string& path, int flags, bool* created = nullptr);
	status_t _Reopen(const BNode& other);
	int Descriptor() const { return fFd; }
	bool InVolume() const { return fInVolume; }
	bool IsRegularFile() const { return fRegular; }
	int64 Inode() const { return fInode; }
	const entry_ref& Ref() const { return fRef; }
	status_t fStatus = B_NO_INIT;

private:
	status_t _ReadValue(const char* name, std::string* value) const;
	status_t _BirthTime(time_t* time) const override;
	status_t _StoreValue(const char* name, const std::string* value);

	int fFd = -1;
	bool fPathOnly = false;
	int fOpenFlags = 0;
	bool fInVolume = false;
	bool fIndexed = false;  // a regular file of the volume, outside the hidden folder
	bool fRegular = false;
	int32 fDevice = -1;
	int64 fInode = -1;
	entry_ref fRef;
	std::vector<std::string> fAttrNames;  // listed at the first GetNextAttrName
	size_t fNextAttr = 0;
	bool fAttrsListed = false;
};
