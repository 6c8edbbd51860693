#pragma once

#include "Messenger.h"
#include "SupportDefs.h"

class BMessage;

// Delivers copies of a message to a target at an interval, count times
// (-1: without end). The first delivery comes one interval after creation.
// Deleting the runner stops it.
class BMessageRunner {
public:
	BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
		int32 count = -1);
	BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
		int32 count = -1);
	BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval, int32 count,
		BMessenger replyTo);
	BMessageRunner(const BMessageRunner&) = delete;
	BMessageRunner& operator=(const BMessageRunner&) = delete;
	virtual ~BMessageRunner();

	status_t InitCheck() const { return fID >= 0 ? B_OK : B_BAD_VALUE; }
	status_t SetInterval(bigtime_t interval);
	status_t SetCount(int32 count);
	status_t GetInfo(bigtime_t* interval, int32* count) const;

	// A runner that nobody owns: it ends after its count.
	static status_t StartSending(BMessenger target, const BMessage* message, bigtime_t interval,
		int32 count);

private:
	void _Init(BMessenger target, const BMessage* message, bigtime_t interval, int32 count,
		BMessenger replyTo);

	int32 fID = -1;
};
