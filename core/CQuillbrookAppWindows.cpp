// The windows the application makes and closes. Each kind that does not
// exist yet has its hook here, which does nothing until that window is built.
#include "CQuillbrookApp.h"

#include "CStatusWindow.h"
#include "Window.h"

// Start-up.

void
CQuillbrookApp::_OpenMainWindow(BRect frame, BMessage* state)
{
	// No main window yet: CQBWindow(frame, "Quillbrook 1.0", state), Sync, Show.
	(void)frame;
	(void)state;
}

void
CQuillbrookApp::_OpenStatusWindow(BRect frame)
{
	// Realised off screen, so that its first showing is quick and flashes
	// nothing: moved 3000 pixels right, shown, hidden and moved back.
	CStatusWindow* window = new CStatusWindow(frame, "Quillbrook Status");
	window->MoveBy(3000, 0);
	window->Show();
	if (window->Lock()) {
		window->Hide();
		window->MoveBy(-3000, 0);
		window->Unlock();
	}
	fStatusWindow = BMessenger(window);
}

// Requests.

void
CQuillbrookApp::_OpenComposingWindow(BRect frame, const char* title, entry_ref editing,
	entry_ref repliedTo, entry_ref recipient, BMessage* fields, const char* quote, int32 action)
{
	// No composing window yet: CComposingWindow(frame, title, editing,
	// repliedTo, recipient, fields, quote, action), shown.
	(void)frame;
	(void)title;
	(void)editing;
	(void)repliedTo;
	(void)recipient;
	(void)fields;
	(void)quote;
	(void)action;
}

void
CQuillbrookApp::_ShowReadingWindow(BRect frame, const char* title, entry_ref ref,
	BMessage* imapMessage, ListBodyView* list)
{
	// No reading window yet: activate the CReadingWindow showing ref (or the
	// IMAP message of that "UIDL") and attach list to it, else make one.
	(void)frame;
	(void)title;
	(void)ref;
	(void)imapMessage;
	(void)list;
}

void
CQuillbrookApp::_OpenMessagesOfList(ListBodyView* list)
{
	// No message list yet: each selected row in selection order, an IMAP row
	// with its FetchFields and FetchBodyText record, to _OpenReadingWindow.
	(void)list;
}

bool
CQuillbrookApp::_ActivateFolderWindow(const char* path)
{
	// No folder window yet: activate the CFolderWindow whose Path is path.
	(void)path;
	return false;
}

void
CQuillbrookApp::_OpenFolderWindow(BRect frame, const char* title, entry_ref folder,
	BMessage* state)
{
	// No folder window yet: CFolderWindow(frame, title, folder, state), shown.
	(void)frame;
	(void)title;
	(void)folder;
	(void)state;
}

BWindow*
CQuillbrookApp::_CreateSettingsWindow(BRect frame, uint32 code)
{
	// No settings window yet: CSettingsWindow(frame, "Settings", code).
	(void)frame;
	(void)code;
	return nullptr;
}

BWindow*
CQuillbrookApp::_CreatePreferencesWindow(BRect frame)
{
	// No preferences window yet: CPreferenceWindow(frame, "Preferences").
	(void)frame;
	return nullptr;
}

BWindow*
CQuillbrookApp::_CreateAboutWindow(BRect frame)
{
	// No About window yet: CAboutWindow(frame, "About Quillbrook", fUsageTime,
	// fRunStart, fDownloadCount, fSentCount).
	(void)frame;
	return nullptr;
}

void
CQuillbrookApp::_OpenFolderNameDialog(BRect frame, const char* title, entry_ref folder,
	bool create)
{
	// No folder dialog yet: CNewDirectoryWindow(frame, title, folder, create), shown.
	(void)frame;
	(void)title;
	(void)folder;
	(void)create;
}

void
CQuillbrookApp::_OpenGetInfoWindow(BRect frame, const char* title, entry_ref folder)
{
	// No Get Info window yet: CGetInfoWindow(frame, title, folder), shown.
	(void)frame;
	(void)title;
	(void)folder;
}

// Shut-down: each answers whether the quit may go on.

bool
CQuillbrookApp::_CloseComposingWindows()
{
	// No composing window yet: walk the windows last first; a CComposingWindow
	// whose CanQuit says no stops the quit, the others are locked and quit.
	return true;
}

void
CQuillbrookApp::_CloseReadingWindows()
{
	// No reading window yet: lock and quit each CReadingWindow, last first.
}

bool
CQuillbrookApp::_CloseFolderWindows()
{
	// No folder window yet: walk the windows last first; a CFolderWindow not
	// ReadyForAppQuit stops the quit, the others append their EntryRef to
	// "Open_Folder_Window" (gPreferences->AddRef) and are locked and quit.
	return true;
}

bool
CQuillbrookApp::_MainWindowReadyForAppQuit()
{
	// No main window yet: fMainWindow->ReadyForAppQuit(). The main window's
	// own state saving then rewrites the settings file.
	return true;
}
