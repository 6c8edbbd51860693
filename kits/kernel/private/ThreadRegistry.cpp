/*
 * Maps ids to live thread records and remembers a bounded number of exit values. A record enters
 * through Add and leaves the live table through Remove or Finish, which also publishes the exit
 * value to waiters. Finish takes the record's lock, the registry's and the exit channel's one
 * after another, never nested.
 */
#include "ThreadRegistry.h"

namespace kernel_private {

ThreadRegistry&
ThreadRegistry::Default()
{
	// Never destroyed: threads may still end while the process exits.
	static ThreadRegistry* registry = new ThreadRegistry;
	return *registry;
}

bool
ThreadRegistry::Add(const std::shared_ptr<ThreadRecord>& record)
{
	std::lock_guard<std::mutex> guard(fLock);
	// Ids only count up and are not reused, so an old id cannot reach a newer thread.
	if (fNextId == INT32_MAX)
		return false;
	record->id = fNextId++;
	fLive[record->id] = record;
	return true;
}

void
ThreadRegistry::Remove(thread_id id)
{
	std::lock_guard<std::mutex> guard(fLock);
	fLive.erase(id);
}

std::shared_ptr<ThreadRecord>
ThreadRegistry::Lookup(thread_id id)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fLive.find(id);
	if (found == fLive.end())
		return nullptr;
	return found->second;
}

std::shared_ptr<ThreadRecord>
ThreadRegistry::FindByName(const char* name)
{
	std::lock_guard<std::mutex> guard(fLock);
	// The map is ordered by id, so the first match has the lowest.
	for (auto& [id, record] : fLive) {
		std::lock_guard<std::mutex> recordGuard(record->lock);
		if (record->state != RunState::kExited && record->name == name)
			return record;
	}
	return nullptr;
}

bool
ThreadRegistry::ExitValue(thread_id id, status_t* value)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fExits.find(id);
	if (found == fExits.end())
		return false;
	*value = found->second;
	return true;
}

void
ThreadRegistry::Finish(ThreadRecord& record, status_t value)
{
	{
		std::lock_guard<std::mutex> guard(record.lock);
		record.state = RunState::kExited;
		record.suspended = false;
		record.resumeToken = false;
		record.suspendPending = false;
	}
	// A record that was never listed still has id -1 and skips the tables.
	if (record.id > 0) {
		// The exit value is kept before the record leaves the live table, so a
		// lookup between the two never misses the thread.
		std::lock_guard<std::mutex> guard(fLock);
		// A second Finish for the same id keeps the first value.
		if (fExits.emplace(record.id, value).second) {
			fExitOrder.push_back(record.id);
			if (fExitOrder.size() > kKeptExits) {
				fExits.erase(fExitOrder.front());
				fExitOrder.pop_front();
			}
		}
		fLive.erase(record.id);
	}
	{
		std::lock_guard<std::mutex> guard(record.exit.lock);
		record.exited = true;
		record.exitValue = value;
	}
	record.exit.cond.notify_all();
}

}  // namespace kernel_private
