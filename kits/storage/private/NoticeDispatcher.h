#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "Message.h"
#include "Messenger.h"

namespace BPrivate {
namespace storage {

// Sends node-monitor notices and live-query updates from one thread of its
// own, in the order they were posted, so that the watcher never waits for a
// full looper queue (whose looper may itself be waiting for the kit).
class NoticeDispatcher {
public:
	static NoticeDispatcher& Default();

	void Post(const BMessenger& target, const BMessage& message);
	// Waits until everything posted so far was handed to its target.
	void Flush();
	void Stop();

private:
	void _Run();

	std::mutex fLock;
	std::condition_variable fChanged;
	std::deque<std::pair<BMessenger, BMessage>> fQueue;  // guarded by fLock
	std::thread fThread;                                 // guarded by fLock
	bool fStopping = false;                              // guarded by fLock
	bool fSending = false;                               // guarded by fLock
};

}  // namespace storage
}  // namespace BPrivate
