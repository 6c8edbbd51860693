#pragma once

#include "EntryRef.h"
#include "Looper.h"
#include "NodeRef.h"
#include "String.h"
#include "SupportDefs.h"

// The actions of a filter file ("ACTION_MENU", the index in the action menu
// with its separators).
enum {
	kFILTER_DO_NOTHING = 0,
	kFILTER_MOVE = 2,
	kFILTER_COPY = 3,
	kFILTER_LAUNCH = 5,
	kFILTER_SOUND = 6,
	kFILTER_ALERT = 7,
};

// One filter file during a mail check: its query and its action. The check
// makes one per filter file, in the folder's order, and quits them when the
// check ends; each new message is offered to them in that order until one
// matches. The looper's own thread does no filter work: FilterNewMessage runs
// on the parser threads, one at a time (the check's "fFilterSem").
class CFilterLooper : public BLooper {
public:
	// Reads the filter file; starts the looper.
	CFilterLooper(const char* name, entry_ref filter);

	void MessageReceived(BMessage* message) override;
	void Quit() override;

	// True when the message is among the files the filter's query finds
	// (whatever its action then did); the action runs only then.
	bool FilterNewMessage(entry_ref message, node_ref node);

	int32 ActionKind() const { return fActionKind; }
	const BString& ActionValue() const { return fActionValue; }
	const BString& Predicate() const { return fPredicate; }

private:
	bool _Matches(const entry_ref& message);
	void _Act(const entry_ref& message);

	entry_ref fFilter;
	bool fDoneOnce = false;  // a launch, sound or alert acted; changed under the check's fFilterSem
	int32 fActionKind = -1;
	BString fActionValue;
	BString fPredicate;
};
