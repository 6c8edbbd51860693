#pragma once

#include <ctime>
#include <sys/stat.h>

#include "NodeRef.h"
#include "SupportDefs.h"

class BVolume;

// What BEntry and BNode share: the stat of the node they stand for.
class BStatable {
public:
	virtual ~BStatable() = default;

	virtual status_t GetStat(struct stat* st) const = 0;

	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetNodeRef(node_ref* ref) const;
	status_t GetOwner(uid_t* owner) const;
	status_t GetPermissions(mode_t* permissions) const;
	status_t GetSize(off_t* size) const;
	status_t GetModificationTime(time_t* mtime) const;
	status_t GetCreationTime(time_t* ctime) const;
	status_t GetAccessTime(time_t* atime) const;
	status_t GetVolume(BVolume* volume) const;

protected:
	// The birth time where the file system keeps one.
	virtual status_t _BirthTime(time_t* time) const;
};
