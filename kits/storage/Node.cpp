/*
 * Gives access to a file, folder or link through one open descriptor. The SetTo forms turn their
 * argument into a path and end in _Open, which fills the members once its fallible steps have
 * worked; copies go through _Reopen. Attribute reads pass through _ReadValue, while writes,
 * removals and renames pass through _StoreValue, which also informs the watcher and the index.
 * Values travel between these as one string that packs the type code with the bytes, so readers
 * split it before using the data.
 */
#include "Node.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"
#include "TypeConstants.h"
#include "private/AttributeIO.h"
#include "private/Context.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

BNode::BNode() = default;

BNode::BNode(const entry_ref* ref)
{
	SetTo(ref);
}

BNode::BNode(const BEntry* entry)
{
	SetTo(entry);
}

BNode::BNode(const char* path)
{
	SetTo(path);
}

BNode::BNode(const BDirectory* dir, const char* path)
{
	SetTo(dir, path);
}

BNode::BNode(const BNode& node)
	: BStatable()
{
	_Reopen(node);
}

BNode::~BNode()
{
	Unset();
}

// Self-assignment is skipped because _Reopen begins by closing this object's descriptor, the very
// one it would copy from.
BNode&
BNode::operator=(const BNode& other)
{
	if (this != &other)
		_Reopen(other);
	return *this;
}

void
BNode::Unset()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fPathOnly = false;
	fOpenFlags = 0;
	fInVolume = false;
	fIndexed = false;
	fRegular = false;
	fDevice = -1;
	fInode = -1;
	fRef = entry_ref();
	fAttrNames.clear();
	fNextAttr = 0;
	fAttrsListed = false;
	fStatus = B_NO_INIT;
}

// A source that is not set passes on its status. The attribute listing is not copied, so the copy
// starts again from the first name.
status_t
BNode::_Reopen(const BNode& other)
{
	Unset();
	if (other.fStatus != B_OK || other.fFd < 0)
		return fStatus = other.fStatus == B_OK ? B_NO_INIT : other.fStatus;
	char procPath[64];
	snprintf(procPath, sizeof(procPath), "/proc/self/fd/%d", other.fFd);
	// fOpenFlags still holds the flags of the first open. Repeating O_TRUNC would empty the file,
	// and O_CREAT with O_EXCL would fail because it exists.
	int flags = other.fOpenFlags & ~(O_CREAT | O_EXCL | O_TRUNC);
	if (other.fPathOnly)
		flags = O_PATH | O_CLOEXEC;
	// When this open succeeds, the copy has a file position of its own; the dup used otherwise
	// shares the position with other.
	int fd = open(procPath, flags);
	if (fd < 0)
		fd = dup(other.fFd);
	if (fd < 0)
		return fStatus = errno_status();
	fFd = fd;
	fPathOnly = other.fPathOnly;
	fOpenFlags = other.fOpenFlags;
	fInVolume = other.fInVolume;
	fIndexed = other.fIndexed;
	fRegular = other.fRegular;
	fDevice = other.fDevice;
	fInode = other.fInode;
	fRef = other.fRef;
	return fStatus = B_OK;
}

// A failure leaves the object unset with the reason in fStatus, and created is written only on
// success.
status_t
BNode::_Open(const std::string& path, int flags, bool* created)
{
	Unset();
	if (path.empty())
		return fStatus = B_BAD_VALUE;
	status_t status = check_volume(path);
	if (status != B_OK)
		return fStatus = status;
	if (path.size() >= B_PATH_NAME_LENGTH)
		return fStatus = B_NAME_TOO_LONG;
	std::string real = to_real(path);
	flags |= O_CLOEXEC;
	checkpoint();
	int fd = -1;
	bool madeIt = false;
	if ((flags & O_CREAT) != 0 && (flags & O_EXCL) == 0) {
		// Find out whether the file is new, for the index.
		for (int tries = 0; tries < 8 && fd < 0; tries++) {
			// With O_EXCL the open fails if the name exists, so success proves that this call made
			// the file. On EEXIST the second open takes the existing file; if that was deleted
			// meanwhile, it gives ENOENT and the pair is tried again, up to eight times.
			fd = open(real.c_str(), flags | O_EXCL, 0666);
			if (fd >= 0) {
				madeIt = true;
				break;
			}
			if (errno != EEXIST)
				break;
			fd = open(real.c_str(), flags & ~O_CREAT);
			if (fd < 0 && errno != ENOENT)
				break;
		}
	} else {
		fd = open(real.c_str(), flags, 0666);
		madeIt = fd >= 0 && (flags & O_CREAT) != 0;
	}
	// Only opens without write or create flags may fall back to an O_PATH descriptor, which cannot
	// read or write contents. A writer gets the error instead.
	bool pathOnly = false;
	if (fd < 0 && (errno == ELOOP || errno == EACCES || errno == ENXIO)
		&& (flags & (O_WRONLY | O_RDWR | O_CREAT)) == 0) {
		// A link or an unreadable node: attributes still work through the path.
		fd = open(real.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
		pathOnly = fd >= 0;
	}
	if (fd < 0)
		return fStatus = errno_status();
	struct stat st;
	if (fstat(fd, &st) != 0) {
		// The error is taken before close, which may change errno.
		status = errno_status();
		close(fd);
		return fStatus = status;
	}
	entry_ref ref;
	status = ref_for_path(path, &ref);
	if (status != B_OK) {
		close(fd);
		return fStatus = status;
	}
	fFd = fd;
	fPathOnly = pathOnly;
	fOpenFlags = flags;
	fDevice = (int32)st.st_dev;
	fInode = (int64)st.st_ino;
	fRegular = S_ISREG(st.st_mode);
	fInVolume = in_volume(path);
	fIndexed = fInVolume && fRegular && !in_hidden(path);
	fRef = std::move(ref);
	if (created != nullptr)
		*created = madeIt;
	// A folder is entered in the registry under its device and inode, and entered again when it is
	// known there by another path, as after a rename.
	if (S_ISDIR(st.st_mode)) {
		Context* c = context();
		std::string known;
		if (c != nullptr && (!c->registry.Path(fDevice, fInode, &known) || known != path))
			c->registry.Add(path, fDevice, fInode);
	}
	if (madeIt && fIndexed) {
		if (Context* c = context())
			c->index.FileCreated(fRef.directory, fRef.name);
	}
	return fStatus = B_OK;
}

status_t
BNode::SetTo(const char* path)
{
	if (path == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	// O_NOFOLLOW makes a link fail to open, which leads _Open to its path-only fallback and so to
	// the link itself. O_NONBLOCK keeps a pipe without a writer from blocking the open.
	return _Open(normalize_path(path), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}

status_t
BNode::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path;
	status_t status = resolve_ref(*ref, &path);
	if (status != B_OK)
		return fStatus = status;
	return _Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}

status_t
BNode::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(&ref);
}

status_t
BNode::SetTo(const BDirectory* dir, const char* path)
{
	Unset();
	BEntry entry(dir, path);
	status_t status = entry.InitCheck();
	if (status != B_OK)
		return fStatus = status;
	return SetTo(&entry);
}

status_t
BNode::GetStat(struct stat* st) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (st == nullptr)
		return B_BAD_VALUE;
	if (fstat(fFd, st) != 0)
		return errno_status();
	return B_OK;
}

status_t
BNode::_BirthTime(time_t* time) const
{
	if (fStatus != B_OK)
		return fStatus;
	struct statx stx;
	// The returned mask has STATX_BTIME only when the file system supplied a birth time, so the
	// success of statx is not enough.
	if (statx(fFd, "", AT_EMPTY_PATH, STATX_BTIME, &stx) != 0 || (stx.stx_mask & STATX_BTIME) == 0)
		return B_UNSUPPORTED;
	*time = (time_t)stx.stx_btime.tv_sec;
	return B_OK;
}

status_t
BNode::Sync()
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	checkpoint();
	if (fPathOnly)
		return B_OK;
	// EINVAL comes from special files that cannot be synced and counts as success.
	if (fsync(fFd) != 0 && errno != EINVAL)
		return errno_status();
	return B_OK;
}

status_t
BNode::_ReadValue(const char* name, std::string* value) const
{
	AttrNode node;
	node.fd = fFd;
	node.pathOnly = fPathOnly;
	node.device = fDevice;
	node.inode = fInode;
	node.inVolume = fInVolume;
	return read_attr_value(node, name, value);
}

// A null value removes the attribute. The order is: find the file's folder, take the index lock,
// announce the change, make it, report the outcome, update the index row. Without a context only
// the attribute itself changes.
status_t
BNode::_StoreValue(const char* name, const std::string* value)
{
	AttrNode node;
	node.fd = fFd;
	node.pathOnly = fPathOnly;
	node.device = fDevice;
	node.inode = fInode;
	node.inVolume = fInVolume;

	Context* c = context();
	bool indexed = c != nullptr && fIndexed;
	// Where the file is now, for the index row (looked up before the index
	// lock, since it may wait for the watcher).
	int64 directory = -1;
	// directory stays -1 when the ref no longer leads to this inode, as after a move or a
	// replacement, so the index is not given a stale folder.
	if (indexed) {
		std::string path;
		struct stat st;
		if (resolve_ref(fRef, &path) == B_OK && lstat(to_real(path).c_str(), &st) == 0
			&& (int64)st.st_ino == fInode)
			directory = fRef.directory;
	}
	// Held from before the write until the index row is updated, so two threads changing one
	// indexed file here update the index in the order of their writes.
	std::unique_lock<std::recursive_mutex> lock;
	if (indexed)
		lock = std::unique_lock<std::recursive_mutex>(c->database.Lock());
	int64 token = 0;
	// The token ties this announcement to AttributeDone, which is called for failed changes too.
	if (c != nullptr)
		token = c->watcher.AttributeChanging(fDevice, fInode, fRef.directory, fRef.name, name);
	bool touched = false;
	status_t status = value != nullptr ? write_attr_value(node, name, *value, &touched)
		: remove_attr_value(node, name, &touched);
	if (c != nullptr)
		c->watcher.AttributeDone(token, status == B_OK, touched);
	if (status == B_OK && indexed) {
		struct stat st;
		if (fstat(fFd, &st) == 0)
			c->index.AttributeChanged(fInode, directory, fRef.name, st, name, value);
	}
	if (lock.owns_lock())
		lock.unlock();
	// The notice of this change goes out now, before anything this thread
	// does next (the watcher would otherwise report it in its own time).
	if (c != nullptr && status == B_OK)
		c->watcher.Sync();
	return status;
}

ssize_t
BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer, size_t length)
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	if (name == nullptr || (buffer == nullptr && length > 0) || offset < 0)
		return B_BAD_VALUE;
	// The offset is compared with what length leaves over instead of being added to it, so a huge
	// offset cannot wrap round.
	if (length > kMaxAttrValue || (size_t)offset > kMaxAttrValue - length)
		return B_BAD_VALUE;
	checkpoint();
	std::string value;
	if (offset == 0)
		value = make_attr_value(type, buffer, length);
	else {
		std::string old;
		std::string data;
		if (_ReadValue(name, &old) == B_OK) {
			type_code oldType;
			const char* oldData;
			size_t oldSize;
			split_attr_value(old, &oldType, &oldData, &oldSize);
			data.assign(oldData, oldSize);
		}
		// Bytes outside the patch are kept and a gap is filled with zeros. On a value of 4 bytes,
		// writing 2 at offset 1 leaves 4 bytes; at offset 6 it gives 8, with bytes 4 and 5 zero.
		if (data.size() < (size_t)offset + length)
			data.resize((size_t)offset + length, '\0');
		if (length > 0)
			memcpy(data.data() + offset, buffer, length);
		value = make_attr_value(type, data.data(), data.size());
	}
	status_t status = _StoreValue(name, &value);
	return status == B_OK ? (ssize_t)length : status;
}

ssize_t
BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer, size_t length) const
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	if (name == nullptr || (buffer == nullptr && length > 0) || offset < 0)
		return B_BAD_VALUE;
	checkpoint();
	std::string value;
	status_t status = _ReadValue(name, &value);
	if (status != B_OK)
		return status;
	type_code type;
	const char* data;
	size_t size;
	split_attr_value(value, &type, &data, &size);
	if ((size_t)offset >= size)
		return 0;
	// The check above keeps this subtraction from wrapping. A value of 10 bytes read from offset 8
	// with length 5 gives 2 bytes.
	size_t count = size - offset < length ? size - offset : length;
	memcpy(buffer, data + offset, count);
	return (ssize_t)count;
}

status_t
BNode::RemoveAttr(const char* name)
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	if (name == nullptr)
		return B_BAD_VALUE;
	checkpoint();
	return _StoreValue(name, nullptr);
}

status_t
BNode::RenameAttr(const char* oldName, const char* newName)
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	if (oldName == nullptr || newName == nullptr)
		return B_BAD_VALUE;
	std::string value;
	status_t status = _ReadValue(oldName, &value);
	if (status != B_OK)
		return status;
	// Compared after the read, so renaming a missing attribute to itself still reports the error.
	if (strcmp(oldName, newName) == 0)
		return B_OK;
	// The new name is stored before the old one is removed, so a failure in between leaves both,
	// not neither. The type code moves along inside value, and an attribute already called newName
	// is overwritten.
	status = _StoreValue(newName, &value);
	if (status != B_OK)
		return status;
	return _StoreValue(oldName, nullptr);
}

status_t
BNode::GetAttrInfo(const char* name, attr_info* info) const
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	if (name == nullptr || info == nullptr)
		return B_BAD_VALUE;
	checkpoint();
	std::string value;
	status_t status = _ReadValue(name, &value);
	if (status != B_OK)
		return status;
	const char* data;
	size_t size;
	split_attr_value(value, &info->type, &data, &size);
	info->size = (off_t)size;
	return B_OK;
}

// The first call lists the names and later calls hand them out one by one, so attributes added
// meanwhile appear only after RewindAttrs. A failed listing is tried again at the next call.
status_t
BNode::GetNextAttrName(char* buffer)
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	if (buffer == nullptr)
		return B_BAD_VALUE;
	checkpoint();
	if (!fAttrsListed) {
		AttrNode node;
		node.fd = fFd;
		node.pathOnly = fPathOnly;
		node.device = fDevice;
		node.inode = fInode;
		node.inVolume = fInVolume;
		status_t status = list_attr_names(node, &fAttrNames);
		if (status != B_OK)
			return status;
		fAttrsListed = true;
		fNextAttr = 0;
	}
	if (fNextAttr >= fAttrNames.size())
		return B_ENTRY_NOT_FOUND;
	snprintf(buffer, B_ATTR_NAME_LENGTH, "%s", fAttrNames[fNextAttr++].c_str());
	return B_OK;
}

status_t
BNode::RewindAttrs()
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	fAttrsListed = false;
	fAttrNames.clear();
	fNextAttr = 0;
	return B_OK;
}

status_t
BNode::WriteAttrString(const char* name, const BString* data)
{
	if (data == nullptr)
		return B_BAD_VALUE;
	// The extra byte stores the NUL, which ReadAttrString drops again: "abc" takes 4 bytes and
	// comes back with length 3.
	ssize_t written = WriteAttr(name, B_STRING_TYPE, 0, data->String(), data->Length() + 1);
	return written < 0 ? (status_t)written : B_OK;
}

status_t
BNode::ReadAttrString(const char* name, BString* result) const
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	if (name == nullptr || result == nullptr)
		return B_BAD_VALUE;
	std::string value;
	status_t status = _ReadValue(name, &value);
	if (status != B_OK)
		return status;
	type_code type;
	const char* data;
	size_t size;
	split_attr_value(value, &type, &data, &size);
	if (size > 0 && data[size - 1] == '\0')
		size--;
	result->SetTo(data, (int32)size);
	return B_OK;
}

// The caller owns the new descriptor and has to close it. It shares its file position with this
// node.
int
BNode::Dup()
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	int fd = fcntl(fFd, F_DUPFD_CLOEXEC, 0);
	return fd >= 0 ? fd : errno_status();
}

// Compares identity, not path, so two hard links to one file are equal.
bool
BNode::operator==(const BNode& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus == other.fStatus;
	return fDevice == other.fDevice && fInode == other.fInode;
}
