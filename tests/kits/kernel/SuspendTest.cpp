/*
 * Tests when a suspend takes effect and what a resume does when it comes early. A suspend is a
 * request that the target serves itself, in a kit call such as snooze, acquire_sem_etc or
 * thread_checkpoint, so tests wait for B_THREAD_SUSPENDED before they check anything. A resume
 * sent to a thread that is not suspended is remembered and answers one later suspend. Workers
 * share atomics with the test body, which sets their order.
 */
#include <atomic>
#include <functional>
#include <ostream>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "KernelTestUtils.h"
#include "OS.h"

TEST(Suspend, StopsAtSnoozeAndResumes)
{
	std::atomic<int> counter{0};
	std::atomic<bool> stop{false};
	TestThread worker([&] {
		while (!stop) {
			snooze(1000);
			counter++;
		}
		return B_OK;
	});
	ASSERT_TRUE(WaitUntil([&] { return counter > 3; }));

	ASSERT_EQ(suspend_thread(worker.Id()), B_OK);
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_SUSPENDED));
	// Read only after the worker is seen suspended; before that it could still count up.
	int stopped = counter;
	snooze(30000);
	EXPECT_EQ(counter, stopped);

	ASSERT_EQ(resume_thread(worker.Id()), B_OK);
	EXPECT_TRUE(WaitUntil([&] { return counter > stopped + 3; }));
	stop = true;
	EXPECT_EQ(worker.Wait(), B_OK);
}

TEST(Suspend, ActsAtCheckpointOfBusyThread)
{
	std::atomic<bool> go{false};
	std::atomic<bool> passed{false};
	TestThread worker([&] {
		// The loop makes no kit call, so the suspend stays pending until thread_checkpoint.
		while (!go) {
		}
		thread_checkpoint();
		passed = true;
		return B_OK;
	});
	// Asked for before go is set, so that the request is surely there when the worker reaches its
	// checkpoint.
	ASSERT_EQ(suspend_thread(worker.Id()), B_OK);
	go = true;
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_SUSPENDED));
	snooze(10000);
	EXPECT_FALSE(passed);
	ASSERT_EQ(resume_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_OK);
	EXPECT_TRUE(passed);
}

TEST(Suspend, ThreadSuspendedInAcquireTakesNothingUntilResumed)
{
	sem_id sem = create_sem(0, "gate");
	ASSERT_GT(sem, 0);
	std::atomic<bool> got{false};
	TestThread worker([&] {
		status_t result = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 10000000);
		got = true;
		return result;
	});
	// Checks info.sem as well, so the worker is known to wait for this very semaphore.
	ASSERT_TRUE(WaitUntil([&] {
		thread_info info;
		return get_thread_info(worker.Id(), &info) == B_OK && info.state == B_THREAD_WAITING
			&& info.sem == sem;
	}));

	// The suspend has to come before the release, or the worker could take the unit and finish.
	ASSERT_EQ(suspend_thread(worker.Id()), B_OK);
	ASSERT_EQ(release_sem(sem), B_OK);
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_SUSPENDED));
	snooze(20000);
	EXPECT_FALSE(got);
	int32 count = -1;
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	// A suspended waiter no longer counts as waiting: the released unit stays free and the count
	// is 1. Were its request still subtracted, this would be 0.
	EXPECT_EQ(count, 1);

	ASSERT_EQ(resume_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_OK);
	EXPECT_TRUE(got);
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	EXPECT_EQ(count, 0);
	delete_sem(sem);
}

// A suspend served inside a timed wait does not restart its time-out.
struct TimedWait {
	const char* name;
	// Runs one timed wait with the given time-out in microseconds and returns its status.
	std::function<status_t(bigtime_t timeout)> call;
	status_t expected;
};

// gtest finds this by its name and argument type and prints the case's name instead of its raw
// bytes.
void
PrintTo(const TimedWait& wait, std::ostream* out)
{
	*out << wait.name;
}

class SuspendInTimedWait : public testing::TestWithParam<TimedWait> {};

TEST_P(SuspendInTimedWait, KeepsOriginalDeadline)
{
	// The wait lasts 400 ms and the thread is suspended for 200 ms of it. Ending before 550 ms
	// shows that the suspended time counted towards the time-out.
	const bigtime_t kTimeout = 400000;
	std::atomic<bigtime_t> elapsed{0};
	std::atomic<bool> started{false};
	TestThread worker([&] {
		started = true;
		bigtime_t start = system_time();
		status_t result = GetParam().call(kTimeout);
		elapsed = system_time() - start;
		return result;
	});
	// started alone is not enough, as it is set before the wait; the thread must also have left
	// the running state.
	ASSERT_TRUE(WaitUntil([&] { return started && StateOf(worker.Id()) != B_THREAD_RUNNING; }));
	ASSERT_EQ(suspend_thread(worker.Id()), B_OK);
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_SUSPENDED));
	snooze(200000);
	ASSERT_EQ(resume_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), GetParam().expected);
	EXPECT_GE(elapsed, kTimeout);
	// A restarted wait would take 200 ms + 400 ms.
	EXPECT_LT(elapsed, kTimeout + 150000);
}

// Opened by the first WaitForFd call, with -1 meaning not yet open. Nothing is written to it and
// the write end stays open, since closing it would wake the reader.
static int sPipe[2] = {-1, -1};

INSTANTIATE_TEST_SUITE_P(Suspend, SuspendInTimedWait,
	testing::Values(
		TimedWait{"AcquireSem",
			[](bigtime_t timeout) {
				// Static, so the semaphore is created once; nothing releases it, so the wait can
				// only time out.
				static sem_id sem = create_sem(0, "never released");
				return acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, timeout);
			},
			B_TIMED_OUT},
		TimedWait{"Snooze", [](bigtime_t timeout) { return snooze(timeout); }, B_OK},
		TimedWait{"WaitForFd",
			[](bigtime_t timeout) {
				if (sPipe[0] < 0 && pipe(sPipe) != 0)
					return status_t(B_ERROR);
				return wait_for_fd(sPipe[0], POLLIN, timeout);
			},
			B_TIMED_OUT}),
	[](const testing::TestParamInfo<TimedWait>& info) { return info.param.name; });

TEST(Suspend, ResumeBeforeSelfSuspendIsNotLost)
{
	sem_id gate = create_sem(0, "gate");
	std::atomic<bool> answered{false};
	TestThread worker([&] {
		acquire_sem(gate);
		// The answer came while we were still busy: this must not block.
		suspend_thread(find_thread(nullptr));
		answered = true;
		return B_OK;
	});
	// The worker must be at the gate, not yet suspended, when the resume arrives; only then is the
	// resume an early one.
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_WAITING));
	ASSERT_EQ(resume_thread(worker.Id()), B_OK);
	ASSERT_EQ(release_sem(gate), B_OK);
	EXPECT_TRUE(WaitUntil([&] { return answered.load(); }, 2000000));
	// If the resume was lost, this frees the worker so that Wait can return and the test fails
	// instead of hanging.
	if (!answered)
		resume_thread(worker.Id());
	EXPECT_EQ(worker.Wait(), B_OK);
	delete_sem(gate);
}

TEST(Suspend, OneEarlyResumeAnswersOnlyOneSuspend)
{
	// 0 holds the worker back, 1 lets it go, 2 means the first suspend was passed, 3 the second.
	std::atomic<int> phase{0};
	TestThread worker([&] {
		while (phase == 0)
			snooze(1000);
		suspend_thread(find_thread(nullptr));  // answered by the early resume
		phase = 2;
		suspend_thread(find_thread(nullptr));  // must wait for a new one
		phase = 3;
		return B_OK;
	});
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_ASLEEP));
	ASSERT_EQ(resume_thread(worker.Id()), B_OK);
	ASSERT_EQ(resume_thread(worker.Id()), B_OK);  // tokens do not add up
	phase = 1;
	// Checks both: phase 2 is set just before the second suspend, which the worker may not have
	// reached yet.
	ASSERT_TRUE(WaitUntil([&] { return phase == 2 && StateOf(worker.Id()) == B_THREAD_SUSPENDED; }));
	snooze(10000);
	EXPECT_EQ(phase, 2);
	ASSERT_EQ(resume_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_OK);
	EXPECT_EQ(phase, 3);
}

TEST(Suspend, ResumeCancelsSuspendNotYetServed)
{
	std::atomic<bool> go{false};
	std::atomic<bool> done{false};
	TestThread worker([&] {
		// Spins without a kit call, so the suspend is still unserved when the resume comes. The
		// snooze after it is where a leftover request would stop the thread.
		while (!go) {
		}
		snooze(1000);
		done = true;
		return B_OK;
	});
	ASSERT_TRUE(WaitUntil([&] { return StateOf(worker.Id()) == B_THREAD_RUNNING; }));
	ASSERT_EQ(suspend_thread(worker.Id()), B_OK);
	ASSERT_EQ(resume_thread(worker.Id()), B_OK);
	go = true;
	EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 2000000));
	if (!done)
		resume_thread(worker.Id());
	EXPECT_EQ(worker.Wait(), B_OK);
}

TEST(Suspend, SuspendOfThreadNotStartedKeepsItWaiting)
{
	std::atomic<bool> ran{false};
	TestThread worker([&] { ran = true; return B_OK; }, "unstarted", false);
	// The thread has not been started, so it is already suspended. The extra suspend must not add
	// up: one resume is enough to start it.
	EXPECT_EQ(suspend_thread(worker.Id()), B_OK);
	EXPECT_EQ(resume_thread(worker.Id()), B_OK);
	EXPECT_EQ(worker.Wait(), B_OK);
	EXPECT_TRUE(ran);
}
