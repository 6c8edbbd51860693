#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <pthread.h>

#include "OS.h"

namespace kernel_private {

// A lock and condition a thread blocks on. A kill or suspend of the blocked
// thread notifies the channel it registered, so it wakes at once.
struct WaitChannel {
	std::mutex lock;
	std::condition_variable cond;
};

enum class RunState { kNew, kRunning, kExited };
enum class BlockKind { kNone, kSem, kSleep, kThread, kFd };

// Thrown by a checkpoint to unwind a killed or exiting thread; caught only by
// the thread's trampoline. Not a std::exception, so ordinary handlers of
// std::exception let it pass.
struct ThreadUnwind {
	status_t value;
};

// Lock order: a WaitChannel's lock may be held while taking a record's lock,
// never the other way round. The registry's lock comes before both.
struct ThreadRecord {
	thread_id id = -1;
	bool spawned = false;  // made by spawn_thread; only those can be killed
	thread_func func = nullptr;
	void* data = nullptr;

	std::mutex lock;
	std::condition_variable cond;  // start, resume and kill; waited on with lock
	// Guarded by lock:
	pthread_t pthread{};
	std::string name;
	int32 priority = B_NORMAL_PRIORITY;
	RunState state = RunState::kNew;
	bool suspended = false;    // parked in a served suspend
	bool resumeToken = false;  // a resume that came before its suspend
	std::shared_ptr<WaitChannel> blockedOn;
	BlockKind blockKind = BlockKind::kNone;
	sem_id blockSem = -1;
	int eventFd = -1;  // wakes wait_for_fd; made on first use, closed with the record

	// Written under lock, read without it by the fast paths.
	std::atomic<bool> suspendPending{false};
	std::atomic<bool> killPending{false};

	WaitChannel sleep;  // snooze waits here
	WaitChannel exit;   // wait_for_thread waits here
	// Guarded by exit.lock:
	bool exited = false;
	status_t exitValue = B_OK;

	~ThreadRecord();
};

// The calling thread's record, made on its first kit call.
std::shared_ptr<ThreadRecord> CurrentThread();
// Makes record the calling thread's (a spawned thread's trampoline does).
void SetCurrentThread(std::shared_ptr<ThreadRecord> record);

// True when a pending suspend or kill of the calling thread (self) should act
// now: not while it unwinds, and a kill not inside a BCheckpointDeferral.
bool ShouldStop(const ThreadRecord& self);

// Serves a pending suspend (parks until resumed) and a pending kill (throws
// ThreadUnwind) of the calling thread.
void Checkpoint(ThreadRecord& self);

// Parks the calling thread until resumed or killed; lock holds self.lock.
void ServeSuspend(ThreadRecord& self, std::unique_lock<std::mutex>& lock);

// The calling thread's eventfd, made on first use.
int ThreadEventFd(ThreadRecord& self);

// Marks self as blocked on a channel for the scope's life; make it while
// holding the channel's lock, before the first ShouldStop check, so a kill or
// suspend that comes later finds the channel to notify.
class BlockedScope {
public:
	BlockedScope(ThreadRecord& self, std::shared_ptr<WaitChannel> channel, BlockKind kind,
		sem_id sem = -1);
	~BlockedScope();
	BlockedScope(const BlockedScope&) = delete;
	BlockedScope& operator=(const BlockedScope&) = delete;

private:
	ThreadRecord& fSelf;
};

// Deadlines are system_time() values; B_INFINITE_TIMEOUT never passes.
bigtime_t DeadlineAfter(bigtime_t timeout);

inline std::chrono::steady_clock::time_point
SteadyTime(bigtime_t time)
{
	return std::chrono::steady_clock::time_point(std::chrono::microseconds(time));
}

// Waits on channel until done() (called with the channel's lock held) is true
// or the deadline passes, serving suspends and kills meanwhile; a served
// suspend continues the same wait. Returns whether done() became true.
template <typename Done>
bool
WaitOn(ThreadRecord& self, const std::shared_ptr<WaitChannel>& channel, BlockKind kind,
	bigtime_t deadline, Done done)
{
	std::unique_lock<std::mutex> lock(channel->lock);
	BlockedScope blocked(self, channel, kind);
	for (;;) {
		if (done())
			return true;
		if (ShouldStop(self)) {
			lock.unlock();
			Checkpoint(self);
			lock.lock();
			continue;
		}
		if (deadline == B_INFINITE_TIMEOUT)
			channel->cond.wait(lock);
		else if (system_time() >= deadline)
			return false;
		else
			channel->cond.wait_until(lock, SteadyTime(deadline));
	}
}

}  // namespace kernel_private
