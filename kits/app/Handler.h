#pragma once

#include <string>
#include <vector>

#include "Archivable.h"
#include "SupportDefs.h"

class BLooper;
class BMessage;
class BMessageFilter;
class BList;

// A handler of messages inside a looper. Handlers are identified by a token
// so that a messenger can tell when its target is gone.
class BHandler : public BArchivable {
public:
	BHandler(const char* name = nullptr);
	BHandler(BMessage* archive);
	~BHandler() override;

	status_t Archive(BMessage* archive, bool deep = true) const override;
	static BArchivable* Instantiate(BMessage* archive);

	// Unhandled messages go to the next handler; at the end of the chain a
	// waiting sender gets B_MESSAGE_NOT_UNDERSTOOD.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const { return fLooper; }
	void SetName(const char* name);
	const char* Name() const { return fName.empty() ? nullptr : fName.c_str(); }
	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const { return fNextHandler; }

	// Filters run, in order, before the handler sees a message; the handler
	// owns them.
	virtual void AddFilter(BMessageFilter* filter);
	virtual bool RemoveFilter(BMessageFilter* filter);
	virtual void SetFilterList(BList* filters);
	BList* FilterList();

	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

	// The token that identifies this handler to messengers.
	int32 Token() const { return fToken; }

private:
	friend class BLooper;

	void _SetLooper(BLooper* looper);

	int32 fToken;
	std::string fName;
	BLooper* fLooper = nullptr;  // set by BLooper::AddHandler, under the looper's lock
	BHandler* fNextHandler = nullptr;
	BList* fFilters = nullptr;  // owned
};
