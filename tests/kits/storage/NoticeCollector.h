#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"

// A running looper that keeps a copy of every message it receives, for tests
// that wait for notices.
class NoticeCollector : public BLooper {
public:
	NoticeCollector() : BLooper("notice collector") { Run(); }

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.push_back(*message);
		fChanged.notify_all();
	}

	BMessenger Messenger() { return BMessenger(this); }

	// Waits until some message satisfies test; false after the time-out.
	bool WaitFor(const std::function<bool(const BMessage&)>& test, bigtime_t timeout = 5000000)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::microseconds(timeout), [&] {
			for (const BMessage& message : fMessages) {
				if (test(message))
					return true;
			}
			return false;
		});
	}

	bool WaitForCount(size_t count, bigtime_t timeout = 5000000)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::microseconds(timeout),
			[&] { return fMessages.size() >= count; });
	}

	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fMessages;
	}

	void Forget()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.clear();
	}

	// Stops the looper and deletes it.
	void Stop()
	{
		if (Lock())
			Quit();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<BMessage> fMessages;  // guarded by fLock
};
