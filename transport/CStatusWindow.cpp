/*
 * Turns job requests into a stack of rows and takes each row away when its job reports
 * MSG_JOB_DONE with the row's ViewID. The window's thread adds and removes the rows and keeps
 * fJobCount in step with them. Shrinking, hiding and the wait in Quit all go by that count, so it
 * must change together with the rows.
 */
#include "CStatusWindow.h"

#include "CInputWindow.h"
#include "CJobView.h"
#include "CPOPDaemon.h"
#include "CPreferences.h"
#include "Constants.h"
#include "Message.h"
#include "OS.h"
#include "TransportDefs.h"

namespace {

const bigtime_t kQuitPollTime = 30000;

}  // namespace

CStatusWindow::CStatusWindow(BRect frame, const char* title)
	: BWindow(frame, title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
		  B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_RESIZABLE | B_AVOID_FRONT | B_AVOID_FOCUS)
{
	CPOPDaemon::SetPasswordPromptHook(CInputWindow::AskForPassword);
}

CStatusWindow::~CStatusWindow() = default;

void
CStatusWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_MOVE_MESSAGES:
		case MSG_COPY_MESSAGES:
		case MSG_MOVE_ALL_MESSAGES:
		case MSG_COPY_ALL_MESSAGES:
		case MSG_DELETE_MESSAGES:
		case MSG_CHECK_MAIL:
		case MSG_SEND_NOW:
		case MSG_SEND_ALL:
		case MSG_EMPTY_FOLDER:
			_AddRow(message);
			break;
		case MSG_JOB_DONE:
		{
			int64 viewID;
			if (message->FindInt64("ViewID", &viewID) == B_OK)
				_RemoveRow(viewID);
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

bool
CStatusWindow::QuitRequested()
{
	return true;
}

void
CStatusWindow::Show()
{
	BWindow::Show();
}

void
CStatusWindow::Quit()
{
	// The window's own thread cannot wait for rows that only it removes:
	// there the rows end their jobs as they are deleted.
	thread_id caller = find_thread(nullptr);
	if (caller != Thread()) {
		// The caller may hold the lock several times over, so every level is released. While one
		// is held, the window's thread cannot handle MSG_JOB_DONE and the count would never reach
		// zero.
		while (IsLocked() && LockingThread() == caller)
			Unlock();
		while (fJobCount > 0)
			snooze(kQuitPollTime);
		if (!Lock())
			return;
	}
	if (gPreferences != nullptr)
		gPreferences->SetRect(PREF_STATUS_WINDOW_FRAME, Frame());
	BWindow::Quit();
}

void
CStatusWindow::_AddRow(BMessage* request)
{
	BRect frame = Bounds();
	// The first row takes the whole window; each further one goes below the
	// last, in a window grown to hold it.
	CJobView* last = nullptr;
	for (int32 i = 0; i < CountChildren(); i++) {
		if (CJobView* row = dynamic_cast<CJobView*>(ChildAt(i)))
			last = row;
		else
			break;
	}
	if (last != nullptr) {
		ResizeBy(0, CJobView::kRowHeight);
		// Both edges belong to a frame: with rows of 51 pixels, a last row ending at 50 puts the
		// new one at 51 to 101.
		frame.top = last->Frame().bottom + 1;
		frame.bottom = frame.top + CJobView::kRowHeight - 1;
	}
	fJobCount++;
	SetWorkspaces(B_CURRENT_WORKSPACE);
	AddChild(new CJobView(frame, "fJobView", request));
}

void
CStatusWindow::_RemoveRow(int64 viewID)
{
	CJobView* found = nullptr;
	int32 index = 0;
	for (; index < CountChildren(); index++) {
		CJobView* row = dynamic_cast<CJobView*>(ChildAt(index));
		if (row == nullptr)
			break;
		if (row->ViewID() == viewID) {
			found = row;
			break;
		}
	}
	if (found != nullptr) {
		RemoveChild(found);
		fJobCount--;
		// The rows that followed it are now from index on.
		for (int32 i = index; i < CountChildren(); i++) {
			CJobView* row = dynamic_cast<CJobView*>(ChildAt(i));
			if (row == nullptr)
				break;
			row->MoveBy(0, -CJobView::kRowHeight);
		}
		// The last row to go leaves the height alone, since the next first row fills the window as
		// it is. Going from three rows to two takes off one row height.
		if (fJobCount > 0)
			ResizeBy(0, -CJobView::kRowHeight);
		delete found;
	}
	if (fJobCount == 0 && !IsHidden())
		Hide();
}
