#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "OS.h"
#include "SupportDefs.h"

class BLooper;
class BHandler;
class BMessage;

namespace BPrivate {

// The queue and the lock of one looper. Messengers and lock attempts reach a
// looper only through its port, which outlives the looper object, so a
// messenger or a Lock on a looper that is gone fails instead of crashing.
class LooperPort {
public:
	LooperPort(BLooper* looper, int32 capacity);
	~LooperPort();

	port_id ID() const { return fID; }

	// Queueing. On B_OK the port owns the message. `bypass` queues past the
	// capacity (the looper's own thread, the quit request); `front` queues
	// ahead of everything waiting.
	status_t Push(BMessage* message, int32 token, bigtime_t timeout, bool bypass,
		bool front = false);
	// Blocks until a message arrives; null once the port is closed.
	BMessage* Pop(int32* token);
	bool IsMessageWaiting() const;
	// The queued messages, for BMessageQueue: still owned by the port until
	// RemoveQueued takes one out (the caller owns it then).
	int32 CountQueued() const;
	BMessage* FindQueued(uint32 what, int32 index) const;
	bool RemoveQueued(BMessage* message);
	// Ends the queue: waiting posters fail, queued messages are deleted.
	void Close();
	bool IsClosed() const;

	// The looper's recursive lock; a kit call, so a waiting thread can be
	// killed. Fails once the looper is quitting, except for its own thread.
	status_t Lock(bigtime_t timeout);
	void Unlock();
	// Gives up every level held by the calling thread; returns how many.
	int32 UnlockFully();
	// Gives up the lock the creator has held since construction, if it
	// still holds just that one level.
	void ReleaseCreationLock(thread_id creator);
	bool IsLockedBySelf() const;
	thread_id LockOwner() const;
	int32 LockCount() const;
	void SetQuitting();
	bool IsQuitting() const;

	void SetThread(thread_id thread);
	thread_id Thread() const;
	// Null once the looper is gone.
	BLooper* Looper() const;
	void DetachLooper();

private:
	struct Entry {
		BMessage* message;
		int32 token;
		bool bypassed;
	};

	const port_id fID;
	mutable std::mutex fMutex;
	std::deque<Entry> fQueue;   // guarded by fMutex
	std::atomic<int32> fQueued{0};  // mirrors fQueue.size() for the idle spin
	bool fClosed = false;       // guarded by fMutex
	sem_id fMessages;           // counts queued entries
	sem_id fSlots;              // counts free places
	BLooper* fLooper;           // guarded by fMutex
	thread_id fThread = -1;     // guarded by fMutex

	sem_id fLockSem;
	thread_id fOwner = -1;      // guarded by fMutex
	int32 fOwnerCount = 0;      // only changed by the owner
	bool fQuitting = false;     // guarded by fMutex
};

std::shared_ptr<LooperPort> create_port(BLooper* looper, int32 capacity);
std::shared_ptr<LooperPort> find_port(port_id id);
// For BLooper::Lock on a pointer that may be stale: compares the address only.
std::shared_ptr<LooperPort> find_port_of(const BLooper* looper);
std::shared_ptr<LooperPort> find_port_of_thread(thread_id thread);
void remove_port(port_id id);

// Handler tokens: which handler a token names and in which looper it lives.
int32 register_handler(BHandler* handler);
void unregister_handler(int32 token);
void set_handler_port(int32 token, port_id port);
// The handler if it still exists and lives in that port's looper.
BHandler* resolve_handler(int32 token, port_id port);
bool handler_lives_in(int32 token, port_id port);

// Token that stands for "the looper's preferred handler".
static const int32 kPreferredToken = -1;

}  // namespace BPrivate

#include "Messenger.h"

namespace BPrivate {

struct ReplySlot;

// Queues a copy of the message with its delivery state: where replies go and
// who waits for one.
status_t deliver_message(const std::shared_ptr<LooperPort>& port, const BMessage* message,
	int32 token, const BMessenger& replyTo, bigtime_t timeout,
	const std::shared_ptr<ReplySlot>& waiter = nullptr, bool front = false);

}  // namespace BPrivate
