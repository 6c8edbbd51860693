/*
 * Stores attribute values as "user." extended attributes and falls back to the database's overflow
 * table when the file system refuses one for lack of room. Reads try the extended attribute first
 * and the overflow row second, so a write that succeeds in one place has to clear the other.
 * Values pass through reading and writing as plain bytes; make_attr_value and split_attr_value add
 * and take off the type prefix.
 */
#include "AttributeIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/xattr.h>

#include "Context.h"
#include "StorageRoot.h"
#include "TypeConstants.h"

namespace BPrivate {
namespace storage {

const char* const kPrivateAttrPrefix = "quillbrook.";

namespace {

std::string
_XName(const char* name)
{
	return std::string("user.") + name;
}

std::string
_ProcPath(const AttrNode& node)
{
	if (node.fd < 0)
		return node.realPath;
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/fd/%d", node.fd);
	return path;
}

ssize_t
_Get(const AttrNode& node, const char* xname, void* buffer, size_t size)
{
	// The f calls do not work on an O_PATH descriptor, so such a node goes through its
	// /proc/self/fd link, which the plain call must follow to reach the node. A real path takes
	// the l call instead, so that a symlink is read itself and not its target. _Set, _Remove and
	// _List choose in the same way.
	if (node.fd >= 0 && !node.pathOnly)
		return fgetxattr(node.fd, xname, buffer, size);
	if (node.fd >= 0)
		return getxattr(_ProcPath(node).c_str(), xname, buffer, size);
	return lgetxattr(node.realPath.c_str(), xname, buffer, size);
}

int
_Set(const AttrNode& node, const char* xname, const void* value, size_t size)
{
	if (node.fd >= 0 && !node.pathOnly)
		return fsetxattr(node.fd, xname, value, size, 0);
	if (node.fd >= 0)
		return setxattr(_ProcPath(node).c_str(), xname, value, size, 0);
	return lsetxattr(node.realPath.c_str(), xname, value, size, 0);
}

int
_Remove(const AttrNode& node, const char* xname)
{
	if (node.fd >= 0 && !node.pathOnly)
		return fremovexattr(node.fd, xname);
	if (node.fd >= 0)
		return removexattr(_ProcPath(node).c_str(), xname);
	return lremovexattr(node.realPath.c_str(), xname);
}

ssize_t
_List(const AttrNode& node, char* buffer, size_t size)
{
	if (node.fd >= 0 && !node.pathOnly)
		return flistxattr(node.fd, buffer, size);
	if (node.fd >= 0)
		return listxattr(_ProcPath(node).c_str(), buffer, size);
	return llistxattr(node.realPath.c_str(), buffer, size);
}

status_t
_CheckName(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return B_BAD_VALUE;
	// Linux allows 255 bytes for a whole attribute name and "user." takes 5 of them, so a name of
	// 250 bytes passes and one of 251 does not.
	if (strlen(name) + 5 > 255)
		return B_NAME_TOO_LONG;
	return B_OK;
}

Database*
_Database()
{
	Context* c = context();
	return c != nullptr ? &c->database : nullptr;
}

// Reads one extended attribute whole, growing the buffer as needed.
template <typename Getter>
status_t
_ReadWhole(Getter get, std::string* value)
{
	// Values of up to 4096 bytes need a single call. Only ERANGE, the sign of a buffer that is too
	// small, leads into the loop below.
	char stackBuffer[4096];
	ssize_t length = get(stackBuffer, sizeof(stackBuffer));
	if (length >= 0) {
		value->assign(stackBuffer, length);
		return B_OK;
	}
	// The value may grow between measuring and reading, which gives ERANGE again; four rounds put
	// an end to the chase. Other errors leave the loop with errno still set for errno_status().
	for (int tries = 0; tries < 4 && errno == ERANGE; tries++) {
		ssize_t needed = get(nullptr, 0);
		if (needed < 0)
			break;
		value->resize(needed);
		length = get(value->data(), needed);
		if (length >= 0) {
			// The value may also have shrunk since it was measured, so the string is cut to what
			// was read.
			value->resize(length);
			return B_OK;
		}
	}
	return errno_status();
}

}  // namespace

status_t
read_attr_value(const AttrNode& node, const char* name, std::string* value)
{
	status_t status = _CheckName(name);
	if (status != B_OK)
		return status;
	std::string xname = _XName(name);
	status = _ReadWhole(
		[&](void* buffer, size_t size) { return _Get(node, xname.c_str(), buffer, size); },
		value);
	// Success and real errors end here; only a missing extended attribute is looked up in the
	// overflow table.
	if (status != B_ENTRY_NOT_FOUND)
		return status;
	Database* database = _Database();
	if (database == nullptr)
		return B_ENTRY_NOT_FOUND;
	return database->ReadOverflow(node.device, node.inode, name, value);
}

status_t
read_xattr_at(const char* realPath, const char* name, std::string* value)
{
	std::string xname = _XName(name);
	return _ReadWhole(
		[&](void* buffer, size_t size) { return lgetxattr(realPath, xname.c_str(), buffer, size); },
		value);
}

status_t
write_attr_value(const AttrNode& node, const char* name, const std::string& value, bool* touched)
{
	*touched = false;
	status_t status = _CheckName(name);
	if (status != B_OK)
		return status;
	if (value.size() > kMaxAttrValue)
		return B_BAD_VALUE;
	std::string xname = _XName(name);
	Database* database = _Database();
	if (_Set(node, xname.c_str(), value.data(), value.size()) == 0) {
		*touched = true;
		// An older overflow row would otherwise lie hidden behind the new value and could surface
		// again if the extended attribute went away.
		if (database != nullptr)
			database->RemoveOverflow(node.device, node.inode, name);
		return B_OK;
	}
	// Saved at once, because later calls may change errno. ENOSPC and E2BIG go on to the overflow
	// table; other errors are final.
	int error = errno;
	if (error != ENOSPC && error != E2BIG)
		return errno_status(error);
	// Too big for the file system: the overflow store takes it.
	if (database == nullptr)
		return error == ENOSPC ? B_DEVICE_FULL : B_NOT_SUPPORTED;
	status = database->WriteOverflow(node.device, node.inode, node.inVolume, name, value);
	// When both places fail, ENOSPC is still reported as a full device, while after E2BIG the
	// caller gets the database's own error.
	if (status != B_OK)
		return error == ENOSPC ? B_DEVICE_FULL : status;
	// Reads prefer the extended attribute, so an old, smaller value left there would hide the new
	// row. It goes only after the row is written, so a failed database write leaves the old value
	// in place.
	if (_Remove(node, xname.c_str()) == 0)
		*touched = true;
	return B_OK;
}

status_t
remove_attr_value(const AttrNode& node, const char* name, bool* touched)
{
	*touched = false;
	status_t status = _CheckName(name);
	if (status != B_OK)
		return status;
	std::string xname = _XName(name);
	bool removed = false;
	// ENODATA only means that there is no extended attribute; the value may still be in the
	// overflow table. The result is B_OK if either place held one, but *touched is set for the
	// extended attribute alone.
	if (_Remove(node, xname.c_str()) == 0) {
		removed = true;
		*touched = true;
	} else if (errno != ENODATA)
		return errno_status();
	Database* database = _Database();
	if (database != nullptr && database->RemoveOverflow(node.device, node.inode, name))
		removed = true;
	return removed ? B_OK : B_ENTRY_NOT_FOUND;
}

status_t
list_attr_names(const AttrNode& node, std::vector<std::string>* names)
{
	names->clear();
	std::string list;
	status_t status = _ReadWhole(
		[&](void* buffer, size_t size) { return _List(node, static_cast<char*>(buffer), size); },
		&list);
	// B_NOT_SUPPORTED counts as having no extended attributes, and the overflow names are still
	// added.
	if (status != B_OK && status != B_NOT_SUPPORTED)
		return status;
	size_t prefixLength = strlen(kPrivateAttrPrefix);
	// The kernel returns the names back to back, each ended by a NUL: "user.a" and "user.b" fill
	// 14 bytes and start at 0 and 7. Names outside "user." and the kit's internal ones are passed
	// over.
	for (size_t i = 0; i < list.size();) {
		const char* entry = list.c_str() + i;
		size_t length = strlen(entry);
		if (strncmp(entry, "user.", 5) == 0 && strncmp(entry + 5, kPrivateAttrPrefix,
				prefixLength) != 0)
			names->emplace_back(entry + 5);
		i += length + 1;
	}
	Database* database = _Database();
	if (database != nullptr) {
		std::vector<std::string> overflow;
		database->OverflowNames(node.device, node.inode, &overflow);
		for (std::string& name : overflow) {
			// A name can stand in both places, for example while write_attr_value is between its
			// two steps, and must be listed once.
			bool listed = false;
			for (const std::string& existing : *names)
				listed |= existing == name;
			if (!listed)
				names->push_back(std::move(name));
		}
	}
	return B_OK;
}

// *data points into value and holds only as long as that string lives unchanged.
bool
split_attr_value(const std::string& value, type_code* type, const char** data, size_t* size)
{
	if (value.size() < 4) {
		// Written by someone else without a type: raw bytes.
		*type = B_RAW_TYPE;
		*data = value.data();
		*size = value.size();
		return true;
	}
	// The lowest byte comes first: 01 02 03 04 gives type 0x04030201. Reading unsigned bytes keeps
	// those of 0x80 and above from being sign-extended.
	const uint8* bytes = reinterpret_cast<const uint8*>(value.data());
	*type = (uint32)bytes[0] | ((uint32)bytes[1] << 8) | ((uint32)bytes[2] << 16)
		| ((uint32)bytes[3] << 24);
	*data = value.data() + 4;
	*size = value.size() - 4;
	return true;
}

// Inverse of split_attr_value. Shifting the type out byte by byte gives the same layout on hosts
// of either byte order, and with size 0 data is not read, so the result is just the 4-byte prefix.
std::string
make_attr_value(type_code type, const void* data, size_t size)
{
	std::string value;
	value.resize(4 + size);
	value[0] = (char)(type & 0xff);
	value[1] = (char)((type >> 8) & 0xff);
	value[2] = (char)((type >> 16) & 0xff);
	value[3] = (char)((type >> 24) & 0xff);
	if (size > 0)
		memcpy(value.data() + 4, data, size);
	return value;
}

}  // namespace storage
}  // namespace BPrivate
