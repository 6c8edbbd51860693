/*
 * Keeps the calling thread's record in thread-local storage and lets that thread act on suspend
 * and kill requests at points of its own choosing. Requests are atomic flags in the record: a
 * checkpoint tests them without locking, then takes the record's lock to park on its condition or
 * to throw ThreadUnwind. A per-thread deferral count holds back kills but not suspends.
 */
#include "ThreadRecord.h"

#include <exception>

#include <sys/eventfd.h>
#include <unistd.h>

#include "ThreadRegistry.h"

namespace kernel_private {

namespace {

// Holds the calling thread's record. A thread the kit did not spawn gets one
// on its first kit call and gives it up when it ends.
struct CurrentHolder {
	std::shared_ptr<ThreadRecord> record;

	~CurrentHolder();
};

thread_local CurrentHolder tCurrent;
// A plain bool has no destructor, so it can still be read after tCurrent is gone.
thread_local bool tCurrentGone = false;  // tCurrent was destroyed (thread exit)
thread_local int32 tDeferrals = 0;

CurrentHolder::~CurrentHolder()
{
	tCurrentGone = true;
	// The member is destroyed only after this body, so the record outlives Finish, which drops the
	// registry's reference.
	if (record && !record->spawned)
		ThreadRegistry::Default().Finish(*record, B_OK);
}

}  // namespace

ThreadRecord::~ThreadRecord()
{
	if (eventFd >= 0)
		close(eventFd);
}

std::shared_ptr<ThreadRecord>
CurrentThread()
{
	if (tCurrent.record)
		return tCurrent.record;
	auto record = std::make_shared<ThreadRecord>();
	record->pthread = pthread_self();
	record->state = RunState::kRunning;
	char name[16] = {};
	if (pthread_getname_np(pthread_self(), name, sizeof(name)) == 0 && name[0] != '\0')
		record->name = name;
	else
		record->name = "thread";
	// A kit call from a thread_local destructor after ours ran gets a record
	// nobody can find by id, so nothing can target it.
	if (tCurrentGone || !ThreadRegistry::Default().Add(record))
		return record;
	tCurrent.record = record;
	return record;
}

void
SetCurrentThread(std::shared_ptr<ThreadRecord> record)
{
	tCurrent.record = std::move(record);
}

bool
ShouldStop(const ThreadRecord& self)
{
	bool suspend = self.suspendPending.load();
	bool kill = self.killPending.load();
	if (!suspend && !kill)
		return false;
	// Throwing while another exception unwinds could end in std::terminate, so the requests stay
	// pending.
	if (std::uncaught_exceptions() > 0)
		return false;
	return suspend || tDeferrals == 0;
}

static bool
KillActs(const ThreadRecord& self)
{
	return self.killPending.load() && tDeferrals == 0 && std::uncaught_exceptions() == 0;
}

void
ServeSuspend(ThreadRecord& self, std::unique_lock<std::mutex>& lock)
{
	self.suspended = true;
	// A kill held back by a deferral does not end this wait; suspended must be cleared.
	self.cond.wait(lock, [&] { return !self.suspended || KillActs(self); });
	self.suspended = false;
}

void
Checkpoint(ThreadRecord& self)
{
	if (!ShouldStop(self))
		return;
	std::unique_lock<std::mutex> lock(self.lock);
	for (;;) {
		// Tested on every pass, so a kill that arrived while parked throws after the wake-up.
		if (KillActs(self)) {
			lock.unlock();
			throw ThreadUnwind{B_INTERRUPTED};
		}
		if (!self.suspendPending.load())
			return;
		// Cleared before parking, so one request parks once and a newer one is met on the next
		// pass.
		self.suspendPending = false;
		ServeSuspend(self, lock);
	}
}

int
ThreadEventFd(ThreadRecord& self)
{
	std::lock_guard<std::mutex> guard(self.lock);
	// A failed eventfd leaves -1 here, so the next call tries again.
	if (self.eventFd < 0)
		self.eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	return self.eventFd;
}

BlockedScope::BlockedScope(ThreadRecord& self, std::shared_ptr<WaitChannel> channel,
	BlockKind kind, sem_id sem)
	: fSelf(self)
{
	std::lock_guard<std::mutex> guard(self.lock);
	self.blockedOn = std::move(channel);
	self.blockKind = kind;
	self.blockSem = sem;
}

BlockedScope::~BlockedScope()
{
	std::lock_guard<std::mutex> guard(fSelf.lock);
	fSelf.blockedOn.reset();
	fSelf.blockKind = BlockKind::kNone;
	fSelf.blockSem = -1;
}

bigtime_t
DeadlineAfter(bigtime_t timeout)
{
	if (timeout == B_INFINITE_TIMEOUT)
		return B_INFINITE_TIMEOUT;
	bigtime_t now = system_time();
	if (timeout <= 0)
		return now;
	// Compared by subtraction because now + timeout could overflow.
	if (timeout >= B_INFINITE_TIMEOUT - now)
		return B_INFINITE_TIMEOUT;
	return now + timeout;
}

}  // namespace kernel_private

BCheckpointDeferral::BCheckpointDeferral()
{
	kernel_private::tDeferrals++;
}

BCheckpointDeferral::~BCheckpointDeferral()
{
	kernel_private::tDeferrals--;
}

void
thread_checkpoint()
{
	using namespace kernel_private;
	std::shared_ptr<ThreadRecord> self = CurrentThread();
	Checkpoint(*self);
}
