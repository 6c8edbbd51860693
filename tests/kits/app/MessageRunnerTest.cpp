/*
 * Checks timed message delivery against real threads and the real clock. TickLooper stores the
 * arrival time of each 'tick' under a mutex, since it writes on the looper's thread while the test
 * reads on its own. The looper is already running when a runner targets it, and is ended with
 * Lock() and then Quit(), which deletes it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "Looper.h"
#include "Message.h"
#include "MessageRunner.h"
#include "OS.h"

namespace {

class TickLooper : public BLooper {
public:
	TickLooper() : BLooper("ticks") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'tick') {
			std::lock_guard<std::mutex> guard(lock);
			times.push_back(system_time());
		}
	}
	size_t Count()
	{
		std::lock_guard<std::mutex> guard(lock);
		return times.size();
	}
	std::mutex lock;
	std::vector<bigtime_t> times;
};

}  // namespace

TEST(BMessageRunner, DeliversCountTimesAtTheInterval)
{
	auto* looper = new TickLooper;
	looper->Run();
	BMessage tick('tick');
	const bigtime_t kInterval = 20000;
	// Taken before the runner exists, so its first interval cannot begin earlier.
	bigtime_t start = system_time();
	BMessageRunner runner(BMessenger(looper), &tick, kInterval, 4);
	ASSERT_EQ(runner.InitCheck(), B_OK);
	bigtime_t end = system_time() + 2000000;
	while (looper->Count() < 4 && system_time() < end)
		snooze(1000);
	// Three spare intervals give a wrong fifth tick time to arrive.
	snooze(kInterval * 3);
	ASSERT_EQ(looper->Count(), 4u);
	// Tick n comes no earlier than n intervals after the start: the runner
	// keeps its cadence even when one delivery was late.
	for (size_t i = 0; i < 4; i++)
		EXPECT_GE(looper->times[i] - start, (bigtime_t)(i + 1) * kInterval - 2000) << i;
	int32 count;
	bigtime_t interval;
	ASSERT_EQ(runner.GetInfo(&interval, &count), B_OK);
	EXPECT_EQ(count, 0);
	looper->Lock();
	looper->Quit();
}

TEST(BMessageRunner, AnEndlessRunnerStopsWhenDeleted)
{
	auto* looper = new TickLooper;
	looper->Run();
	BMessage tick('tick');
	auto* runner = new BMessageRunner(BMessenger(looper), &tick, 5000);
	snooze(60000);
	delete runner;
	size_t atDelete = looper->Count();
	// 60000 / 5000 allows about 12 ticks; 5 leaves room for a slow machine.
	EXPECT_GE(atDelete, 5u);
	snooze(40000);
	// One tick may still be queued when the runner goes.
	EXPECT_LE(looper->Count(), atDelete + 1);
	looper->Lock();
	looper->Quit();
}

TEST(BMessageRunner, RefusesEmptyRunners)
{
	BMessage tick('tick');
	EXPECT_NE(BMessageRunner(BMessenger(), &tick, 0).InitCheck(), B_OK);
	EXPECT_NE(BMessageRunner(BMessenger(), nullptr, 1000).InitCheck(), B_OK);
	EXPECT_NE(BMessageRunner(BMessenger(), &tick, 1000, 0).InitCheck(), B_OK);
}
