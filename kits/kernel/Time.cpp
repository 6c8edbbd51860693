#include "OS.h"

#include <atomic>
#include <chrono>

#include "private/ThreadRecord.h"

using namespace kernel_private;

bigtime_t
system_time()
{
	// The same clock the kit's timed waits use.
	return std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint32
real_time_clock()
{
	return uint32(time(nullptr));
}

bigtime_t
real_time_clock_usecs()
{
	// Strictly increasing within the process, so two calls in the same
	// microsecond still give different values (they are used as ids).
	static std::atomic<bigtime_t> last{0};
	bigtime_t now = std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::system_clock::now().time_since_epoch()).count();
	bigtime_t previous = last.load();
	bigtime_t next;
	do {
		next = now > previous ? now : previous + 1;
	} while (!last.compare_exchange_weak(previous, next));
	return next;
}

status_t
snooze(bigtime_t microseconds)
{
	std::shared_ptr<ThreadRecord> self = CurrentThread();
	Checkpoint(*self);
	if (microseconds <= 0)
		return B_OK;
	std::shared_ptr<WaitChannel> channel(self, &self->sleep);
	WaitOn(*self, channel, BlockKind::kSleep, DeadlineAfter(microseconds), [] { return false; });
	return B_OK;
}

status_t
snooze_until(bigtime_t time, int timeBase)
{
	if (timeBase != B_SYSTEM_TIMEBASE)
		return B_BAD_VALUE;
	std::shared_ptr<ThreadRecord> self = CurrentThread();
	Checkpoint(*self);
	std::shared_ptr<WaitChannel> channel(self, &self->sleep);
	WaitOn(*self, channel, BlockKind::kSleep, time, [] { return false; });
	return B_OK;
}
