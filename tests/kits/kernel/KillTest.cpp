/*
 * Checks that killing a kit thread unwinds its stack, runs destructors and makes the thread's wait
 * yield B_INTERRUPTED. Most tests start a worker, wait until it reaches a known state or flag,
 * kill it, then join it through Wait() before reading the atomics it set. The parameterized suite
 * repeats this for a table of blocking calls, while the single tests cover suspension, self-kill,
 * catch handlers, deferral and semaphore queues. Locals that a worker captures are declared before
 * it, so that its TestThread destructor can end the thread while they still exist.
 */
#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "KernelTestUtils.h"
#include "OS.h"

namespace {

struct SetOnDestruction {
	std::atomic<bool>& flag;
	~SetOnDestruction() { flag = true; }
};

struct BlockingCall {
	const char* name;
	std::function<status_t()> call;
	// State the worker must reach before the kill, so that the kill lands inside the call and not
	// ahead of it.
	thread_state blockedState;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of
// BlockingCall.
void
PrintTo(const BlockingCall& call, std::ostream* out)
{
	*out << call.name;
}

// Set by the calls on the worker thread and read in TearDown(), which runs after the test body has
// destroyed, and so joined, its worker.
int sPipe[2] = {-1, -1};
sem_id sSem = -1;
thread_id sOther = -1;

}  // namespace

class KillInBlockingCall : public testing::TestWithParam<BlockingCall> {
protected:
	void TearDown() override
	{
		if (sSem > 0)
			delete_sem(sSem);
		for (int fd : sPipe) {
			if (fd >= 0)
				close(fd);
		}
		// Killing the waiter does not end the thread it waits for, which would otherwise sleep on
		// for up to 10 seconds.
		if (sOther > 0) {
			kill_thread(sOther);
			status_t ignored;
			wait_for_thread(sOther, &ignored);
		}
	}
};

TEST_P(KillInBlockingCall, UnwindsAtOnce)
{
	std::mutex mutex;
	std::atomic<bool> destroyed{false};
	std::atomic<bool> returned{false};
	TestThread worker([&] {
		SetOnDestruction guard{destroyed};
		std::lock_guard<std::mutex> locked(mutex);
		GetParam().call();
		returned = true;
		return B_OK;
	});
	ASSERT_TRUE(worker.WaitUntilState(GetParam().blockedState));

	bigtime_t start = system_time();
	ASSERT_EQ(kill_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_INTERRUPTED);
	// Half a second is far below the 10-second sleeps and timeouts in the table, so a call that
	// merely ran out would fail here.
	EXPECT_LT(system_time() - start, 500000);
	EXPECT_TRUE(destroyed);
	EXPECT_FALSE(returned);
	// Succeeds only if unwinding ran the lock_guard destructor; the assertion also keeps unlock()
	// from being called on a mutex this thread does not hold.
	ASSERT_TRUE(mutex.try_lock());
	mutex.unlock();
}

INSTANTIATE_TEST_SUITE_P(Kill, KillInBlockingCall,
	testing::Values(
		BlockingCall{"AcquireSem",
			[] {
				sSem = create_sem(0, "never released");
				return acquire_sem(sSem);
			},
			B_THREAD_WAITING},
		BlockingCall{"AcquireSemWithTimeout",
			[] {
				sSem = create_sem(0, "never released");
				return acquire_sem_etc(sSem, 1, B_RELATIVE_TIMEOUT, 10000000);
			},
			B_THREAD_WAITING},
		BlockingCall{"Snooze", [] { return snooze(10000000); }, B_THREAD_ASLEEP},
		BlockingCall{"SnoozeUntil",
			[] { return snooze_until(system_time() + 10000000, B_SYSTEM_TIMEBASE); },
			B_THREAD_ASLEEP},
		BlockingCall{"WaitForFd",
			[] {
				if (pipe(sPipe) != 0)
					return status_t(B_ERROR);
				return wait_for_fd(sPipe[0], POLLIN);
			},
			B_THREAD_WAITING},
		BlockingCall{"WaitForThread",
			[] {
				sOther = spawn_thread([](void*) { return snooze(10000000); }, "long sleeper",
					B_NORMAL_PRIORITY, nullptr);
				status_t value;
				return wait_for_thread(sOther, &value);
			},
			B_THREAD_WAITING},
		BlockingCall{"SuspendSelf",
			[] { return suspend_thread(find_thread(nullptr)); },
			B_THREAD_SUSPENDED}),
	[](const testing::TestParamInfo<BlockingCall>& info) { return info.param.name; });

TEST(Kill, ThreadSuspendedByOtherIsKilled)
{
	TestThread worker([] {
		for (;;)
			snooze(1000);
		return B_OK;
	});
	ASSERT_EQ(suspend_thread(worker.Id()), B_OK);
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_SUSPENDED));
	ASSERT_EQ(kill_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_INTERRUPTED);
}

TEST(Kill, ThreadNeverStartedEndsWithoutRunning)
{
	std::atomic<bool> ran{false};
	// Passing false leaves the thread spawned but not resumed, so the kill meets a body that has
	// not begun.
	TestThread worker([&] { ran = true; return B_OK; }, "unstarted", false);
	ASSERT_EQ(kill_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_INTERRUPTED);
	EXPECT_FALSE(ran);
}

TEST(Kill, KillOfSelfUnwindsAtOnce)
{
	std::atomic<bool> destroyed{false};
	std::atomic<bool> afterKill{false};
	TestThread worker([&] {
		SetOnDestruction guard{destroyed};
		kill_thread(find_thread(nullptr));
		afterKill = true;
		return B_OK;
	});
	EXPECT_EQ(worker.Wait(), B_INTERRUPTED);
	EXPECT_TRUE(destroyed);
	EXPECT_FALSE(afterKill);
}

namespace {

// Blocks in its destructor, as a looper's or a daemon's may.
struct BlockingDestructor {
	sem_id sem;
	std::atomic<bigtime_t>& snoozed;
	std::atomic<status_t>& acquired;

	~BlockingDestructor()
	{
		bigtime_t start = system_time();
		// Runs while the kill is already unwinding the stack. The full 30000 microseconds must
		// pass, and the acquire on an empty semaphore must end in B_TIMED_OUT, not B_INTERRUPTED.
		snooze(30000);
		snoozed = system_time() - start;
		acquired = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 20000);
	}
};

}  // namespace

TEST(Kill, BlockingCallsInDestructorsWaitNormally)
{
	sem_id sem = create_sem(0, "empty");
	std::atomic<bigtime_t> snoozed{0};
	std::atomic<status_t> acquired{B_OK};
	TestThread worker([&] {
		BlockingDestructor blocker{sem, snoozed, acquired};
		return snooze(10000000);
	});
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_ASLEEP));
	ASSERT_EQ(kill_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_INTERRUPTED);
	EXPECT_GE(snoozed, 30000);
	EXPECT_EQ(acquired, B_TIMED_OUT);
	delete_sem(sem);
}

TEST(Kill, PassesHandlersOfStdException)
{
	std::atomic<bool> caught{false};
	TestThread worker([&] {
		try {
			snooze(10000000);
		} catch (const std::exception&) {
			caught = true;
		}
		return B_OK;
	});
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_ASLEEP));
	ASSERT_EQ(kill_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_INTERRUPTED);
	EXPECT_FALSE(caught);
}

TEST(Kill, SwallowedKillActsAgainAtNextCall)
{
	std::atomic<bool> swallowed{false};
	TestThread worker([&] {
		try {
			snooze(10000000);
		} catch (...) {
			swallowed = true;
		}
		// No second kill_thread() is made: the first kill is still pending after the catch and
		// must end this sleep too, or the thread would return B_OK.
		snooze(10000000);
		return B_OK;
	});
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_ASLEEP));
	ASSERT_EQ(kill_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_INTERRUPTED);
	EXPECT_TRUE(swallowed);
}

TEST(Kill, DeferralHoldsKillUntilItEnds)
{
	std::atomic<bool> inside{false};
	std::atomic<bool> finishedDeferred{false};
	std::atomic<bool> afterDeferral{false};
	TestThread worker([&] {
		{
			BCheckpointDeferral deferral;
			inside = true;
			snooze(50000);
			finishedDeferred = true;
		}
		snooze(10000000);
		afterDeferral = true;
		return B_OK;
	});
	// Waits for the flag so that the kill arrives after the deferral has begun.
	ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
	ASSERT_EQ(kill_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_INTERRUPTED);
	EXPECT_TRUE(finishedDeferred);
	EXPECT_FALSE(afterDeferral);
}

TEST(Kill, KilledThreadReleasesSemaphoreQueuePlace)
{
	sem_id sem = create_sem(0, "queue");
	// Asks for two units and queues first. The single unit released later could not satisfy it, so
	// a place left behind by the dead thread could hold up the second waiter, which needs just
	// one.
	TestThread first([&] { return acquire_sem_etc(sem, 2, 0, 0); });
	ASSERT_TRUE(first.WaitUntilState(B_THREAD_WAITING));
	TestThread second([&] { return acquire_sem(sem); });
	ASSERT_TRUE(second.WaitUntilState(B_THREAD_WAITING));
	ASSERT_EQ(kill_thread(first.Id()), B_OK);
	EXPECT_EQ(first.Wait(), B_INTERRUPTED);
	ASSERT_EQ(release_sem(sem), B_OK);
	EXPECT_EQ(second.Wait(), B_OK);
	delete_sem(sem);
}
