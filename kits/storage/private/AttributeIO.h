#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace BPrivate {
namespace storage {

// One node's attributes: "user." extended attributes holding the 4-byte type
// code (little-endian) and the data, plus the overflow store for values the
// file system refuses for their size. Values here include the type prefix.
struct AttrNode {
	int fd = -1;                // open on the node (O_PATH when pathOnly)
	bool pathOnly = false;      // use the /proc/self/fd path
	std::string realPath;       // used when fd < 0
	int32 device = -1;
	int64 inode = -1;
	bool inVolume = false;
};

// The largest value the kit stores (the file system's limit is far lower;
// the overflow store holds the rest).
static const size_t kMaxAttrValue = 16 * 1024 * 1024;

// Internal attributes of the kit start with this and are never listed.
extern const char* const kPrivateAttrPrefix;

status_t read_attr_value(const AttrNode& node, const char* name, std::string* value);
// Replaces the whole value. *touched tells whether an extended attribute of the
// file changed (so that the file system reports a change).
status_t write_attr_value(const AttrNode& node, const char* name, const std::string& value,
	bool* touched);
status_t remove_attr_value(const AttrNode& node, const char* name, bool* touched);
status_t list_attr_names(const AttrNode& node, std::vector<std::string>* names);

// The extended attribute alone, by path; B_ENTRY_NOT_FOUND when absent.
status_t read_xattr_at(const char* realPath, const char* name, std::string* value);

// Type code and data of a stored value.
bool split_attr_value(const std::string& value, type_code* type, const char** data,
	size_t* size);
std::string make_attr_value(type_code type, const void* data, size_t size);

}  // namespace storage
}  // namespace BPrivate
