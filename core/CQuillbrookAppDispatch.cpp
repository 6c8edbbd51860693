// The requests the application answers for the windows, menus, loopers and
// timers: opening windows, mail jobs, the folder tree, the window registry
// and the transfer counters.
#include "CQuillbrookApp.h"

#include <cstdio>
#include <strings.h>

#include "Alert.h"
#include "CFolderWatcher.h"
#include "CPreferences.h"
#include "Constants.h"
#include "Directory.h"
#include "Entry.h"
#include "FilePanel.h"
#include "MessageQueue.h"
#include "Messenger.h"
#include "Path.h"
#include "Screen.h"
#include "Utilities.h"
#include "Window.h"

namespace {

// The composing window's actions, by request.
enum {
	COMPOSE_NEW = 0,
	COMPOSE_FROM_FIELDS = 1,
	COMPOSE_REPLY = 2,
	COMPOSE_REPLY_ALL = 3,
	COMPOSE_FORWARD = 4,
	COMPOSE_REDIRECT = 5,
	COMPOSE_EDIT = 6,
};

// Picks the composing window's mode from a request code. A code not listed here, such as
// MSG_NEW_MESSAGE, falls to COMPOSE_NEW. COMPOSE_EDIT has no request of its own: _OpenMessages
// passes it directly for a draft.
int32
compose_action(uint32 code)
{
	switch (code) {
		case MSG_COMPOSE_FROM_FIELDS:
			return COMPOSE_FROM_FIELDS;
		case MSG_REPLY:
			return COMPOSE_REPLY;
		case MSG_REPLY_ALL:
			return COMPOSE_REPLY_ALL;
		case MSG_FORWARD:
			return COMPOSE_FORWARD;
		case MSG_REDIRECT:
			return COMPOSE_REDIRECT;
		default:
			return COMPOSE_NEW;
	}
}

// Cuts the frame at the right and bottom edges of the screen.
BRect
clamp_to_screen(BRect frame)
{
	// The left and top edges stay where they are, so a window that sticks out gets smaller instead
	// of moving. On a screen whose right edge is 1023, a frame from 700 to 1150 ends at 1023.
	BRect screen = BScreen().Frame();
	if (frame.right > screen.right)
		frame.right = screen.right;
	if (frame.bottom > screen.bottom)
		frame.bottom = screen.bottom;
	return frame;
}

}  // namespace

// Runs on the application's own looper thread, which handles one message at a time, so the
// handlers below use the fields without further locking. A handler that blocks holds up the
// requests queued behind it.
void
CQuillbrookApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_MOVE_MESSAGES:
		case MSG_COPY_MESSAGES:
		case MSG_MOVE_ALL_MESSAGES:
		case MSG_COPY_ALL_MESSAGES:
		case MSG_CHECK_MAIL:
		case MSG_SEND_NOW:
		case MSG_SEND_ALL:
			_ForwardToStatusWindow(message);
			break;
		case MSG_DELETE_MESSAGES:
			// The Trash has to be in the message before it is forwarded, because sending takes the
			// message as it is at that moment.
			_AddTrashRef(message);
			_ForwardToStatusWindow(message);
			break;
		case MSG_EMPTY_FOLDER:
			_EmptyFolder(message);
			break;

		case MSG_SETTINGS_PEOPLE:
		case MSG_SETTINGS_GROUPS:
		case MSG_SETTINGS_VIRTUAL_GROUPS:
		case MSG_SETTINGS_ACCOUNTS:
		case MSG_SETTINGS_SIGNATURES:
		case MSG_SETTINGS_FILTERS:
		case MSG_SETTINGS_VIRTUAL_FOLDERS:
			_ShowSettingsWindow(message->what);
			break;
		case MSG_SHOW_PREFERENCES:
			_ShowPreferencesWindow();
			break;

		case MSG_NEW_MESSAGE:
		case MSG_REPLY:
		case MSG_FORWARD:
		case MSG_REDIRECT:
		case MSG_REPLY_ALL:
		case MSG_COMPOSE_FROM_FIELDS:
			_Compose(message);
			break;
		case MSG_OPEN_MESSAGES:
		case MSG_OPEN_FILES:
			_OpenMessages(message);
			break;
		case MSG_SHOW_OPEN_PANEL:
			_ShowOpenPanel();
			break;
		case B_CANCEL: {
			// Sent whenever the panel closes, after a choice too.
			void* source = nullptr;
			// A cancel that names another panel as its source leaves ours open. One without a
			// source is taken to be ours.
			if (message->FindPointer("source", &source) != B_OK || source == fOpenPanel)
				_DeleteOpenPanel();
			break;
		}

		case MSG_GET_FOLDER_LIST: {
			BMessage list(MSG_FOLDER_LIST_CHANGED);
			// Without a watcher the reply still goes out, just with no folders added, so a caller
			// that waits for the answer is not left hanging.
			if (fFolderWatcher != nullptr)
				fFolderWatcher->GetFolderList(&list);
			message->SendReply(&list, (BHandler*)nullptr, B_INFINITE_TIMEOUT);
			break;
		}
		case MSG_FOLDER_LIST_CHANGED:
			_ForwardToMainWindow(message);
			break;

		case MSG_RENAME_FOLDER: {
			entry_ref folder;
			if (message->FindRef("SourceRef", &folder) == B_OK)
				_OpenFolderNameDialog(CenteredScreenRect(275, 140), "Rename Folder:", folder, false);
			break;
		}
		case MSG_DELETE_FOLDER:
			_DeleteFolder(message);
			break;
		case MSG_GET_INFO: {
			entry_ref folder;
			if (message->FindRef("SourceRef", &folder) != B_OK)
				break;
			BString title;
			title << "Info: " << "'" << (folder.name != nullptr ? folder.name : "") << "'";
			_OpenGetInfoWindow(CenteredScreenRect(300, 175), title.String(), folder);
			break;
		}
		case MSG_NEW_FOLDER:
			_OpenFolderNameDialog(CenteredScreenRect(275, 140), "Create New Mail Folder:", NULL_REF,
				true);
			break;
		case MSG_OPEN_FOLDER:
			_OpenFolder(message);
			break;

		case MSG_WINDOW_OPENED:
		case MSG_WINDOW_CLOSED:
		case MSG_WINDOW_TITLE_CHANGED:
			_UpdateRegistry(message);
			break;
		case MSG_ACTIVATE_WINDOW: {
			int32 thread;
			if (message->FindInt32("WindowThread", &thread) == B_OK)
				_ActivateWindow(thread);
			break;
		}
		case MSG_GET_WINDOW_LIST:
			// The registry is sent as it stands: the name at index i of "WindowName" belongs to
			// the thread at index i of "WindowThread".
			message->SendReply(&fWindowRegistry, (BHandler*)nullptr, B_INFINITE_TIMEOUT);
			break;

		case MSG_ACCOUNTS_CHANGED:
			// The stop comes before the start, so that the timers of the old accounts do not run
			// beside those of the new ones.
			StartMailRunners(false);
			StartMailRunners(true);
			break;
		case MSG_RECEIVED_COUNT:
			_AddToCount(message, &fDownloadCount);
			break;
		case MSG_SENT_COUNT:
			_AddToCount(message, &fSentCount);
			break;

		case B_MOVE_TARGET:
			printf("B_MOVE_TARGET\n");
			break;

		default:
			// The base class must see what is not handled here, or the kit's own requests, such as
			// scripting, would go unanswered.
			BApplication::MessageReceived(message);
			break;
	}
}

// #pragma mark - forwarding

void
CQuillbrookApp::_ForwardToStatusWindow(BMessage* message)
{
	// A job that arrives when the status window is gone is dropped without a reply. The infinite
	// timeout makes the send wait for room in a full message port instead of losing the job.
	if (fStatusWindow.IsValid())
		fStatusWindow.SendMessage(message, (BHandler*)nullptr, B_INFINITE_TIMEOUT);
}

void
CQuillbrookApp::_ForwardToMainWindow(BMessage* message)
{
	if (fMainWindow != nullptr)
		BMessenger(fMainWindow).SendMessage(message, (BHandler*)nullptr, B_INFINITE_TIMEOUT);
}

void
CQuillbrookApp::_AddTrashRef(BMessage* message)
{
	entry_ref trash;
	if (get_ref_for_path(TRASH_DIR_PATH, &trash) != B_OK)
		return;
	// AddRef appends to a field that exists, and a plain FindRef returns the first entry. Without
	// the removal, a "DestRef" already in the message would win over the Trash.
	message->RemoveName("DestRef");
	message->AddRef("DestRef", &trash);
}

// #pragma mark - questions

bool
CQuillbrookApp::_Ask(const char* question)
{
	// Modal on the application thread: no request is answered meanwhile.
	BAlert* alert = new BAlert("alert", question, "Yes", "No", nullptr, B_WIDTH_AS_USUAL,
		B_WARNING_ALERT);
	// Go returns the index of the pressed button, and "Yes" is 0. The alert deletes itself when it
	// closes, so nothing is freed here.
	return alert->Go() == 0;
}

// After a "Yes" this takes the same way as MSG_DELETE_MESSAGES: the Trash becomes the destination
// and the status window gets the job. After a "No" nothing is sent.
void
CQuillbrookApp::_EmptyFolder(BMessage* message)
{
	if (!_Ask("Are you sure you want to delete all the messages from this folder?"))
		return;
	_AddTrashRef(message);
	_ForwardToStatusWindow(message);
}

// Moves the folder into the Trash rather than erasing it. A request without "SourceRef" ends
// before the user is asked anything.
void
CQuillbrookApp::_DeleteFolder(BMessage* message)
{
	entry_ref folder;
	if (message->FindRef("SourceRef", &folder) != B_OK)
		return;
	if (!_Ask("Are you sure you want to delete this folder?"))
		return;
	BEntry entry(&folder);
	char name[B_FILE_NAME_LENGTH];
	// InitCheck alone is not enough: a BEntry also initialises for a name that does not exist in
	// an existing folder. The folder may have gone while the question was on the screen.
	if (entry.InitCheck() != B_OK || !entry.Exists() || entry.GetName(name) != B_OK)
		return;
	// The folder watcher sees it leave the mail tree.
	status_t status = entry.MoveTo(&gTrash_Directory, name);
	// Only a name clash in the Trash is tried again; another error ends the loop at once. The name
	// is worked out anew on each pass because something else may take it before the move, and the
	// limit of 1000 keeps a lasting clash from blocking the application.
	for (int32 attempt = 0; status == B_FILE_EXISTS && attempt < 1000; attempt++) {
		char* unique = GetNewUniqueName(gTrash_Directory, name);
		status = entry.MoveTo(&gTrash_Directory, unique);
		delete[] unique;
	}
	if (status != B_OK)
		printf("Error moving the folder '%s' to the Trash: %s\n", name, strerror_status(status));
}

// #pragma mark - windows

BPoint
CQuillbrookApp::GetClearPoint(float x, float y) const
{
	// Frames are read without the windows' locks: a window thread that asks
	// the application for something synchronously holds its own lock.
	bool moved = true;
	// Each move starts the search again from the first window, since the new point may hit one
	// already passed. With windows at (100, 100) and (110, 110), a request for (100, 100) goes to
	// (110, 110) and then to (120, 120), where a full pass finds nothing.
	while (moved) {
		moved = false;
		for (int32 i = 0; i < CountWindows(); i++) {
			BWindow* window = WindowAt(i);
			if (window == nullptr)
				continue;
			BRect frame = window->Frame();
			// Only an exact match of the top left corner counts; a window one pixel away does not
			// move the point.
			if (frame.left == x && frame.top == y) {
				x += 10;
				y += 10;
				moved = true;
				break;
			}
		}
	}
	return BPoint(x, y);
}

// Moves the frame to a clear point and keeps its size, as OffsetTo shifts all the edges together.
BRect
CQuillbrookApp::_ClearFrame(BRect frame)
{
	BPoint point = GetClearPoint(frame.left, frame.top);
	frame.OffsetTo(point);
	return frame;
}

// Starts from a default frame at (100, 100), which a saved frame replaces in both position and
// size. With no saved frame, 450 by 500 gives (100, 100, 550, 600), or (110, 110, 560, 610) if a
// window already starts at (100, 100). A null key skips the settings store.
BRect
CQuillbrookApp::_FrameAtClearPoint(const char* savedFrameKey, float width, float height)
{
	BRect frame(100, 100, 100 + width, 100 + height);
	if (savedFrameKey != nullptr && gPreferences != nullptr) {
		BRect saved;
		if (gPreferences->FindRect(savedFrameKey, &saved) == B_OK)
			frame = saved;
	}
	return _ClearFrame(frame);
}

// Opens one window for a new message or for one made from fields, and one per entry of "refs" for
// a reply, forward or redirect. Without "refs" those last requests open nothing.
void
CQuillbrookApp::_Compose(BMessage* message)
{
	int32 action = compose_action(message->what);
	entry_ref recipient = NULL_REF;
	if (message->FindRef("Recipient", &recipient) != B_OK)
		recipient = NULL_REF;
	// FindString hands out a pointer into the message, so the quote is valid only as long as the
	// message is. It stays null if there is no "QuoteText".
	const char* quote = nullptr;
	message->FindString("QuoteText", &quote);
	BRect frame = _FrameAtClearPoint(PREF_COMPOSING_WINDOW_FRAME, 450, 500);

	switch (action) {
		case COMPOSE_NEW:
			_OpenComposingWindow(frame, "New Message", NULL_REF, NULL_REF, recipient, nullptr,
				nullptr, action);
			break;
		case COMPOSE_FROM_FIELDS:
			_OpenComposingWindow(frame, "New Message", NULL_REF, NULL_REF, NULL_REF, message,
				nullptr, action);
			break;
		default: {
			entry_ref ref;
			for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
				_OpenComposingWindow(frame, "Composing Window", NULL_REF, ref, recipient, nullptr,
					quote, action);
				// Steps on from the window just opened, so that several replies do not cover one
				// another.
				frame = _ClearFrame(frame);
			}
			break;
		}
	}
}

// A "source" list takes precedence: it supplies its own selection and "refs" is not read. The
// pointer is usable only because the sender lives in the same program. Requests without it, such
// as those from the open panel, go through "refs" one file at a time.
void
CQuillbrookApp::_OpenMessages(BMessage* message)
{
	ListBodyView* list = nullptr;
	if (message->FindPointer("source", (void**)&list) == B_OK && list != nullptr) {
		_OpenMessagesOfList(list);
		return;
	}
	entry_ref ref;
	for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
		// Declared inside the loop so that a file without the attribute gets an empty status
		// instead of the previous file's. It then opens for reading.
		BString status;
		ReadStrAttribute(ref, "MAIL:status", &status);
		if (strcasecmp(status.String(), "Saved") == 0) {
			// A draft goes on being written.
			_OpenComposingWindow(_FrameAtClearPoint(nullptr, 450, 500), "Composing Window", ref,
				NULL_REF, NULL_REF, nullptr, nullptr, COMPOSE_EDIT);
		} else {
			_OpenReadingWindow(ref, nullptr, nullptr);
		}
	}
}

void
CQuillbrookApp::_OpenReadingWindow(entry_ref ref, BMessage* imapMessage, ListBodyView* list)
{
	// The cut comes after the placing, because the steps of 10 pixels may push the frame over the
	// screen's edge.
	BRect frame = clamp_to_screen(_FrameAtClearPoint(PREF_READING_WINDOW_FRAME, 450, 500));
	BString title;
	// An IMAP message carries its subject in its own fields, while a mail file has it as an
	// attribute. If no subject is found the title stays empty.
	if (imapMessage != nullptr) {
		const char* subject = nullptr;
		if (imapMessage->FindString("MAIL:subject", &subject) == B_OK)
			title = subject;
	} else {
		ReadStrAttribute(ref, "MAIL:subject", &title);
	}
	_ShowReadingWindow(frame, title.String(), ref, imapMessage, list);
}

// Tries three things in order: a window already open on the folder, then the state saved for it,
// then a default frame. The state is looked up by the folder's full path, so a folder that was
// moved or renamed starts with the default.
void
CQuillbrookApp::_OpenFolder(BMessage* message)
{
	entry_ref folder;
	if (message->FindRef("DestRef", &folder) != B_OK)
		return;
	BEntry entry(&folder);
	BPath path(&entry);
	if (entry.InitCheck() != B_OK || path.InitCheck() != B_OK)
		return;
	if (_ActivateFolderWindow(path.Path()))
		return;

	BString title;
	title << "Mail Folder: " << path.Leaf();
	BMessage state;
	BRect frame;
	// The saved state counts only if it also holds a frame. That frame is used unchanged, without
	// the clear point or the cut at the screen's edges.
	if (gPreferences != nullptr && gPreferences->FindMessage(path.Path(), &state) == B_OK
		&& state.FindRect("WindowFrame", &frame) == B_OK) {
		_OpenFolderWindow(frame, title.String(), folder, &state);
		return;
	}
	frame = clamp_to_screen(_FrameAtClearPoint(nullptr, 450, 300));
	_OpenFolderWindow(frame, title.String(), folder, nullptr);
}

// Keeps to a single settings window. If one is open it comes to the front and is sent the code;
// otherwise the code goes to the new window. The pointer is reset in _UpdateRegistry when the
// window reports that it has closed.
void
CQuillbrookApp::_ShowSettingsWindow(uint32 code)
{
	if (fSettingsWindow != nullptr) {
		fSettingsWindow->Activate();
		BMessenger(fSettingsWindow).SendMessage(code);
		return;
	}
	fSettingsWindow = _CreateSettingsWindow(CenteredScreenRect(640, 360), code);
	// A null result leaves the field null, so the next request tries again.
	if (fSettingsWindow != nullptr)
		fSettingsWindow->Show();
}

void
CQuillbrookApp::_ShowPreferencesWindow()
{
	if (fPreferencesWindow != nullptr) {
		fPreferencesWindow->Activate();
		return;
	}
	fPreferencesWindow = _CreatePreferencesWindow(CenteredScreenRect(500, 325));
	if (fPreferencesWindow != nullptr)
		fPreferencesWindow->Show();
}

void
CQuillbrookApp::AboutRequested()
{
	if (fAboutWindow != nullptr) {
		fAboutWindow->Activate();
		return;
	}
	fAboutWindow = _CreateAboutWindow(CenteredScreenRect(350, 150));
	if (fAboutWindow != nullptr)
		fAboutWindow->Show();
}

void
CQuillbrookApp::_ShowOpenPanel()
{
	if (fOpenPanel == nullptr) {
		BMessenger target(this);
		entry_ref mail;
		get_ref_for_path(MAIL_DIR_PATH, &mail);
		BMessage open(MSG_OPEN_FILES);
		// The panel takes files only, one at a time, is not modal and hides when done. The choice
		// comes back to this application as MSG_OPEN_FILES and ends in _OpenMessages.
		fOpenPanel = new BFilePanel(B_OPEN_PANEL, &target, &mail, B_FILE_NODE, false, &open,
			nullptr, false, true);
		fOpenPanel->SetButtonLabel(B_DEFAULT_BUTTON, "Open");
	} else if (fOpenPanelShown) {
		fOpenPanel->Window()->Activate();
		return;
	}
	fOpenPanel->Show();
	fOpenPanelShown = true;
}

// Clears both fields, so the next request builds a new panel. Deleting null does nothing, which
// covers a cancel that arrives when there is no panel.
void
CQuillbrookApp::_DeleteOpenPanel()
{
	delete fOpenPanel;
	fOpenPanel = nullptr;
	fOpenPanelShown = false;
}

// #pragma mark - window registry

void
CQuillbrookApp::_UpdateRegistry(BMessage* message)
{
	int32 thread;
	const char* name;
	// The name is set only when both fields were found, so the code below must not use it
	// otherwise.
	bool complete = message->FindInt32("WindowThread", &thread) == B_OK
		&& message->FindString("WindowName", &name) == B_OK;

	if (message->what == MSG_WINDOW_OPENED) {
		if (complete) {
			fWindowRegistry.AddInt32("WindowThread", thread);
			fWindowRegistry.AddString("WindowName", name);
		}
		return;
	}

	if (complete) {
		int32 registered;
		for (int32 i = 0; fWindowRegistry.FindInt32("WindowThread", i, &registered) == B_OK;
			i++) {
			if (registered != thread)
				continue;
			if (message->what == MSG_WINDOW_CLOSED) {
				// Both arrays lose the same index, which keeps them in step. Closing thread 12 in
				// the threads 11, 12, 13 leaves 11, 13 with their own names.
				fWindowRegistry.RemoveData("WindowThread", i);
				fWindowRegistry.RemoveData("WindowName", i);
			} else {
				fWindowRegistry.ReplaceString("WindowName", i, name);
			}
			break;
		}
	}

	// Stands outside the check for complete fields: the window's pointer must be forgotten even if
	// the registry entry could not be found, or the next request would use a window that is gone.
	if (message->what == MSG_WINDOW_CLOSED) {
		// Without a "Window" field the value is 0, which matches none of the kinds.
		switch (message->GetInt32("Window", 0)) {
			case WINDOW_KIND_SETTINGS:
				fSettingsWindow = nullptr;
				break;
			case WINDOW_KIND_ABOUT:
				fAboutWindow = nullptr;
				break;
			case WINDOW_KIND_PREFERENCES:
				fPreferencesWindow = nullptr;
				break;
			default:
				break;
		}
	}
}

// Each window runs its own thread, so the thread id from the registry is enough to find it. An id
// that no window has is ignored.
void
CQuillbrookApp::_ActivateWindow(thread_id thread)
{
	for (int32 i = 0; i < CountWindows(); i++) {
		BWindow* window = WindowAt(i);
		if (window != nullptr && window->Thread() == thread) {
			window->Activate();
			return;
		}
	}
}

// #pragma mark - counters

void
CQuillbrookApp::_AddToCount(BMessage* message, int32* count)
{
	*count += message->GetInt32("Count", 0);
	// Runs after each addition, even when "Count" is missing and 0 was added.
	SetTransferCounts();
}

void
CQuillbrookApp::_TakeQueuedCounts()
{
	// The jobs the quit waited for told their counts while this request was
	// handled: they would go with the queue.
	BMessageQueue* queue = MessageQueue();
	// Takes the codes one after the other; the order does not matter because the counts are sums.
	// Removing a message from the queue hands it over to this method, which must delete it, and
	// also lets the inner loop come to an end.
	for (uint32 what : {MSG_RECEIVED_COUNT, MSG_SENT_COUNT}) {
		while (BMessage* count = queue->FindMessage(what)) {
			queue->RemoveMessage(count);
			_AddToCount(count, what == MSG_RECEIVED_COUNT ? &fDownloadCount : &fSentCount);
			delete count;
		}
	}
}
