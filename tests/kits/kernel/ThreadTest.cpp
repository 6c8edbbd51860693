/*
 * Follows threads from spawn to exit value, then looks at names, priorities and threads the kit
 * did not create. The tests use TestThread, whose last argument false leaves the thread unstarted,
 * and StateOf, which gives state 0 once a thread has ended. Workers that must stay alive while
 * they are examined loop on an atomic flag with short snoozes, and the test sets the flag before
 * it waits for them.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>

#include "KernelTestUtils.h"
#include "OS.h"

TEST(Thread, SpawnedThreadWaitsForResume)
{
	std::atomic<bool> ran{false};
	TestThread thread([&] { ran = true; return status_t(42); }, "sleeper", false);
	// Gives a thread that wrongly started by itself time to set ran.
	snooze(20000);
	EXPECT_FALSE(ran);
	EXPECT_EQ(StateOf(thread.Id()), B_THREAD_SUSPENDED);

	ASSERT_EQ(resume_thread(thread.Id()), B_OK);
	EXPECT_EQ(thread.Wait(), 42);
	EXPECT_TRUE(ran);
}

TEST(Thread, WaitForThreadStartsThreadNeverResumed)
{
	TestThread thread([] { return status_t(5); }, "unstarted", false);
	// Nothing resumes this thread, so the wait itself has to start it or would never return.
	EXPECT_EQ(thread.Wait(), 5);
}

TEST(Thread, ExitValueStaysAvailableAfterThreadEnds)
{
	TestThread thread([] { return status_t(7); });
	ASSERT_TRUE(WaitUntil([&] { return StateOf(thread.Id()) == thread_state(0); }));
	EXPECT_EQ(thread.Wait(), 7);
	status_t value = 0;
	// The exit value is not used up by the first wait: a second one gets 7 again.
	EXPECT_EQ(wait_for_thread(thread.Id(), &value), B_OK);
	EXPECT_EQ(value, 7);
	// Other calls see that the thread is gone.
	EXPECT_EQ(resume_thread(thread.Id()), B_BAD_THREAD_ID);
	EXPECT_EQ(suspend_thread(thread.Id()), B_BAD_THREAD_ID);
	EXPECT_EQ(kill_thread(thread.Id()), B_BAD_THREAD_ID);
}

TEST(Thread, BadIdsAreRejected)
{
	status_t value;
	thread_info info;
	for (thread_id bad : {-1, 0, 987654321}) {
		SCOPED_TRACE(bad);
		EXPECT_EQ(resume_thread(bad), B_BAD_THREAD_ID);
		EXPECT_EQ(suspend_thread(bad), B_BAD_THREAD_ID);
		EXPECT_EQ(kill_thread(bad), B_BAD_THREAD_ID);
		EXPECT_EQ(wait_for_thread(bad, &value), B_BAD_THREAD_ID);
		EXPECT_EQ(rename_thread(bad, "x"), B_BAD_THREAD_ID);
		EXPECT_EQ(set_thread_priority(bad, B_NORMAL_PRIORITY), B_BAD_THREAD_ID);
		EXPECT_EQ(get_thread_info(bad, &info), B_BAD_THREAD_ID);
	}
	EXPECT_EQ(find_thread("no thread has this name"), B_NAME_NOT_FOUND);
	EXPECT_EQ(spawn_thread(nullptr, "no function", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
}

TEST(Thread, FindThreadByNameAndOfSelf)
{
	std::atomic<thread_id> seen{0};
	std::atomic<bool> stop{false};
	TestThread thread([&] {
		// The worker reports its own id, which is compared with the id the creator holds.
		seen = find_thread(nullptr);
		while (!stop)
			snooze(1000);
		return B_OK;
	}, "Finder");
	ASSERT_TRUE(WaitUntil([&] { return seen != 0; }));
	EXPECT_EQ(seen, thread.Id());
	EXPECT_EQ(find_thread("Finder"), thread.Id());

	thread_id self = find_thread(nullptr);
	EXPECT_GT(self, 0);
	EXPECT_EQ(find_thread(nullptr), self);
	EXPECT_NE(self, thread.Id());
	stop = true;
	EXPECT_EQ(thread.Wait(), B_OK);
	// A name can be found only while its thread lives.
	EXPECT_EQ(find_thread("Finder"), B_NAME_NOT_FOUND);
}

TEST(Thread, FindThreadGivesFirstOfTwoWithOneName)
{
	// Both threads stay unstarted, so neither can end before the lookup.
	TestThread first([] { return B_OK; }, "Twin", false);
	TestThread second([] { return B_OK; }, "Twin", false);
	EXPECT_EQ(find_thread("Twin"), first.Id());
}

TEST(Thread, RenameChangesKitAndSystemName)
{
	std::atomic<bool> renamed{false};
	// Not atomic: the worker writes it and the test reads it only after Wait.
	std::string nativeName;
	TestThread thread([&] {
		while (!renamed)
			snooze(1000);
		char name[16] = {};
		pthread_getname_np(pthread_self(), name, sizeof(name));
		nativeName = name;
		return B_OK;
	}, "Old name");
	// Renamed before the flag is set, so the worker cannot read its old name.
	ASSERT_EQ(rename_thread(thread.Id(), "Moving_And_Copying_Stuff"), B_OK);
	renamed = true;
	EXPECT_EQ(thread.Wait(), B_OK);
	// The system keeps 16 bytes with the closing null, so only the first 15 characters remain.
	EXPECT_EQ(nativeName, "Moving_And_Copy");
}

TEST(Thread, InfoGivesNamePriorityAndState)
{
	TestThread thread([] { return B_OK; }, "Parsing Thread", false);
	ASSERT_EQ(rename_thread(thread.Id(), std::string(40, 'n').c_str()), B_OK);
	// Returns the previous priority. The value 1000 in the next call is refused and changes
	// nothing, as the info below still gives B_LOW_PRIORITY.
	EXPECT_EQ(set_thread_priority(thread.Id(), B_LOW_PRIORITY), B_NORMAL_PRIORITY);
	EXPECT_EQ(set_thread_priority(thread.Id(), 1000), B_BAD_VALUE);

	thread_info info;
	ASSERT_EQ(get_thread_info(thread.Id(), &info), B_OK);
	EXPECT_EQ(info.thread, thread.Id());
	// The 40 characters are cut to leave room for the closing null.
	EXPECT_EQ(std::string(info.name), std::string(B_OS_NAME_LENGTH - 1, 'n'));
	EXPECT_EQ(info.priority, B_LOW_PRIORITY);
	EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
	// The thread is not waiting for a semaphore.
	EXPECT_EQ(info.sem, -1);
}

namespace {

// Shows whether the stack was unwound. It holds only a reference, so the flag must outlive it.
struct SetOnDestruction {
	std::atomic<bool>& flag;
	~SetOnDestruction() { flag = true; }
};

}  // namespace

TEST(Thread, ExitThreadUnwindsWithItsValue)
{
	std::atomic<bool> destroyed{false};
	std::atomic<bool> afterExit{false};
	TestThread thread([&] {
		SetOnDestruction guard{destroyed};
		// Must leave the function by unwinding, so that guard's destructor runs, and 9 becomes the
		// exit value instead of B_OK.
		exit_thread(9);
		afterExit = true;
		return B_OK;
	});
	EXPECT_EQ(thread.Wait(), 9);
	EXPECT_TRUE(destroyed);
	EXPECT_FALSE(afterExit);
}

TEST(Thread, ForeignThreadGetsAnIdButCannotBeKilled)
{
	// The thread running the test was not spawned by the kit either, so it cannot be killed.
	EXPECT_EQ(kill_thread(find_thread(nullptr)), B_NOT_ALLOWED);

	std::atomic<thread_id> id{0};
	std::atomic<bool> done{false};
	std::thread foreign([&] {
		// Asking for its own id is what makes a std::thread known to the kit.
		id = find_thread(nullptr);
		while (!done)
			snooze(1000);
	});
	ASSERT_TRUE(WaitUntil([&] { return id != 0; }));
	EXPECT_GT(id, 0);
	EXPECT_EQ(kill_thread(id), B_NOT_ALLOWED);
	EXPECT_TRUE(WaitUntil([&] { return StateOf(id) == B_THREAD_ASLEEP; }));
	done = true;
	foreign.join();
	EXPECT_EQ(StateOf(id), thread_state(0));
	status_t value = -1;
	// A foreign thread has no exit value of its own, so the wait succeeds and gives B_OK.
	EXPECT_EQ(wait_for_thread(id, &value), B_OK);
	EXPECT_EQ(value, B_OK);
}

TEST(Thread, ForeignThreadCanSuspendItself)
{
	std::atomic<thread_id> id{0};
	std::atomic<bool> resumed{false};
	std::thread foreign([&] {
		id = find_thread(nullptr);
		suspend_thread(id);
		resumed = true;
	});
	// The id is set before the suspend, so the state is checked too; a resume sent too early would
	// make the next checks meaningless.
	ASSERT_TRUE(WaitUntil([&] { return id != 0 && StateOf(id) == B_THREAD_SUSPENDED; }));
	snooze(10000);
	EXPECT_FALSE(resumed);
	EXPECT_EQ(resume_thread(id), B_OK);
	foreign.join();
	EXPECT_TRUE(resumed);
}

TEST(Thread, WaitForThreadOfSelfIsRefused)
{
	status_t value;
	// A thread waiting for its own end would never return, so the call is refused.
	EXPECT_EQ(wait_for_thread(find_thread(nullptr), &value), B_NOT_ALLOWED);
}
