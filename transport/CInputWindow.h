#pragma once

#include "Messenger.h"
#include "String.h"
#include "Window.h"

class BCheckBox;
class CPasswordControl;

// The password prompt of a mail check: a floating window with the account's
// user@host, a password field that shows stars, "Save password." and the
// Cancel and OK buttons. OK (or Enter) sends MSG_PASSWORD_ENTERED with
// string "Password" and bool "SavePassword" to the target, Cancel (or
// Escape) MSG_PASSWORD_CANCELLED; either closes the prompt. A prompt closed
// any other way counts as cancelled, so the check never waits for nothing.
class CInputWindow : public BWindow {
public:
	CInputWindow(BRect frame, const char* title, BString label, BHandler* target);
	~CInputWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
	// Answers Cancel when nothing was answered yet.
	void Quit() override;

	// The prompt hook of CPOPDaemon: opens a prompt for label (user@host)
	// centred on the screen, answering target. Any thread.
	static void AskForPassword(const char* label, BHandler* target);
	// Closes the prompts that answer target, without an answer: the check
	// that asked has ended. Any thread.
	static void CloseFor(BHandler* target);

private:
	void _Answer(uint32 what);

	BMessenger fTarget;
	CPasswordControl* fTextControl;  // children
	BCheckBox* fCheckbox;
	bool fAnswered = false;  // the window thread's (or the quitting thread's, locked)
};
