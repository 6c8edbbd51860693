/*
 * Checks that the lock nests for its owner, and that another thread either times out or gets it
 * once it is released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Autolock.h"
#include "Locker.h"

TEST(BLocker, IsRecursiveForItsOwner)
{
	BLocker locker("test");
	ASSERT_TRUE(locker.Lock());
	ASSERT_TRUE(locker.Lock());
	EXPECT_TRUE(locker.IsLocked());
	EXPECT_EQ(locker.CountLocks(), 2);
	locker.Unlock();
	EXPECT_TRUE(locker.IsLocked());
	locker.Unlock();
	EXPECT_FALSE(locker.IsLocked());
}

TEST(BLocker, OtherThreadsWaitOrTimeOut)
{
	BLocker locker;
	locker.Lock();
	status_t timed = B_OK;
	std::thread other([&] { timed = locker.LockWithTimeout(20000); });
	// Joining before the unlock keeps the lock held for the whole wait, so the timeout is certain.
	other.join();
	EXPECT_EQ(timed, B_TIMED_OUT);

	std::atomic<bool> got{false};
	std::thread waiter([&] {
		BAutolock lock(locker);
		got = lock.IsLocked();
	});
	locker.Unlock();
	waiter.join();
	EXPECT_TRUE(got);
	EXPECT_EQ(locker.CountLocks(), 0);
}
