/*
 * Answers single questions about a node (its kind, owner, size, times and volume) by asking
 * GetStat for a fresh stat and picking out one field. No result is kept, so two calls in a row may
 * see different states of the node. When the stat fails, the kind tests answer false and the
 * getters hand back its status.
 */
#include "Statable.h"

#include "Volume.h"

bool
BStatable::IsFile() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool
BStatable::IsDirectory() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool
BStatable::IsSymLink() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t
BStatable::GetNodeRef(node_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	struct stat st;
	status_t status = GetStat(&st);
	if (status != B_OK)
		return status;
	ref->device = (int32)st.st_dev;
	ref->node = (int64)st.st_ino;
	return B_OK;
}

status_t
BStatable::GetOwner(uid_t* owner) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*owner = st.st_uid;
	return status;
}

status_t
BStatable::GetPermissions(mode_t* permissions) const
{
	struct stat st;
	// Keeps the twelve low bits: rwx for user, group and others, plus setuid, setgid and sticky. A
	// regular file with st_mode 0100644 gives 0644.
	status_t status = GetStat(&st);
	if (status == B_OK)
		*permissions = st.st_mode & 07777;
	return status;
}

status_t
BStatable::GetSize(off_t* size) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*size = st.st_size;
	return status;
}

status_t
BStatable::GetModificationTime(time_t* mtime) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*mtime = st.st_mtime;
	return status;
}

status_t
BStatable::GetCreationTime(time_t* ctime) const
{
	// The base class's _BirthTime refuses, so without an override the stat decides: a change time
	// of 200 and a modification time of 150 give 150.
	if (_BirthTime(ctime) == B_OK)
		return B_OK;
	// No birth time: the older of the change and modification times.
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*ctime = st.st_ctime < st.st_mtime ? st.st_ctime : st.st_mtime;
	return status;
}

status_t
BStatable::GetAccessTime(time_t* atime) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*atime = st.st_atime;
	return status;
}

status_t
BStatable::GetVolume(BVolume* volume) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status != B_OK)
		return status;
	return volume->SetTo((int32)st.st_dev);
}

status_t
BStatable::_BirthTime(time_t*) const
{
	return B_UNSUPPORTED;
}
