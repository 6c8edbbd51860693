/*
 * Implements the queue and lock that stand behind a looper, and the global tables that turn port
 * ids and handler tokens into live objects. Two semaphores drive the queue: one counts waiting
 * messages and puts the reader to sleep, the other counts free places and holds back senders. Push
 * takes a place, queues an entry and releases a message count; Pop does the reverse. A third
 * semaphore, with an owner and a depth, makes the recursive looper lock. Ports are shared, so one
 * found in the table stays usable after its removal.
 */
#include "LooperPort.h"

#include <atomic>
#include <unordered_map>

#include "AppDefs.h"
#include "Message.h"

namespace BPrivate {

namespace {

const bigtime_t kIdleSpin = 50;

// byID keeps a port alive until remove_port; byLooper only points at it.
struct PortTable {
	std::mutex mutex;
	std::unordered_map<port_id, std::shared_ptr<LooperPort>> byID;
	std::unordered_map<const BLooper*, std::weak_ptr<LooperPort>> byLooper;
	port_id next = 1;
};

PortTable&
_Ports()
{
	static PortTable* table = new PortTable;  // lives until exit; loopers may outlive statics
	return *table;
}

struct HandlerEntry {
	BHandler* handler;
	port_id port;
};

struct HandlerTable {
	std::mutex mutex;
	std::unordered_map<int32, HandlerEntry> byToken;
	int32 next = 1;
};

HandlerTable&
_Handlers()
{
	static HandlerTable* table = new HandlerTable;
	return *table;
}

}  // namespace

LooperPort::LooperPort(BLooper* looper, int32 capacity)
	: fID([] {
		  PortTable& t = _Ports();
		  std::lock_guard<std::mutex> g(t.mutex);
		  return t.next++;
	  }()),
	  fMessages(create_sem(0, "looper messages")),
	  fSlots(create_sem(capacity > 0 ? capacity : B_LOOPER_PORT_DEFAULT_CAPACITY, "looper slots")),
	  fLooper(looper),
	  fLockSem(create_sem(1, "looper lock"))
{
}

LooperPort::~LooperPort()
{
	Close();
	delete_sem(fLockSem);
}

status_t
LooperPort::Push(BMessage* message, int32 token, bigtime_t timeout, bool bypass, bool front)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	// A bypassing message takes no place, so it can push the queue beyond its capacity. The flag
	// stays with the entry, because only a place that was taken may be given back.
	if (!bypass) {
		status_t status = timeout == B_INFINITE_TIMEOUT
			? acquire_sem(fSlots)
			: acquire_sem_etc(fSlots, 1, B_RELATIVE_TIMEOUT, timeout);
		if (status == B_BAD_SEM_ID)
			return B_BAD_PORT_ID;
		if (status != B_OK)
			return status;
	}
	{
		std::lock_guard<std::mutex> guard(fMutex);
		// Close may have run since the place was taken. On this and the other failures the message
		// still belongs to the caller.
		if (fClosed)
			return B_BAD_PORT_ID;
		if (front)
			fQueue.push_front(Entry{message, token, bypass});
		else
			fQueue.push_back(Entry{message, token, bypass});
		fQueued++;
	}
	release_sem(fMessages);
	return B_OK;
}

BMessage*
LooperPort::Pop(int32* token)
{
	// A looper that just ran dry watches its queue for a moment before it
	// sleeps: waking a sleeping thread costs tens of microseconds, and
	// messages tend to come in bursts.
	if (fQueued.load(std::memory_order_relaxed) == 0) {
		bigtime_t until = system_time() + kIdleSpin;
		// fQueued mirrors the queue's length so that this loop can watch it without the mutex. The
		// clock is read only on every 64th turn.
		for (int32 i = 1; fQueued.load(std::memory_order_acquire) == 0; i++) {
			__builtin_ia32_pause();
			if ((i & 63) == 0 && system_time() > until)
				break;
		}
	}
	Entry entry;
	for (;;) {
		if (acquire_sem(fMessages) != B_OK)
			return nullptr;
		std::lock_guard<std::mutex> guard(fMutex);
		if (fClosed)
			return nullptr;
		// Empty when the message this count stood for was taken out of the
		// queue by RemoveQueued meanwhile.
		if (fQueue.empty())
			continue;
		entry = fQueue.front();
		fQueue.pop_front();
		fQueued--;
		break;
	}
	// Giving back a place for a bypassed entry would raise the capacity by one for good.
	if (!entry.bypassed)
		release_sem(fSlots);
	*token = entry.token;
	return entry.message;
}

int32
LooperPort::CountQueued() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return (int32)fQueue.size();
}

BMessage*
LooperPort::FindQueued(uint32 what, int32 index) const
{
	std::lock_guard<std::mutex> guard(fMutex);
	for (const Entry& entry : fQueue) {
		// index goes down only on a matching code: in a queue with codes 5, 7, 5, looking for 5 at
		// index 1 returns the third entry. The message stays queued, so the pointer can be relied
		// on only while it is there.
		if (entry.message->what == what && index-- == 0)
			return entry.message;
	}
	return nullptr;
}

bool
LooperPort::RemoveQueued(BMessage* message)
{
	bool bypassed = false;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		auto it = fQueue.begin();
		while (it != fQueue.end() && it->message != message)
			++it;
		if (it == fQueue.end())
			return false;
		bypassed = it->bypassed;
		fQueue.erase(it);
		fQueued--;
	}
	// Its count, unless the looper's thread took it already (it then finds
	// the queue a message short and waits again). The message is the
	// caller's now: no stop may come between.
	BCheckpointDeferral deferral;
	acquire_sem_etc(fMessages, 1, B_RELATIVE_TIMEOUT, 0);
	if (!bypassed)
		release_sem(fSlots);
	return true;
}

bool
LooperPort::IsMessageWaiting() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return !fQueue.empty();
}

void
LooperPort::Close()
{
	std::deque<Entry> dropped;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fClosed)
			return;
		fClosed = true;
		fQuitting = true;
		// The entries are moved out so that their messages are deleted without the mutex held.
		// fClosed is set first, so a sender that wins a place just before the semaphores go is
		// still refused.
		dropped.swap(fQueue);
	}
	delete_sem(fMessages);
	delete_sem(fSlots);
	// Deleting an unanswered message tells a waiting sender B_NO_REPLY.
	for (Entry& entry : dropped)
		delete entry.message;
}

bool
LooperPort::IsClosed() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fClosed;
}

status_t
LooperPort::Lock(bigtime_t timeout)
{
	thread_id self = find_thread(nullptr);
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fOwner == self) {
			fOwnerCount++;
			return B_OK;
		}
		if (fQuitting && self != fThread)
			return B_BAD_VALUE;
	}
	status_t status = timeout == B_INFINITE_TIMEOUT
		? acquire_sem(fLockSem)
		: acquire_sem_etc(fLockSem, 1, B_RELATIVE_TIMEOUT, timeout);
	if (status != B_OK)
		return status == B_BAD_SEM_ID ? B_BAD_VALUE : status;
	std::lock_guard<std::mutex> guard(fMutex);
	// Quitting may have begun during the wait, so it is checked again, and the lock just won is
	// passed on to the next waiter.
	if (fQuitting && self != fThread && fLooper != nullptr) {
		release_sem(fLockSem);
		return B_BAD_VALUE;
	}
	fOwner = self;
	fOwnerCount = 1;
	return B_OK;
}

void
LooperPort::Unlock()
{
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fOwner != find_thread(nullptr) || fOwnerCount <= 0)
			return;
		if (--fOwnerCount > 0)
			return;
		// The owner is cleared before the semaphore is released. The other way round, the next
		// thread could record itself as owner and then be wiped out here.
		fOwner = -1;
	}
	release_sem(fLockSem);
}

int32
LooperPort::UnlockFully()
{
	int32 levels;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fOwner != find_thread(nullptr) || fOwnerCount <= 0)
			return 0;
		levels = fOwnerCount;
		fOwnerCount = 0;
		fOwner = -1;
	}
	release_sem(fLockSem);
	return levels;
}

void
LooperPort::ReleaseCreationLock(thread_id creator)
{
	{
		std::lock_guard<std::mutex> guard(fMutex);
		// This acts for another thread, so the owner is compared with creator and not with the
		// caller. A creator that has nested its lock keeps all of it.
		if (fOwner != creator || fOwnerCount != 1)
			return;
		fOwnerCount = 0;
		fOwner = -1;
	}
	release_sem(fLockSem);
}

bool
LooperPort::IsLockedBySelf() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner == find_thread(nullptr) && fOwnerCount > 0;
}

thread_id
LooperPort::LockOwner() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner;
}

int32
LooperPort::LockCount() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner >= 0 ? fOwnerCount : 0;
}

void
LooperPort::SetQuitting()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fQuitting = true;
}

bool
LooperPort::IsQuitting() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fQuitting;
}

void
LooperPort::SetThread(thread_id thread)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fThread = thread;
}

thread_id
LooperPort::Thread() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fThread;
}

BLooper*
LooperPort::Looper() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fLooper;
}

void
LooperPort::DetachLooper()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fLooper = nullptr;
}

std::shared_ptr<LooperPort>
create_port(BLooper* looper, int32 capacity)
{
	auto port = std::make_shared<LooperPort>(looper, capacity);
	PortTable& t = _Ports();
	std::lock_guard<std::mutex> g(t.mutex);
	t.byID[port->ID()] = port;
	t.byLooper[looper] = port;
	return port;
}

std::shared_ptr<LooperPort>
find_port(port_id id)
{
	PortTable& t = _Ports();
	std::lock_guard<std::mutex> g(t.mutex);
	auto it = t.byID.find(id);
	return it == t.byID.end() ? nullptr : it->second;
}

std::shared_ptr<LooperPort>
find_port_of(const BLooper* looper)
{
	PortTable& t = _Ports();
	std::lock_guard<std::mutex> g(t.mutex);
	auto it = t.byLooper.find(looper);
	return it == t.byLooper.end() ? nullptr : it->second.lock();
}

std::shared_ptr<LooperPort>
find_port_of_thread(thread_id thread)
{
	PortTable& t = _Ports();
	std::lock_guard<std::mutex> g(t.mutex);
	for (auto& [id, port] : t.byID) {
		// Thread() takes the port's mutex while the table's is held, so code holding a port's
		// mutex must not enter the table.
		if (port->Thread() == thread)
			return port;
	}
	return nullptr;
}

void
remove_port(port_id id)
{
	std::shared_ptr<LooperPort> port;  // released outside the table's lock
	PortTable& t = _Ports();
	std::lock_guard<std::mutex> g(t.mutex);
	auto it = t.byID.find(id);
	if (it == t.byID.end())
		return;
	// Holds the port past the erase: if this is the last reference, the destructor would otherwise
	// delete its queued messages under the table's lock.
	port = it->second;
	t.byID.erase(it);
	for (auto l = t.byLooper.begin(); l != t.byLooper.end(); ++l) {
		if (l->second.lock() == port) {
			t.byLooper.erase(l);
			break;
		}
	}
}

int32
register_handler(BHandler* handler)
{
	HandlerTable& t = _Handlers();
	std::lock_guard<std::mutex> g(t.mutex);
	// Tokens count up and are not handed out again, so an old messenger can't reach a newer
	// handler. The port stays -1 until set_handler_port.
	int32 token = t.next++;
	t.byToken[token] = HandlerEntry{handler, -1};
	return token;
}

void
unregister_handler(int32 token)
{
	HandlerTable& t = _Handlers();
	std::lock_guard<std::mutex> g(t.mutex);
	t.byToken.erase(token);
}

void
set_handler_port(int32 token, port_id port)
{
	HandlerTable& t = _Handlers();
	std::lock_guard<std::mutex> g(t.mutex);
	auto it = t.byToken.find(token);
	if (it != t.byToken.end())
		it->second.port = port;
}

BHandler*
resolve_handler(int32 token, port_id port)
{
	HandlerTable& t = _Handlers();
	std::lock_guard<std::mutex> g(t.mutex);
	auto it = t.byToken.find(token);
	// A handler that moved to another looper is not found under its old port. The table doesn't
	// own handlers, so the pointer is good only while something else keeps the handler alive.
	if (it == t.byToken.end() || it->second.port != port)
		return nullptr;
	return it->second.handler;
}

bool
handler_lives_in(int32 token, port_id port)
{
	return resolve_handler(token, port) != nullptr;
}

}  // namespace BPrivate
