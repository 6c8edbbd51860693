#include "CJobView.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "Bitmap.h"
#include "CControlButton.h"
#include "CInputWindow.h"
#include "CPOPDaemon.h"
#include "CStatusWindow.h"
#include "CTransferJob.h"
#include "Constants.h"
#include "Icons.h"
#include "InterfaceConstants.h"
#include "Message.h"
#include "Messenger.h"
#include "StatusBar.h"
#include "String.h"
#include "StringView.h"
#include "TransportDefs.h"

namespace {

// The last view id handed out: ids stay unique when two rows are attached
// within the same microsecond.
std::atomic<int64> sLastViewID{0};

int64
NewViewID()
{
	int64 now = real_time_clock_usecs();
	int64 last = sLastViewID.load();
	int64 id;
	do {
		id = now > last ? now : last + 1;
	} while (!sLastViewID.compare_exchange_weak(last, id));
	return id;
}

void
SetVisible(BView* view, bool visible)
{
	if (view->IsHidden() == !visible)
		return;
	if (visible)
		view->Show();
	else
		view->Hide();
}

}  // namespace

CJobView::CJobView(BRect frame, const char* name, BMessage* job)
	: BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
	  fJob(new BMessage(*job)),
	  fIcon(new BBitmap(BRect(0, 0, 31, 31), B_CMAP8))
{
	SetViewColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);

	const char* label = "";
	const char* trailing = "";
	bool copying = false;
	switch (fJob->what) {
		case MSG_CHECK_MAIL:
			fKind = kCheckJob;
			label = "Downloading Message:";
			trailing = "Checking...";
			break;
		case MSG_SEND_NOW:
		case MSG_SEND_ALL:
			fKind = kSendJob;
			label = "Sending Message:";
			break;
		case MSG_COPY_MESSAGES:
		case MSG_COPY_ALL_MESSAGES:
			fKind = kTransferJob;
			label = "Copying: ";
			copying = true;
			break;
		case MSG_DELETE_MESSAGES:
		case MSG_EMPTY_FOLDER:
			fKind = kTransferJob;
			label = "Deleting: ";
			break;
		default:
			fKind = kTransferJob;
			label = "Moving: ";
			break;
	}
	fIcon->SetBits(copying ? kCOPYING_BITS_LARGE : kMOVING_BITS_LARGE, 1024, 0, B_CMAP8);

	fStatusBar = new BStatusBar(BRect(40, 5, 300, 23), "fStatusBar", label, nullptr);
	fStatusBar->SetViewColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	fStatusBar->SetTrailingText(trailing);
	AddChild(fStatusBar);

	fPauseButton = new CControlButton(BRect(304, 16, 325, 32), "fPauseButton", MSG_JOB_PAUSE, true);
	AddChild(fPauseButton);
	fStopButton = new CControlButton(BRect(324, 16, 345, 32), "fStopButton", MSG_JOB_STOP, false);
	AddChild(fStopButton);
}

CJobView::~CJobView()
{
	// Only a window that goes away with its jobs running gets here with
	// them: nothing of a job may outlive its row.
	delete fTransfer;
	_QuitClient();
	delete fJob;
	delete fIcon;
}

void
CJobView::AttachedToWindow()
{
	BView::AttachedToWindow();
	fWindow = dynamic_cast<CStatusWindow*>(Window());
	if (fWindow == nullptr)
		printf("\tfWindow is NULL!\n");

	fStatusBar->SetBarHeight(12);
	fPauseButton->SetTarget(this);
	fStopButton->SetTarget(this);

	BRect bar = fStatusBar->Frame();
	float top = bar.bottom + 2;
	float bottom = top + 12;
	float middle = floorf((bar.left + bar.right) / 2);
	uint32 follow = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP;
	fTo = new BStringView(BRect(bar.left, top, middle, bottom), "fTo", "", follow);
	fFrom = new BStringView(BRect(middle + 1, top, bar.right, bottom), "fFrom", "", follow);
	fServerString = new BStringView(BRect(bar.left, top, bar.right, bottom), "fServerString", "",
		follow);
	fStatusString = new BStringView(BRect(bar.left, top, bar.right, bottom), "fStatusString",
		"Paused: click to resume or stop", follow);
	fServerString->Hide();
	fStatusString->Hide();
	AddChild(fTo);
	AddChild(fFrom);
	AddChild(fServerString);
	AddChild(fStatusString);

	if (fKind != kTransferJob) {
		fTo->Hide();
		fFrom->Hide();
		fServerString->Show();
		fPauseButton->SetEnabled(false);
	}

	fViewID = NewViewID();
	fJob->AddPointer("Class", this);
	_StartJob();
}

void
CJobView::_StartJob()
{
	switch (fKind) {
		case kCheckJob:
			fPOPClient = new CPOPDaemon("POP_Daemon", this);
			BMessenger(fPOPClient).SendMessage(fJob, (BHandler*)nullptr, B_INFINITE_TIMEOUT);
			if (Window()->IsHidden())
				Window()->Show();
			break;
		case kSendJob:
			// No SMTP client yet: the send ends at once, without a row to
			// show. CSMTPDaemon("SMTP_Daemon", this) is started here, handed
			// the request, and the hidden window is shown.
			Looper()->PostMessage(MSG_JOB_DONE, this);
			break;
		case kTransferJob:
			// The transfer decides itself whether the window is shown.
			fTransfer = new CTransferJob(fJob, this);
			if (fTransfer->Start() != B_OK)
				Looper()->PostMessage(MSG_JOB_DONE, this);
			break;
	}
}

void
CJobView::Draw(BRect)
{
	BRect bounds = Bounds();
	SetHighColor(kPANEL_GREY, kPANEL_GREY, kPANEL_GREY);
	FillRect(bounds);
	SetHighColor(255, 255, 255);
	StrokeLine(BPoint(bounds.left, 0), BPoint(bounds.right, 0));
	SetHighColor(152, 152, 152);
	StrokeLine(BPoint(bounds.left, bounds.bottom), BPoint(bounds.right, bounds.bottom));
	SetDrawingMode(B_OP_OVER);
	DrawBitmap(fIcon, BPoint(2, 7));
	SetDrawingMode(B_OP_COPY);
}

void
CJobView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_JOB_PAUSE:
			_Pause();
			break;
		case MSG_JOB_STOP:
			_Stop();
			break;
		case MSG_JOB_DONE:
			_Done(message);
			break;
		case MSG_JOB_PROGRESS:
			_Progress(message);
			break;
		case MSG_JOB_INIT:
			_Init(message);
			break;
		default:
			BView::MessageReceived(message);
			break;
	}
}

void
CJobView::_Pause()
{
	// Only a transfer can be paused: its thread stops at its next kit call.
	if (fTransfer == nullptr || fDone)
		return;
	if (fPaused)
		fTransfer->Resume();
	else
		fTransfer->Pause();
	fPaused = !fPaused;
	SetVisible(fStatusString, fPaused);
	SetVisible(fTo, !fPaused);
	SetVisible(fFrom, !fPaused);
}

void
CJobView::_Stop()
{
	if (fDone)
		return;
	switch (fKind) {
		case kCheckJob:
			// The daemon stops the check on its own thread, so that this
			// window goes on drawing and takes the check's last messages.
			if (fPOPClient != nullptr)
				BMessenger(fPOPClient).SendMessage(MSG_JOB_STOP);
			break;
		case kTransferJob:
			// Also a paused transfer runs on to see the stop.
			if (fTransfer != nullptr)
				fTransfer->Stop();
			break;
		case kSendJob:
			// A send is not stopped halfway through a message.
			break;
	}
}

void
CJobView::_Done(BMessage* message)
{
	if (fDone)
		return;
	fDone = true;
	_QuitClient();
	BMessage done(*message);
	done.what = MSG_JOB_DONE;
	done.RemoveName("ViewID");
	done.AddInt64("ViewID", fViewID);
	Window()->PostMessage(&done);
}

void
CJobView::_QuitClient()
{
	if (fPOPClient == nullptr)
		return;
	// A prompt still waiting for this check's password has nobody to answer.
	CInputWindow::CloseFor(fPOPClient);
	if (fPOPClient->Lock())
		fPOPClient->Quit();
	fPOPClient = nullptr;
}

void
CJobView::_Init(BMessage* message)
{
	const char* status = message->GetString("Status", "");
	// Each account of a check starts its own count.
	fTotalCount = message->GetInt32("TotalCount", 0);
	fMessageCount = 0;
	BString label(fStatusBar->Label());
	fStatusBar->Reset(label.String());
	fStatusBar->SetMaxValue(message->GetFloat("MaxValue", 0));
	fStatusBar->Update(0, "", status);
	fInitialised = true;

	if (fKind == kTransferJob) {
		fTo->SetText(message->GetString("To", ""));
		fFrom->SetText(message->GetString("From", ""));
		// Shown for a job that asks for it when no other job has it shown.
		if (message->GetBool("ShowWindow", false) && Window()->IsHidden()
			&& (fWindow == nullptr || fWindow->JobCount() == 1)) {
			Window()->Show();
		}
	}
}

void
CJobView::_Progress(BMessage* message)
{
	const char* status = nullptr;
	if (message->FindString("Status", &status) == B_OK)
		fServerString->SetText(status);
	float amount = message->GetFloat("Amount", 0);
	int32 count = message->GetInt32("MsgCount", 0);
	if (count > 0)
		fMessageCount += count;
	if (!fInitialised)
		return;
	// A text-only status (amount -1) moves nothing.
	if (amount < 0)
		amount = 0;

	char counts[64];
	snprintf(counts, sizeof(counts), "%d of %d", (int)fMessageCount, (int)fTotalCount);
	switch (fKind) {
		case kCheckJob:
			fStatusBar->Update(amount, "", counts);
			break;
		case kSendJob:
			if (amount > 0) {
				fStatusBar->Update(amount, "", counts);
				char bytes[96];
				snprintf(bytes, sizeof(bytes), "%.0f of %.0f bytes transfered",
					fStatusBar->CurrentValue(), fStatusBar->MaxValue());
				fServerString->SetText(bytes);
			}
			break;
		case kTransferJob:
			// The item's name, and its running number.
			fStatusBar->Update(amount, status != nullptr ? status : "", counts);
			break;
	}
}
