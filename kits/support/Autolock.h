#pragma once

#include "Locker.h"

// Holds a lock (a BLocker, or anything with Lock and Unlock such as a looper)
// for the life of the object.
class BAutolock {
public:
	BAutolock(BLocker* locker) : fLocker(locker), fLooper(nullptr) { fLocked = fLocker && fLocker->Lock(); }
	BAutolock(BLocker& locker) : BAutolock(&locker) {}
	template <typename T>
	BAutolock(T* lockable) : fLocker(nullptr), fLooper(lockable), fUnlock([](void* p) { static_cast<T*>(p)->Unlock(); })
	{
		fLocked = lockable && lockable->Lock();
	}
	BAutolock(const BAutolock&) = delete;
	BAutolock& operator=(const BAutolock&) = delete;
	~BAutolock() { Unlock(); }

	bool IsLocked() const { return fLocked; }
	void Unlock()
	{
		if (!fLocked)
			return;
		fLocked = false;
		if (fLocker)
			fLocker->Unlock();
		else
			fUnlock(fLooper);
	}

private:
	BLocker* fLocker;
	void* fLooper;
	void (*fUnlock)(void*) = nullptr;
	bool fLocked = false;
};
