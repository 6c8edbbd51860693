// Runs one mail check of an account, as a job row of the program would, and
// exits when it is done: the process the kill test stops in the middle.
#include <cstdio>

#include "CPOPDaemon.h"
#include "Constants.h"
#include "Entry.h"
#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "TransportDefs.h"

namespace {

class Row : public BLooper {
public:
	Row() : BLooper("child job row"), fDone(create_sem(0, "check done")) { Run(); }

	void MessageReceived(BMessage* message) override
	{
		if (message->what == MSG_JOB_DONE) {
			if (fClient != nullptr && fClient->Lock())
				fClient->Quit();
			fClient = nullptr;
			release_sem(fDone);
			return;
		}
		BLooper::MessageReceived(message);
	}

	CPOPDaemon* fClient = nullptr;
	sem_id fDone;
};

}  // namespace

int
main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s ACCOUNT\n", argv[0]);
		return 2;
	}
	entry_ref account;
	if (get_ref_for_path(argv[1], &account) != B_OK || !BEntry(&account).Exists()) {
		fprintf(stderr, "no account %s\n", argv[1]);
		return 2;
	}
	Row* row = new Row;
	if (!row->Lock())
		return 1;
	CPOPDaemon* daemon = new CPOPDaemon("POP_Daemon", row);
	row->fClient = daemon;
	row->Unlock();
	BMessage check(MSG_CHECK_MAIL);
	check.AddRef("TheAccount", &account);
	BMessenger(daemon).SendMessage(&check);
	acquire_sem(row->fDone);
	if (row->Lock())
		row->Quit();
	return 0;
}
