/*
 * Keeps the set of files that match each registered query and tells the query's target when that
 * set changes. Register stores the first result as members; WatchEvents then tests a changed file
 * against the trees and compares the answer with members, so that only a difference sends a
 * message. fLock covers the table and stays held while messages are posted.
 */
#include "LiveQueries.h"

#include <sys/stat.h>

#include "AppDefs.h"
#include "Context.h"
#include "Message.h"
#include "NodeMonitor.h"
#include "NoticeDispatcher.h"
#include "StorageRoot.h"

namespace BPrivate {
namespace storage {

LiveQueries&
LiveQueries::Default()
{
	// Never deleted, so a watcher thread still running at exit finds it alive.
	static LiveQueries* queries = new LiveQueries();
	return *queries;
}

int64
LiveQueries::Register(std::shared_ptr<const PredicateNode> tree, const BMessenger& target,
	const std::vector<QueryResult>& members)
{
	std::lock_guard<std::mutex> lock(fLock);
	int64 id = fNextId++;
	Live& live = fQueries[id];
	live.tree = std::move(tree);
	live.target = target;
	for (const QueryResult& member : members)
		live.members[member.node] = {member.directory, member.name};
	return id;
}

void
LiveQueries::Unregister(int64 id)
{
	std::lock_guard<std::mutex> lock(fLock);
	fQueries.erase(id);
}

void
LiveQueries::Clear()
{
	std::lock_guard<std::mutex> lock(fLock);
	fQueries.clear();
}

void
LiveQueries::_Send(const Live& live, int32 opcode, int32 device, int64 directory, int64 node,
	const std::string& name)
{
	BMessage update(B_QUERY_UPDATE);
	update.AddInt32("opcode", opcode);
	update.AddInt32("device", device);
	update.AddInt64("directory", directory);
	update.AddInt64("node", node);
	update.AddString("name", name.c_str());
	NoticeDispatcher::Default().Post(live.target, update);
}

void
LiveQueries::WatchEvents(const std::vector<WatchEvent>& events)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fQueries.empty())
		return;
	Context* c = existing_context();
	if (c == nullptr)
		return;
	int32 device = volume_device();
	for (const WatchEvent& event : events) {
		if (event.device != device || event.isDirectory)
			continue;
		if (event.kind == WatchEvent::kRemoved) {
			for (auto& [id, live] : fQueries) {
				auto member = live.members.find(event.node);
				if (member == live.members.end())
					continue;
				// Names the place last stored for the file, and must come before the erase that
				// frees those values.
				_Send(live, B_ENTRY_REMOVED, device, member->second.first, event.node,
					member->second.second);
				live.members.erase(member);
			}
			continue;
		}
		int64 directory = event.kind == WatchEvent::kMoved ? event.toDirectory : event.directory;
		std::string path;
		bool candidate = c->registry.Path(device, directory, &path) && in_volume(path)
			&& !in_hidden(path);
		std::string real = candidate ? to_real(path) + "/" + event.name : std::string();
		struct stat st;
		// The name may already belong to another file, so the inode has to agree as well.
		if (candidate)
			candidate = lstat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)
				&& (int64)st.st_ino == event.node;
		// A move goes on without a candidate, since a file that went to an excluded place must
		// lose its membership here.
		if (!candidate && event.kind != WatchEvent::kMoved)
			continue;  // gone again already: its removal follows
		// If file 42, known as a in directory 7, moves to directory 9 as b and still matches,
		// nothing is sent; its member becomes 9 and b, so a later removal names the new place.
		for (auto& [id, live] : fQueries) {
			bool matches = candidate && file_matches(*live.tree, real, device, event.node);
			auto member = live.members.find(event.node);
			if (matches && member == live.members.end()) {
				live.members[event.node] = {directory, event.name};
				_Send(live, B_ENTRY_CREATED, device, directory, event.node, event.name);
			} else if (!matches && member != live.members.end()) {
				_Send(live, B_ENTRY_REMOVED, device, member->second.first, event.node,
					member->second.second);
				live.members.erase(member);
			} else if (matches)
				member->second = {directory, event.name};
		}
	}
}

}  // namespace storage
}  // namespace BPrivate
