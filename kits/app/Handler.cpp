/*
 * Gives each handler a token, a name, a next handler and a list of owned filters, and ties it to
 * at most one looper. A message that a handler does not treat travels along the next-handler chain
 * in MessageReceived. The looper pointer changes through _SetLooper, so code that waits for the
 * looper's lock compares the pointer again once it has it.
 */
#include "Handler.h"

#include "List.h"
#include "Looper.h"
#include "Message.h"
#include "MessageFilter.h"
#include "private/LooperPort.h"

BHandler::BHandler(const char* name)
	: fToken(BPrivate::register_handler(this)),
	  fName(name ? name : "")
{
}

BHandler::BHandler(BMessage* archive)
	: BArchivable(archive),
	  fToken(BPrivate::register_handler(this))
{
	const char* name = nullptr;
	if (archive && archive->FindString("_name", &name) == B_OK && name)
		fName = name;
}

BHandler::~BHandler()
{
	BPrivate::unregister_handler(fToken);
	// A looper that is its own handler is skipped, since its BLooper part is already destroyed
	// when this runs.
	if (fLooper && fLooper != this)
		fLooper->RemoveHandler(this);
	if (fFilters) {
		for (int32 i = 0; i < fFilters->CountItems(); i++)
			delete static_cast<BMessageFilter*>(fFilters->ItemAt(i));
		delete fFilters;
	}
}

status_t
BHandler::Archive(BMessage* archive, bool deep) const
{
	status_t status = BArchivable::Archive(archive, deep);
	if (status == B_OK && !fName.empty())
		status = archive->AddString("_name", fName.c_str());
	return status;
}

BArchivable*
BHandler::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BHandler"))
		return nullptr;
	return new BHandler(archive);
}

void
BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler) {
		fNextHandler->MessageReceived(message);
		return;
	}
	if (message->IsSourceWaiting())
		message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

void
BHandler::SetName(const char* name)
{
	fName = name ? name : "";
}

void
BHandler::SetNextHandler(BHandler* handler)
{
	if (handler == this)
		return;
	fNextHandler = handler;
}

void
BHandler::AddFilter(BMessageFilter* filter)
{
	if (filter == nullptr)
		return;
	if (fFilters == nullptr)
		fFilters = new BList;
	filter->fLooper = fLooper;
	fFilters->AddItem(filter);
}

// Hands the filter back to the caller: it leaves the list and forgets its looper, but is not
// deleted.
bool
BHandler::RemoveFilter(BMessageFilter* filter)
{
	if (fFilters == nullptr || !fFilters->RemoveItem(filter))
		return false;
	filter->fLooper = nullptr;
	return true;
}

// Takes over the list and its filters after deleting the old ones, so the new list must not be the
// current one. Null leaves the handler without filters.
void
BHandler::SetFilterList(BList* filters)
{
	if (fFilters) {
		for (int32 i = 0; i < fFilters->CountItems(); i++)
			delete static_cast<BMessageFilter*>(fFilters->ItemAt(i));
		delete fFilters;
	}
	fFilters = filters;
	if (fFilters) {
		for (int32 i = 0; i < fFilters->CountItems(); i++)
			static_cast<BMessageFilter*>(fFilters->ItemAt(i))->fLooper = fLooper;
	}
}

BList*
BHandler::FilterList()
{
	return fFilters;
}

bool
BHandler::LockLooper()
{
	BLooper* looper = fLooper;
	if (looper == nullptr || !looper->Lock())
		return false;
	// The handler may have moved to another looper while we waited.
	if (fLooper != looper) {
		looper->Unlock();
		return false;
	}
	return true;
}

status_t
BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	BLooper* looper = fLooper;
	if (looper == nullptr)
		return B_BAD_VALUE;
	status_t status = looper->LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	if (fLooper != looper) {
		looper->Unlock();
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}

void
BHandler::UnlockLooper()
{
	if (fLooper)
		fLooper->Unlock();
}

// Keeps three things in step: the handler's looper, the port recorded for its token (-1 when there
// is no looper) and the looper noted in each filter.
void
BHandler::_SetLooper(BLooper* looper)
{
	fLooper = looper;
	BPrivate::set_handler_port(fToken, looper ? looper->Port() : -1);
	if (fFilters) {
		for (int32 i = 0; i < fFilters->CountItems(); i++)
			static_cast<BMessageFilter*>(fFilters->ItemAt(i))->fLooper = looper;
	}
}
