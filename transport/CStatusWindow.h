#pragma once

#include <atomic>

#include "Window.h"

class CJobView;

// The window of the mail jobs: one CJobView row per check, send or folder
// transfer, stacked top to bottom in the order they came. Each row added
// after the first makes the window 51 pixels taller; a row that is done is
// removed, the rows below move up and the window shrinks back. The window
// hides itself when its last row goes. It cannot be closed, zoomed or
// resized, and stays out of the front and the focus.
class CStatusWindow : public BWindow {
public:
	// Installs the password prompt (CInputWindow) for the checks.
	CStatusWindow(BRect frame, const char* title);
	~CStatusWindow() override;

	// The job requests (MSG_CHECK_MAIL, MSG_SEND_NOW, MSG_SEND_ALL, the moves
	// and copies, MSG_DELETE_MESSAGES, MSG_EMPTY_FOLDER) add a row;
	// MSG_JOB_DONE with int64 "ViewID" removes that row.
	void MessageReceived(BMessage* message) override;
	// From another thread (the application at shut-down, holding the lock
	// or not): waits, polling every 30 ms, until no job is left, then saves
	// the frame under "PREF_STATUS_WINDOW_FRAME" and quits. The lock is let
	// go while it waits, so that the rows can end.
	void Quit() override;
	bool QuitRequested() override;
	void Show() override;

	// The rows present; read without the lock.
	int32 JobCount() const { return fJobCount; }

private:
	void _AddRow(BMessage* request);
	void _RemoveRow(int64 viewID);

	std::atomic<int32> fJobCount{0};  // written on the window's thread
};
