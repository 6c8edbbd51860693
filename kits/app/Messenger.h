#pragma once

#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

// The address of a handler in a looper. It stays safe to use after its target
// is gone: sending then fails with B_BAD_PORT_ID.
class BMessenger {
public:
	BMessenger() = default;
	// The handler's looper is used when looper is null; a null handler with a
	// looper targets the looper's preferred handler.
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr, status_t* result = nullptr);
	// Only this program's own signature can be reached.
	BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);

	bool operator==(const BMessenger& other) const
	{
		return fPort == other.fPort && fToken == other.fToken;
	}
	bool operator!=(const BMessenger& other) const { return !(*this == other); }
	bool operator<(const BMessenger& other) const
	{
		return fPort != other.fPort ? fPort < other.fPort : fToken < other.fToken;
	}

	bool IsValid() const;
	bool IsTargetLocal() const { return true; }
	team_id Team() const;
	BHandler* Target(BLooper** looper) const;
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	// Asynchronous: waits only until the message is queued (a full queue
	// waits up to the time-out). The message is copied.
	status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	status_t SendMessage(BMessage* message, BMessenger replyTo,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	// Synchronous: waits for the reply; a message that dies unanswered gives
	// a B_NO_REPLY reply. Sending to the calling thread's own looper fails
	// with B_MESSAGE_TO_SELF rather than deadlock.
	status_t SendMessage(uint32 command, BMessage* reply) const;
	status_t SendMessage(BMessage* message, BMessage* reply,
		bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
		bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

	// For the app kit: the queue and the handler token (-1: preferred handler).
	port_id Port() const { return fPort; }
	int32 Token() const { return fToken; }
	static BMessenger ForPort(port_id port, int32 token);

private:
	port_id fPort = -1;
	int32 fToken = -1;
};
