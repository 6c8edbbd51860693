#pragma once

#include "AppDefs.h"
#include "Messenger.h"
#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

// Sends a model message to a target when invoked.
class BInvoker {
public:
	BInvoker() = default;
	BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
	BInvoker(BMessage* message, BMessenger target);
	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;
	virtual ~BInvoker();

	// The invoker owns its message.
	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const { return fMessage; }
	uint32 Command() const;

	virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	virtual status_t SetTarget(BMessenger messenger);
	bool IsTargetLocal() const { return true; }
	BHandler* Target(BLooper** looper = nullptr) const;
	BMessenger Messenger() const { return fMessenger; }

	virtual status_t SetHandlerForReply(BHandler* handler);
	BHandler* HandlerForReply() const { return fReplyTo; }
	status_t SetTimeout(bigtime_t timeout);
	bigtime_t Timeout() const { return fTimeout; }

	// Sends the given message, or a copy of the model message when null.
	virtual status_t Invoke(BMessage* message = nullptr);
	// Like Invoke; the kind of event may be noted by subclasses.
	status_t InvokeNotify(BMessage* message, uint32 kind = B_CONTROL_INVOKED);

private:
	BMessage* fMessage = nullptr;
	BMessenger fMessenger;
	BHandler* fReplyTo = nullptr;
	bigtime_t fTimeout = B_INFINITE_TIMEOUT;
};
