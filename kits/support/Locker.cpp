/*
 * Builds a recursive lock from a mutex, an owner and a count. The mutex is held only while these
 * fields are read or changed, not while the caller owns the lock; waiting threads sleep on
 * fReleased until the count reaches 0.
 */
#include "Locker.h"

#include <chrono>

BLocker::BLocker(const char* name)
	: fName(name ? name : "some BLocker")
{
}

bool
BLocker::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t
BLocker::LockWithTimeout(bigtime_t timeout)
{
	std::thread::id self = std::this_thread::get_id();
	std::unique_lock<std::mutex> guard(fMutex);
	if (fCount > 0 && fOwner == self) {
		fCount++;
		return B_OK;
	}
	// Rechecked after each wakeup, so a spurious one cannot grant the lock.
	auto isFree = [this] { return fCount == 0; };
	if (timeout == B_INFINITE_TIMEOUT)
		fReleased.wait(guard, isFree);
	else if (!fReleased.wait_for(guard, std::chrono::microseconds(timeout < 0 ? 0 : timeout), isFree))
		return timeout <= 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
	fOwner = self;
	fCount = 1;
	return B_OK;
}

void
BLocker::Unlock()
{
	std::lock_guard<std::mutex> guard(fMutex);
	// An unlock by a thread that is not the owner is ignored.
	if (fCount == 0 || fOwner != std::this_thread::get_id())
		return;
	if (--fCount == 0) {
		fOwner = std::thread::id();
		fReleased.notify_one();
	}
}

bool
BLocker::IsLocked() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount > 0 && fOwner == std::this_thread::get_id();
}

int32
BLocker::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount;
}
