#pragma once

#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

enum filter_result {
	B_SKIP_MESSAGE,
	B_DISPATCH_MESSAGE,
};

enum message_delivery {
	B_ANY_DELIVERY,
	B_DROPPED_DELIVERY,
	B_PROGRAMMED_DELIVERY,
};

enum message_source {
	B_ANY_SOURCE,
	B_REMOTE_SOURCE,
	B_LOCAL_SOURCE,
};

typedef filter_result (*filter_hook)(BMessage* message, BHandler** target, class BMessageFilter* filter);

// Sees the messages of a handler (or of a whole looper) before it does; it may
// change the message, change the target, or skip the message.
class BMessageFilter {
public:
	BMessageFilter(uint32 command, filter_hook filter = nullptr);
	BMessageFilter(message_delivery delivery, message_source source, filter_hook filter = nullptr);
	BMessageFilter(message_delivery delivery, message_source source, uint32 command,
		filter_hook filter = nullptr);
	BMessageFilter(const BMessageFilter& other);
	virtual ~BMessageFilter() = default;

	virtual filter_result Filter(BMessage* message, BHandler** target);

	message_delivery MessageDelivery() const { return fDelivery; }
	message_source MessageSource() const { return fSource; }
	uint32 Command() const { return fCommand; }
	bool FiltersAnyCommand() const { return fAnyCommand; }
	BLooper* Looper() const { return fLooper; }

	// Whether this filter applies to the message at all.
	bool Matches(const BMessage* message) const;

private:
	friend class BHandler;
	friend class BLooper;

	message_delivery fDelivery = B_ANY_DELIVERY;
	message_source fSource = B_ANY_SOURCE;
	uint32 fCommand = 0;
	bool fAnyCommand = true;
	filter_hook fHook = nullptr;
	BLooper* fLooper = nullptr;
};
