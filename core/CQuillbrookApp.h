#pragma once

#include <vector>

#include "Application.h"
#include "EntryRef.h"
#include "Message.h"
#include "Messenger.h"
#include "Point.h"
#include "Rect.h"
#include "String.h"

class BFilePanel;
class BMessageRunner;
class BWindow;
class CFolderWatcher;
class ListBodyView;

// The application: it makes the mail store's folders, starts the settings
// store, the folder watcher, the registrations and the account timers, and
// is the hub that every window, menu, looper and timer sends its requests
// to. Nothing calls its methods from outside: everything arrives as a
// message.
class CQuillbrookApp : public BApplication {
public:
	// deskbarMode is always false: the program never runs as a Deskbar
	// item, so the argument changes nothing. The program runs once per mail
	// store (B_SINGLE_LAUNCH); tests that run side by side use
	// B_MULTIPLE_LAUNCH.
	explicit CQuillbrookApp(bool deskbarMode, uint32 launchFlags = B_SINGLE_LAUNCH);
	~CQuillbrookApp() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
	void ReadyToRun() override;
	void ArgvReceived(int32 argc, char** argv) override;
	void RefsReceived(BMessage* message) override;
	void AboutRequested() override;

	// Where a new window goes: (x, y), moved on by 10 pixels down and to the
	// right while a window's frame starts there.
	BPoint GetClearPoint(float x, float y) const;

protected:
	// The steps of start-up and shut-down, in the order ReadyToRun and
	// QuitRequested run them; virtual so that a test can watch the order.
	virtual void _StartSettingsStore();
	virtual void _StartFolderWatcher();
	virtual void SetMimeInformation();
	virtual void SetPeopleMime();
	virtual void GetUsageTime();
	virtual void GetTransferCounts();
	virtual void StartMailRunners(bool start);
	virtual void _ReopenFolderWindows();
	virtual void _ClearOpenFolderList();
	virtual void _QuitMainWindow();
	virtual void _QuitFolderWatcher();
	virtual void _QuitStatusWindow();
	virtual void _QuitSettingsWindows();
	virtual void _QuitRemainingWindows();
	virtual void SetTransferCounts();
	virtual void SetUsageTime();

	// Every mail job, and every folder tree for the main window, leaves
	// through these.
	virtual void _ForwardToStatusWindow(BMessage* message);
	virtual void _ForwardToMainWindow(BMessage* message);

	// The account timers, oldest first.
	int32 CountMailRunners() const { return (int32)fMailRunners.size(); }
	const BMessageRunner* MailRunnerAt(int32 index) const;

private:
	int32 _CheckDirectories();
	// "Error creating directory '...'!\n Cannot continue..." for a code.
	static void _DirectoryErrorText(int32 code, BString* text);
	void _ShowDirectoryError();
	entry_ref _AppRef() const;
	bool _Ask(const char* question);

	// Request dispatch.
	void _Compose(BMessage* message);
	void _OpenMessages(BMessage* message);
	void _OpenReadingWindow(entry_ref ref, BMessage* imapMessage, ListBodyView* list);
	void _OpenFolder(BMessage* message);
	void _ShowSettingsWindow(uint32 code);
	void _ShowPreferencesWindow();
	void _EmptyFolder(BMessage* message);
	void _DeleteFolder(BMessage* message);
	void _AddTrashRef(BMessage* message);
	void _UpdateRegistry(BMessage* message);
	void _ActivateWindow(thread_id thread);
	void _ShowOpenPanel();
	void _DeleteOpenPanel();
	void _AddToCount(BMessage* message, int32* count);
	void _TakeQueuedCounts();
	BRect _ClearFrame(BRect frame);
	BRect _FrameAtClearPoint(const char* savedFrameKey, float width, float height);

	// The windows that are not built yet: each hook makes (or activates) its
	// kind of window and does nothing until that window exists.
	void _OpenMainWindow(BRect frame, BMessage* state);
	void _OpenStatusWindow(BRect frame);
	void _OpenComposingWindow(BRect frame, const char* title, entry_ref editing,
		entry_ref repliedTo, entry_ref recipient, BMessage* fields, const char* quote,
		int32 action);
	void _ShowReadingWindow(BRect frame, const char* title, entry_ref ref,
		BMessage* imapMessage, ListBodyView* list);
	void _OpenMessagesOfList(ListBodyView* list);
	bool _ActivateFolderWindow(const char* path);
	void _OpenFolderWindow(BRect frame, const char* title, entry_ref folder,
		BMessage* state);
	BWindow* _CreateSettingsWindow(BRect frame, uint32 code);
	BWindow* _CreatePreferencesWindow(BRect frame);
	BWindow* _CreateAboutWindow(BRect frame);
	void _OpenFolderNameDialog(BRect frame, const char* title, entry_ref folder, bool create);
	void _OpenGetInfoWindow(BRect frame, const char* title, entry_ref folder);
	bool _CloseComposingWindows();
	void _CloseReadingWindows();
	bool _CloseFolderWindows();
	bool _MainWindowReadyForAppQuit();

	BWindow* fMainWindow = nullptr;         // owned; quit at shut-down
	BWindow* fSettingsWindow = nullptr;     // at most one; forgotten when it closes
	BWindow* fAboutWindow = nullptr;        // at most one
	CFolderWatcher* fFolderWatcher = nullptr;  // owned; quit at shut-down
	// Owned, made hidden at start-up; reached only through its messenger,
	// which stays safe to use once the window is gone.
	BMessenger fStatusWindow;
	BWindow* fPreferencesWindow = nullptr;  // at most one
	int32 fDirectoryStatus = 0;             // of _CheckDirectories: 1 or a folder's code
	BMessage fWindowRegistry;               // "WindowThread", "WindowName"
	int32 fUsageTime = 0;                   // seconds, summed over earlier runs
	int32 fRunStart = 0;                    // real-time clock when it was read
	int32 fDownloadCount = 0;
	int32 fSentCount = 0;
	std::vector<BMessageRunner*> fMailRunners;  // owned
	BFilePanel* fOpenPanel = nullptr;  // owned; deleted when it closes
	bool fOpenPanelShown = false;
	bool fPostFirstChecksNow = false;
	bool fOpenFolderListCleared = false;
};
