#pragma once

#include <atomic>
#include <memory>

#include "Message.h"
#include "Messenger.h"
#include "OS.h"

namespace BPrivate {

// Where a synchronous sender waits for its reply.
struct ReplySlot {
	ReplySlot();
	~ReplySlot();
	// The first reply wins; later ones are dropped.
	void Post(BMessage* reply);

	sem_id sem;
	std::atomic<bool> posted{false};
	BMessage* reply = nullptr;  // owned; set once before sem is released
};

// The delivery state of a message: who waits for a reply, where replies go,
// and for drops where the message landed. A message that dies without its
// reply tells a waiting sender B_NO_REPLY.
struct MessageDelivery {
	~MessageDelivery();

	bool isReply = false;
	bool dropped = false;
	BPoint dropPoint;
	BPoint dropOffset;
	std::shared_ptr<ReplySlot> waiter;
	BMessenger replyTo;
	bool replied = false;
	std::unique_ptr<BMessage> previous;
};

class MessageAccess {
public:
	static std::shared_ptr<MessageDelivery>& Delivery(BMessage* message) { return message->fDelivery; }
	static MessageDelivery* Get(const BMessage* message) { return message->fDelivery.get(); }
	// Gives the message a fresh delivery state and returns it.
	static MessageDelivery* Deliver(BMessage* message);
	// Marks a message as dropped at a screen point (drag and drop).
	static void SetDropped(BMessage* message, BPoint where, BPoint offset);
};

}  // namespace BPrivate
