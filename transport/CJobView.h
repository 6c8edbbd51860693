#pragma once

#include "View.h"

class BBitmap;
class BMessage;
class BStatusBar;
class BStringView;
class CControlButton;
class CPOPDaemon;
class CStatusWindow;
class CTransferJob;

// One job of the status window: a mail check, a send, or a folder transfer
// (move, copy, delete to the Trash, empty a folder). Once attached, the row
// starts its job: a "POP_Daemon" looper for a check, or the transfer's
// thread. It shows the job's progress from the job status protocol, offers
// pause (transfers only) and stop, and on MSG_JOB_DONE quits its client and
// hands the done message, with its "ViewID", to the window, which removes
// and deletes the row.
//
// The row and everything it shows belong to the window's thread; the jobs
// reach it only through messages.
class CJobView : public BView {
public:
	// Copies the request.
	CJobView(BRect frame, const char* name, BMessage* job);
	// Ends a job that still runs (a check is stopped, a transfer stopped and
	// waited for), then frees the request and the icon.
	~CJobView() override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void MessageReceived(BMessage* message) override;

	// The row's identity: the real-time clock in microseconds when it was
	// attached, unique among the rows of the run.
	int64 ViewID() const { return fViewID; }

	// The height of one row and the step by which rows move.
	static constexpr float kRowHeight = 51.0f;

private:
	enum job_kind { kCheckJob, kSendJob, kTransferJob };

	void _StartJob();
	void _Init(BMessage* message);
	void _Progress(BMessage* message);
	void _Done(BMessage* message);
	void _Pause();
	void _Stop();
	void _QuitClient();

	BMessage* fJob;                    // owned copy of the request
	BBitmap* fIcon;                    // owned
	job_kind fKind;
	BStatusBar* fStatusBar;            // the children, owned by the view tree
	CControlButton* fPauseButton;
	CControlButton* fStopButton;
	CPOPDaemon* fPOPClient = nullptr;  // a check's; quit when the check is done
	CTransferJob* fTransfer = nullptr; // a transfer's; owned
	BStringView* fTo = nullptr;
	BStringView* fFrom = nullptr;
	BStringView* fServerString = nullptr;
	BStringView* fStatusString = nullptr;
	CStatusWindow* fWindow = nullptr;
	bool fPaused = false;
	bool fInitialised = false;
	bool fDone = false;
	int64 fViewID = 0;
	int32 fTotalCount = 0;
	int32 fMessageCount = 0;
};
