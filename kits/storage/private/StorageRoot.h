#pragma once

#include <string>
#include <sys/stat.h>

#include "StorageDefs.h"
#include "SupportDefs.h"

namespace BPrivate {

// The volume: "/boot" inside the program, a real directory outside it
// ($QUILLBROOK_BOOT, else $XDG_DATA_HOME/quillbrook/boot). Everything here is
// safe to call from any thread; the first call sets the volume up.
namespace storage {

// B_OK when the volume is usable; B_NOT_SUPPORTED (once reported on stderr)
// when its file system refuses user extended attributes.
status_t volume_status();
// The same, without starting the registry and the watcher.
status_t root_status();
// volume_status() for a path inside the volume, B_OK for any other path.
status_t check_volume(const std::string& path);

// The real path of the volume root, without a trailing slash ("" when unset).
std::string root_path();
// The volume's device number (st_dev of the root), or -1.
int32 volume_device();
// The inode of the volume root.
int64 root_inode();

// The kit's hidden folder at the volume root, in "/boot" form and real form.
extern const char* const kHiddenName;    // ".quillbrook-volume"
std::string hidden_path();               // "/boot/.quillbrook-volume"
std::string hidden_real_path();

// Makes a path absolute (relative to the working directory) and removes ".",
// ".." and repeated slashes, without following links. The result is in the
// program's form ("/boot/..." inside the volume).
std::string normalize_path(const char* path);

// "/boot/..." -> the real path; any other path is returned as it is.
std::string to_real(const std::string& path);
// A real path inside the volume root -> "/boot/..."; others unchanged.
std::string to_boot(const std::string& realPath);

// Whether a path in program form lies in the volume ("/boot" or below it).
bool in_volume(const std::string& path);
// Whether it is the hidden folder or lies inside it.
bool in_hidden(const std::string& path);

// Splits "/a/b/c" into "/a/b" and "c". The parent of "/x" is "/".
void split_path(const std::string& path, std::string* parent, std::string* leaf);

// Checks a leaf name: not empty, no '/', not "." or "..", and short enough.
status_t check_leaf(const char* name);

// errno after a failed system call, as a status code.
status_t errno_status();
status_t errno_status(int error);

// Every blocking kit call passes here, so suspend and kill act.
void checkpoint();

// Shuts everything down (watcher thread, database, registry); the next call
// sets the volume up again from the environment.
void shutdown();

}  // namespace storage
}  // namespace BPrivate
