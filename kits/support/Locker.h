#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "SupportDefs.h"

// A recursive lock: the thread that holds it may lock it again and must
// unlock it as often.
class BLocker {
public:
	BLocker(const char* name = nullptr);
	BLocker(const BLocker&) = delete;
	BLocker& operator=(const BLocker&) = delete;
	~BLocker() = default;

	status_t InitCheck() const { return B_OK; }
	bool Lock();
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();

	// True when the calling thread holds the lock.
	bool IsLocked() const;
	int32 CountLocks() const;
	const char* Name() const { return fName; }

private:
	const char* fName;
	mutable std::mutex fMutex;
	std::condition_variable fReleased;
	std::thread::id fOwner;  // guarded by fMutex
	int32 fCount = 0;        // guarded by fMutex
};
