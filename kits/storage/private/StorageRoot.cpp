/*
 * Locates the volume's real folder once, caches it, and translates between program paths under
 * "/boot" and real paths under that folder. The accessors go through _Root(), which takes the
 * lock, runs the set-up if it has not run yet and returns a copy of the state, so callers never
 * hold a reference into it. A failed set-up is cached like a good one until shutdown() clears the
 * state. The path helpers below work on strings alone and follow no links.
 */
#include "StorageRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "Context.h"
#include "OS.h"

namespace BPrivate {
namespace storage {

const char* const kHiddenName = ".quillbrook-volume";

namespace {

struct RootState {
	bool set = false;
	std::string real;     // the root's real path
	int32 device = -1;
	int64 inode = -1;
	// Holds the set-up's outcome; the other fields can be filled in even when this is an error, so
	// it has to be checked first.
	status_t status = B_NO_INIT;
};

std::mutex sRootLock;
// Made at first use and never destroyed: static constructors of the program
// may already use the kit, and the watcher thread may read it while it exits.
RootState&
_State()  // guarded by sRootLock
{
	static RootState* state = new RootState();
	return *state;
}

std::string
_DefaultRoot()
{
	// An explicit setting is used as given, even when relative; _SetUpRoot() then puts the working
	// directory in front.
	const char* boot = getenv("QUILLBROOK_BOOT");
	if (boot != nullptr && boot[0] != '\0')
		return boot;
	const char* data = getenv("XDG_DATA_HOME");
	std::string base;
	if (data != nullptr && data[0] == '/')
		base = data;
	else {
		const char* home = getenv("HOME");
		base = std::string(home != nullptr ? home : "/tmp") + "/.local/share";
	}
	return base + "/quillbrook/boot";
}

// Lexical normalisation of an absolute real or program path.
std::string
_Lexical(const std::string& path)
{
	// "/a/./b/../c" collects a, then b, drops b at "..", adds c and gives "/a/c". A ".." with
	// nothing left to drop is ignored, so the result never climbs above "/".
	std::vector<std::string> parts;
	size_t i = 0;
	while (i < path.size()) {
		while (i < path.size() && path[i] == '/')
			i++;
		size_t j = i;
		while (j < path.size() && path[j] != '/')
			j++;
		if (j > i) {
			std::string part = path.substr(i, j - i);
			if (part == "..") {
				if (!parts.empty())
					parts.pop_back();
			} else if (part != ".")
				parts.push_back(part);
		}
		i = j;
	}
	std::string result;
	for (const std::string& part : parts)
		result += "/" + part;
	return result.empty() ? "/" : result;
}

status_t
_MakeDirectories(const std::string& real)
{
	// Creates one level per round: for "/a/b" the prefixes are "", "/a" and "/a/b", and the empty
	// one is skipped.
	std::string partial;
	size_t i = 0;
	while (i <= real.size()) {
		size_t j = real.find('/', i);
		if (j == std::string::npos)
			j = real.size();
		partial = real.substr(0, j);
		if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
			return errno_status();
		i = j + 1;
	}
	// EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked
	// for being a folder.
	struct stat st;
	if (stat(real.c_str(), &st) != 0)
		return errno_status();
	return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

// Sets the root up once; called with sRootLock held.
void
_SetUpRoot()
{
	if (_State().set)
		return;
	_State() = RootState();
	// Set before anything can fail, so that a failure is reported once and not tried again on each
	// call.
	_State().set = true;
	std::string wanted = _DefaultRoot();
	if (wanted[0] != '/') {
		char cwd[4096];
		if (getcwd(cwd, sizeof(cwd)) != nullptr)
			wanted = std::string(cwd) + "/" + wanted;
	}
	wanted = _Lexical(wanted);
	status_t status = _MakeDirectories(wanted);
	if (status != B_OK) {
		fprintf(stderr, "storage: cannot create the volume folder %s: %s\n", wanted.c_str(),
			strerror_status(status));
		_State().status = status;
		return;
	}
	// getcwd() returns paths with links resolved, so the root has to be in the same form for
	// to_boot() to recognise them as its own.
	char* resolved = realpath(wanted.c_str(), nullptr);
	if (resolved != nullptr) {
		wanted = resolved;
		free(resolved);
	}
	_State().real = wanted;
	struct stat st;
	if (stat(wanted.c_str(), &st) != 0) {
		_State().status = errno_status();
		return;
	}
	_State().device = (int32)st.st_dev;
	_State().inode = (int64)st.st_ino;

	// The file system must take user extended attributes.
	const char* probe = "user.quillbrook.probe";
	if (setxattr(wanted.c_str(), probe, "1", 1, 0) != 0) {
		int error = errno;
		if (error == ENOTSUP || error == EPERM) {
			fprintf(stderr,
				"storage: the volume folder %s is on a file system without user extended "
				"attributes; set QUILLBROOK_BOOT to a folder on ext4, xfs, btrfs or tmpfs\n",
				wanted.c_str());
			_State().status = B_NOT_SUPPORTED;
			return;
		}
	} else
		removexattr(wanted.c_str(), probe);

	std::string hidden = wanted + "/" + kHiddenName;
	if (mkdir(hidden.c_str(), 0700) != 0 && errno != EEXIST) {
		_State().status = errno_status();
		return;
	}
	_State().status = B_OK;
}

RootState
_Root()
{
	std::lock_guard<std::mutex> lock(sRootLock);
	_SetUpRoot();
	return _State();
}

}  // namespace

status_t
volume_status()
{
	status_t status = _Root().status;
	// _Root() has released sRootLock by now; the lock is not recursive, and starting the context
	// under it would block on any question about the root.
	if (status == B_OK)
		context();  // the registry and the watcher start with the volume
	return status;
}

status_t
root_status()
{
	return _Root().status;
}

status_t
check_volume(const std::string& path)
{
	if (!in_volume(path))
		return B_OK;
	return volume_status();
}

std::string
root_path()
{
	return _Root().real;
}

int32
volume_device()
{
	return _Root().device;
}

int64
root_inode()
{
	return _Root().inode;
}

std::string
hidden_path()
{
	return std::string(B_BOOT_PATH) + "/" + kHiddenName;
}

std::string
hidden_real_path()
{
	return _Root().real + "/" + kHiddenName;
}

std::string
normalize_path(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return std::string();
	std::string full = path;
	if (full[0] != '/') {
		char cwd[4096];
		if (getcwd(cwd, sizeof(cwd)) == nullptr)
			return std::string();
		// The working directory is a real path, so it is turned into program form before the
		// relative part is added.
		full = to_boot(cwd) + "/" + full;
	}
	return _Lexical(full);
}

bool
in_volume(const std::string& path)
{
	// The five characters are "/boot"; the check of the sixth keeps "/bootleg" out while "/boot"
	// and "/boot/x" pass.
	return path.compare(0, 5, B_BOOT_PATH) == 0 && (path.size() == 5 || path[5] == '/');
}

bool
in_hidden(const std::string& path)
{
	std::string hidden = hidden_path();
	return path.compare(0, hidden.size(), hidden) == 0
		&& (path.size() == hidden.size() || path[hidden.size()] == '/');
}

std::string
to_real(const std::string& path)
{
	if (!in_volume(path))
		return path;
	return _Root().real + path.substr(5);
}

std::string
to_boot(const std::string& realPath)
{
	std::string root = _Root().real;
	if (root.empty())
		return realPath;
	// The prefix has to end at a slash or at the end: with root "/data/vol", "/data/vol2/x" is
	// returned unchanged.
	if (realPath.compare(0, root.size(), root) == 0
		&& (realPath.size() == root.size() || realPath[root.size()] == '/'))
		return B_BOOT_PATH + realPath.substr(root.size());
	return realPath;
}

void
split_path(const std::string& path, std::string* parent, std::string* leaf)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos) {
		*parent = ".";
		*leaf = path;
		return;
	}
	*parent = slash == 0 ? "/" : path.substr(0, slash);
	*leaf = path.substr(slash + 1);
}

status_t
check_leaf(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return B_BAD_VALUE;
	if (strchr(name, '/') != nullptr || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
		return B_BAD_VALUE;
	if (strlen(name) >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	return B_OK;
}

status_t
errno_status()
{
	return errno_status(errno);
}

status_t
errno_status(int error)
{
	if (error == ENODATA)
		return B_ENTRY_NOT_FOUND;
	return errno_to_status(error);
}

void
checkpoint()
{
	thread_checkpoint();
}

void
shutdown()
{
	// Runs before sRootLock is taken, because work still finishing in the context may ask for the
	// root and needs that lock.
	shutdown_context();
	std::lock_guard<std::mutex> lock(sRootLock);
	_State() = RootState();
}

}  // namespace storage
}  // namespace BPrivate
