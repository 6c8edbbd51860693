// Counting semaphores. Waiters queue in arrival order and only the first may
// take, so a waiter that wants a large count is not starved by small ones.

#include "OS.h"

#include <list>
#include <string>
#include <unordered_map>

#include "private/ThreadRecord.h"

using namespace kernel_private;

namespace {

struct Semaphore : WaitChannel {
	sem_id id = -1;
	std::string name;
	// Guarded by lock:
	int32 count = 0;
	bool deleted = false;
	std::list<int32> waiters;  // the count each queued waiter wants, first first
	int64 wanted = 0;          // the sum of waiters
};

// Semaphores by id. Callers keep a shared_ptr while they use one, so a delete
// from another thread cannot pull it from under them.
class SemaphoreTable {
public:
	static SemaphoreTable& Default()
	{
		static SemaphoreTable* table = new SemaphoreTable;
		return *table;
	}

	sem_id Add(const std::shared_ptr<Semaphore>& semaphore)
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fSemaphores.size() >= kMaxSemaphores || fNextId == INT32_MAX)
			return B_NO_MORE_SEMS;
		semaphore->id = fNextId++;
		fSemaphores[semaphore->id] = semaphore;
		return semaphore->id;
	}

	std::shared_ptr<Semaphore> Lookup(sem_id id)
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fSemaphores.find(id);
		return found == fSemaphores.end() ? nullptr : found->second;
	}

	std::shared_ptr<Semaphore> Remove(sem_id id)
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fSemaphores.find(id);
		if (found == fSemaphores.end())
			return nullptr;
		std::shared_ptr<Semaphore> semaphore = std::move(found->second);
		fSemaphores.erase(found);
		return semaphore;
	}

private:
	static constexpr size_t kMaxSemaphores = 65536;

	std::mutex fLock;
	sem_id fNextId = 1;                                                // guarded by fLock
	std::unordered_map<sem_id, std::shared_ptr<Semaphore>> fSemaphores;  // guarded by fLock
};

// A place in a semaphore's queue; leaves it when it ends.
class QueuedWaiter {
public:
	QueuedWaiter(Semaphore& semaphore, int32 count)
		: fSemaphore(semaphore)
	{
		Enter(count);
	}
	~QueuedWaiter() { Leave(); }

	void Enter(int32 count)
	{
		fPlace = fSemaphore.waiters.insert(fSemaphore.waiters.end(), count);
		fSemaphore.wanted += count;
		fQueued = true;
	}

	// The waiters behind may now be first, or able to take.
	void Leave()
	{
		if (!fQueued)
			return;
		bool wasFirst = fPlace == fSemaphore.waiters.begin();
		fSemaphore.wanted -= *fPlace;
		fSemaphore.waiters.erase(fPlace);
		fQueued = false;
		if (wasFirst && !fSemaphore.waiters.empty())
			fSemaphore.cond.notify_all();
	}

	bool IsFirst() const { return fQueued && fPlace == fSemaphore.waiters.begin(); }

private:
	Semaphore& fSemaphore;
	std::list<int32>::iterator fPlace;
	bool fQueued = false;
};

}  // namespace

sem_id
create_sem(int32 count, const char* name)
{
	if (count < 0)
		return B_BAD_VALUE;
	auto semaphore = std::make_shared<Semaphore>();
	semaphore->count = count;
	semaphore->name = name ? name : "unnamed semaphore";
	return SemaphoreTable::Default().Add(semaphore);
}

status_t
delete_sem(sem_id sem)
{
	std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Default().Remove(sem);
	if (!semaphore)
		return B_BAD_SEM_ID;
	{
		std::lock_guard<std::mutex> guard(semaphore->lock);
		semaphore->deleted = true;
	}
	semaphore->cond.notify_all();
	return B_OK;
}

status_t
acquire_sem(sem_id sem)
{
	return acquire_sem_etc(sem, 1, 0, 0);
}

status_t
acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout)
{
	if (count < 1)
		return B_BAD_VALUE;
	std::shared_ptr<ThreadRecord> self = CurrentThread();
	Checkpoint(*self);
	std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Default().Lookup(sem);
	if (!semaphore)
		return B_BAD_SEM_ID;

	bigtime_t deadline = B_INFINITE_TIMEOUT;
	bool poll = false;
	status_t timeoutStatus = B_TIMED_OUT;
	if ((flags & B_ABSOLUTE_TIMEOUT) != 0) {
		deadline = timeout;
	} else if ((flags & B_RELATIVE_TIMEOUT) != 0) {
		poll = timeout <= 0;
		if (poll)
			timeoutStatus = B_WOULD_BLOCK;
		deadline = DeadlineAfter(timeout);
	}

	std::unique_lock<std::mutex> lock(semaphore->lock);
	if (semaphore->deleted)
		return B_BAD_SEM_ID;
	if (semaphore->waiters.empty() && semaphore->count >= count) {
		semaphore->count -= count;
		return B_OK;
	}
	if (poll)
		return timeoutStatus;

	BlockedScope blocked(*self, semaphore, BlockKind::kSem, sem);
	QueuedWaiter waiter(*semaphore, count);
	for (;;) {
		if (semaphore->deleted)
			return B_BAD_SEM_ID;
		// A suspend or kill acts before a take, so a suspended thread takes
		// nothing until it is resumed; while it is parked it leaves the queue.
		if (ShouldStop(*self)) {
			waiter.Leave();
			lock.unlock();
			Checkpoint(*self);
			lock.lock();
			if (semaphore->deleted)
				return B_BAD_SEM_ID;
			waiter.Enter(count);
			continue;
		}
		if (waiter.IsFirst() && semaphore->count >= count) {
			semaphore->count -= count;
			return B_OK;
		}
		if (deadline == B_INFINITE_TIMEOUT)
			semaphore->cond.wait(lock);
		else if (system_time() >= deadline)
			return timeoutStatus;
		else
			semaphore->cond.wait_until(lock, SteadyTime(deadline));
	}
}

status_t
release_sem(sem_id sem)
{
	return release_sem_etc(sem, 1, 0);
}

status_t
release_sem_etc(sem_id sem, int32 count, uint32 /*flags*/)
{
	if (count < 1)
		return B_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Default().Lookup(sem);
	if (!semaphore)
		return B_BAD_SEM_ID;
	{
		std::lock_guard<std::mutex> guard(semaphore->lock);
		if (semaphore->deleted)
			return B_BAD_SEM_ID;
		if (semaphore->count > INT32_MAX - count)
			return B_BAD_VALUE;
		semaphore->count += count;
	}
	semaphore->cond.notify_all();
	return B_OK;
}

status_t
get_sem_count(sem_id sem, int32* count)
{
	if (count == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<Semaphore> semaphore = SemaphoreTable::Default().Lookup(sem);
	if (!semaphore)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> guard(semaphore->lock);
	// Negative while threads wait: the count they still lack.
	*count = int32(max_c<int64>(semaphore->count - semaphore->wanted, INT32_MIN));
	return B_OK;
}
