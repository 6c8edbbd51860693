#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "ThreadRecord.h"

namespace kernel_private {

// Every live thread record by id, and the exit values of the last threads that
// ended, so that a wait_for_thread that comes late still gets its answer.
class ThreadRegistry {
public:
	static ThreadRegistry& Default();

	// Gives the record the next id and lists it; false when ids ran out.
	bool Add(const std::shared_ptr<ThreadRecord>& record);
	void Remove(thread_id id);
	std::shared_ptr<ThreadRecord> Lookup(thread_id id);
	// The live thread of that name with the lowest id.
	std::shared_ptr<ThreadRecord> FindByName(const char* name);
	// The exit value of a thread that ended lately.
	bool ExitValue(thread_id id, status_t* value);

	// Ends a record: marks it exited, keeps its exit value and wakes its waiters.
	void Finish(ThreadRecord& record, status_t value);

private:
	static constexpr size_t kKeptExits = 4096;

	std::mutex fLock;
	thread_id fNextId = 1;                                        // guarded by fLock
	std::map<thread_id, std::shared_ptr<ThreadRecord>> fLive;     // guarded by fLock
	std::map<thread_id, status_t> fExits;                         // guarded by fLock
	std::deque<thread_id> fExitOrder;                             // guarded by fLock, oldest first
};

}  // namespace kernel_private
