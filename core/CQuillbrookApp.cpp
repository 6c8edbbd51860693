/*
 * Runs the program from start to quit and turns opened files and command-line words into messages
 * to itself. The constructor checks the fixed folders, and ReadyToRun goes on only if that gave 1:
 * it loads the settings first, because the windows are opened from them, then starts the folder
 * watcher and the account timers. QuitRequested first asks the windows that may refuse, and only
 * then takes everything down and stores the counters. Loopers and windows are ended by locking
 * them and calling Quit, which also deletes them, so the members are cleared and not deleted.
 */
#include "CQuillbrookApp.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Alert.h"
#include "AppFileInfo.h"
#include "CFolderWatcher.h"
#include "CPreferences.h"
#include "Constants.h"
#include "Directory.h"
#include "Entry.h"
#include "EntryFiles.h"
#include "File.h"
#include "Icons.h"
#include "MessageRunner.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "Utilities.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "Window.h"
#include "fs_index.h"

namespace {

// One folder the program needs: the code _CheckDirectories returns when it cannot be opened, which
// _DirectoryErrorText turns back into the path, and the global directory object that is set to it.
struct fixed_folder {
	const char* path;
	int32 code;
	BDirectory* global;
};

// In the order they are examined; -4 is not used.
const fixed_folder kFIXED_FOLDERS[] = {
	{MAIL_DIR_PATH, -1, &gMail_Directory},
	{MAIL_IN_DIR_PATH, -2, &gMail_In_Directory},
	{MAIL_OUT_DIR_PATH, -3, &gMail_Out_Directory},
	{PEOPLE_DIR_PATH, -5, &gPeople_Directory},
	{TRASH_DIR_PATH, -6, &gTrash_Directory},
	{PREFERENCES_DIR_PATH, -7, &gPref_Directory},
	{PREF_MAIL_ACCOUNT_PATH, -8, &gPref_MailAccount_Directory},
	{PREF_SIGNATURE_PATH, -9, &gPref_Signatures_Directory},
	{PREF_GROUPS_PATH, -10, &gPref_Groups_Directory},
	{PREF_VIRTUAL_GROUPS_PATH, -11, &gPref_VirtualGroups_Directory},
	{PREF_FILTERS_PATH, -12, &gPref_Filters_Directory},
	{PREF_VIRTUAL_FOLDERS_PATH, -13, &gPref_VirtualFolders_Directory},
};

// The types the program's file says it opens, in this order.
const char* const kSUPPORTED_TYPES[] = {
	kEMail_MIME,
	kPeople_MIME,
	kMAIL_ACCOUNT_MIME,
	kMAIL_GROUP_MIME,
	kVIRTUAL_GROUP_MIME,
	kVIRTUAL_FOLDER_MIME,
	kFILTER_MIME,
};

const char* const kMAIL_INDICES[] = {"MAIL:cc", "MAIL:account"};

struct person_column {
	const char* publicName;
	const char* name;
	int32 width;
};

// The Person type's attribute table, in the order the file manager shows it.
const person_column kPERSON_COLUMNS[] = {
	{"Contact Name", "META:name", 120},
	{"Company", "META:company", 120},
	{"Address", "META:address", 120},
	{"City", "META:city", 90},
	{"State", "META:state", 50},
	{"Zip", "META:zip", 50},
	{"Country", "META:country", 120},
	{"Home Phone", "META:hphone", 90},
	{"Work Phone", "META:wphone", 90},
	{"Fax", "META:fax", 90},
	{"E-mail", "META:email", 120},
	{"URL", "META:url", 120},
	{"Group", "META:group", 120},
	{"Nickname", "META:nickname", 120},
};

// The person indices, from "META:name" to "META:group".
const char* const kPERSON_INDICES[] = {
	"META:name", "META:nickname", "META:company", "META:address", "META:city",
	"META:state", "META:zip", "META:country", "META:hphone", "META:wphone",
	"META:fax", "META:email", "META:url", "META:group",
};

// In microseconds, the unit of BMessageRunner: an interval of 5 minutes becomes 300000000.
const bigtime_t kMinute = 60000000LL;

// Where each kind of file handed to the program goes.
struct opened_type {
	const char* type;
	uint32 code;
};

const opened_type kOPENED_TYPES[] = {
	{kMAIL_ACCOUNT_MIME, MSG_SETTINGS_ACCOUNTS},
	{kMAIL_GROUP_MIME, MSG_SETTINGS_GROUPS},
	{kVIRTUAL_GROUP_MIME, MSG_SETTINGS_VIRTUAL_GROUPS},
	{kVIRTUAL_FOLDER_MIME, MSG_SETTINGS_VIRTUAL_FOLDERS},
	{kFILTER_MIME, MSG_SETTINGS_FILTERS},
	{kEMail_MIME, MSG_OPEN_MESSAGES},
	{kPeople_MIME, MSG_NEW_MESSAGE},
};

// A command-line keyword of a new message: its exact forms take the next
// word, its prefix forms the rest of the word.
struct argument_rule {
	const char* field;
	// Unused places are null. The search skips them here, but stops at the first one among the
	// prefixes, so prefixes must be listed without gaps.
	const char* words[7];
	const char* prefixes[4];
	bool emptyWhenLast;  // a last exact form still adds the field, empty
};

const argument_rule kARGUMENT_RULES[] = {
	{"mailto", {"mailto:", "-mailto"}, {"mailto:"}, true},
	{"subject", {"subject:", "-subject"}, {"subject:"}, true},
	{"ccto", {"ccto:", "-ccto"}, {"ccto:"}, true},
	{"bccto", {"bccto:", "-bccto"}, {"bccto:"}, true},
	{"body", {"-body", "body:"}, {}, true},
	{"attachment",
		{"-enclosure", "enclosure:", "-attach", "attach:", "-attachment", "attachment:"},
		{"enclosure:", "attach:", "attachment:"}, false},
};

// A short write counts as B_ERROR; a negative result is passed on as the error it is.
status_t
write_int32(BNode* node, const char* name, int32 value)
{
	ssize_t written = node->WriteAttr(name, B_INT32_TYPE, 0, &value, sizeof(value));
	return written == (ssize_t)sizeof(value) ? B_OK : (written < 0 ? (status_t)written : B_ERROR);
}

// The buffer must hold B_MIME_TYPE_LENGTH characters. A file without a type gives false, and the
// callers pass it over.
bool
file_type(const entry_ref& ref, char* type)
{
	BNode node(&ref);
	BNodeInfo info(&node);
	return node.InitCheck() == B_OK && info.InitCheck() == B_OK && info.GetType(type) == B_OK;
}

}  // namespace

CQuillbrookApp::CQuillbrookApp(bool deskbarMode, uint32 launchFlags)
	: BApplication(kQUILLBROOK_SIGNATURE, launchFlags, nullptr)
{
	(void)deskbarMode;
	// Only recorded here; ReadyToRun shows the error and quits.
	fDirectoryStatus = _CheckDirectories();
}

CQuillbrookApp::~CQuillbrookApp()
{
	_DeleteOpenPanel();
	// Only when the loop ended without a shut-down that took these down.
	for (BMessageRunner* runner : fMailRunners)
		delete runner;
	fMailRunners.clear();
	if (fFolderWatcher != nullptr && fFolderWatcher->Lock())
		fFolderWatcher->Quit();
	fFolderWatcher = nullptr;
}

// #pragma mark - fixed folders

int32
CQuillbrookApp::_CheckDirectories()
{
	// Stops at the first folder that can be neither opened nor created, so the globals after it in
	// the table stay unset. The result is 1 when all are open, else the negative code of the
	// folder that failed.
	for (const fixed_folder& folder : kFIXED_FOLDERS) {
		status_t status = folder.global->SetTo(folder.path);
		if (status == B_ENTRY_NOT_FOUND) {
			create_directory(folder.path, 0777);
			status = folder.global->SetTo(folder.path);
		}
		if (status != B_OK)
			return folder.code;
		// The account folder must hold the system account, so it is put back here whenever it is
		// missing.
		if (folder.global == &gPref_MailAccount_Directory
			&& !gPref_MailAccount_Directory.Contains(kSYSTEM_ACCOUNT_NAME))
			CreateSystemAccount();
	}

	// Written once; an edited copy is the user's. One cut short (a full
	// disk) is removed, to be written whole at the next start.
	BFile about(PREF_ABOUT_FILES_PATH, B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS);
	// With B_FAIL_IF_EXISTS the open fails when the file is already there, which is what keeps an
	// existing copy untouched. The length includes the terminating null.
	if (about.InitCheck() == B_OK) {
		ssize_t length = (ssize_t)strlen(kABOUT_FILES_INFO) + 1;
		if (about.WriteAt(0, kABOUT_FILES_INFO, (size_t)length) == length)
			BNodeInfo(&about).SetType("text/plain");
		else
			BEntry(PREF_ABOUT_FILES_PATH).Remove();
	}
	return 1;
}

// A code that is not in the table, such as 1 or -4, leaves the text empty.
void
CQuillbrookApp::_DirectoryErrorText(int32 code, BString* text)
{
	text->SetTo("");
	for (const fixed_folder& folder : kFIXED_FOLDERS) {
		if (folder.code == code) {
			*text << "Error creating directory '" << folder.path << "'!\n Cannot continue...";
			return;
		}
	}
}

void
CQuillbrookApp::_ShowDirectoryError()
{
	BString text;
	_DirectoryErrorText(fDirectoryStatus, &text);
	BAlert* alert = new BAlert("alert", text.String(), "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL,
		B_INFO_ALERT);
	// Go without an invoker waits for the button and then deletes the alert, so the quit request
	// is posted only after the user has answered.
	alert->Go();
}

// #pragma mark - start-up

void
CQuillbrookApp::ReadyToRun()
{
	if (fDirectoryStatus != 1) {
		// Nothing was started, so there is nothing to shut down.
		_ShowDirectoryError();
		PostMessage(B_QUIT_REQUESTED);
		return;
	}

	_StartSettingsStore();

	BRect frame;
	if (gPreferences->FindRect(PREF_WINDOW_FRAME, &frame) != B_OK)
		frame = BRect();
	BMessage mainState;
	bool hasState = gPreferences->FindMessage(PREF_MAIN_WINDOW_STATE, &mainState) == B_OK;
	_OpenMainWindow(frame, hasState ? &mainState : nullptr);

	fSettingsWindow = nullptr;
	fAboutWindow = nullptr;
	fPreferencesWindow = nullptr;

	BRect statusFrame(100, 100, 450, 150);
	gPreferences->FindRect(PREF_STATUS_WINDOW_FRAME, &statusFrame);
	_OpenStatusWindow(statusFrame);

	_StartFolderWatcher();

	SetMimeInformation();
	GetUsageTime();
	GetTransferCounts();

	// Must be set before the timers start: it makes StartMailRunners check each account with a
	// timer at once, not only after its first interval.
	fPostFirstChecksNow = true;
	StartMailRunners(true);
	_DeleteOpenPanel();
	fOpenPanelShown = false;
	fOpenFolderListCleared = false;

	// The windows open only after ReadyToRun returns, when the loop gets to the posted messages.
	_ReopenFolderWindows();
}

void
CQuillbrookApp::_StartSettingsStore()
{
	if (gPreferences == nullptr) {
		gPreferences = new CPreferences;
	} else {
		// A second start in the same process: begin from the file again.
		gPreferences->Lock();
		// SetPath leaves the store as it is when the file cannot be unflattened, so the old values
		// have to go first.
		gPreferences->MakeEmpty();
		gPreferences->what = MSG_PREFERENCES;
		gPreferences->Unlock();
	}
	gPreferences->SetPath(PREF_GENERAL_PATH);
}

void
CQuillbrookApp::_StartFolderWatcher()
{
	fFolderWatcher = new CFolderWatcher("Folder_Watcher");
	fFolderWatcher->InitList();
}

// Two kinds of entry work together: the list of folder refs, and for each folder a state message
// stored under its path, such as "/boot/home/mail/in". The state itself is turned into the open
// request. A folder that is gone or has no state is passed over.
void
CQuillbrookApp::_ReopenFolderWindows()
{
	entry_ref ref;
	for (int32 i = 0; gPreferences->FindRef(PREF_OPEN_FOLDER_WINDOW, i, &ref) == B_OK; i++) {
		BEntry entry(&ref);
		BPath path(&entry);
		if (entry.InitCheck() != B_OK || path.InitCheck() != B_OK || !entry.Exists())
			continue;
		BMessage state;
		if (gPreferences->FindMessage(path.Path(), &state) != B_OK)
			continue;
		state.what = MSG_OPEN_FOLDER;
		state.AddRef("DestRef", &ref);
		PostMessage(&state);
	}
}

// The program's own file, whose attributes hold the usage time and the transfer counts.
entry_ref
CQuillbrookApp::_AppRef() const
{
	app_info info;
	if (GetAppInfo(&info) != B_OK)
		return NULL_REF;
	return info.ref;
}

// #pragma mark - shut-down

bool
CQuillbrookApp::QuitRequested()
{
	if (fDirectoryStatus != 1)
		return true;

	// A pass refused by a window that still shuts its list down keeps the
	// folders recorded by the earlier pass.
	if (!fOpenFolderListCleared)
		_ClearOpenFolderList();

	// Composing windows are asked first, so a refusal leaves the reading, folder and main windows
	// open. Returning false cancels the quit.
	if (!_CloseComposingWindows())
		return false;
	_CloseReadingWindows();
	if (!_CloseFolderWindows() || !_MainWindowReadyForAppQuit())
		return false;

	// From here on nothing can refuse. The order matters for the counts: the status window
	// finishes its last job, then the queued counts are taken in, and only then does
	// SetTransferCounts store them.
	_QuitMainWindow();
	_QuitFolderWatcher();
	StartMailRunners(false);
	_QuitStatusWindow();
	_TakeQueuedCounts();
	_QuitSettingsWindows();
	_QuitRemainingWindows();
	SetTransferCounts();
	SetUsageTime();
	return true;
}

void
CQuillbrookApp::_ClearOpenFolderList()
{
	if (gPreferences != nullptr) {
		// Removing value 0 moves the others down, so the index stays 0 until the call fails: three
		// folders take three removals and a fourth call that ends the loop.
		while (gPreferences->RemoveData(PREF_OPEN_FOLDER_WINDOW, 0) == B_OK) {
		}
	}
	fOpenFolderListCleared = true;
}

void
CQuillbrookApp::_QuitMainWindow()
{
	if (fMainWindow != nullptr && fMainWindow->Lock())
		fMainWindow->Quit();
	fMainWindow = nullptr;
}

void
CQuillbrookApp::_QuitFolderWatcher()
{
	// Quit has to be called with the looper locked; it stops the node monitoring and writes the
	// folder cache.
	if (fFolderWatcher != nullptr && fFolderWatcher->Lock())
		fFolderWatcher->Quit();
	fFolderWatcher = nullptr;
}

// LockTarget fails when the window has already gone, so the looper is fetched and used only while
// it is locked.
void
CQuillbrookApp::_QuitStatusWindow()
{
	// The status window waits for its last job before it goes; it lets go
	// of the lock while it waits.
	if (fStatusWindow.LockTarget()) {
		BLooper* window = nullptr;
		fStatusWindow.Target(&window);
		window->Quit();
	}
	fStatusWindow = BMessenger();
}

void
CQuillbrookApp::_QuitSettingsWindows()
{
	// Loops over the addresses of the members, so that the members themselves are cleared and not
	// copies of them.
	for (BWindow** window : {&fSettingsWindow, &fPreferencesWindow}) {
		if (*window != nullptr && (*window)->Lock())
			(*window)->Quit();
		*window = nullptr;
	}
}

void
CQuillbrookApp::_QuitRemainingWindows()
{
	// Goes from the last window to the first, because each one that quits leaves the list: going
	// up from 0, the second window would move to place 0 and be missed. The about window is closed
	// here too, as no earlier step does it.
	for (int32 i = CountWindows() - 1; i >= 0; i--) {
		BWindow* window = WindowAt(i);
		if (window != nullptr && window->Lock())
			window->Quit();
	}
	fAboutWindow = nullptr;
}

// #pragma mark - registration

void
CQuillbrookApp::SetMimeInformation()
{
	entry_ref ref = _AppRef();
	BFile file(&ref, B_READ_WRITE);
	BAppFileInfo info(&file);
	if (file.InitCheck() == B_OK && info.InitCheck() == B_OK) {
		SetPeopleMime();
		BMessage types;
		// Adding under the same name builds an array, which keeps the order of the table.
		for (const char* type : kSUPPORTED_TYPES)
			types.AddString("types", type);
		if (info.SetSupportedTypes(&types) != B_OK)
			printf("Error setting supported types\n");
	}

	// An index that exists already is fine.
	BVolume boot;
	BVolumeRoster().GetBootVolume(&boot);
	for (const char* index : kMAIL_INDICES)
		fs_create_index(boot.Device(), index, B_STRING_TYPE, 0);
}

// The indices come before the early return below, so they are made even when the installed type is
// kept. An index holds only files whose attribute is written after it was created.
void
CQuillbrookApp::SetPeopleMime()
{
	BVolume boot;
	BVolumeRoster().GetBootVolume(&boot);
	for (const char* index : kPERSON_INDICES)
		fs_create_index(boot.Device(), index, B_STRING_TYPE, 0);

	// A Person type that knows "META:name" is someone's (perhaps the
	// user's) and stays as it is; one without it is replaced.
	BMimeType mime(kPeople_MIME);
	BMessage attributes;
	if (mime.IsInstalled()) {
		if (mime.GetAttrInfo(&attributes) == B_OK) {
			const char* name;
			for (int32 i = 0; attributes.FindString("attr:name", i, &name) == B_OK; i++) {
				if (strcmp(name, "META:name") == 0)
					return;
			}
		}
		// Also reached when the attribute table cannot be read. Deleting the type first leaves
		// nothing of the old one in the new.
		mime.Delete();
	}

	mime.Install();
	mime.SetIconData(kPERSON_BITS_LARGE, sizeof(kPERSON_BITS_LARGE), B_LARGE_ICON);
	mime.SetIconData(kPERSON_BITS_MINI, sizeof(kPERSON_BITS_MINI), B_MINI_ICON);
	mime.SetShortDescription("Person");
	mime.SetLongDescription("Contact information for a person.");
	// Opening a person file thus starts this program, and RefsReceived turns the file into a new
	// message to that person.
	mime.SetPreferredApp(kQUILLBROOK_SIGNATURE, B_OPEN);

	BMessage table;
	// The fields are parallel arrays: value i of each describes column i. Every field must
	// therefore be added for every column, or the later values shift to the wrong one.
	for (const person_column& column : kPERSON_COLUMNS) {
		table.AddString("attr:public_name", column.publicName);
		table.AddString("attr:name", column.name);
		table.AddInt32("attr:type", B_STRING_TYPE);
		table.AddBool("attr:viewable", true);
		table.AddBool("attr:editable", true);
		table.AddInt32("attr:width", column.width);
		table.AddInt32("attr:alignment", 0);
		table.AddBool("attr:extra", false);
	}
	mime.SetAttrInfo(&table);
}

// #pragma mark - counters

void
CQuillbrookApp::GetUsageTime()
{
	// The start of this run, in seconds, from which SetUsageTime works out its length. A negative
	// stored value counts as 0.
	fRunStart = (int32)real_time_clock();
	int32 usage = ReadInt32Attribute(_AppRef(), "UsageTime");
	fUsageTime = usage >= 0 ? usage : 0;
}

// Adds the length of this run: 5000 seconds stored and a run of 600 give 5600. The start is not
// moved on, so a second call in the same run would count that time twice.
void
CQuillbrookApp::SetUsageTime()
{
	fUsageTime += (int32)real_time_clock() - fRunStart;
	entry_ref ref = _AppRef();
	BNode node(&ref);
	if (node.InitCheck() == B_OK)
		write_int32(&node, "UsageTime", fUsageTime);
}

void
CQuillbrookApp::GetTransferCounts()
{
	entry_ref ref = _AppRef();
	int32 downloads = ReadInt32Attribute(ref, "DownloadCount");
	int32 sent = ReadInt32Attribute(ref, "SentCount");
	fDownloadCount = downloads >= 0 ? downloads : 0;
	fSentCount = sent >= 0 ? sent : 0;
}

// Stores the totals, not what was added in this run, so GetTransferCounts must have loaded the old
// ones before.
void
CQuillbrookApp::SetTransferCounts()
{
	entry_ref ref = _AppRef();
	BNode node(&ref);
	if (node.InitCheck() != B_OK)
		return;
	write_int32(&node, "DownloadCount", fDownloadCount);
	write_int32(&node, "SentCount", fSentCount);
}

// #pragma mark - account timers

void
CQuillbrookApp::StartMailRunners(bool start)
{
	// Starting adds to the timers already running. To read the accounts again, stop first, or each
	// account gets a second timer.
	if (!start) {
		for (BMessageRunner* runner : fMailRunners)
			delete runner;
		fMailRunners.clear();
		fPostFirstChecksNow = false;
		return;
	}

	BDirectory accounts(PREF_MAIL_ACCOUNT_PATH);
	BEntry entry;
	while (accounts.InitCheck() == B_OK && accounts.GetNextEntry(&entry) == B_OK) {
		entry_ref ref;
		char type[B_MIME_TYPE_LENGTH];
		if (!entry.Exists() || entry.GetRef(&ref) != B_OK || !file_type(ref, type)
			|| strcmp(type, kMAIL_ACCOUNT_MIME) != 0)
			continue;
		if (ReadInt32Attribute(ref, "META:do_interval_check") != 1)
			continue;
		BString text;
		ReadStrAttribute(ref, "META:check_mail_interval", &text);
		// Reads the leading number: "15" and "15 min" both give 15, and text without a number
		// gives 0. A number too large for a long comes back as the largest long, which the limit
		// below deals with.
		long minutes = strtol(text.String(), nullptr, 10);
		// An empty, zero or negative interval gets no timer.
		if (minutes < 1)
			continue;
		// Keeps the product below within 64 bits: at most 153722867280 minutes fit.
		if (minutes > LLONG_MAX / kMinute)
			minutes = (long)(LLONG_MAX / kMinute);

		BMessage check(MSG_CHECK_MAIL);
		check.AddRef("TheAccount", &ref);
		// The count of -1 repeats without end. The first message comes only after a whole
		// interval, which is why a first check may be posted separately.
		BMessageRunner* runner = new BMessageRunner(BMessenger(this), &check,
			(bigtime_t)minutes * kMinute, -1);
		// An account whose timer fails gets no first check either.
		if (runner->InitCheck() != B_OK) {
			delete runner;
			continue;
		}
		fMailRunners.push_back(runner);
		if (fPostFirstChecksNow)
			PostMessage(&check);
	}
	// The flag serves one start only; a later start sets the timers without checking at once.
	fPostFirstChecksNow = false;
}

// An index out of range gives null. The runner stays owned by the list and is deleted when the
// timers stop.
const BMessageRunner*
CQuillbrookApp::MailRunnerAt(int32 index) const
{
	if (index < 0 || index >= (int32)fMailRunners.size())
		return nullptr;
	return fMailRunners[(size_t)index];
}

// #pragma mark - opened files and the command line

void
CQuillbrookApp::RefsReceived(BMessage* message)
{
	// Each file gets a request of its own, chosen by its type; files of a type not in the table
	// are ignored. A person file is also added as "Recipient".
	entry_ref ref;
	for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
		BEntry entry(&ref);
		char type[B_MIME_TYPE_LENGTH];
		if (entry.InitCheck() != B_OK || !entry.Exists() || !file_type(ref, type))
			continue;
		for (const opened_type& opened : kOPENED_TYPES) {
			if (strcmp(type, opened.type) != 0)
				continue;
			BMessage request(opened.code);
			request.AddRef("refs", &ref);
			if (opened.code == MSG_NEW_MESSAGE)
				request.AddRef("Recipient", &ref);
			PostMessage(&request);
			break;
		}
	}
}

// Keyword words are collected in one message, posted once at the end, while each file word is
// posted on its own. For "mailto:ann -subject Hello", the first word gives mailto "ann" by its
// prefix, and the second takes the next word as the subject.
void
CQuillbrookApp::ArgvReceived(int32 argc, char** argv)
{
	const char* cwd = nullptr;
	// The string belongs to the current message and is valid only while that is being handled.
	// Without it, words that are not keywords are ignored.
	if (CurrentMessage() != nullptr)
		CurrentMessage()->FindString("cwd", &cwd);

	BMessage fields(MSG_COMPOSE_FROM_FIELDS);
	for (int32 i = 1; i < argc; i++) {
		const char* word = argv[i];
		bool matched = false;
		for (const argument_rule& rule : kARGUMENT_RULES) {
			for (const char* exact : rule.words) {
				if (exact == nullptr || stricmp(word, exact) != 0)
					continue;
				// Takes the next word whatever it is, even another keyword. A last "attach:" adds
				// no field but still counts as matched, so it is not looked up as a file.
				if (i + 1 < argc)
					fields.AddString(rule.field, argv[++i]);
				else if (rule.emptyWhenLast)
					fields.AddString(rule.field, "");
				matched = true;
				break;
			}
			for (const char* prefix : rule.prefixes) {
				// An exact match must win, since "subject:" alone also fits its own prefix and
				// would add an empty value besides the next word.
				if (matched || prefix == nullptr)
					break;
				int32 length = (int32)strlen(prefix);
				if (strincmp(word, prefix, length) != 0)
					continue;
				// The rest after the prefix: "subject:Hello" skips 8 characters and gives "Hello".
				fields.AddString(rule.field, word + length);
				matched = true;
			}
			if (matched)
				break;
		}
		if (matched)
			continue;

		// Any other word is a message file, relative to where we were started.
		if (cwd == nullptr)
			continue;
		BDirectory directory(cwd);
		BEntry entry(&directory, word);
		entry_ref ref;
		if (directory.InitCheck() == B_OK && entry.InitCheck() == B_OK && entry.Exists()
			&& entry.GetRef(&ref) == B_OK) {
			BMessage open(MSG_OPEN_MESSAGES);
			open.AddRef("refs", &ref);
			PostMessage(&open);
		}
	}
	// Without a keyword there is no field, and so no new message is opened.
	if (fields.CountNames(B_ANY_TYPE) > 0)
		PostMessage(&fields);
}
