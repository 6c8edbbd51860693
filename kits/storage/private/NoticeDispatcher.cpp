/*
 * Hands messages to their targets from one worker thread, which Post starts when none is there and
 * Stop joins. fLock guards the shared state, and fChanged wakes both the worker and Flush.
 */
#include "NoticeDispatcher.h"

namespace BPrivate {
namespace storage {

NoticeDispatcher&
NoticeDispatcher::Default()
{
	// Never deleted, so no static destructor can run while the thread still uses the object.
	static NoticeDispatcher* dispatcher = new NoticeDispatcher();
	return *dispatcher;
}

void
NoticeDispatcher::Post(const BMessenger& target, const BMessage& message)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (!fThread.joinable()) {
		fStopping = false;
		fThread = std::thread(&NoticeDispatcher::_Run, this);
	}
	fQueue.emplace_back(target, message);
	fChanged.notify_all();
}

void
NoticeDispatcher::Flush()
{
	std::unique_lock<std::mutex> lock(fLock);
	// fSending covers the message already popped but still being sent.
	fChanged.wait(lock, [this] { return (fQueue.empty() && !fSending) || !fThread.joinable(); });
}

void
NoticeDispatcher::Stop()
{
	std::thread thread;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fStopping = true;
		fQueue.clear();
		fChanged.notify_all();
		thread = std::move(fThread);
	}
	// Joined with fLock released, since _Run needs the lock to finish.
	if (thread.joinable())
		thread.join();
}

void
NoticeDispatcher::_Run()
{
	std::unique_lock<std::mutex> lock(fLock);
	for (;;) {
		fChanged.wait(lock, [this] { return fStopping || !fQueue.empty(); });
		if (fStopping)
			break;
		std::pair<BMessenger, BMessage> next = std::move(fQueue.front());
		fQueue.pop_front();
		fSending = true;
		lock.unlock();
		next.first.SendMessage(&next.second);
		lock.lock();
		fSending = false;
		fChanged.notify_all();
	}
}

}  // namespace storage
}  // namespace BPrivate
