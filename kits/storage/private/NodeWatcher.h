#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "SupportDefs.h"

namespace BPrivate {
namespace storage {

class DirectoryRegistry;
class VolumeIndex;

// A change seen on the volume, after the halves of a move were paired.
struct WatchEvent {
	enum Kind { kCreated, kRemoved, kMoved, kAttrChanged, kStatChanged } kind = kCreated;
	int32 device = -1;
	int64 directory = -1;       // created, removed, attribute and stat changes
	int64 fromDirectory = -1;   // moved
	int64 toDirectory = -1;     // moved
	int64 node = -1;
	std::string name;           // the entry's (new) name
	std::string oldName;        // moved
	std::string attribute;      // attribute changes made through the kit
	bool hasAttribute = false;
	bool isDirectory = false;
};

class WatchListener {
public:
	virtual ~WatchListener() = default;
	// Called on the thread that read the events, in their order.
	virtual void WatchEvents(const std::vector<WatchEvent>& events) = 0;
};

// One inotify instance for the process, with a watch on every directory of the
// volume, read by one thread. It keeps the directory registry and the index
// current for changes made from outside, and tells its listeners (node
// monitoring, live queries) about every change.
class NodeWatcher {
public:
	NodeWatcher(DirectoryRegistry& registry, VolumeIndex& index);
	~NodeWatcher();

	status_t Start(const std::vector<int64>& directories);
	void Stop();

	// Handles every event already queued by the kernel, on the calling thread.
	void Sync();
	// Held while events are handled: a live query takes its first results
	// under it, so that no change falls between them and its updates.
	std::recursive_mutex& ProcessLock() { return fProcessLock; }

	void AddListener(WatchListener* listener);
	void RemoveListener(WatchListener* listener);

	// A directory to watch (a new volume folder, or one outside the volume).
	void WatchDirectory(int32 device, int64 inode, const std::string& realPath);

	// The kit is about to change an attribute of a node: the file system's
	// notice for it is then reported with the attribute's name. Returns a
	// token for AttributeDone.
	int64 AttributeChanging(int32 device, int64 node, int64 directory, const char* name,
		const char* attribute);
	// touched: whether the file system will report the change itself.
	void AttributeDone(int64 token, bool succeeded, bool touched);

	// The kit removes an entry: its inode, for the removal notice.
	void EntryRemoving(int64 directory, const std::string& name, int64 node);

	// The node of an entry of a volume directory, from what the watcher knows.
	int64 NodeFor(int64 directory, const std::string& name);

private:
	struct Token {
		int64 id;
		int32 device;
		int64 node;
		int64 directory;
		std::string name;
		std::string attribute;
		bool done = false;
		bool touched = false;
		int64 doneSequence = 0;
	};
	struct PendingMove {
		int64 directory;
		std::string name;
		bool isDirectory;
		int64 node;
		int rounds = 0;
	};
	struct Watch {
		int32 device;
		int64 inode;
		bool inVolume;
		std::string realPath;  // outside the volume only
	};

	void _Run();
	bool _ReadEvents();                          // fProcessLock held
	void _Process(const char* buffer, ssize_t length, std::vector<WatchEvent>* out);
	void _FinishBatch(int64 generation, std::vector<WatchEvent>* out, bool flushMoves);
	void _AddWatch(int32 device, int64 inode, const std::string& realPath, bool inVolume);
	void _ScanNew(int64 parent, const std::string& name, int64 inode);
	void _Deliver(const std::vector<WatchEvent>& events);
	std::string _DirectoryRealPath(const Watch& watch);

	DirectoryRegistry& fRegistry;
	VolumeIndex& fIndex;
	int fInotify = -1;
	int fWake = -1;
	std::thread fThread;
	bool fStopping = false;

	std::recursive_mutex fProcessLock;                  // held while events are handled
	std::unordered_map<int, Watch> fWatches;            // guarded by fProcessLock
	std::map<std::pair<int32, int64>, int> fWatchOf;    // guarded by fProcessLock
	std::map<uint32, PendingMove> fMoves;               // guarded by fProcessLock
	// Outside the volume, the inodes of a watched folder's entries (the index
	// knows those of volume files), for the nodes of removal notices.
	std::unordered_map<int, std::map<std::string, int64>> fEntries;  // guarded by fProcessLock

	std::mutex fTokenLock;
	std::vector<Token> fTokens;                         // guarded by fTokenLock
	int64 fNextToken = 1;                               // guarded by fTokenLock
	int64 fSequence = 0;                                // guarded by fTokenLock
	std::map<std::pair<int64, std::string>, int64> fRemoving;  // guarded by fTokenLock

	std::mutex fListenerLock;
	std::vector<WatchListener*> fListeners;             // guarded by fListenerLock
};

}  // namespace storage
}  // namespace BPrivate
