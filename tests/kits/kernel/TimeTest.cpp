/*
 * Tests the clocks, the sleeping calls and wait_for_fd with real time. Lower limits are exact,
 * because a wait must not end early, while upper limits leave room for a busy machine.
 */
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "OS.h"

TEST(Time, SystemTimeIsMonotonicMicroseconds)
{
	bigtime_t first = system_time();
	usleep(2000);
	bigtime_t second = system_time();
	EXPECT_GE(second - first, 2000);
	EXPECT_LT(second - first, 1000000);
}

TEST(Time, SnoozeSleepsAtLeastTheTime)
{
	bigtime_t start = system_time();
	EXPECT_EQ(snooze(20000), B_OK);
	bigtime_t elapsed = system_time() - start;
	EXPECT_GE(elapsed, 20000);
	EXPECT_LT(elapsed, 200000);
	// Nothing to wait for is a success, not an error, for zero and for negative times.
	EXPECT_EQ(snooze(0), B_OK);
	EXPECT_EQ(snooze(-1), B_OK);
}

TEST(Time, SnoozeUntilWaitsForSystemTime)
{
	bigtime_t until = system_time() + 20000;
	EXPECT_EQ(snooze_until(until, B_SYSTEM_TIMEBASE), B_OK);
	EXPECT_GE(system_time(), until);
	// The time has passed, so only the unknown time base can cause the error.
	EXPECT_EQ(snooze_until(until, 1), B_BAD_VALUE);
}

TEST(Time, RealTimeClocksFollowTheEpoch)
{
	time_t now = time(nullptr);
	// The clocks are read one after the other, so a new second may begin in between; hence a
	// difference of 1 is allowed.
	EXPECT_LE(std::abs(int64(real_time_clock()) - int64(now)), 1);
	EXPECT_LE(std::abs(real_time_clock_usecs() / 1000000 - int64(now)), 1);
}

TEST(Time, RealTimeClockUsecsNeverRepeats)
{
	bigtime_t previous = real_time_clock_usecs();
	for (int i = 0; i < 10000; i++) {
		bigtime_t next = real_time_clock_usecs();
		// Strictly greater, even when two calls fall within the same microsecond.
		ASSERT_GT(next, previous);
		previous = next;
	}
}

TEST(WaitForFd, ReportsReadinessAndTimeout)
{
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	bigtime_t start = system_time();
	EXPECT_EQ(wait_for_fd(fds[0], POLLIN, 20000), B_TIMED_OUT);
	EXPECT_GE(system_time() - start, 20000);
	// A time-out of 0 polls. An empty pipe is not readable, but its write end is ready at once.
	EXPECT_EQ(wait_for_fd(fds[0], POLLIN, 0), B_TIMED_OUT);
	EXPECT_EQ(wait_for_fd(fds[1], POLLOUT, 0), B_OK);

	ASSERT_EQ(write(fds[1], "x", 1), 1);
	EXPECT_EQ(wait_for_fd(fds[0], POLLIN), B_OK);
	char byte;
	ASSERT_EQ(read(fds[0], &byte, 1), 1);

	// A closed writer wakes the reader, whose read then sees the end.
	close(fds[1]);
	EXPECT_EQ(wait_for_fd(fds[0], POLLIN, 1000000), B_OK);
	close(fds[0]);
}

TEST(WaitForFd, BadDescriptorIsAnError)
{
	EXPECT_EQ(wait_for_fd(-1, POLLIN, 0), B_FILE_ERROR);
	EXPECT_EQ(wait_for_fd(999999, POLLIN, 1000), B_FILE_ERROR);
}
