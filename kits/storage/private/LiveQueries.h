#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Messenger.h"
#include "NodeWatcher.h"
#include "Predicate.h"
#include "QueryEngine.h"

namespace BPrivate {
namespace storage {

// The live queries of the process: on every change the watcher reports, a
// file's membership is checked again and the query's target learns of files
// that entered or left the result.
class LiveQueries : public WatchListener {
public:
	static LiveQueries& Default();

	// Called with the watcher's process lock held.
	int64 Register(std::shared_ptr<const PredicateNode> tree, const BMessenger& target,
		const std::vector<QueryResult>& members);
	void Unregister(int64 id);
	void Clear();

	void WatchEvents(const std::vector<WatchEvent>& events) override;

private:
	struct Live {
		std::shared_ptr<const PredicateNode> tree;
		BMessenger target;
		std::unordered_map<int64, std::pair<int64, std::string>> members;
	};

	void _Send(const Live& live, int32 opcode, int32 device, int64 directory, int64 node,
		const std::string& name);

	std::mutex fLock;
	std::map<int64, Live> fQueries;  // guarded by fLock
	int64 fNextId = 1;               // guarded by fLock
};

}  // namespace storage
}  // namespace BPrivate
