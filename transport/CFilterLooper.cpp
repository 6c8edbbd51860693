/*
 * Loads a filter's action and predicate from its file once, then tests each new message by running
 * the predicate as a query on the boot volume. FilterNewMessage drives this: _Matches looks for
 * the message among the results, and _Act runs only after a hit. Moves and copies are handed to
 * the application as requests, while launches, sounds and alerts start here, at most once per
 * object.
 */
#include "CFilterLooper.h"

#include <cstdio>

#include "Alert.h"
#include "Application.h"
#include "Constants.h"
#include "Entry.h"
#include "File.h"
#include "Message.h"
#include "Messenger.h"
#include "NodeInfo.h"
#include "Query.h"
#include "Roster.h"
#include "Volume.h"
#include "VolumeRoster.h"

CFilterLooper::CFilterLooper(const char* name, entry_ref filter)
	: BLooper(name, B_NORMAL_PRIORITY, 100),
	  fFilter(filter)
{
	Run();

	BFile file(&fFilter, B_READ_ONLY);
	if (file.InitCheck() == B_OK) {
		BMessage criteria;
		if (criteria.Unflatten(&file) == B_OK) {
			int32 kind;
			if (criteria.FindInt32("ACTION_MENU", &kind) == B_OK)
				fActionKind = kind;
			const char* value;
			if (criteria.FindString("ACTION_VALUE", &value) == B_OK)
				fActionValue = value;
		}
		file.ReadAttrString("META:predicate", &fPredicate);
		// The attribute is written with its NUL.
		fPredicate.SetTo(fPredicate.String());
	}
}

void
CFilterLooper::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void
CFilterLooper::Quit()
{
	BLooper::Quit();
}

bool
CFilterLooper::FilterNewMessage(entry_ref message, node_ref)
{
	if (!_Matches(message))
		return false;
	_Act(message);
	return true;
}

bool
CFilterLooper::_Matches(const entry_ref& message)
{
	// Stays empty when the filter file could not be read, so such a filter matches nothing.
	if (fPredicate.IsEmpty())
		return false;
	BEntry entry(&message);
	time_t modified;
	if (entry.GetModificationTime(&modified) != B_OK)
		return false;

	BVolume boot;
	BVolumeRoster().GetBootVolume(&boot);
	// The time narrows the query to the files changed in the same second.
	BString predicate("(");
	// With the predicate P and a time of 1000 this gives (P && (last_modified==1000)). Other files
	// of that second can still be found, hence the comparison of refs below.
	predicate << fPredicate << " && (last_modified==" << (long)modified << "))";
	BQuery query;
	query.SetVolume(&boot);
	if (query.SetPredicate(predicate.String()) != B_OK || query.Fetch() != B_OK)
		return false;
	entry_ref found;
	while (query.GetNextRef(&found) == B_OK) {
		if (found == message)
			return true;
	}
	return false;
}

void
CFilterLooper::_Act(const entry_ref& message)
{
	switch (fActionKind) {
		case kFILTER_MOVE:
		case kFILTER_COPY:
		{
			BMessage request(fActionKind == kFILTER_MOVE ? MSG_MOVE_MESSAGES : MSG_COPY_MESSAGES);
			request.AddRef("refs", &message);
			BEntry folder(fActionValue.String(), true);
			entry_ref folderRef;
			if (folder.Exists() && folder.GetRef(&folderRef) == B_OK)
				request.AddRef("DestRef", &folderRef);
			// Sent even without DestRef when the folder is missing. The infinite timeout waits for
			// room in the application's queue instead of dropping the request.
			if (be_app != nullptr)
				be_app_messenger.SendMessage(&request, (BHandler*)nullptr, B_INFINITE_TIMEOUT);
			break;
		}
		case kFILTER_LAUNCH:
		case kFILTER_SOUND:
		{
			if (fDoneOnce)
				break;
			BEntry target(fActionValue.String(), true);
			entry_ref ref;
			// A missing target leaves fDoneOnce unset, so the next match tries again.
			if (!target.Exists() || target.GetRef(&ref) != B_OK)
				break;
			if (fActionKind == kFILTER_LAUNCH) {
				// The program itself, with an argument vector: no shell.
				be_roster->Launch(&ref);
			} else {
				// The sound's own type names the program that plays it.
				char type[B_MIME_TYPE_LENGTH] = "";
				BNode node(&ref);
				BNodeInfo info(&node);
				BMessage open(B_REFS_RECEIVED);
				open.AddRef("refs", &ref);
				if (info.InitCheck() != B_OK || info.GetType(type) != B_OK || type[0] == '\0'
					|| be_roster->Launch(type, &open) != B_OK) {
					be_roster->Launch(&ref);
				}
			}
			fDoneOnce = true;
			break;
		}
		case kFILTER_ALERT:
		{
			if (fDoneOnce || be_app == nullptr)
				break;
			BAlert* alert = new BAlert("alert", fActionValue.String(), "Ok", nullptr, nullptr,
				B_WIDTH_AS_USUAL, B_INFO_ALERT);
			// Go with a null invoker returns at once, so the parser thread does not wait for the
			// user; the alert deletes itself when closed.
			alert->Go(nullptr);
			fDoneOnce = true;
			break;
		}
		// Reached by kFILTER_DO_NOTHING and by -1, when no action was read; the message still
		// counts as matched.
		default:
			break;
	}
}
