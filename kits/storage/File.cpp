/*
 * Reads, writes and resizes a regular file through the descriptor that BNode holds. The SetTo
 * overloads end in _OpenFile, which turns the open mode into open flags and refuses what is not a
 * regular file. A successful change sets fDirty and calls _Written, which passes the inode to the
 * index of the shared Context; Unset, also run by the destructor, makes up for a change not yet
 * reported.
 */
#include "File.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"
#include "private/Context.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

BFile::BFile() = default;

// fDirty is not copied, so a pending report stays with the source.
BFile::BFile(const BFile& file)
	: BNode(file), BPositionIO(), fMode(file.fMode)
{
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
}

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode)
{
	SetTo(dir, path, openMode);
}

BFile::~BFile()
{
	Unset();
}

BFile&
BFile::operator=(const BFile& file)
{
	if (this != &file) {
		Unset();
		BNode::operator=(file);
		fMode = file.fMode;
	}
	return *this;
}

void
BFile::Unset()
{
	// Goes first because it still needs the open node, which BNode::Unset gives up.
	_Written();
	BNode::Unset();
	fMode = 0;
	fDirty = false;
}

status_t
BFile::_OpenFile(const std::string& path, uint32 openMode)
{
	Unset();
	int flags;
	// The access mode is the low two bits, and 3 is refused. For example 0x0501 gives O_WRONLY,
	// O_CREAT and O_TRUNC; B_FAIL_IF_EXISTS has no effect without B_CREATE_FILE.
	switch (openMode & B_ACCESS_MODE_MASK) {
		case B_READ_ONLY: flags = O_RDONLY; break;
		case B_WRITE_ONLY: flags = O_WRONLY; break;
		case B_READ_WRITE: flags = O_RDWR; break;
		default: return fStatus = B_BAD_VALUE;
	}
	if (openMode & B_CREATE_FILE) {
		flags |= O_CREAT;
		if (openMode & B_FAIL_IF_EXISTS)
			flags |= O_EXCL;
	}
	if (openMode & B_ERASE_FILE)
		flags |= O_TRUNC;
	if (openMode & B_OPEN_AT_END)
		flags |= O_APPEND;
	status_t status = _Open(path, flags);
	if (status != B_OK)
		return status;
	if (!IsRegularFile()) {
		BNode::Unset();
		return fStatus = B_IS_A_DIRECTORY;
	}
	fMode = openMode;
	// Emptying the file is a change too, reported with the next write or resize, or at the latest
	// by Unset.
	if (openMode & B_ERASE_FILE)
		fDirty = true;
	return B_OK;
}

status_t
BFile::SetTo(const char* path, uint32 openMode)
{
	if (path == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return _OpenFile(normalize_path(path), openMode);
}

status_t
BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path;
	status_t status = resolve_ref(*ref, &path);
	if (status != B_OK)
		return fStatus = status;
	return _OpenFile(path, openMode);
}

status_t
BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(&ref, openMode);
}

status_t
BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
	Unset();
	BEntry entry(dir, path);
	status_t status = entry.InitCheck();
	if (status != B_OK)
		return fStatus = status;
	return SetTo(&entry, openMode);
}

bool
BFile::IsReadable() const
{
	// An unset file has mode 0, which equals B_READ_ONLY, so the InitCheck below is what makes it
	// unreadable.
	uint32 access = fMode & B_ACCESS_MODE_MASK;
	return InitCheck() == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool
BFile::IsWritable() const
{
	uint32 access = fMode & B_ACCESS_MODE_MASK;
	return InitCheck() == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

void
BFile::_Written()
{
	// Outside the volume nothing is reported and the flag stays set.
	if (!fDirty || InitCheck() != B_OK || !InVolume())
		return;
	fDirty = false;
	if (Context* c = context())
		c->index.MarkDirty(Inode());
}

ssize_t
BFile::Read(void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	checkpoint();
	ssize_t result;
	// A read interrupted by a signal is repeated; a short count is returned as it is, and 0 means
	// the end of the file.
	do
		result = read(Descriptor(), buffer, size);
	while (result < 0 && errno == EINTR);
	return result < 0 ? errno_status() : result;
}

ssize_t
BFile::Write(const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	checkpoint();
	ssize_t result;
	do
		result = write(Descriptor(), buffer, size);
	while (result < 0 && errno == EINTR);
	if (result < 0)
		return errno_status();
	fDirty = true;
	_Written();
	return result;
}

ssize_t
BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	if (position < 0)
		return B_BAD_VALUE;
	checkpoint();
	ssize_t result;
	do
		result = pread(Descriptor(), buffer, size, position);
	while (result < 0 && errno == EINTR);
	return result < 0 ? errno_status() : result;
}

ssize_t
BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	if (position < 0)
		return B_BAD_VALUE;
	checkpoint();
	// A file opened with B_OPEN_AT_END ignores position here: on Linux pwrite appends when
	// O_APPEND is set.
	ssize_t result;
	do
		result = pwrite(Descriptor(), buffer, size, position);
	while (result < 0 && errno == EINTR);
	if (result < 0)
		return errno_status();
	fDirty = true;
	_Written();
	return result;
}

off_t
BFile::Seek(off_t position, uint32 seekMode)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	// seekMode goes to lseek unchanged, so its values have to match SEEK_SET, SEEK_CUR and
	// SEEK_END.
	off_t result = lseek(Descriptor(), position, (int)seekMode);
	return result < 0 ? (off_t)errno_status() : result;
}

off_t
BFile::Position() const
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	off_t result = lseek(Descriptor(), 0, SEEK_CUR);
	return result < 0 ? (off_t)errno_status() : result;
}

status_t
BFile::SetSize(off_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	if (size < 0)
		return B_BAD_VALUE;
	checkpoint();
	// Growing fills the new part with zeros; the read and write position stays where it was, even
	// past a new end.
	if (ftruncate(Descriptor(), size) != 0)
		return errno_status();
	fDirty = true;
	_Written();
	return B_OK;
}

status_t
BFile::GetSize(off_t* size) const
{
	return BNode::GetSize(size);
}
