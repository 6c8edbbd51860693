#pragma once

#include <memory>

#include "SupportDefs.h"

class BMessage;

namespace BPrivate {
class LooperPort;
}

// The messages waiting in a looper's queue, oldest first. They stay the
// queue's until RemoveMessage takes one out; the caller owns it then.
class BMessageQueue {
public:
	explicit BMessageQueue(std::shared_ptr<BPrivate::LooperPort> port);

	int32 CountMessages() const;
	bool IsEmpty() const;
	// The index-th waiting message with that code, or null.
	BMessage* FindMessage(uint32 what, int32 index = 0) const;
	void RemoveMessage(BMessage* message);

private:
	std::shared_ptr<BPrivate::LooperPort> fPort;
};
