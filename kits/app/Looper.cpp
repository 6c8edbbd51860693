/*
 * Runs a thread that takes messages one at a time from a port and hands them to handlers. Posting
 * puts a message into the port; _Loop pops it, takes the lock, resolves the target, runs the
 * common filters and then the target's own, and dispatches what is left. The lock lives in the
 * port, which is looked up by the looper's address. The creator holds that lock from the
 * constructor until Run. Quitting normally ends with the looper deleting itself, in _Loop or, if
 * it never ran, in Quit.
 */
#include "Looper.h"

#include <unistd.h>

#include "List.h"
#include "Message.h"
#include "MessageFilter.h"
#include "MessageQueue.h"
#include "private/LooperPort.h"
#include "private/MessageDelivery.h"

using BPrivate::LooperPort;

namespace {

// Asks the looper's thread to leave its loop; never seen by handlers.
const uint32 kQuitLooper = '_QIT';
const int32 kQuitToken = -2;

}  // namespace

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
	: BHandler(name),
	  fPriority(priority)
{
	fPort = BPrivate::create_port(this, portCapacity);
	fQueue = std::make_unique<BMessageQueue>(fPort);
	// The looper is its own first handler, which puts it at index 0 and lets messages be addressed
	// to it like to any other.
	AddHandler(this);
	fCreator = find_thread(nullptr);
	fPort->Lock(B_INFINITE_TIMEOUT);
}

BLooper::~BLooper()
{
	fPort->SetQuitting();
	// Queued messages die here; their waiting senders get B_NO_REPLY.
	fPort->Close();
	for (BHandler* handler : std::vector<BHandler*>(fHandlers)) {
		if (handler != this)
			handler->_SetLooper(nullptr);
	}
	fHandlers.clear();
	if (fCommonFilters) {
		for (int32 i = 0; i < fCommonFilters->CountItems(); i++)
			delete static_cast<BMessageFilter*>(fCommonFilters->ItemAt(i));
		delete fCommonFilters;
	}
	delete fCurrentMessage;
	fPort->DetachLooper();
	BPrivate::remove_port(fPort->ID());
	_SetLooper(nullptr);
}

status_t
BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, this, nullptr);
}

status_t
BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, this, nullptr);
}

status_t
BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

// A null handler becomes the preferred token, which _Loop resolves only when the message is taken
// out, so a later SetPreferredHandler still counts. A handler of another looper is refused with
// B_MISMATCHED_VALUES.
status_t
BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (handler && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	int32 token = handler ? handler->Token() : BPrivate::kPreferredToken;
	return BPrivate::deliver_message(fPort, message, token,
		replyTo ? BMessenger(replyTo) : BMessenger(), B_INFINITE_TIMEOUT);
}

void
BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		bool quit = QuitRequested();
		if (message->IsSourceWaiting()) {
			BMessage reply(B_REPLY);
			reply.AddBool("result", quit);
			message->SendReply(&reply);
		}
		// The reply is sent before Quit, because Quit may delete the looper.
		if (quit)
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void
BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

// Clearing the pointer is what passes ownership on: _Loop then deletes null instead of the
// message.
BMessage*
BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	fCurrentMessage = nullptr;
	return message;
}

bool
BLooper::IsMessageWaiting() const
{
	return fPort->IsMessageWaiting();
}

void
BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() == this)
		return;
	// A handler that belongs to another looper is left there; it must be removed from that one
	// first.
	if (handler->Looper() != nullptr)
		return;
	fHandlers.push_back(handler);
	handler->_SetLooper(this);
}

bool
BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this || handler->Looper() != this)
		return false;
	for (auto it = fHandlers.begin(); it != fHandlers.end(); ++it) {
		if (*it == handler) {
			fHandlers.erase(it);
			break;
		}
	}
	handler->_SetLooper(nullptr);
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

int32
BLooper::CountHandlers() const
{
	return (int32)fHandlers.size();
}

BHandler*
BLooper::HandlerAt(int32 index) const
{
	return index >= 0 && index < CountHandlers() ? fHandlers[(size_t)index] : nullptr;
}

int32
BLooper::IndexOf(BHandler* handler) const
{
	for (size_t i = 0; i < fHandlers.size(); i++) {
		if (fHandlers[i] == handler)
			return (int32)i;
	}
	return -1;
}

// A handler that is null or not in this looper clears the preference, and _PreferredTarget falls
// back to the looper itself.
void
BLooper::SetPreferredHandler(BHandler* handler)
{
	fPreferred = handler && handler->Looper() == this ? handler : nullptr;
}

BHandler*
BLooper::_PreferredTarget() const
{
	return fPreferred ? fPreferred : const_cast<BLooper*>(this);
}

// Works once; a second call returns B_ERROR. The thread is spawned suspended, so the port knows it
// and the creation lock is gone before the loop begins.
thread_id
BLooper::Run()
{
	if (fRunCalled)
		return B_ERROR;
	fRunCalled = true;
	const char* name = Name();
	fThread = spawn_thread(_tLoop, name ? name : "looper", fPriority, this);
	if (fThread < 0)
		return fThread;
	fPort->SetThread(fThread);
	// The creation lock is given up here, also when another thread than the
	// creator starts the looper (a window made on one thread and first shown
	// on another).
	if (fPort->IsLockedBySelf())
		fPort->Unlock();
	else
		fPort->ReleaseCreationLock(fCreator);
	resume_thread(fThread);
	return fThread;
}

status_t
BLooper::_tLoop(void* data)
{
	static_cast<BLooper*>(data)->_Loop();
	return B_OK;
}

void
BLooper::_Loop()
{
	for (;;) {
		int32 token;
		BMessage* message = fPort->Pop(&token);
		if (message == nullptr)
			break;
		if (!Lock()) {
			delete message;
			break;
		}
		if (token == kQuitToken) {
			delete message;
			fQuitting = true;
		} else {
			fCurrentMessage = message;
			BHandler* target = token == BPrivate::kPreferredToken
				? _PreferredTarget()
				: BPrivate::resolve_handler(token, Port());
			if (target)
				target = _TopLevelFilter(message, target);
			if (target)
				DispatchMessage(message, target);
			// Deletes through the member, not the local pointer, since a handler may have detached
			// the message and now own it.
			delete fCurrentMessage;
			fCurrentMessage = nullptr;
		}
		if (!fQuitting && !fPort->IsMessageWaiting())
			_QueueDrained();
		// Copied while the lock is still held, for use after Unlock.
		bool quit = fQuitting;
		Unlock();
		if (quit)
			break;
	}
	// Nothing may touch the looper after this, as the object is gone.
	if (!fOwnThreadLoop)
		delete this;
}

BHandler*
BLooper::_ApplyFilters(BList* filters, BMessage* message, BHandler* target)
{
	if (filters == nullptr)
		return target;
	// A filter may remove itself or others while it runs.
	BList copy(*filters);
	for (int32 i = 0; i < copy.CountItems() && target; i++) {
		BMessageFilter* filter = static_cast<BMessageFilter*>(copy.ItemAt(i));
		if (!filters->HasItem(filter) || !filter->Matches(message))
			continue;
		if (filter->Filter(message, &target) == B_SKIP_MESSAGE)
			return nullptr;
	}
	return target;
}

BHandler*
BLooper::_TopLevelFilter(BMessage* message, BHandler* target)
{
	target = _ApplyFilters(fCommonFilters, message, target);
	// A handler's filter may hand the message to another handler, whose own
	// filters then run too.
	for (int32 rounds = 0; target && rounds < 8; rounds++) {
		BHandler* next = _ApplyFilters(target->FilterList(), message, target);
		if (next == target || next == nullptr)
			return next;
		if (next->Looper() != this)
			return nullptr;
		target = next;
	}
	return target;
}

// Three cases. A looper that never ran is deleted here. On its own thread it only sets flags, and
// _Loop deletes it after the current message. From another thread it posts the quit token, gives
// up the lock and waits for the thread to end.
void
BLooper::Quit()
{
	thread_id self = find_thread(nullptr);
	if (fThread < 0) {
		// Never ran: nothing to stop.
		fPort->SetQuitting();
		delete this;
		return;
	}
	if (self == fThread) {
		fQuitting = true;
		fPort->SetQuitting();
		return;
	}
	if (!fPort->IsLockedBySelf() && !Lock())
		return;
	// Both are copied because the looper may delete itself as soon as the lock is released; from
	// there on only these locals are used.
	std::shared_ptr<LooperPort> port = fPort;
	thread_id thread = fThread;
	port->SetQuitting();
	BMessage* quit = new BMessage(kQuitLooper);
	if (port->Push(quit, kQuitToken, B_INFINITE_TIMEOUT, true, false) != B_OK)
		delete quit;
	// Drops nested locks too, or the looper's thread could never take the lock and the wait below
	// would not end.
	port->UnlockFully();
	status_t result;
	wait_for_thread(thread, &result);
}

bool
BLooper::QuitRequested()
{
	return true;
}

bool
BLooper::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t
BLooper::LockWithTimeout(bigtime_t timeout)
{
	// Looked up by address, so that a stale pointer fails cleanly.
	std::shared_ptr<LooperPort> port = BPrivate::find_port_of(this);
	if (!port)
		return B_BAD_VALUE;
	return port->Lock(timeout);
}

void
BLooper::Unlock()
{
	std::shared_ptr<LooperPort> port = BPrivate::find_port_of(this);
	if (port)
		port->Unlock();
}

bool
BLooper::IsLocked() const
{
	std::shared_ptr<LooperPort> port = BPrivate::find_port_of(this);
	return port && port->IsLockedBySelf();
}

thread_id
BLooper::LockingThread() const
{
	return fPort->LockOwner();
}

int32
BLooper::CountLocks() const
{
	return fPort->LockCount();
}

team_id
BLooper::Team() const
{
	return (team_id)getpid();
}

BLooper*
BLooper::LooperForThread(thread_id thread)
{
	std::shared_ptr<LooperPort> port = BPrivate::find_port_of_thread(thread);
	return port ? port->Looper() : nullptr;
}

void
BLooper::AddCommonFilter(BMessageFilter* filter)
{
	if (filter == nullptr)
		return;
	if (fCommonFilters == nullptr)
		fCommonFilters = new BList;
	filter->fLooper = this;
	fCommonFilters->AddItem(filter);
}

bool
BLooper::RemoveCommonFilter(BMessageFilter* filter)
{
	if (fCommonFilters == nullptr || !fCommonFilters->RemoveItem(filter))
		return false;
	filter->fLooper = nullptr;
	return true;
}

// Takes over the list and its filters after deleting the old ones, so the new list must not be the
// current one.
void
BLooper::SetCommonFilterList(BList* filters)
{
	if (fCommonFilters) {
		for (int32 i = 0; i < fCommonFilters->CountItems(); i++)
			delete static_cast<BMessageFilter*>(fCommonFilters->ItemAt(i));
		delete fCommonFilters;
	}
	fCommonFilters = filters;
	if (fCommonFilters) {
		for (int32 i = 0; i < fCommonFilters->CountItems(); i++)
			static_cast<BMessageFilter*>(fCommonFilters->ItemAt(i))->fLooper = this;
	}
}

port_id
BLooper::Port() const
{
	return fPort->ID();
}
