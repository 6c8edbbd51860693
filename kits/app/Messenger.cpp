/*
 * Addresses a handler by two numbers, a port id and a handler token, and looks them up again when
 * used, so a messenger never holds a pointer to its target. Sending checks that the port is open
 * and the handler still belongs to it, then deliver_message pushes a private copy, stamped with
 * the reply address, into the port's queue. A synchronous send also attaches a slot with a
 * semaphore and sleeps on it until the answer is there or the time-out passes.
 */
#include "Messenger.h"

#include <strings.h>
#include <unistd.h>

#include <memory>

#include "Application.h"
#include "Handler.h"
#include "Looper.h"
#include "Message.h"
#include "private/LooperPort.h"
#include "private/MessageDelivery.h"

using BPrivate::LooperPort;
using BPrivate::MessageAccess;
using BPrivate::MessageDelivery;
using BPrivate::ReplySlot;

namespace BPrivate {

status_t
deliver_message(const std::shared_ptr<LooperPort>& port, const BMessage* message, int32 token,
	const BMessenger& replyTo, bigtime_t timeout, const std::shared_ptr<ReplySlot>& waiter,
	bool front)
{
	if (!port)
		return B_BAD_PORT_ID;
	if (message == nullptr)
		return B_BAD_VALUE;
	// Ours until the queue takes it: a kill while waiting for room in a full
	// queue unwinds through here.
	std::unique_ptr<BMessage> copy(new BMessage(*message));
	MessageDelivery* delivery = MessageAccess::Deliver(copy.get());
	delivery->replyTo = replyTo;
	delivery->waiter = waiter;
	// The looper's own thread never waits on its own full queue.
	bool bypass = port->Thread() == find_thread(nullptr);
	status_t status = port->Push(copy.get(), token, timeout, bypass, front);
	// After a successful push the looper's thread may already have handled and deleted the
	// message, so neither the copy nor its delivery record is read again. After a failure the
	// waiter is cleared before the copy is destroyed, since the death of an unanswered message
	// would post a B_NO_REPLY reply to a sender who gets the error status anyway.
	if (status == B_OK)
		copy.release();
	else
		delivery->waiter = nullptr;
	return status;
}

}  // namespace BPrivate

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_OK;
	// A handler without a looper, or in a looper other than the one given, leaves the messenger at
	// port -1, which names no port.
	if (handler) {
		BLooper* owner = handler->Looper();
		if (owner == nullptr)
			status = B_MISMATCHED_VALUES;
		else if (looper && looper != owner)
			status = B_MISMATCHED_VALUES;
		else {
			fPort = owner->Port();
			fToken = handler->Token();
		}
	} else if (looper) {
		fPort = looper->Port();
		fToken = BPrivate::kPreferredToken;
	} else
		status = B_BAD_VALUE;
	if (result)
		*result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
{
	status_t status = B_NAME_NOT_FOUND;
	if (be_app && signature && strcasecmp(signature, be_app->Signature()) == 0
		&& (team < 0 || team == (team_id)getpid())) {
		fPort = be_app->Port();
		fToken = BPrivate::kPreferredToken;
		status = B_OK;
	}
	if (result)
		*result = status;
}

BMessenger
BMessenger::ForPort(port_id port, int32 token)
{
	BMessenger messenger;
	messenger.fPort = port;
	messenger.fToken = token;
	return messenger;
}

bool
BMessenger::IsValid() const
{
	std::shared_ptr<LooperPort> port = BPrivate::find_port(fPort);
	if (!port || port->IsClosed())
		return false;
	return fToken == BPrivate::kPreferredToken || BPrivate::handler_lives_in(fToken, fPort);
}

team_id
BMessenger::Team() const
{
	return IsValid() ? (team_id)getpid() : -1;
}

BHandler*
BMessenger::Target(BLooper** looper) const
{
	std::shared_ptr<LooperPort> port = BPrivate::find_port(fPort);
	// With the preferred token the handler is null though the looper is set, so a null result
	// alone doesn't mean that the target is gone.
	if (looper)
		*looper = port ? port->Looper() : nullptr;
	if (!port || fToken == BPrivate::kPreferredToken)
		return nullptr;
	return BPrivate::resolve_handler(fToken, fPort);
}

bool
BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t
BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	std::shared_ptr<LooperPort> port = BPrivate::find_port(fPort);
	if (!port || port->Looper() == nullptr)
		return B_BAD_PORT_ID;
	return port->Lock(timeout);
}

status_t
BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t
BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
	return SendMessage(message, replyTo ? BMessenger(replyTo) : BMessenger(), timeout);
}

status_t
BMessenger::SendMessage(BMessage* message, BMessenger replyTo, bigtime_t timeout) const
{
	std::shared_ptr<LooperPort> port = BPrivate::find_port(fPort);
	if (!port || port->IsClosed())
		return B_BAD_PORT_ID;
	// A handler moved to another looper fails this check too, as its token is then recorded with a
	// different port.
	if (fToken != BPrivate::kPreferredToken && !BPrivate::handler_lives_in(fToken, fPort))
		return B_BAD_HANDLER;
	return BPrivate::deliver_message(port, message, fToken, replyTo, timeout);
}

status_t
BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
	BMessage message(command);
	return SendMessage(&message, reply);
}

status_t
BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout) const
{
	if (message == nullptr || reply == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<LooperPort> port = BPrivate::find_port(fPort);
	if (!port || port->IsClosed())
		return B_BAD_PORT_ID;
	if (fToken != BPrivate::kPreferredToken && !BPrivate::handler_lives_in(fToken, fPort))
		return B_BAD_HANDLER;
	if (port->Thread() == find_thread(nullptr))
		return B_MESSAGE_TO_SELF;

	// The slot is shared with the queued message's delivery record, so it outlives this call when
	// the wait times out first. The two time-outs run one after the other: 100 for delivery and
	// 200 for the reply can block for up to 300.
	auto slot = std::make_shared<ReplySlot>();
	status_t status = BPrivate::deliver_message(port, message, fToken, BMessenger(),
		deliveryTimeout, slot);
	if (status != B_OK)
		return status;
	status = replyTimeout == B_INFINITE_TIMEOUT
		? acquire_sem(slot->sem)
		: acquire_sem_etc(slot->sem, 1, B_RELATIVE_TIMEOUT, replyTimeout);
	if (status != B_OK)
		return status;
	*reply = *slot->reply;
	MessageAccess::Delivery(reply) = MessageAccess::Delivery(slot->reply);
	return B_OK;
}
