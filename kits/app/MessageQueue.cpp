/*
 * Forwards to the looper's shared port, which holds the real queue; without a port the queue reads
 * as empty and removing a message does nothing.
 */
#include "MessageQueue.h"

#include "private/LooperPort.h"

BMessageQueue::BMessageQueue(std::shared_ptr<BPrivate::LooperPort> port)
	: fPort(std::move(port))
{
}

int32
BMessageQueue::CountMessages() const
{
	return fPort ? fPort->CountQueued() : 0;
}

bool
BMessageQueue::IsEmpty() const
{
	return CountMessages() == 0;
}

BMessage*
BMessageQueue::FindMessage(uint32 what, int32 index) const
{
	return fPort ? fPort->FindQueued(what, index) : nullptr;
}

void
BMessageQueue::RemoveMessage(BMessage* message)
{
	if (fPort && message != nullptr)
		fPort->RemoveQueued(message);
}
