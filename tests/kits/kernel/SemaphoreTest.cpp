/*
 * Tests the semaphore calls from one thread and with waiting TestThreads. A blocking test starts a
 * worker, waits until the worker is seen as B_THREAD_WAITING, and only then releases or deletes
 * the semaphore, so the outcome does not hang on scheduling. Short snoozes before a negative check
 * give a wrong wake-up time to show. Times are in microseconds, and upper limits are loose to
 * allow for a busy machine.
 */
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "KernelTestUtils.h"
#include "OS.h"

namespace {

int32
CountOf(sem_id sem)
{
	// Starts at a value the tests never expect, so a failed call cannot look like a real count.
	// The check is not a fatal one, as those need a function returning void.
	int32 count = INT32_MIN;
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	return count;
}

// Deletes the semaphore at the end of a test.
struct SemHolder {
	sem_id id;
	// A constructor cannot use gtest's ASSERT macros, so a failed create_sem is recorded and the
	// test goes on.
	explicit SemHolder(int32 count) : id(create_sem(count, "test sem")) { EXPECT_GT(id, 0); }
	~SemHolder() { delete_sem(id); }
	// Lets a holder be passed directly to calls that take a sem_id.
	operator sem_id() const { return id; }
};

}  // namespace

TEST(Semaphore, CountsAcquiresAndReleases)
{
	SemHolder sem(3);
	EXPECT_EQ(CountOf(sem), 3);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(acquire_sem(sem), B_OK);
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
	EXPECT_EQ(CountOf(sem), 0);
	EXPECT_EQ(release_sem_etc(sem, 2, 0), B_OK);
	EXPECT_EQ(CountOf(sem), 2);
	// A request that cannot be met in full takes nothing: the 2 units are still there for the next
	// acquire.
	EXPECT_EQ(acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
	EXPECT_EQ(acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, 0), B_OK);
	EXPECT_EQ(CountOf(sem), 0);
}

TEST(Semaphore, AcquireOfCountWaitsForWholeCount)
{
	SemHolder sem(1);
	std::atomic<bool> got{false};
	TestThread worker([&] {
		status_t result = acquire_sem_etc(sem, 3, 0, 0);
		got = true;
		return result;
	});
	ASSERT_TRUE(worker.WaitUntilState(B_THREAD_WAITING));
	// A waiter's whole request is taken off the count: 1 - 3 = -2. Each release then adds one, and
	// the waiter goes on when the count reaches 0.
	EXPECT_EQ(CountOf(sem), -2);
	ASSERT_EQ(release_sem(sem), B_OK);
	snooze(20000);
	EXPECT_FALSE(got);
	EXPECT_EQ(CountOf(sem), -1);
	ASSERT_EQ(release_sem(sem), B_OK);
	EXPECT_EQ(worker.Wait(), B_OK);
	EXPECT_EQ(CountOf(sem), 0);
}

TEST(Semaphore, LargeWaiterIsNotStarvedBySmallOnes)
{
	SemHolder sem(0);
	std::atomic<bool> bigGot{false};
	std::atomic<bool> smallGot{false};
	TestThread big([&] {
		status_t result = acquire_sem_etc(sem, 3, 0, 0);
		bigGot = true;
		return result;
	});
	// big must be in the queue before small starts, since the test is about their order.
	ASSERT_TRUE(big.WaitUntilState(B_THREAD_WAITING));
	TestThread small([&] {
		status_t result = acquire_sem(sem);
		smallGot = true;
		return result;
	});
	ASSERT_TRUE(small.WaitUntilState(B_THREAD_WAITING));

	// One unit would satisfy small, but it goes towards the 3 that big needs. The next 2 complete
	// big, and small needs a further release.
	ASSERT_EQ(release_sem(sem), B_OK);
	snooze(20000);
	EXPECT_FALSE(smallGot);  // the first waiter is served first
	EXPECT_FALSE(bigGot);
	ASSERT_EQ(release_sem_etc(sem, 2, 0), B_OK);
	EXPECT_EQ(big.Wait(), B_OK);
	snooze(10000);
	EXPECT_FALSE(smallGot);
	ASSERT_EQ(release_sem(sem), B_OK);
	EXPECT_EQ(small.Wait(), B_OK);
	EXPECT_EQ(CountOf(sem), 0);
}

TEST(Semaphore, ReleaseWakesAsManyWaitersAsItCan)
{
	SemHolder sem(0);
	// The pointers keep each TestThread at a fixed address while the vector grows.
	std::vector<std::unique_ptr<TestThread>> waiters;
	for (int i = 0; i < 4; i++) {
		waiters.push_back(std::make_unique<TestThread>([&] { return acquire_sem(sem); }));
		ASSERT_TRUE(waiters.back()->WaitUntilState(B_THREAD_WAITING));
	}
	// One call with a count of 4 has to wake all four waiters, not just the first.
	ASSERT_EQ(release_sem_etc(sem, 4, 0), B_OK);
	for (auto& waiter : waiters)
		EXPECT_EQ(waiter->Wait(), B_OK);
	EXPECT_EQ(CountOf(sem), 0);
}

TEST(Semaphore, RelativeTimeoutEndsAboutInTime)
{
	SemHolder sem(0);
	for (bigtime_t timeout : {20000, 60000}) {
		SCOPED_TRACE(timeout);
		bigtime_t start = system_time();
		EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, timeout), B_TIMED_OUT);
		bigtime_t elapsed = system_time() - start;
		EXPECT_GE(elapsed, timeout);
		EXPECT_LT(elapsed, timeout + 100000);
	}
}

TEST(Semaphore, ZeroOrNegativeTimeoutPolls)
{
	SemHolder sem(0);
	// A negative time-out acts like 0: the call returns at once with B_WOULD_BLOCK, not
	// B_TIMED_OUT.
	for (bigtime_t timeout : {0, -5}) {
		bigtime_t start = system_time();
		EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, timeout), B_WOULD_BLOCK);
		EXPECT_LT(system_time() - start, 50000);
	}
	ASSERT_EQ(release_sem(sem), B_OK);
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
}

TEST(Semaphore, AbsoluteTimeoutIsASystemTime)
{
	SemHolder sem(0);
	bigtime_t deadline = system_time() + 30000;
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, deadline), B_TIMED_OUT);
	EXPECT_GE(system_time(), deadline);
	EXPECT_LT(system_time(), deadline + 100000);

	bigtime_t start = system_time();
	// A deadline already past gives B_TIMED_OUT, where a relative time-out of 0 gives
	// B_WOULD_BLOCK. A unit that is free is still handed out, as the last check shows.
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, start - 1000), B_TIMED_OUT);
	EXPECT_LT(system_time() - start, 50000);
	ASSERT_EQ(release_sem(sem), B_OK);
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, start - 1000), B_OK);
}

TEST(Semaphore, TimedAcquireSucceedsWhenReleasedInTime)
{
	SemHolder sem(0);
	TestThread releaser([&] {
		snooze(20000);
		return release_sem(sem);
	});
	bigtime_t start = system_time();
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 5000000), B_OK);
	// Far below the 5 s time-out, so the release must have ended the wait.
	EXPECT_LT(system_time() - start, 1000000);
	EXPECT_EQ(releaser.Wait(), B_OK);
}

TEST(Semaphore, DeleteWakesWaitersWithBadSemId)
{
	// A plain id instead of a SemHolder, because the test deletes the semaphore itself.
	sem_id sem = create_sem(0, "doomed");
	TestThread first([&] { return acquire_sem(sem); });
	// Covers the timed wait too; its long time-out keeps B_TIMED_OUT from coming first.
	TestThread second([&] { return acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 10000000); });
	ASSERT_TRUE(first.WaitUntilState(B_THREAD_WAITING));
	ASSERT_TRUE(second.WaitUntilState(B_THREAD_WAITING));
	ASSERT_EQ(delete_sem(sem), B_OK);
	EXPECT_EQ(first.Wait(), B_BAD_SEM_ID);
	EXPECT_EQ(second.Wait(), B_BAD_SEM_ID);
	int32 count;
	EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID);
	EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
	EXPECT_EQ(get_sem_count(sem, &count), B_BAD_SEM_ID);
	EXPECT_EQ(delete_sem(sem), B_BAD_SEM_ID);
}

TEST(Semaphore, BadIdsAndValuesAreRejected)
{
	int32 count;
	for (sem_id bad : {-1, 0, 987654321}) {
		SCOPED_TRACE(bad);
		EXPECT_EQ(acquire_sem(bad), B_BAD_SEM_ID);
		EXPECT_EQ(acquire_sem_etc(bad, 1, B_RELATIVE_TIMEOUT, 1000), B_BAD_SEM_ID);
		EXPECT_EQ(release_sem(bad), B_BAD_SEM_ID);
		EXPECT_EQ(get_sem_count(bad, &count), B_BAD_SEM_ID);
		EXPECT_EQ(delete_sem(bad), B_BAD_SEM_ID);
	}
	EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);
	SemHolder sem(1);
	EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), B_BAD_VALUE);
	EXPECT_EQ(release_sem_etc(sem, 0, 0), B_BAD_VALUE);
	// 1 + INT32_MAX does not fit an int32, so the release is refused and the count stays 1.
	EXPECT_EQ(release_sem_etc(sem, INT32_MAX, 0), B_BAD_VALUE);
	EXPECT_EQ(CountOf(sem), 1);
}

// Six workers pass through two slots 500 times each; most records the highest number seen inside
// at once.
TEST(Semaphore, CountStaysExactUnderContention)
{
	const int32 kSlots = 2;
	SemHolder sem(kSlots);
	std::atomic<int> inside{0};
	std::atomic<int> most{0};
	std::vector<std::unique_ptr<TestThread>> workers;
	for (int i = 0; i < 6; i++) {
		workers.push_back(std::make_unique<TestThread>([&] {
			for (int round = 0; round < 500; round++) {
				if (acquire_sem(sem) != B_OK)
					return B_ERROR;
				int now = ++inside;
				int seen = most;
				// Raises most to now if it is lower. A failed exchange loads the current value
				// into seen, so the loop ends once most is at least now.
				while (now > seen && !most.compare_exchange_weak(seen, now)) {
				}
				// Must come before the release. Otherwise the next thread could enter while this
				// one still counts, and inside would reach 3 with only 2 slots.
				inside--;
				release_sem(sem);
			}
			return B_OK;
		}));
	}
	for (auto& worker : workers)
		EXPECT_EQ(worker->Wait(), B_OK);
	EXPECT_LE(most, kSlots);
	EXPECT_EQ(CountOf(sem), kSlots);
}
