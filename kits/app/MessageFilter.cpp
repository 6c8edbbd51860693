/*
 * Decides whether a filter applies to a message and what becomes of it. Matches() tests command,
 * source and delivery in turn, and Filter() calls the hook, or lets the message through when there
 * is none. Filter() does not call Matches(), so the caller has to ask first.
 */
#include "MessageFilter.h"

#include "Message.h"

// Clearing fAnyCommand is what makes Matches() compare the command.
BMessageFilter::BMessageFilter(uint32 command, filter_hook filter)
	: fCommand(command), fAnyCommand(false), fHook(filter)
{
}

BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, filter_hook filter)
	: fDelivery(delivery), fSource(source), fHook(filter)
{
}

BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, uint32 command,
	filter_hook filter)
	: fDelivery(delivery), fSource(source), fCommand(command), fAnyCommand(false), fHook(filter)
{
}

// fLooper is left out, so a copy starts with no looper.
BMessageFilter::BMessageFilter(const BMessageFilter& other)
	: fDelivery(other.fDelivery), fSource(other.fSource), fCommand(other.fCommand),
	  fAnyCommand(other.fAnyCommand), fHook(other.fHook)
{
}

filter_result
BMessageFilter::Filter(BMessage* message, BHandler** target)
{
	return fHook ? fHook(message, target, this) : B_DISPATCH_MESSAGE;
}

bool
BMessageFilter::Matches(const BMessage* message) const
{
	if (!fAnyCommand && message->what != fCommand)
		return false;
	if (fSource == B_REMOTE_SOURCE)
		return false;  // every message is local
	switch (fDelivery) {
		case B_ANY_DELIVERY: return true;
		case B_DROPPED_DELIVERY: return message->WasDropped();
		case B_PROGRAMMED_DELIVERY: return !message->WasDropped();
	}
	return true;
}
