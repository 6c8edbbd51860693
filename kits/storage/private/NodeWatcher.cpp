/*
 * Turns inotify events into WatchEvents for the listeners and keeps the directory registry and the
 * index in step on the way. Start sets the watches and then the thread; _Run, or a caller of Sync,
 * enters _ReadEvents, which passes each buffer through _Process and ends with _FinishBatch and
 * _Deliver. fProcessLock covers watches, pending moves and the processing itself, so batches do
 * not mix. fTokenLock covers the notes left about the kit's own changes, which must be made before
 * the change they describe.
 */
#include "NodeWatcher.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DirectoryRegistry.h"
#include "StorageRoot.h"
#include "VolumeIndex.h"

namespace BPrivate {
namespace storage {

// IN_ONLYDIR and IN_DONT_FOLLOW make the add fail for anything but a real directory;
// IN_EXCL_UNLINK silences files that are deleted but still open.
static const uint32 kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB
	| IN_MODIFY | IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

NodeWatcher::NodeWatcher(DirectoryRegistry& registry, VolumeIndex& index)
	: fRegistry(registry), fIndex(index)
{
}

NodeWatcher::~NodeWatcher()
{
	Stop();
}

status_t
NodeWatcher::Start(const std::vector<int64>& directories)
{
	fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fInotify < 0)
		return errno_status();
	fWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	if (fWake < 0) {
		close(fInotify);
		fInotify = -1;
		return errno_status();
	}
	{
		std::lock_guard<std::recursive_mutex> lock(fProcessLock);
		int32 device = volume_device();
		for (int64 inode : directories) {
			std::string path;
			if (fRegistry.Path(device, inode, &path))
				_AddWatch(device, inode, to_real(path), true);
		}
	}
	fThread = std::thread(&NodeWatcher::_Run, this);
	return B_OK;
}

void
NodeWatcher::Stop()
{
	if (fThread.joinable()) {
		// The flag is set before the wake, so the thread sees it when poll returns. The
		// descriptors are closed only after the join, because the thread uses them until then.
		fStopping = true;
		uint64 one = 1;
		if (write(fWake, &one, sizeof(one)) < 0) {
		}
		fThread.join();
	}
	if (fInotify >= 0)
		close(fInotify);
	if (fWake >= 0)
		close(fWake);
	fInotify = -1;
	fWake = -1;
}

void
NodeWatcher::AddListener(WatchListener* listener)
{
	std::lock_guard<std::mutex> lock(fListenerLock);
	fListeners.push_back(listener);
}

// _Deliver holds the same lock while it calls the listeners, so a listener that was added once
// gets no further call after this returns. For the same reason it must not be called from within
// WatchEvents.
void
NodeWatcher::RemoveListener(WatchListener* listener)
{
	std::lock_guard<std::mutex> lock(fListenerLock);
	for (size_t i = 0; i < fListeners.size(); i++) {
		if (fListeners[i] == listener) {
			fListeners.erase(fListeners.begin() + i);
			break;
		}
	}
}

void
NodeWatcher::WatchDirectory(int32 device, int64 inode, const std::string& realPath)
{
	std::lock_guard<std::recursive_mutex> lock(fProcessLock);
	if (fWatchOf.count({device, inode}) != 0)
		return;
	std::string boot = to_boot(realPath);
	_AddWatch(device, inode, realPath, in_volume(boot) && !in_hidden(boot));
}

void
NodeWatcher::_AddWatch(int32 device, int64 inode, const std::string& realPath, bool inVolume)
{
	if (fInotify < 0)
		return;
	int wd = inotify_add_watch(fInotify, realPath.c_str(), kWatchMask);
	if (wd < 0)
		return;
	Watch& watch = fWatches[wd];
	watch.device = device;
	watch.inode = inode;
	watch.inVolume = inVolume;
	// Volume paths are looked up in the registry at each event, so a renamed parent cannot leave a
	// stale copy here.
	watch.realPath = inVolume ? std::string() : realPath;
	fWatchOf[{device, inode}] = wd;
	// A delete event carries a name but no inode; outside the volume this list supplies it. The
	// watch is already set, so an entry made during the listing is reported as well.
	if (!inVolume) {
		DIR* dir = opendir(realPath.c_str());
		while (dir != nullptr) {
			struct dirent* entry = readdir(dir);
			if (entry == nullptr)
				break;
			if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
				fEntries[wd][entry->d_name] = (int64)entry->d_ino;
		}
		if (dir != nullptr)
			closedir(dir);
	}
}

// The token lets _Process name the attribute when IN_ATTRIB arrives, as inotify does not tell
// which one changed.
int64
NodeWatcher::AttributeChanging(int32 device, int64 node, int64 directory, const char* name,
	const char* attribute)
{
	std::lock_guard<std::mutex> lock(fTokenLock);
	Token token;
	token.id = fNextToken++;
	token.device = device;
	token.node = node;
	token.directory = directory;
	token.name = name != nullptr ? name : "";
	token.attribute = attribute;
	fTokens.push_back(token);
	return token.id;
}

// A token that _Process has already used up is not found here, and nothing happens. Otherwise a
// failure drops it, and a success stamps it so that _FinishBatch can report it if no event does.
void
NodeWatcher::AttributeDone(int64 id, bool succeeded, bool touched)
{
	bool wake = false;
	{
		std::lock_guard<std::mutex> lock(fTokenLock);
		for (size_t i = 0; i < fTokens.size(); i++) {
			if (fTokens[i].id != id)
				continue;
			if (!succeeded) {
				fTokens.erase(fTokens.begin() + i);
				break;
			}
			fTokens[i].done = true;
			fTokens[i].touched = touched;
			fTokens[i].doneSequence = ++fSequence;
			// The file system's own notice wakes the watcher otherwise.
			wake = !touched;
			break;
		}
	}
	if (wake && fWake >= 0) {
		uint64 one = 1;
		if (write(fWake, &one, sizeof(one)) < 0) {
		}
	}
}

// Notes the inode ahead of a delete, since it cannot be read from the disk afterwards; a negative
// node withdraws the note.
void
NodeWatcher::EntryRemoving(int64 directory, const std::string& name, int64 node)
{
	std::lock_guard<std::mutex> lock(fTokenLock);
	if (node < 0)
		fRemoving.erase({directory, name});
	else
		fRemoving[{directory, name}] = node;
}

int64
NodeWatcher::NodeFor(int64 directory, const std::string& name)
{
	int64 node = fRegistry.Child(directory, name);
	if (node < 0)
		node = fIndex.Lookup(directory, name);
	return node;
}

void
NodeWatcher::Sync()
{
	if (fInotify < 0)
		return;
	std::lock_guard<std::recursive_mutex> lock(fProcessLock);
	_ReadEvents();
}

void
NodeWatcher::_Run()
{
	while (!fStopping) {
		bool movesPending;
		{
			std::lock_guard<std::recursive_mutex> lock(fProcessLock);
			movesPending = !fMoves.empty();
		}
		struct pollfd fds[2] = {{fInotify, POLLIN, 0}, {fWake, POLLIN, 0}};
		// Pending moves need another round soon, so 10 ms; pending index work alone waits 50 ms;
		// with neither, only an event or fWake ends the wait.
		int timeout = movesPending ? 10 : fIndex.HasPending() ? 50 : -1;
		int ready = poll(fds, 2, timeout);
		if (ready < 0 && errno != EINTR)
			break;
		if (fStopping)
			break;
		// Only a wait that timed out flushes, so this does not get in the way of a burst of
		// events.
		if (ready == 0 && fIndex.HasPending())
			fIndex.FlushPending();
		if (fds[1].revents & POLLIN) {
			uint64 count;
			if (read(fWake, &count, sizeof(count)) < 0) {
			}
		}
		std::lock_guard<std::recursive_mutex> lock(fProcessLock);
		// Runs after a timeout too, since _FinishBatch is what ages the pending moves.
		_ReadEvents();
	}
}

bool
NodeWatcher::_ReadEvents()
{
	// Taken before the read: a change stamped up to this number had its event queued by then, so
	// the loop below has seen it.
	int64 generation;
	{
		std::lock_guard<std::mutex> lock(fTokenLock);
		generation = fSequence;
	}
	std::vector<WatchEvent> events;
	alignas(struct inotify_event) char buffer[64 * 1024];
	bool any = false;
	for (;;) {
		ssize_t length = read(fInotify, buffer, sizeof(buffer));
		if (length <= 0)
			break;
		any = true;
		_Process(buffer, length, &events);
	}
	_FinishBatch(generation, &events, false);
	return any;
}

std::string
NodeWatcher::_DirectoryRealPath(const Watch& watch)
{
	if (!watch.inVolume)
		return watch.realPath;
	std::string path;
	if (!fRegistry.Path(watch.device, watch.inode, &path))
		return std::string();
	return to_real(path);
}

void
NodeWatcher::_ScanNew(int64 parent, const std::string& name, int64 inode)
{
	fRegistry.Added(parent, name, inode);
	std::string path;
	if (!fRegistry.Path(volume_device(), inode, &path))
		return;
	std::string real = to_real(path);
	// The watch comes before the listing, so nothing made in between is missed; a file seen both
	// ways is only refreshed twice.
	_AddWatch(volume_device(), inode, real, true);
	// Whatever was made inside before the watch existed.
	DIR* dir = opendir(real.c_str());
	if (dir == nullptr)
		return;
	std::vector<std::pair<std::string, int64>> subdirectories;
	std::vector<std::string> files;
	while (struct dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
			continue;
		struct stat st;
		if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
			continue;
		if (S_ISDIR(st.st_mode))
			subdirectories.emplace_back(entry->d_name, (int64)st.st_ino);
		else if (S_ISREG(st.st_mode))
			files.push_back(entry->d_name);
	}
	closedir(dir);
	for (const std::string& file : files)
		fIndex.Refresh(inode, file);
	for (auto& [childName, childInode] : subdirectories) {
		// A watch means the subfolder was taken in already, and going in again would repeat the
		// work.
		if (fWatchOf.count({volume_device(), childInode}) == 0)
			_ScanNew(inode, childName, childInode);
	}
}

void
NodeWatcher::_Process(const char* buffer, ssize_t length, std::vector<WatchEvent>* out)
{
	int32 volumeDevice = volume_device();
	int64 rootInode = root_inode();
	// Limits kStatChanged to one per node and buffer: ten IN_MODIFY events for one file give a
	// single notice.
	std::set<int64> statReported;
	for (ssize_t offset = 0; offset < length;) {
		const struct inotify_event* event
			= reinterpret_cast<const struct inotify_event*>(buffer + offset);
		// Moved on before the event is handled, since many branches continue. Names are padded: 16
		// bytes of header and 16 for a.txt advance it by 32.
		offset += sizeof(struct inotify_event) + event->len;

		if (event->mask & IN_Q_OVERFLOW) {
			// Events were lost: read the volume again.
			std::vector<int64> directories = fRegistry.Scan();
			for (int64 inode : directories) {
				std::string path;
				if (fWatchOf.count({volumeDevice, inode}) == 0
					&& fRegistry.Path(volumeDevice, inode, &path))
					_AddWatch(volumeDevice, inode, to_real(path), true);
			}
			fIndex.Reconcile();
			continue;
		}
		auto found = fWatches.find(event->wd);
		if (found == fWatches.end())
			continue;
		// A copy, as the branches below add rows to fWatches or erase this one.
		Watch watch = found->second;
		// The kernel has dropped the watch, for instance because the directory was deleted, so its
		// descriptor means nothing from here on.
		if (event->mask & IN_IGNORED) {
			fWatchOf.erase({watch.device, watch.inode});
			fWatches.erase(found);
			fEntries.erase(event->wd);
			continue;
		}
		if (event->len == 0 || event->name[0] == '\0')
			continue;
		std::string name = event->name;
		if (watch.inVolume && watch.inode == rootInode && name == kHiddenName)
			continue;
		std::string directoryPath = _DirectoryRealPath(watch);
		if (directoryPath.empty())
			continue;
		std::string entryPath = directoryPath + "/" + name;
		bool isDirectory = (event->mask & IN_ISDIR) != 0;
		int64 directory = watch.inode;

		std::map<std::string, int64>* entries = watch.inVolume ? nullptr : &fEntries[event->wd];

		WatchEvent notice;
		notice.device = watch.device;
		notice.directory = directory;
		notice.name = name;
		notice.isDirectory = isDirectory;

		if (event->mask & IN_CREATE) {
			struct stat st;
			if (lstat(entryPath.c_str(), &st) == 0) {
				notice.node = (int64)st.st_ino;
				isDirectory = notice.isDirectory = S_ISDIR(st.st_mode);
				if (watch.inVolume && isDirectory)
					_ScanNew(directory, name, notice.node);
				else if (watch.inVolume && S_ISREG(st.st_mode))
					fIndex.Refresh(directory, name);
			}
			if (entries != nullptr && notice.node >= 0)
				(*entries)[name] = notice.node;
			notice.kind = WatchEvent::kCreated;
			out->push_back(notice);
		} else if (event->mask & IN_DELETE) {
			// The entry is gone from the disk, so its inode is sought in order: the EntryRemoving
			// note, the registry for a folder or the index for a file, then the listing kept
			// outside the volume.
			int64 node = -1;
			{
				std::lock_guard<std::mutex> lock(fTokenLock);
				auto removing = fRemoving.find({directory, name});
				if (removing != fRemoving.end()) {
					node = removing->second;
					fRemoving.erase(removing);
				}
			}
			if (isDirectory) {
				if (node < 0)
					node = fRegistry.Child(directory, name);
				if (node >= 0)
					fRegistry.Removed(node);
			} else if (watch.inVolume) {
				// Called even when the node is known, because the index must learn that the name
				// is gone.
				int64 gone = fIndex.NameGone(directory, name);
				if (node < 0)
					node = gone;
			}
			if (entries != nullptr) {
				auto known = entries->find(name);
				if (known != entries->end()) {
					if (node < 0)
						node = known->second;
					entries->erase(known);
				}
			}
			notice.kind = WatchEvent::kRemoved;
			notice.node = node;
			out->push_back(notice);
		} else if (event->mask & IN_MOVED_FROM) {
			// Only half of a move: it waits in fMoves under the cookie that the matching
			// IN_MOVED_TO shares. The node is looked up now, before the index hears of the new
			// name.
			PendingMove move;
			move.directory = directory;
			move.name = name;
			move.isDirectory = isDirectory;
			move.node = watch.inVolume ? NodeFor(directory, name) : -1;
			if (entries != nullptr) {
				auto known = entries->find(name);
				if (known != entries->end()) {
					move.node = known->second;
					entries->erase(known);
				}
			}
			fMoves[event->cookie] = move;
		} else if (event->mask & IN_MOVED_TO) {
			struct stat st;
			bool exists = lstat(entryPath.c_str(), &st) == 0;
			if (exists) {
				notice.node = (int64)st.st_ino;
				isDirectory = notice.isDirectory = S_ISDIR(st.st_mode);
			}
			if (entries != nullptr && notice.node >= 0)
				(*entries)[name] = notice.node;
			auto move = fMoves.find(event->cookie);
			if (move != fMoves.end()) {
				if (notice.node < 0)
					notice.node = move->second.node;
				if (isDirectory && watch.inVolume)
					fRegistry.Moved(notice.node, directory, name);
				else if (watch.inVolume && exists && S_ISREG(st.st_mode))
					fIndex.Refresh(directory, name);
				else if (!isDirectory && !watch.inVolume)
					fIndex.NameGone(move->second.directory, move->second.name);
				notice.kind = WatchEvent::kMoved;
				notice.fromDirectory = move->second.directory;
				notice.toDirectory = directory;
				notice.oldName = move->second.name;
				fMoves.erase(move);
			} else {
				// Moved in from outside the watched folders: it appeared here.
				if (watch.inVolume && exists && isDirectory)
					_ScanNew(directory, name, notice.node);
				else if (watch.inVolume && exists && S_ISREG(st.st_mode))
					fIndex.Refresh(directory, name);
				notice.kind = WatchEvent::kCreated;
			}
			out->push_back(notice);
		} else if (event->mask & IN_ATTRIB) {
			struct stat st;
			if (lstat(entryPath.c_str(), &st) != 0)
				continue;
			notice.node = (int64)st.st_ino;
			notice.kind = WatchEvent::kAttrChanged;
			bool ours = false;
			{
				std::lock_guard<std::mutex> lock(fTokenLock);
				// The first token for the node is used up, even if AttributeDone has not come yet,
				// so one event accounts for one change.
				for (size_t i = 0; i < fTokens.size(); i++) {
					if (fTokens[i].node == notice.node && fTokens[i].device == notice.device) {
						notice.attribute = fTokens[i].attribute;
						notice.hasAttribute = true;
						fTokens.erase(fTokens.begin() + i);
						ours = true;
						break;
					}
				}
			}
			if (!ours && watch.inVolume && S_ISREG(st.st_mode))
				fIndex.Refresh(directory, name);
			out->push_back(notice);
		} else if (event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
			struct stat st;
			if (lstat(entryPath.c_str(), &st) != 0)
				continue;
			notice.node = (int64)st.st_ino;
			// Comes before the duplicate test, or an earlier IN_MODIFY would suppress the refresh
			// on close.
			if ((event->mask & IN_CLOSE_WRITE) && watch.inVolume && S_ISREG(st.st_mode))
				fIndex.Refresh(directory, name);
			if (!statReported.insert(notice.node).second)
				continue;
			notice.kind = WatchEvent::kStatChanged;
			out->push_back(notice);
		}
	}
}

void
NodeWatcher::_FinishBatch(int64 generation, std::vector<WatchEvent>* out, bool flushMoves)
{
	{
		// Kit changes whose notices the file system merged with another, or
		// that never reached it (values in the overflow store).
		std::lock_guard<std::mutex> lock(fTokenLock);
		for (size_t i = 0; i < fTokens.size();) {
			const Token& token = fTokens[i];
			// A change stamped 5 stays when the batch began at 4, since its own event may still be
			// queued; a batch that began at 5 reports it. Untouched ones have no event to wait
			// for.
			if (token.done && (!token.touched || token.doneSequence <= generation)) {
				WatchEvent notice;
				notice.kind = WatchEvent::kAttrChanged;
				notice.device = token.device;
				notice.node = token.node;
				notice.directory = token.directory;
				notice.name = token.name;
				notice.attribute = token.attribute;
				notice.hasAttribute = true;
				out->push_back(notice);
				fTokens.erase(fTokens.begin() + i);
			} else
				i++;
		}
	}
	for (auto move = fMoves.begin(); move != fMoves.end();) {
		// The other half may come in a later read, so a move is kept until its rounds reach 3;
		// flushMoves ends the wait at once.
		if (!flushMoves && ++move->second.rounds < 3) {
			++move;
			continue;
		}
		// Moved out of every watched folder: gone from here.
		PendingMove& gone = move->second;
		if (gone.isDirectory && gone.node >= 0)
			fRegistry.Removed(gone.node);
		else if (!gone.isDirectory)
			fIndex.NameGone(gone.directory, gone.name);
		WatchEvent notice;
		notice.kind = WatchEvent::kRemoved;
		notice.device = volume_device();
		notice.directory = gone.directory;
		notice.node = gone.node;
		notice.name = gone.name;
		notice.isDirectory = gone.isDirectory;
		out->push_back(notice);
		move = fMoves.erase(move);
	}
	// Listeners run with fProcessLock held, on the watcher's thread or on that of a Sync caller.
	if (!out->empty())
		_Deliver(*out);
}

void
NodeWatcher::_Deliver(const std::vector<WatchEvent>& events)
{
	std::lock_guard<std::mutex> lock(fListenerLock);
	for (WatchListener* listener : fListeners)
		listener->WatchEvents(events);
}

}  // namespace storage
}  // namespace BPrivate
