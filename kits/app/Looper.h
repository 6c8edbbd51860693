#pragma once

#include <memory>
#include <vector>

#include "AppDefs.h"
#include "Handler.h"
#include "OS.h"

class BMessage;
class BMessageFilter;
class BMessageQueue;
class BList;

namespace BPrivate {
class LooperPort;
}

// A thread with a bounded message queue that handles one message at a time,
// in arrival order, with the looper locked.
class BLooper : public BHandler {
public:
	// The creating thread holds the looper's lock until Run.
	BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	~BLooper() override;

	// Posting copies the message. The single-argument forms target the looper
	// itself; a null handler means the preferred handler. A full queue blocks
	// the poster (other threads only; the looper's own thread never blocks on
	// its own queue).
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

	// Called with the looper locked for each message after the filters ran.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;
	BMessage* CurrentMessage() const { return fCurrentMessage; }
	// The caller owns the current message afterwards.
	BMessage* DetachCurrentMessage();
	bool IsMessageWaiting() const;
	// What waits in the queue behind the current message.
	BMessageQueue* MessageQueue() const { return fQueue.get(); }

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const { return fPreferred; }
	void SetPreferredHandler(BHandler* handler);

	// Starts the looper's thread and gives up the creation lock.
	virtual thread_id Run();
	// Called locked. From the looper's own thread the loop ends after the
	// current message; from another thread it waits until the thread ended.
	// Either way the looper is deleted.
	virtual void Quit();
	virtual bool QuitRequested();

	// Lock from any thread; fails once the looper is gone or quitting. Safe to
	// call on a pointer to a looper that has been deleted.
	bool Lock();
	void Unlock();
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;
	thread_id LockingThread() const;
	int32 CountLocks() const;

	thread_id Thread() const { return fThread; }
	team_id Team() const;
	static BLooper* LooperForThread(thread_id thread);

	void AddCommonFilter(BMessageFilter* filter);
	bool RemoveCommonFilter(BMessageFilter* filter);
	void SetCommonFilterList(BList* filters);
	BList* CommonFilterList() const { return fCommonFilters; }

	// The id of the looper's queue, for messengers.
	port_id Port() const;

protected:
	// Called locked when the queue has run dry, before the thread waits for
	// the next message. Windows redraw here.
	virtual void _QueueDrained() {}
	// The handler a message without an explicit target goes to.
	virtual BHandler* _PreferredTarget() const;
	// Runs the loop on the calling thread (the application uses this).
	void _Loop();
	bool _IsQuitting() const { return fQuitting; }

private:
	friend class BMessenger;
	friend class BApplication;

	static status_t _tLoop(void* data);
	BHandler* _ApplyFilters(BList* filters, BMessage* message, BHandler* target);
	BHandler* _TopLevelFilter(BMessage* message, BHandler* target);
	void _Cleanup();

	std::shared_ptr<BPrivate::LooperPort> fPort;
	std::unique_ptr<BMessageQueue> fQueue;
	std::vector<BHandler*> fHandlers;  // index 0 is the looper itself; guarded by the lock
	BHandler* fPreferred = nullptr;
	BList* fCommonFilters = nullptr;  // owned
	BMessage* fCurrentMessage = nullptr;
	thread_id fThread = -1;
	thread_id fCreator = -1;  // holds the lock from construction until Run
	int32 fPriority;
	bool fQuitting = false;
	bool fRunCalled = false;
	bool fOwnThreadLoop = false;  // true when Run runs the loop on the caller's thread
};
