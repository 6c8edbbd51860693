/*
 * Keeps an account's list of taken UIDLs as one flattened message at the start of the account
 * file, with a copy in memory. Read fills that copy, and Append then extends the file by a single
 * field and patches the header, falling back to _WriteEntries when it cannot. The file must be
 * opened first, and Read should come before Append, which otherwise knows no earlier entries and
 * writes a store holding just the new one. fHeader, fSize and fCount describe the store on disk
 * and change only after a write has succeeded.
 */
#include "CUIDLStore.h"

#include <cstring>
#include <sys/file.h>
#include <unistd.h>

#include "DataIO.h"
#include "Message.h"

namespace {

// The flattened header: magic, version and flags, then the total size at
// offset 8, the what code at 12 and the field count at 16, little-endian.
const size_t kHeaderSize = 20;
const size_t kSizeOffset = 8;
const size_t kCountOffset = 16;
// A store beyond this is not read (a damaged file, not a mailbox).
const off_t kMaxStoreSize = 256 * 1024 * 1024;

// The top byte is made unsigned before the shift so that it cannot run into the sign bit. The
// bytes 20, 0, 0, 0 give 20.
uint32
GetLE32(const char* data)
{
	const uint8* bytes = (const uint8*)data;
	return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | ((uint32)bytes[3] << 24);
}

void
PutLE32(char* data, uint32 value)
{
	// The lowest byte goes first: 300 is stored as 44, 1, 0, 0.
	for (int i = 0; i < 4; i++)
		data[i] = (char)((value >> (8 * i)) & 0xff);
}

std::string
FlattenOne(const std::string& name, const std::string& value)
{
	// An empty name gives a message without fields, which is the bare header. Any failure gives an
	// empty string, which callers notice by its size.
	BMessage message(0);
	if (!name.empty())
		message.AddString(name.c_str(), value.c_str());
	ssize_t size = message.FlattenedSize();
	std::string bytes(size > 0 ? size : 0, '\0');
	if (size <= 0 || message.Flatten(bytes.data(), size) != B_OK)
		return std::string();
	return bytes;
}

// Whether appending a field's bytes and patching size and count gives what
// flattening the larger message gives. Checked once, so that appends never
// write a store the message code would not read back.
bool
AppendingMatchesFlattening()
{
	// The test builds a one-field store by hand, from the empty header with its size and count
	// patched plus the bytes after the header of a real one, and compares it with the real one.
	// The static keeps the result for later calls.
	static const bool sMatches = [] {
		std::string empty = FlattenOne("", "");
		std::string one = FlattenOne("uidl-check", "uidl-check");
		if (empty.size() != kHeaderSize || one.size() <= kHeaderSize)
			return false;
		std::string patched = empty;
		PutLE32(patched.data() + kSizeOffset, (uint32)one.size());
		PutLE32(patched.data() + kCountOffset, 1);
		patched.append(one, kHeaderSize, std::string::npos);
		BMessage back;
		return patched == one && GetLE32(empty.data() + kSizeOffset) == kHeaderSize
			&& back.Unflatten(patched.data(), patched.size()) == B_OK;
	}();
	return sMatches;
}

}  // namespace

CUIDLStore::~CUIDLStore()
{
	Close();
}

status_t
CUIDLStore::Open(const entry_ref& account)
{
	Close();
	return fFile.SetTo(&account, B_READ_WRITE);
}

void
CUIDLStore::Close()
{
	fFile.Unset();
	fOnDisk = false;
	fHeader.clear();
	fSize = 0;
	fCount = 0;
	fNames.clear();
	fEntries.clear();
}

bool
CUIDLStore::LockAccount()
{
	int fd = fFile.Dup();
	if (fd < 0)
		return false;
	// The lock belongs to the open file, which fFile keeps until Close.
	bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
	close(fd);
	return locked;
}

bool
CUIDLStore::IsStorable(const std::string& uidl)
{
	// The names are passed on as C strings, so a NUL inside would cut a UIDL short and could make
	// two of them look alike.
	return !uidl.empty() && uidl.size() <= B_FIELD_NAME_LENGTH
		&& memchr(uidl.data(), '\0', uidl.size()) == nullptr;
}

status_t
CUIDLStore::Read(std::unordered_map<std::string, std::string>* entries)
{
	// Everything known is forgotten first. If reading then fails, fOnDisk stays false and the next
	// Append writes a whole new store.
	entries->clear();
	fOnDisk = false;
	fNames.clear();
	fEntries.clear();
	off_t size = 0;
	if (fFile.InitCheck() != B_OK)
		return B_NO_INIT;
	if (fFile.GetSize(&size) != B_OK || size < (off_t)kHeaderSize || size > kMaxStoreSize)
		return B_BAD_DATA;
	std::string data(size, '\0');
	if (fFile.ReadAt(0, data.data(), size) != size)
		return B_BAD_DATA;

	BMemoryIO input(data.data(), data.size());
	BMessage store;
	if (store.Unflatten(&input) != B_OK)
		return B_BAD_DATA;
	char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; store.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		const char* value = nullptr;
		// A field that is not a readable string gets its own name as value, because an empty one
		// would mark it as a pending deletion.
		if (type != B_STRING_TYPE || store.FindString(name, &value) != B_OK)
			value = name;
		(*entries)[name] = value;
		fNames.insert(name);
		fEntries.emplace_back(name, value);
	}
	fOnDisk = true;
	// The position after unflattening is the end of the store, not of the file. With a store of
	// 300 bytes in a file of 500, the next field is written at 300, over the ignored rest.
	fSize = input.Position();
	fCount = (uint32)fEntries.size();
	fHeader.assign(data, 0, kHeaderSize);
	return B_OK;
}

status_t
CUIDLStore::Append(const std::string& uidl, bool deletePending)
{
	if (fFile.InitCheck() != B_OK)
		return B_NO_INIT;
	if (!IsStorable(uidl))
		return B_BAD_VALUE;
	// The value is not compared, so a UIDL already recorded keeps its old mark even when
	// deletePending differs.
	if (fNames.count(uidl) > 0)
		return B_OK;
	std::string value = deletePending ? std::string() : uidl;
	if (!fOnDisk || !AppendingMatchesFlattening()) {
		std::vector<std::pair<std::string, std::string>> entries = fEntries;
		entries.emplace_back(uidl, value);
		return _WriteEntries(entries);
	}

	std::string one = FlattenOne(uidl, value);
	if (one.size() <= kHeaderSize)
		return B_NO_MEMORY;
	size_t fieldSize = one.size() - kHeaderSize;
	// The field first: until the header counts it, readers stop before it.
	ssize_t written = fFile.WriteAt(fSize, one.data() + kHeaderSize, fieldSize);
	if (written != (ssize_t)fieldSize)
		return written < 0 ? (status_t)written : B_DEVICE_FULL;
	std::string header = fHeader;
	// With a store of 300 bytes and 4 fields, a new field of 40 bytes makes the size 340 and the
	// count 5. Both go out in one write of 12 bytes, along with the unchanged what code between
	// them.
	PutLE32(header.data() + kSizeOffset, (uint32)(fSize + fieldSize));
	PutLE32(header.data() + kCountOffset, fCount + 1);
	written = fFile.WriteAt(kSizeOffset, header.data() + kSizeOffset,
		kHeaderSize - kSizeOffset);
	if (written != (ssize_t)(kHeaderSize - kSizeOffset))
		return written < 0 ? (status_t)written : B_DEVICE_FULL;
	// Reached only after both writes. If the field's write failed, fSize is unchanged and the next
	// append starts at the same place again.
	fHeader = header;
	fSize += fieldSize;
	fCount++;
	fNames.insert(uidl);
	fEntries.emplace_back(uidl, value);
	return B_OK;
}

status_t
CUIDLStore::Write(const std::vector<std::string>& uidls)
{
	std::vector<std::pair<std::string, std::string>> entries;
	entries.reserve(uidls.size());
	// Each value is the UIDL itself, so a store written here holds no pending deletions.
	for (const std::string& uidl : uidls)
		entries.emplace_back(uidl, uidl);
	return _WriteEntries(entries);
}

status_t
CUIDLStore::_WriteEntries(const std::vector<std::pair<std::string, std::string>>& entries)
{
	if (fFile.InitCheck() != B_OK)
		return B_NO_INIT;
	BMessage store(0);
	std::unordered_set<std::string> names;
	std::vector<std::pair<std::string, std::string>> kept;
	for (const auto& entry : entries) {
		// Names that cannot be stored are left out, and of duplicates the first one wins; a second
		// AddString would add another value to the same field.
		if (!IsStorable(entry.first) || !names.insert(entry.first).second)
			continue;
		if (store.AddString(entry.first.c_str(), entry.second.c_str()) != B_OK)
			return B_NO_MEMORY;
		kept.push_back(entry);
	}
	ssize_t size = store.FlattenedSize();
	if (size < (ssize_t)kHeaderSize)
		return B_ERROR;
	std::string bytes(size, '\0');
	status_t status = store.Flatten(bytes.data(), size);
	if (status != B_OK)
		return status;
	// From the start over the old content, without truncating: what follows
	// the new store is ignored by readers.
	ssize_t written = fFile.WriteAt(0, bytes.data(), size);
	if (written != size) {
		// The start of the file may now be half overwritten, so the next Append must write
		// everything again. fEntries still holds the earlier entries for that.
		fOnDisk = false;
		return written < 0 ? (status_t)written : B_DEVICE_FULL;
	}
	fOnDisk = true;
	fHeader.assign(bytes, 0, kHeaderSize);
	fSize = size;
	fCount = (uint32)kept.size();
	fNames = std::move(names);
	fEntries = std::move(kept);
	return B_OK;
}
