#pragma once

#include <functional>
#include <utility>

#include <gtest/gtest.h>
#include <unistd.h>

#include "OS.h"

// Polls until done() or the time passes; true when done() became true.
inline bool
WaitUntil(const std::function<bool()>& done, bigtime_t timeout = 3000000)
{
	bigtime_t end = system_time() + timeout;
	while (!done()) {
		if (system_time() >= end)
			return false;
		usleep(500);
	}
	return true;
}

inline thread_state
StateOf(thread_id thread)
{
	thread_info info;
	if (get_thread_info(thread, &info) != B_OK)
		return thread_state(0);
	return info.state;
}

// A kit thread running a function; it is killed and waited for when the
// object goes, so a failing test leaves no thread behind.
class TestThread {
public:
	explicit TestThread(std::function<status_t()> body, const char* name = "test thread",
		bool resume = true)
		: fBody(std::move(body))
	{
		fId = spawn_thread(&_Entry, name, B_NORMAL_PRIORITY, this);
		EXPECT_GT(fId, 0);
		if (resume && fId > 0) {
			EXPECT_EQ(resume_thread(fId), B_OK);
		}
	}

	~TestThread()
	{
		if (fId > 0 && !fWaited) {
			kill_thread(fId);
			status_t ignored;
			wait_for_thread(fId, &ignored);
		}
	}

	TestThread(const TestThread&) = delete;
	TestThread& operator=(const TestThread&) = delete;

	thread_id Id() const { return fId; }

	// The thread's return value.
	status_t Wait()
	{
		status_t value = B_ERROR;
		EXPECT_EQ(wait_for_thread(fId, &value), B_OK);
		fWaited = true;
		return value;
	}

	bool WaitUntilState(thread_state state)
	{
		return WaitUntil([&] { return StateOf(fId) == state; });
	}

private:
	static status_t _Entry(void* data) { return static_cast<TestThread*>(data)->fBody(); }

	std::function<status_t()> fBody;
	thread_id fId = -1;
	bool fWaited = false;
};
