/*
 * Owns the volume's one Context and translates between refs, nodes and paths. context() builds it
 * on first use under sContextLock, and shutdown_context() takes it down so that a later call can
 * build a new one. ref_for_path records a parent directory in the registry, which is what lets
 * resolve_ref turn the ref back into a path later. Paths remembered by the registry or the index
 * may be out of date, so they are compared with the disk before they are believed.
 */
#include "Context.h"

#include <cstdio>

#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "LiveQueries.h"
#include "Monitors.h"
#include "NoticeDispatcher.h"
#include "StorageRoot.h"
#include "AppFileInfo.h"
#include "MimeType.h"
#include "Roster.h"

namespace BPrivate {
namespace storage {

namespace {

std::mutex sContextLock;
Context* sContext = nullptr;  // guarded by sContextLock
bool sCreating = false;       // guarded by sContextLock

status_t
_RefToPath(const entry_ref* ref, char* realPath, size_t size)
{
	if (ref == nullptr || realPath == nullptr)
		return B_BAD_VALUE;
	std::string path;
	status_t status = resolve_ref(*ref, &path);
	if (status != B_OK)
		return status;
	std::string real = to_real(path);
	// size includes the terminating NUL: a path of 10 bytes needs a size of at least 11.
	if (real.size() >= size)
		return B_NAME_TOO_LONG;
	snprintf(realPath, size, "%s", real.c_str());
	return B_OK;
}

// The type's preferred program, else its supertype's.
status_t
_PreferredApp(const char* mimeType, char* program, size_t size)
{
	BMimeType type(mimeType);
	char found[B_PATH_NAME_LENGTH];
	status_t status = type.GetPreferredApp(found);
	if (status != B_OK) {
		BMimeType super;
		// A type without a supertype reports the first lookup's error, not the one from
		// GetSupertype.
		if (type.GetSupertype(&super) != B_OK)
			return status;
		status = super.GetPreferredApp(found);
		if (status != B_OK)
			return status;
	}
	if (strlen(found) >= size)
		return B_NAME_TOO_LONG;
	snprintf(program, size, "%s", found);
	return B_OK;
}

// The roster finds paths, preferred programs and the program's own file
// through the storage kit, which it cannot depend on.
struct RosterHooks {
	// Runs when static objects are initialised, so the hooks are set without anyone calling into
	// the kit.
	RosterHooks()
	{
		BPrivate::set_roster_hooks(_RefToPath, _PreferredApp);
		BPrivate::set_app_ref_hook(BPrivate::app_stand_in_ref);
	}
} sRosterHooks;

}  // namespace

// Members are built in the order the struct declares them, and later ones take earlier ones: the
// index needs the database, the watcher needs the registry and the index. Reordering the fields
// would hand out unbuilt members.
Context::Context()
	: database(hidden_real_path() + "/volume.sqlite"), index(database), watcher(registry, index)
{
}

Context*
context()
{
	std::lock_guard<std::mutex> lock(sContextLock);
	if (sContext != nullptr || sCreating)
		return sContext;
	// Nothing is stored on failure, so a later call asks for the root's status again.
	if (root_status() != B_OK)
		return nullptr;
	sCreating = true;
	Context* created = new Context();
	// The scan yields the directories the watcher starts with. The listeners are added before
	// Start so that they are in place for the first change.
	std::vector<int64> directories = created->registry.Scan();
	created->watcher.AddListener(&node_monitor_listener());
	created->watcher.AddListener(&LiveQueries::Default());
	created->watcher.Start(directories);
	sContext = created;
	sCreating = false;
	return sContext;
}

Context*
existing_context()
{
	std::lock_guard<std::mutex> lock(sContextLock);
	return sContext;
}

void
shutdown_context()
{
	Context* old;
	{
		std::lock_guard<std::mutex> lock(sContextLock);
		old = sContext;
		// Nothing may set the volume up again while it goes.
		sCreating = true;
	}
	// The lock is free during this part, so a thread that calls existing_context() while it is
	// being stopped does not wait on it. Pending index work is flushed before the delete, which
	// closes the database.
	if (old != nullptr) {
		old->watcher.Stop();
		old->index.FlushPending();
	}
	clear_node_monitors();
	LiveQueries::Default().Clear();
	NoticeDispatcher::Default().Stop();
	delete old;
	std::lock_guard<std::mutex> lock(sContextLock);
	sContext = nullptr;
	sCreating = false;
}

status_t
resolve_directory(int32 device, int64 inode, std::string* path)
{
	// Inode 0 on the volume's device is no real directory but the marker for the parent of
	// "/boot", as in that folder's own ref.
	if (device == volume_device() && inode == 0) {
		*path = "/";
		return B_OK;
	}
	Context* c = context();
	if (c == nullptr)
		return B_ENTRY_NOT_FOUND;
	std::string candidate;
	struct stat st;
	// The registry's path is only a candidate. The directory may have been moved or replaced
	// since, so its kind, inode and device must all match.
	if (c->registry.Path(device, inode, &candidate)
		&& lstat(to_real(candidate).c_str(), &st) == 0 && S_ISDIR(st.st_mode)
		&& (int64)st.st_ino == inode && (int32)st.st_dev == device) {
		*path = candidate;
		return B_OK;
	}
	// Changes from outside that the watcher has not read yet.
	c->watcher.Sync();
	if (c->registry.Resolve(device, inode, path))
		return B_OK;
	return B_ENTRY_NOT_FOUND;
}

status_t
resolve_ref(const entry_ref& ref, std::string* path)
{
	// The name is appended to a directory's path below, so it must be a single component.
	if (ref.name == nullptr || ref.name[0] == '\0' || strchr(ref.name, '/') != nullptr)
		return B_BAD_VALUE;
	if (ref.device == volume_device() && ref.directory == 0) {
		// The volume root's own ref: {device, 0, "boot"}.
		if (strcmp(ref.name, "boot") != 0)
			return B_ENTRY_NOT_FOUND;
		*path = B_BOOT_PATH;
		return B_OK;
	}
	std::string directory;
	status_t status = resolve_directory(ref.device, ref.directory, &directory);
	if (status != B_OK)
		return status;
	// With directory "/boot/home", "." gives the directory itself and "a" gives "/boot/home/a".
	// The root is a case of its own, so that "usr" gives "/usr" and not "//usr".
	if (strcmp(ref.name, ".") == 0)
		*path = directory;
	else if (strcmp(ref.name, "..") == 0)
		*path = normalize_path((directory + "/..").c_str());
	else
		*path = directory == "/" ? "/" + std::string(ref.name) : directory + "/" + ref.name;
	return B_OK;
}

status_t
ref_for_path(const std::string& path, entry_ref* ref)
{
	if (path.empty() || path[0] != '/')
		return B_BAD_VALUE;
	if (path == B_BOOT_PATH) {
		*ref = entry_ref(volume_device(), 0, "boot");
		return B_OK;
	}
	std::string parent;
	std::string leaf;
	split_path(path, &parent, &leaf);
	if (leaf.empty()) {
		// "/" itself.
		struct stat st;
		if (stat("/", &st) != 0)
			return errno_status();
		if (Context* c = context())
			c->registry.Add("/", (int32)st.st_dev, (int64)st.st_ino);
		*ref = entry_ref((int32)st.st_dev, (int64)st.st_ino, ".");
		return B_OK;
	}
	struct stat st;
	if (stat(to_real(parent).c_str(), &st) != 0)
		return errno_status();
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	Context* c = context();
	if (c != nullptr) {
		std::string known;
		// Adds the parent only when it is unknown or known by another path, so repeated calls for
		// entries of one directory do not add it again.
		if (!c->registry.Path((int32)st.st_dev, (int64)st.st_ino, &known) || known != parent)
			c->registry.Add(parent, (int32)st.st_dev, (int64)st.st_ino);
	}
	*ref = entry_ref((int32)st.st_dev, (int64)st.st_ino, leaf.c_str());
	return B_OK;
}

status_t
resolve_node(const node_ref& node, std::string* path)
{
	if (resolve_directory(node.device, node.node, path) == B_OK)
		return B_OK;
	Context* c = context();
	if (c == nullptr || node.device != volume_device())
		return B_ENTRY_NOT_FOUND;
	int64 directory;
	std::string name;
	// A miss is looked up once more after Ready() returns B_OK; if Ready() fails or the second
	// lookup misses too, the node counts as unknown.
	if (!c->index.Location(node.node, &directory, &name)
		&& (c->index.Ready() != B_OK || !c->index.Location(node.node, &directory, &name)))
		return B_ENTRY_NOT_FOUND;
	std::string directoryPath;
	if (resolve_directory(node.device, directory, &directoryPath) != B_OK)
		return B_ENTRY_NOT_FOUND;
	*path = directoryPath + "/" + name;
	struct stat st;
	// The file may have been renamed or replaced since it was indexed, so the path counts only if
	// it still leads to the same inode. *path has been written by then, so callers must go by the
	// status.
	if (lstat(to_real(*path).c_str(), &st) != 0 || (int64)st.st_ino != node.node)
		return B_ENTRY_NOT_FOUND;
	return B_OK;
}

}  // namespace storage
}  // namespace BPrivate
