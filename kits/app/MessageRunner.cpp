/*
 * Sends messages on a timetable from a single background thread. A runner object holds only an id;
 * its target, message copy, interval and remaining count live in the table of one scheduler shared
 * by the whole program. Adding or changing an entry releases a semaphore, so the thread leaves its
 * sleep, delivers what is due and works out the next time to wake. One mutex guards the table for
 * callers and thread alike.
 */
#include "MessageRunner.h"

#include <map>
#include <memory>
#include <mutex>

#include "Message.h"
#include "OS.h"

namespace {

// One thread serves every runner of the program: it sleeps until the next
// delivery is due. Deliveries never wait on a full queue: a target that does
// not keep up misses ticks rather than stalling every other runner.
class RunnerScheduler {
public:
	struct Runner {
		BMessenger target;
		BMessage message;
		BMessenger replyTo;
		bigtime_t interval;
		int32 count;
		bigtime_t next;
		bool detached;
	};

	static RunnerScheduler& Default()
	{
		// Made on first use and never deleted, so the thread can go on using it while the
		// program's statics are destroyed at exit.
		static RunnerScheduler* scheduler = new RunnerScheduler;
		return *scheduler;
	}

	int32 Add(Runner runner)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		// The first runner starts the thread. The semaphore must exist before the thread runs, and
		// its first pass waits for fMutex, so it already finds the entry added below.
		if (fThread < 0) {
			fWake = create_sem(0, "message runner wake");
			fThread = spawn_thread(_tRun, "message runner", B_NORMAL_PRIORITY, this);
			resume_thread(fThread);
		}
		int32 id = fNext++;
		fRunners.emplace(id, std::move(runner));
		release_sem(fWake);
		return id;
	}

	void Remove(int32 id)
	{
		// Deliveries happen under the mutex, so none follows the removal.
		std::lock_guard<std::mutex> guard(fMutex);
		fRunners.erase(id);
	}

	status_t Change(int32 id, const bigtime_t* interval, const int32* count)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		auto it = fRunners.find(id);
		if (it == fRunners.end())
			return B_BAD_VALUE;
		if (interval) {
			it->second.interval = *interval;
			it->second.next = system_time() + *interval;
		}
		if (count)
			it->second.count = *count;
		release_sem(fWake);
		return B_OK;
	}

	status_t Info(int32 id, bigtime_t* interval, int32* count)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		auto it = fRunners.find(id);
		if (it == fRunners.end())
			return B_BAD_VALUE;
		if (interval)
			*interval = it->second.interval;
		if (count)
			*count = it->second.count;
		return B_OK;
	}

private:
	static status_t _tRun(void* data)
	{
		static_cast<RunnerScheduler*>(data)->_Run();
		return B_OK;
	}

	void _Run()
	{
		for (;;) {
			bigtime_t wakeAt = B_INFINITE_TIMEOUT;
			{
				std::lock_guard<std::mutex> guard(fMutex);
				bigtime_t now = system_time();
				for (auto it = fRunners.begin(); it != fRunners.end();) {
					Runner& r = it->second;
					if (r.count != 0 && r.next <= now) {
						r.target.SendMessage(&r.message, r.replyTo, 0);
						if (r.count > 0)
							r.count--;
						// Adding to the due time rather than to now keeps the rhythm when the
						// thread wakes late: due at 1000 with interval 100 and now 1030 gives
						// 1100. At now 1250 that is past already, so the next is 1350 and the
						// missed ticks are dropped.
						r.next += r.interval;
						if (r.next <= now)
							r.next = now + r.interval;
					}
					// An owned runner stays in the table at count 0, so GetInfo and SetCount still
					// find it.
					if (r.count == 0 && r.detached) {
						it = fRunners.erase(it);
						continue;
					}
					if (r.count != 0 && r.next < wakeAt)
						wakeAt = r.next;
					++it;
				}
			}
			// No runner has a delivery left, so only a release can end this sleep. One made during
			// the scan stays counted and ends the next acquire at once, so no change is missed.
			if (wakeAt == B_INFINITE_TIMEOUT)
				acquire_sem(fWake);
			else
				acquire_sem_etc(fWake, 1, B_ABSOLUTE_TIMEOUT, wakeAt);
		}
	}

	std::mutex fMutex;
	std::map<int32, Runner> fRunners;  // guarded by fMutex
	int32 fNext = 1;
	sem_id fWake = -1;
	thread_id fThread = -1;
};

}  // namespace

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
	int32 count)
{
	_Init(target, message, interval, count, BMessenger());
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
	int32 count)
{
	_Init(target, &message, interval, count, BMessenger());
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
	int32 count, BMessenger replyTo)
{
	_Init(target, message, interval, count, replyTo);
}

BMessageRunner::~BMessageRunner()
{
	if (fID >= 0)
		RunnerScheduler::Default().Remove(fID);
}

void
BMessageRunner::_Init(BMessenger target, const BMessage* message, bigtime_t interval, int32 count,
	BMessenger replyTo)
{
	// Bad arguments leave fID at -1, which InitCheck and the setters report; real ids start at 1.
	if (message == nullptr || interval <= 0 || count == 0)
		return;
	RunnerScheduler::Runner runner{target, *message, replyTo, interval, count,
		system_time() + interval, false};
	fID = RunnerScheduler::Default().Add(std::move(runner));
}

status_t
BMessageRunner::SetInterval(bigtime_t interval)
{
	if (interval <= 0)
		return B_BAD_VALUE;
	return fID >= 0 ? RunnerScheduler::Default().Change(fID, &interval, nullptr) : B_NO_INIT;
}

status_t
BMessageRunner::SetCount(int32 count)
{
	return fID >= 0 ? RunnerScheduler::Default().Change(fID, nullptr, &count) : B_NO_INIT;
}

status_t
BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
	return fID >= 0 ? RunnerScheduler::Default().Info(fID, interval, count) : B_NO_INIT;
}

status_t
BMessageRunner::StartSending(BMessenger target, const BMessage* message, bigtime_t interval,
	int32 count)
{
	// An endless count is refused because the id is dropped below, and nobody could stop the
	// runner.
	if (message == nullptr || interval <= 0 || count <= 0)
		return B_BAD_VALUE;
	RunnerScheduler::Runner runner{target, *message, BMessenger(), interval, count,
		system_time() + interval, true};
	RunnerScheduler::Default().Add(std::move(runner));
	return B_OK;
}
