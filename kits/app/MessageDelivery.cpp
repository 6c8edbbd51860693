/*
 * Attaches delivery state to messages and carries replies back. SendReply() reads the record made
 * by Deliver() to choose between a sender blocked on a ReplySlot and an asynchronous target. For a
 * blocked sender, Post() stores a heap copy and releases the semaphore; a record destroyed
 * unanswered posts B_NO_REPLY instead, so the sender still wakes. Both sending paths test the
 * replied flag first and set it before handing the reply over. Messenger fields are stored as
 * plain bytes through the general data methods.
 */
#include "Message.h"

#include <cstring>

#include "Application.h"
#include "Handler.h"
#include "Looper.h"
#include "Messenger.h"
#include "private/LooperPort.h"
#include "private/MessageDelivery.h"

using BPrivate::MessageAccess;
using BPrivate::MessageDelivery;

namespace BPrivate {

// The count starts at 0, so a waiter blocks until Post() releases it.
ReplySlot::ReplySlot()
	: sem(create_sem(0, "reply"))
{
}

ReplySlot::~ReplySlot()
{
	delete_sem(sem);
	// Whoever takes the message out must clear reply, or it is deleted a second time here.
	delete reply;
}

void
ReplySlot::Post(BMessage* message)
{
	// The atomic exchange lets one caller through; a later one sees true and its message is
	// deleted. Post() thus owns the message either way.
	if (posted.exchange(true)) {
		delete message;
		return;
	}
	// Must come before the release, since the woken waiter reads it.
	reply = message;
	release_sem(sem);
}

MessageDelivery::~MessageDelivery()
{
	if (waiter && !replied) {
		BMessage* noReply = new BMessage(B_NO_REPLY);
		MessageAccess::Deliver(noReply)->isReply = true;
		waiter->Post(noReply);
	}
}

MessageDelivery*
MessageAccess::Deliver(BMessage* message)
{
	// Replaces any earlier record along with its drop data and reply state. The message owns the
	// record; callers only borrow the pointer.
	message->fDelivery = std::make_shared<MessageDelivery>();
	return message->fDelivery.get();
}

void
MessageAccess::SetDropped(BMessage* message, BPoint where, BPoint offset)
{
	// An existing record is kept, because replacing it would lose the waiter and reply target.
	MessageDelivery* delivery = Get(message);
	if (delivery == nullptr)
		delivery = Deliver(message);
	delivery->dropped = true;
	delivery->dropPoint = where;
	delivery->dropOffset = offset;
}

}  // namespace BPrivate

bool
BMessage::WasDelivered() const
{
	return fDelivery != nullptr;
}

bool
BMessage::IsSourceWaiting() const
{
	return fDelivery && fDelivery->waiter && !fDelivery->replied;
}

bool
BMessage::IsReply() const
{
	return fDelivery && fDelivery->isReply;
}

const BMessage*
BMessage::Previous() const
{
	return fDelivery ? fDelivery->previous.get() : nullptr;
}

BMessenger
BMessage::ReturnAddress() const
{
	return fDelivery ? fDelivery->replyTo : BMessenger();
}

bool
BMessage::WasDropped() const
{
	return fDelivery && fDelivery->dropped;
}

BPoint
BMessage::DropPoint(BPoint* offset) const
{
	// (0, 0) can also be a real drop point, and offset is left untouched here, so callers should
	// test WasDropped() first.
	if (!WasDropped())
		return BPoint(0, 0);
	if (offset)
		*offset = fDelivery->dropOffset;
	return fDelivery->dropPoint;
}

status_t
BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	BMessage reply(command);
	return SendReply(&reply, replyTo);
}

status_t
BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
	return SendReply(reply, replyTo ? BMessenger(replyTo) : BMessenger(), timeout);
}

status_t
BMessage::SendReply(BMessage* reply, BMessenger replyTo, bigtime_t timeout)
{
	if (reply == nullptr)
		return B_BAD_VALUE;
	if (!fDelivery)
		return B_BAD_REPLY;
	if (fDelivery->replied)
		return B_DUPLICATE_REPLY;

	if (fDelivery->waiter) {
		BMessage* copy = new BMessage(*reply);
		MessageDelivery* delivery = MessageAccess::Deliver(copy);
		delivery->isReply = true;
		delivery->replyTo = replyTo;
		// The copy leaves out the delivery state, so the previous message cannot itself be
		// answered.
		delivery->previous = std::make_unique<BMessage>(*this);
		fDelivery->replied = true;
		fDelivery->waiter->Post(copy);
		return B_OK;
	}

	// An asynchronous sender: the reply goes to its reply target, else to
	// the application.
	BMessenger target = fDelivery->replyTo.IsValid() ? fDelivery->replyTo : be_app_messenger;
	if (!target.IsValid())
		return B_BAD_REPLY;
	// Set only once a valid target is known, so B_BAD_REPLY leaves the message answerable. If the
	// send then fails, the flag stays set and another try gives B_DUPLICATE_REPLY.
	fDelivery->replied = true;
	return target.SendMessage(reply, replyTo, timeout);
}

status_t
BMessage::SendReply(uint32 command, BMessage* replyToReply)
{
	BMessage reply(command);
	return SendReply(&reply, replyToReply);
}

status_t
BMessage::SendReply(BMessage* reply, BMessage* replyToReply, bigtime_t sendTimeout,
	bigtime_t replyTimeout)
{
	if (reply == nullptr || replyToReply == nullptr)
		return B_BAD_VALUE;
	if (!fDelivery)
		return B_BAD_REPLY;
	if (fDelivery->replied)
		return B_DUPLICATE_REPLY;
	if (fDelivery->waiter) {
		// The sender waits for this reply and cannot answer another one.
		status_t status = SendReply(reply, (BHandler*)nullptr, sendTimeout);
		if (status == B_OK)
			*replyToReply = BMessage(B_NO_REPLY);
		return status;
	}
	BMessenger target = fDelivery->replyTo;
	if (!target.IsValid())
		return B_BAD_REPLY;
	fDelivery->replied = true;
	return target.SendMessage(reply, replyToReply, sendTimeout, replyTimeout);
}

// Messengers are process-local: a field holds the port and the token.

namespace {

// The stored layout, shared by adding, finding and replacing: two int32 values, 8 bytes.
struct FlatMessenger {
	int32 port;
	int32 token;
};

}  // namespace

status_t
BMessage::AddMessenger(const char* name, BMessenger messenger)
{
	FlatMessenger flat{messenger.Port(), messenger.Token()};
	return AddData(name, B_MESSENGER_TYPE, &flat, sizeof(flat));
}

status_t
BMessage::FindMessenger(const char* name, BMessenger* messenger) const
{
	return FindMessenger(name, 0, messenger);
}

status_t
BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const
{
	if (messenger == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_MESSENGER_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// AddData() accepts any length under this type code, so the size is checked before the copy.
	if (size != (ssize_t)sizeof(FlatMessenger))
		return B_BAD_DATA;
	FlatMessenger flat;
	// Copied rather than cast, as the stored bytes need not be aligned for the struct.
	memcpy(&flat, data, sizeof(flat));
	*messenger = BMessenger::ForPort(flat.port, flat.token);
	return B_OK;
}

status_t
BMessage::ReplaceMessenger(const char* name, BMessenger messenger)
{
	return ReplaceMessenger(name, 0, messenger);
}

status_t
BMessage::ReplaceMessenger(const char* name, int32 index, BMessenger messenger)
{
	FlatMessenger flat{messenger.Port(), messenger.Token()};
	return ReplaceData(name, B_MESSENGER_TYPE, index, &flat, sizeof(flat));
}

bool
BMessage::HasMessenger(const char* name, int32 index) const
{
	// Checks no size, so FindMessenger() can still give B_BAD_DATA after true.
	return HasData(name, B_MESSENGER_TYPE, index);
}
