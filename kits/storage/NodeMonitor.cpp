/*
 * Turns file changes into messages for the targets that asked for them. watch_node records a node,
 * a target and flags in one table shared by the program, and asks the watcher to follow folders
 * where needed. Events arrive in WatchEvents, which gathers the interested targets with _Collect,
 * completes their messages with _Fill and hands them to the NoticeDispatcher. Requests and events
 * may come from different threads and meet in that table under its one lock.
 */
#include "NodeMonitor.h"

#include <map>
#include <mutex>
#include <sys/stat.h>

#include "Message.h"
#include "private/Context.h"
#include "private/Monitors.h"
#include "private/NoticeDispatcher.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

namespace {

// Who watches which node, with which flags.
class MonitorTable : public WatchListener {
public:
	// Repeated calls add up: B_WATCH_NAME followed by B_WATCH_ATTR leaves both set.
	void Add(const node_ref& node, const BMessenger& target, uint32 flags)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fWatches[node][target] |= flags;
	}

	// Drops all of the target's flags on the node; false means it had no watch there. Nodes
	// without targets are erased, so an empty fWatches means that nobody is watching.
	bool Remove(const node_ref& node, const BMessenger& target)
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWatches.find(node);
		if (found == fWatches.end() || found->second.erase(target) == 0)
			return false;
		if (found->second.empty())
			fWatches.erase(found);
		return true;
	}

	void RemoveTarget(const BMessenger& target)
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (auto node = fWatches.begin(); node != fWatches.end();) {
			node->second.erase(target);
			if (node->second.empty())
				node = fWatches.erase(node);
			else
				++node;
		}
	}

	void Clear()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fWatches.clear();
	}

	void WatchEvents(const std::vector<WatchEvent>& events) override
	{
		// Held through the posting below and not recursive, so Post must not call back into this
		// table on the same thread.
		std::lock_guard<std::mutex> lock(fLock);
		if (fWatches.empty())
			return;
		for (const WatchEvent& event : events) {
			// One notice per target per change, however many of its watches it meets.
			std::map<BMessenger, BMessage> notices;
			switch (event.kind) {
				case WatchEvent::kCreated:
					_Collect(node_ref(event.device, event.directory), B_WATCH_DIRECTORY, &notices);
					_Fill(&notices, B_ENTRY_CREATED, event);
					break;
				case WatchEvent::kRemoved:
					_Collect(node_ref(event.device, event.directory), B_WATCH_DIRECTORY, &notices);
					_Collect(node_ref(event.device, event.node), B_WATCH_NAME, &notices);
					_Fill(&notices, B_ENTRY_REMOVED, event);
					// The notices are already gathered at this point. Inode numbers can be used
					// again, and a watch left here would then match an unrelated new file.
					fWatches.erase(node_ref(event.device, event.node));
					break;
				// A target that watches both folders and the node still gets one notice, since the
				// three calls share one map.
				case WatchEvent::kMoved:
					_Collect(node_ref(event.device, event.fromDirectory), B_WATCH_DIRECTORY,
						&notices);
					_Collect(node_ref(event.device, event.toDirectory), B_WATCH_DIRECTORY,
						&notices);
					_Collect(node_ref(event.device, event.node), B_WATCH_NAME, &notices);
					_Fill(&notices, B_ENTRY_MOVED, event);
					break;
				case WatchEvent::kAttrChanged:
					_Collect(node_ref(event.device, event.node), B_WATCH_ATTR, &notices);
					_Fill(&notices, B_ATTR_CHANGED, event);
					break;
				case WatchEvent::kStatChanged:
					_Collect(node_ref(event.device, event.node), B_WATCH_STAT, &notices);
					_Fill(&notices, B_STAT_CHANGED, event);
					break;
			}
			for (auto& [target, notice] : notices)
				NoticeDispatcher::Default().Post(target, notice);
		}
	}

private:
	// Makes an empty notice for each target whose flags match; one that is already there stays as
	// it is. The caller holds fLock.
	void _Collect(const node_ref& node, uint32 flag, std::map<BMessenger, BMessage>* notices)
	{
		auto found = fWatches.find(node);
		if (found == fWatches.end())
			return;
		for (auto& [target, flags] : found->second) {
			if ((flags & flag) != 0)
				(*notices)[target];
		}
	}

	// Completes the notices present in the map, so it has to run after the last _Collect for the
	// event.
	static void _Fill(std::map<BMessenger, BMessage>* notices, int32 opcode,
		const WatchEvent& event)
	{
		for (auto& [target, notice] : *notices) {
			notice.what = B_NODE_MONITOR;
			notice.AddInt32("opcode", opcode);
			notice.AddInt32("device", event.device);
			switch (opcode) {
				case B_ENTRY_MOVED:
					notice.AddInt64("from directory", event.fromDirectory);
					notice.AddInt64("to directory", event.toDirectory);
					notice.AddInt64("node", event.node);
					notice.AddString("name", event.name.c_str());
					notice.AddString("from name", event.oldName.c_str());
					break;
				case B_ENTRY_CREATED:
				case B_ENTRY_REMOVED:
					notice.AddInt64("directory", event.directory);
					notice.AddInt64("node", event.node);
					notice.AddString("name", event.name.c_str());
					break;
				case B_ATTR_CHANGED:
					notice.AddInt64("node", event.node);
					// Left out when the event names no attribute, so receivers must cope without
					// this field.
					if (event.hasAttribute)
						notice.AddString("attr", event.attribute.c_str());
					break;
				default:
					notice.AddInt64("node", event.node);
					break;
			}
		}
	}

	std::mutex fLock;
	std::map<node_ref, std::map<BMessenger, uint32>> fWatches;  // guarded by fLock
};

MonitorTable&
_Table()
{
	// Allocated once and never deleted, so threads still running at exit find it intact.
	static MonitorTable* table = new MonitorTable();
	return *table;
}

}  // namespace

namespace BPrivate {
namespace storage {

WatchListener&
node_monitor_listener()
{
	return _Table();
}

void
clear_node_monitors()
{
	_Table().Clear();
}

}  // namespace storage
}  // namespace BPrivate

status_t
watch_node(const node_ref* node, uint32 flags, BMessenger target)
{
	// Handled before the target is checked, so a target that is no longer valid can still be
	// removed. Stopping a watch that does not exist gives B_BAD_VALUE.
	if (flags == B_STOP_WATCHING) {
		if (node == nullptr)
			return B_BAD_VALUE;
		return _Table().Remove(*node, target) ? B_OK : B_BAD_VALUE;
	}
	if (!target.IsValid())
		return B_BAD_VALUE;
	// Other bits are dropped. B_WATCH_MOUNT alone succeeds without a table entry and without
	// needing a node.
	flags &= B_WATCH_ALL | B_WATCH_MOUNT;
	if ((flags & B_WATCH_ALL) == 0)
		return B_OK;  // mounts never change here
	if (node == nullptr)
		return B_BAD_VALUE;
	status_t status = volume_status();
	if (status != B_OK)
		return status;
	Context* c = context();
	if (c == nullptr)
		return B_NO_INIT;
	std::string path;
	status = resolve_node(*node, &path);
	if (status != B_OK)
		return status;
	// The watcher already follows every folder of the volume; others need a watch
	// on the folder itself and on the folder that holds it.
	if (in_volume(path) && !in_hidden(path)) {
		struct stat st;
		if (lstat(to_real(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
			c->watcher.WatchDirectory(node->device, node->node, to_real(path));
	} else {
		std::string real = to_real(path);
		struct stat st;
		if ((flags & B_WATCH_DIRECTORY) != 0 && stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
			c->watcher.WatchDirectory((int32)st.st_dev, (int64)st.st_ino, real);
		// The folder that holds the node is where changes to the node's own name and attributes
		// are seen, even when the node is a plain file.
		std::string parent, leaf;
		split_path(real, &parent, &leaf);
		if (stat(parent.c_str(), &st) == 0) {
			c->registry.Add(to_boot(parent), (int32)st.st_dev, (int64)st.st_ino);
			c->watcher.WatchDirectory((int32)st.st_dev, (int64)st.st_ino, parent);
		}
	}
	// Entered last, so a node that cannot be resolved leaves no watch in the table.
	_Table().Add(*node, target, flags);
	return B_OK;
}

status_t
watch_node(const node_ref* node, uint32 flags, const BHandler* handler, const BLooper* looper)
{
	status_t status = B_OK;
	BMessenger target(handler, looper, &status);
	// A stop request goes on despite a failed messenger, since the handler may be gone while its
	// watch remains.
	if (status != B_OK && flags != B_STOP_WATCHING)
		return status;
	return watch_node(node, flags, target);
}

// Removes the target from every node it watches, and returns B_OK even if there was none.
status_t
stop_watching(BMessenger target)
{
	_Table().RemoveTarget(target);
	return B_OK;
}

status_t
stop_watching(const BHandler* handler, const BLooper* looper)
{
	return stop_watching(BMessenger(handler, looper));
}
