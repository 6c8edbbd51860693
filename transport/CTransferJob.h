#pragma once

#include <atomic>

#include "Directory.h"
#include "EntryRef.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "SupportDefs.h"

class BHandler;

// One transfer of the status window, on its own thread
// "Moving_And_Copying_Stuff": moves (MSG_MOVE_MESSAGES, MSG_MOVE_ALL_MESSAGES),
// copies (MSG_COPY_MESSAGES, MSG_COPY_ALL_MESSAGES), deletes to the Trash
// (MSG_DELETE_MESSAGES) and empties a folder (MSG_EMPTY_FOLDER) into
// "DestRef", and imports IMAP records ("IMAPItem") into a folder as message
// files. A name taken in the target gets a space and the first free number.
//
// Reports to its status target (the job row) with the job status protocol:
// MSG_JOB_INIT once the items are counted ("TotalCount" and "MaxValue" the
// count, "To" and "From" the lines the row shows, bool "ShowWindow" when the
// status window should appear for it: a copy, or more than 10 items), then
// MSG_JOB_PROGRESS per item ("Status" the item's name, "Amount" 1, "MsgCount"
// 1), and MSG_JOB_DONE last, also when nothing was transferred. The row adds
// its "ViewID" when it passes MSG_JOB_DONE on.
//
// Pause suspends the thread at its next kit call (every file and attribute
// call is one); Stop makes it end before its next item, also when paused.
class CTransferJob {
public:
	// Copies the request.
	CTransferJob(const BMessage* request, BHandler* statusTarget);
	// Stops the thread and waits for it.
	~CTransferJob();
	CTransferJob(const CTransferJob&) = delete;
	CTransferJob& operator=(const CTransferJob&) = delete;

	status_t Start();
	void Pause();
	void Resume();
	void Stop();
	bool IsPaused() const { return fPaused; }
	thread_id Thread() const { return fThread; }
	// Waits for the thread to end.
	void Wait();

	// Whether the request is one this job runs.
	static bool IsTransfer(uint32 what);

private:
	static status_t _tStartJob(void* data);
	int32 _TransferItems(BMessage* request);
	void _Move(BEntry* entry, BDirectory* target, bool markRead);
	void _Copy(BEntry* entry, BDirectory* target);
	void _Import(const BMessage& record, BDirectory* target);
	void _Send(BMessage* message);

	BMessage fRequest;
	BHandler* fStatusTarget;
	BMessenger fStatusMessenger;
	thread_id fThread = -1;
	std::atomic<bool> fStopRequested{false};
	std::atomic<bool> fPaused{false};
};
