#include "CPOPDaemon.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Alert.h"
#include "Application.h"
#include "Autolock.h"
#include "CFilterLooper.h"
#include "CIncomingMessage.h"
#include "Constants.h"
#include "CredentialStore.h"
#include "Entry.h"
#include "EntryFiles.h"
#include "File.h"
#include "MailSettings.h"
#include "Message.h"
#include "MessageFileName.h"
#include "Messenger.h"
#include "NodeInfo.h"
#include "TransportDefs.h"
#include "Utilities.h"
#include "parsedate.h"

CPOPDaemon::password_prompt_hook CPOPDaemon::sPromptHook = nullptr;

namespace {

// Parsers that index at the same time; more would only queue on the disk.
const int32 kMaxParsers = 16;
// Bytes received before their progress is reported.
const int64 kProgressStep = 256 * 1024;
// Header bytes read at a time while looking for the header's end.
const size_t kHeaderChunk = 64 * 1024;

enum {
	kReceived = 0,
	kConnectionLost = -1,
	kCannotStore = -2,
	kTooLarge = -3,
};

BString
Format(const char* format, ...)
{
	char text[1024];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	return BString(text);
}

// The first two whitespace-separated words of a listing line.
bool
TwoWords(const char* line, std::string* first, std::string* second)
{
	const char* p = line + strspn(line, " \t");
	size_t length = strcspn(p, " \t\r\n");
	if (length == 0)
		return false;
	first->assign(p, length);
	p += length;
	p += strspn(p, " \t");
	length = strcspn(p, " \t\r\n");
	if (length == 0)
		return false;
	second->assign(p, length);
	return true;
}

bool
IsEndOfListing(const BString& line)
{
	return line == ".\r\n" || line == ".\n";
}

// An int32 flag of the account file; a missing one is off.
bool
ReadFlag(const entry_ref& ref, const char* name)
{
	BNode node(&ref);
	int32 value = 0;
	return node.InitCheck() == B_OK
		&& node.ReadAttr(name, B_INT32_TYPE, 0, &value, sizeof(value)) == (ssize_t)sizeof(value)
		&& value != 0;
}

int32
ReadNumber(const entry_ref& ref, const char* name)
{
	BString text;
	ReadStrAttribute(ref, name, &text);
	return (int32)strtol(text.String(), nullptr, 10);
}

void
WriteString(BNode* node, const char* name, const BString& value)
{
	WriteStringAttribute(node, name, value.String());
}

}  // namespace

// One retrieved message on its way to its parser thread, which owns it.
struct CPOPDaemon::ParseJob {
	CIncomingMessage incoming;
	BString uidl;
	int32 number = 0;     // on the server
	int32 counter = 0;    // k, as the status lines count
	bool record = false;  // its UIDL goes into the store once it is filed
	bool dele = false;    // delete it from the server once it is filed
	time_t arrival = 0;
};

CPOPDaemon::CPOPDaemon(const char* name, BHandler* statusTarget)
	: CNetworkConnection(name, statusTarget),
	  fPromptLock("password prompt"),
	  fStoreLock("UIDL store"),
	  fParserLock("parsers")
{
	fProtocolKind = kPROTOCOL_POP3;
	fAccountsDirectory.SetTo(PREF_MAIL_ACCOUNT_PATH);
	fInDirectory.SetTo(MAIL_IN_DIR_PATH);
	fFilterSem = create_sem(1, "fFilterSem");
	fPromptSem = create_sem(0, "password answer");
	fParserSlots = create_sem(kMaxParsers, "parser slots");
}

CPOPDaemon::~CPOPDaemon()
{
	wipe_secret(&fPassword);
	if (fFilterSem >= 0)
		delete_sem(fFilterSem);
	if (fPromptSem >= 0)
		delete_sem(fPromptSem);
	if (fParserSlots >= 0)
		delete_sem(fParserSlots);
}

void
CPOPDaemon::SetPasswordPromptHook(password_prompt_hook hook)
{
	sPromptHook = hook;
}

void
CPOPDaemon::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_CHECK_MAIL:
		{
			// A daemon serves one check.
			if (fCheckThread >= 0)
				break;
			entry_ref account;
			if (message->GetBool("NormalCheck", false))
				fCheckMode = 1;
			else if (message->GetBool("CheckAll", false))
				fCheckMode = 2;
			else if (message->FindRef("TheAccount", &account) == B_OK) {
				fCheckMode = message->GetBool("SystemAccount", false) ? 4 : 3;
				fRequestAccount = account;
			} else
				fCheckMode = 0;
			fDownloadAll = message->GetBool("DownloadAll", false);
			fSynchronize = message->GetBool("Synchronize", false);
			fCheckThread = spawn_thread(_tPop, "Mailman", B_LOW_PRIORITY, this);
			if (fCheckThread >= 0)
				resume_thread(fCheckThread);
			else
				_SendDone(B_INFINITE_TIMEOUT);
			break;
		}
		case MSG_PASSWORD_ENTERED:
		case MSG_PASSWORD_CANCELLED:
			_AnswerPassword(message);
			break;
		case MSG_JOB_STOP:
			StopChecking();
			break;
		default:
			CNetworkConnection::MessageReceived(message);
			break;
	}
}

bool
CPOPDaemon::QuitRequested()
{
	fKeepRunning = false;
	return true;
}

void
CPOPDaemon::Quit()
{
	// Nothing of the check may outlive the daemon.
	_EndCheck();
	// Waits for a filter pass that still runs.
	if (fFilterSem >= 0 && acquire_sem(fFilterSem) == B_OK) {
		delete_sem(fFilterSem);
		fFilterSem = -1;
	}
	{
		BAutolock lock(fStoreLock);
		fStore.Close();
	}
	CNetworkConnection::Quit();
}

void
CPOPDaemon::StopChecking()
{
	_EndCheck();
	_SendDone(B_INFINITE_TIMEOUT);
}

void
CPOPDaemon::_EndCheck()
{
	thread_id check = fCheckThread;
	if (check >= 0 && check != find_thread(nullptr)) {
		kill_thread(check);
		status_t result;
		wait_for_thread(check, &result);
	}
	_WaitForParsers();
	_QuitFilters();
}

void
CPOPDaemon::_SendDone(bigtime_t timeout)
{
	if (fDoneSent.exchange(true))
		return;
	const BMessenger& messenger = _StatusMessenger();
	if (StatusTarget() == nullptr || !messenger.IsValid())
		return;
	BMessage done(MSG_JOB_DONE);
	if (messenger.SendMessage(&done, (BHandler*)nullptr, timeout) != B_OK && messenger.IsValid())
		fDoneSent = false;
}

// #pragma mark - The check

status_t
CPOPDaemon::_tPop(void* data)
{
	static_cast<CPOPDaemon*>(data)->_CheckCycle();
	return B_OK;
}

void
CPOPDaemon::_CheckCycle()
{
	CIncomingMessage::RemoveLeftovers(&fInDirectory);
	_StartFilters();
	switch (fCheckMode) {
		case 1:
		case 2:
			_CheckAccounts();
			break;
		case 3:
		case 4:
			_CheckAccount(fRequestAccount);
			break;
		default:
			break;
	}
	// The end of the check is not cut short by a stop: StopChecking waits
	// for it instead. MSG_JOB_DONE is the last message of the job; the row
	// may quit the daemon as soon as it has it.
	BCheckpointDeferral deferral;
	_WaitForParsers();
	_QuitFilters();
	_SendDone(2000000);
}

void
CPOPDaemon::_StartFilters()
{
	BDirectory filters(PREF_FILTERS_PATH);
	entry_ref ref;
	while (filters.InitCheck() == B_OK && filters.GetNextRef(&ref) == B_OK) {
		BEntry entry(&ref);
		if (!entry.IsFile())
			continue;
		BNode node(&ref);
		BNodeInfo info(&node);
		char type[B_MIME_TYPE_LENGTH] = "";
		if (info.InitCheck() != B_OK || info.GetType(type) != B_OK
			|| strncmp(type, kFILTER_MIME, 35) != 0) {
			continue;
		}
		BString name("Filter:");
		name << ref.name;
		fFilters.push_back(new CFilterLooper(name.String(), ref));
	}
}

void
CPOPDaemon::_QuitFilters()
{
	std::vector<CFilterLooper*> filters;
	filters.swap(fFilters);
	for (CFilterLooper* filter : filters) {
		if (filter->Lock())
			filter->Quit();
	}
}

void
CPOPDaemon::_CheckAccounts()
{
	fAccountsDirectory.Rewind();
	entry_ref ref;
	while (fAccountsDirectory.GetNextRef(&ref) == B_OK) {
		BEntry entry(&ref);
		BNode node(&ref);
		attr_info info;
		if (!entry.IsFile() || !IsEntryOfType(ref, kMAIL_ACCOUNT_MIME)
			|| node.GetAttrInfo("META:check_on_manual", &info) != B_OK) {
			continue;
		}
		if (fCheckMode == 1 && ReadInt32Attribute(ref, "META:check_on_manual") != 1)
			continue;
		_CheckAccount(ref);
	}
}

void
CPOPDaemon::_CheckAccount(const entry_ref& account)
{
	status_t status = _LoadAccount(account);
	if (status != B_OK) {
		printf("Error loading account: %s\n", account.name != nullptr ? account.name : "");
		if (status == B_BUSY)
			_Status("This account is being checked by another job already.");
		_ResetAccount();
		return;
	}
	_Dialogue();
	_ResetAccount();
}

void
CPOPDaemon::_ResetAccount()
{
	_WaitForParsers();
	wipe_secret(&fPassword);
	fPassword = "";
	fPending.clear();
	fKnownUIDLs.clear();
	fMessageSizes.clear();
	fUIDLAnswered = false;
	fMessageCount = 0;
	fMailboxSize = 0;
	fFilingFailed = false;
	BAutolock lock(fStoreLock);
	fNewStore.clear();
	fNewStoreNames.clear();
	fDeletable.clear();
	fFiled = 0;
	fStore.Close();
}

status_t
CPOPDaemon::_LoadAccount(const entry_ref& account)
{
	BNode node(&account);
	if (node.InitCheck() != B_OK)
		return B_ENTRY_NOT_FOUND;
	_ResetAccount();
	fAccount = account;
	node_ref accountNode;
	node.GetNodeRef(&accountNode);
	fAccountNode = accountNode.node;
	{
		// A timer check and a manual one of the same account would take the
		// same messages twice: the second one leaves the account alone.
		BAutolock lock(fStoreLock);
		if (fStore.Open(account) == B_OK && !fStore.LockAccount())
			return B_BUSY;
	}
	fSystemAccount = account.name != nullptr && strcmp(account.name, kSYSTEM_ACCOUNT_NAME) == 0;
	if (fSystemAccount) {
		mail_pop_account pop = {};
		get_pop_account(&pop);
		fUser = pop.pop_name;
		fHost = pop.pop_host;
		fPassword = pop.pop_password;
		memset(pop.pop_password, 0, sizeof(pop.pop_password));
	} else {
		ReadStrAttribute(account, "META:user_name", &fUser);
		ReadStrAttribute(account, "META:mail_host", &fHost);
		ReadAccountPassword(account, &fPassword);
	}
	if (fPassword.IsEmpty()) {
		BString label(fUser);
		label << "@" << fHost;
		if (!_AskPassword(label.String()))
			return B_CANCELED;
	}
	fDeleteFromServer = ReadFlag(account, "META:delete_from_server");
	fSkipLargeMessages = ReadFlag(account, "META:do_skip_size");
	fSkipSize = ReadNumber(account, "META:skip_size_size");
	fPort = (uint16)ReadNumber(account, "META:server_port");
	return B_OK;
}

// #pragma mark - The password prompt

bool
CPOPDaemon::_AskPassword(const char* label)
{
	{
		BAutolock lock(fPromptLock);
		fPromptWaiting = true;
		fPromptCancelled = true;
	}
	password_prompt_hook hook = sPromptHook;
	if (hook == nullptr) {
		BAutolock lock(fPromptLock);
		fPromptWaiting = false;
		return false;
	}
	hook(label, this);
	// The answer stores its result before it releases the semaphore, so an
	// answer that came before this wait is not missed.
	while (acquire_sem(fPromptSem) == B_INTERRUPTED) {
	}
	BAutolock lock(fPromptLock);
	return !fPromptCancelled;
}

void
CPOPDaemon::_AnswerPassword(BMessage* answer)
{
	{
		BAutolock lock(fPromptLock);
		// Only the prompt the check waits for is answered, and only once.
		if (!fPromptWaiting)
			return;
		fPromptWaiting = false;
		if (answer->what == MSG_PASSWORD_ENTERED) {
			const char* password = "";
			answer->FindString("Password", &password);
			fPassword = password;
			fPromptCancelled = false;
			if (answer->GetBool("SavePassword", false)) {
				if (fSystemAccount) {
					mail_pop_account pop = {};
					get_pop_account(&pop);
					strncpy(pop.pop_password, password, sizeof(pop.pop_password) - 1);
					pop.pop_password[sizeof(pop.pop_password) - 1] = '\0';
					set_pop_account(&pop, 0, true);
					memset(pop.pop_password, 0, sizeof(pop.pop_password));
				} else
					StoreAccountPassword(fAccount, password);
			}
		} else
			fPromptCancelled = true;
	}
	release_sem(fPromptSem);
}

// #pragma mark - The dialogue

void
CPOPDaemon::_Status(const char* text)
{
	UpdateStatus(text, -1.0f, -1);
}

void
CPOPDaemon::_FailStep(const char* status, const char* alert)
{
	_Status(status);
	if (alert != nullptr)
		_Error(alert);
	CloseNetworkConnection();
}

void
CPOPDaemon::_Dialogue()
{
	_Status("");
	CloseNetworkConnection();
	_Status(Format("Connecting to server (%s@%s)...", fUser.String(), fHost.String()).String());
	if (_OpenConnection() != 0) {
		_FailStep("-ERROR. There was error trying to connect to the POP server.", nullptr);
		return;
	}

	_Status("USER...");
	BString command("USER ");
	command << fUser << "\r\n";
	if (_SendString(command.String(), nullptr) != 0) {
		_FailStep("-ERROR. (USER) There was an error sending the username.",
			"Error sending username.");
		return;
	}

	_Status("PASS...");
	command = "PASS ";
	command << fPassword << "\r\n";
	int32 result = _SendString(command.String(), nullptr);
	wipe_secret(&command);
	if (result != 0) {
		_FailStep("-ERROR. There was an error sending the password.",
			Format("Error sending password.\n\nThe password for user: '%s' was not accepted."
				"\n\nEither the password is wrong, or the username is wrong.",
				fUser.String()).String());
		return;
	}

	_Status("STAT...");
	if (_SendString("STAT\r\n", nullptr) != 0) {
		_FailStep("-ERROR. There was an error attempting to get the status (STAT) of the "
			"POP account.", "Error attempting to get mailbox status (STAT).");
		return;
	}
	std::string words[3];
	{
		const char* p = Reply().String();
		for (std::string& word : words) {
			p += strspn(p, " \t");
			size_t length = strcspn(p, " \t\r\n");
			word.assign(p, length);
			p += length;
		}
	}
	fMessageCount = (int32)strtol(words[1].c_str(), nullptr, 10);
	fMailboxSize = (int32)strtol(words[2].c_str(), nullptr, 10);
	if (fMessageCount < 0)
		fMessageCount = 0;
	_Status(Format("Total Messages: %d   Mailbox Size: %d", (int)fMessageCount,
		(int)fMailboxSize).String());

	bool retrieved = false;
	if (fMessageCount > 0) {
		_Status("LIST...");
		bool failed = _ListSizes() != 0;
		if (!failed) {
			_Status("UIDL...");
			_ListUIDLs();
			failed = !fUIDLAnswered && !_IsConnected();
		}
		if (failed || _Retrieve() != 0) {
			_Status("-ERROR. There was an error attempting to retrieving a message.");
			CloseNetworkConnection();
			// What was filed before the failure is recorded already.
			_WaitForParsers();
			return;
		}
		retrieved = true;
	}
	_EndAccount(retrieved);
}

void
CPOPDaemon::_EndAccount(bool retrieved)
{
	_WaitForParsers();
	if (retrieved) {
		_SendDeletes();
		BAutolock lock(fStoreLock);
		// Delete from server: the store is rewritten only once the server
		// confirmed the deletions (below); until then it marks them.
		if (fUIDLAnswered && !fDeleteFromServer)
			fStore.Write(fNewStore);
		if (fDeleteFromServer)
			fInDirectory.Sync();
		if (be_app != nullptr) {
			BMessage count(MSG_RECEIVED_COUNT);
			count.AddInt32("Count", fFiled);
			be_app_messenger.SendMessage(&count);
		}
	}

	_Status("QUIT...");
	if (_SendString("QUIT\r\n", nullptr) != 0) {
		_FailStep("QUIT...-ERROR!", "Error attempting to quit from POP server (QUIT).");
		return;
	}
	if (retrieved && fUIDLAnswered && fDeleteFromServer) {
		BAutolock lock(fStoreLock);
		fStore.Write(fNewStore);
	}
	_Status("Closing connection...");
	CloseNetworkConnection();
}

status_t
CPOPDaemon::_CollectListing(std::vector<BString>* lines)
{
	// A listing has a line per message; far more is a server gone wrong.
	size_t limit = ((size_t)fMessageCount + 16) * 1024 + kMaxLineLength;
	size_t collected = 0;
	BString line;
	for (;;) {
		status_t status = _ReadLine(&line);
		if (status != B_OK)
			return status;
		if (IsEndOfListing(line))
			return B_OK;
		collected += line.Length();
		if (collected > limit)
			return B_BAD_DATA;
		lines->push_back(line);
	}
}

int32
CPOPDaemon::_ListSizes()
{
	fMessageSizes.clear();
	// A bad reply leaves every size at 0: nothing of the account is taken.
	if (_SendString("LIST\r\n", nullptr) != 0)
		return _IsConnected() ? 0 : -1;
	std::vector<BString> lines;
	if (_CollectListing(&lines) != B_OK)
		return -1;
	std::string number;
	std::string size;
	for (const BString& line : lines) {
		if (!TwoWords(line.String(), &number, &size))
			continue;
		int32 n = (int32)strtol(number.c_str(), nullptr, 10);
		if (n > 0)
			fMessageSizes[n] = (int32)strtol(size.c_str(), nullptr, 10);
	}
	return 0;
}

void
CPOPDaemon::_ListUIDLs()
{
	fUIDLAnswered = false;
	{
		// An account file that cannot be opened for writing gets no UIDL
		// command: all its messages are candidates.
		BAutolock lock(fStoreLock);
		if (fStore.IsOpen()) {
			// Data that does not unflatten is an empty store.
			fStore.Read(&fKnownUIDLs);
		}
		// What a killed check left of this account: taken and complete
		// becomes a message file, the rest goes.
		std::unordered_set<uint64> recorded;
		for (const auto& known : fKnownUIDLs)
			recorded.insert(CIncomingMessage::HashUIDL(known.first));
		CIncomingMessage::RecoverLeftovers(&fInDirectory, fAccountNode,
			[&recorded](uint64 hash) { return recorded.count(hash) > 0; });
		if (!fStore.IsOpen())
			return;
	}
	if (_SendString("UIDL\r\n", nullptr) != 0)
		return;
	std::vector<BString> lines;
	if (_CollectListing(&lines) != B_OK) {
		// Not a usable answer, and the connection is out of step.
		CloseNetworkConnection();
		return;
	}
	fUIDLAnswered = true;
	BAutolock lock(fStoreLock);
	std::string number;
	std::string uidl;
	std::unordered_set<std::string> listed;
	for (const BString& line : lines) {
		if (!TwoWords(line.String(), &number, &uidl))
			continue;
		int32 n = (int32)strtol(number.c_str(), nullptr, 10);
		if (n <= 0 || !listed.insert(uidl).second)
			continue;
		auto known = fKnownUIDLs.find(uidl);
		if (known == fKnownUIDLs.end()) {
			fPending[n] = uidl.c_str();
			continue;
		}
		if (known->second.empty() && fDeleteFromServer) {
			// Filed in a check that ended before the server confirmed its
			// deletion.
			fDeletable.emplace_back(n, 0);
			continue;
		}
		if (fNewStoreNames.insert(uidl).second)
			fNewStore.push_back(uidl);
	}
}

int32
CPOPDaemon::_Retrieve()
{
	if (!_IsConnected())
		return -1;
	float maxValue = 0;
	int32 total = 0;
	auto sizeOf = [this](int32 n) {
		auto found = fMessageSizes.find(n);
		return found != fMessageSizes.end() ? found->second : 0;
	};
	if (fUIDLAnswered) {
		for (const auto& pending : fPending) {
			maxValue += sizeOf(pending.first);
			total++;
		}
	} else {
		maxValue = fMailboxSize;
		total = fMessageCount;
	}
	InitStatus("", maxValue, total);

	int32 k = 1;
	for (int32 n = 1; n <= fMessageCount && fKeepRunning; n++) {
		auto pending = fPending.find(n);
		bool candidate = !fUIDLAnswered || fDownloadAll || pending != fPending.end();
		int32 size = sizeOf(n);
		if (!candidate || size <= 0)
			continue;
		int32 counter = k++;
		if (fSkipLargeMessages && (int64)size >= (int64)fSkipSize * 1000)
			continue;
		BString uidl;
		bool record = false;
		if (!fDownloadAll && fUIDLAnswered) {
			uidl = pending->second;
			fPending.erase(pending);
			record = true;
		}
		if (fSynchronize) {
			if (record && !fDeleteFromServer && CUIDLStore::IsStorable(uidl.String())) {
				BAutolock lock(fStoreLock);
				if (fNewStoreNames.insert(uidl.String()).second)
					fNewStore.push_back(uidl.String());
			}
			continue;
		}
		if (record && !CUIDLStore::IsStorable(uidl.String())) {
			// It could never be marked as taken: it stays on the server.
			printf("Message %d has an unusable UIDL and stays on the server\n", (int)n);
			continue;
		}
		if (fFilingFailed)
			break;
		_SendDeletes();

		std::unique_ptr<ParseJob> job(new ParseJob);
		job->uidl = uidl;
		job->number = n;
		job->counter = counter;
		job->record = record;
		job->dele = fDeleteFromServer;
		std::string tag = CIncomingMessage::Tag(fAccountNode, record ? uidl.String() : "");
		if (job->incoming.Create(&fInDirectory, tag, true) != B_OK) {
			_Status("-ERROR. There was error creating the file to store the message.");
			_Alert("There was error creating the file to store the message.", B_INFO_ALERT);
			break;
		}
		UpdateStatus(Format("Retrieving: %d, Size: %.2f KB", (int)counter, size / 1024.0)
			.String(), 0.0f, 1);
		if (_SendString(Format("RETR %d\r\n", (int)n).String(), nullptr) != 0) {
			_Error("There was an error sending the command \"RETR\" to the POP server.");
			return -1;
		}
		off_t limit = std::max((off_t)kMinMessageLimit, (off_t)size * 4);
		int32 received = _ReceiveMessage(&job->incoming, limit);
		if (received == kConnectionLost || received == kTooLarge)
			return -1;
		// The file as the indexing expects it: the text and one NUL.
		if (received == kReceived)
			job->incoming.Write("", 1);
		if (job->incoming.Status() != B_OK) {
			fFilingFailed = true;
			break;
		}
		job->arrival = time(nullptr);
		_StartParser(job.release());
	}
	_WaitForParsers();
	if (fFilingFailed) {
		// A full disk, say: what could not be filed is still on the server.
		_Status("-ERROR. There was an error writing a message to disk.");
		_Alert("There was an error writing a message to disk. The messages not taken "
			"stay on the server.", B_INFO_ALERT);
	}
	return 0;
}

int32
CPOPDaemon::_ReceiveMessage(CIncomingMessage* incoming, off_t limit)
{
	// Undoes the byte-stuffing as the text streams through: a line that
	// begins with "." loses it, and "." alone ends the message. Only line
	// starts need a look; everything else is copied in runs.
	enum { kText, kLineStart, kDot, kDotCR } state = kLineStart;
	int64 unreported = Reply().Length();
	off_t taken = 0;
	for (;;) {
		const char* data;
		ssize_t available = _Peek(&data);
		if (available <= 0)
			return kConnectionLost;
		size_t i = 0;
		size_t run = 0;
		bool ended = false;
		while (i < (size_t)available && !ended) {
			switch (state) {
				case kLineStart:
					if (data[i] == '.') {
						incoming->Write(data + run, i - run);
						state = kDot;
						run = ++i;
					} else
						state = kText;
					break;
				case kDot:
					if (data[i] == '\r') {
						state = kDotCR;
						run = ++i;
					} else if (data[i] == '\n') {
						ended = true;
						run = ++i;
					} else {
						// A stuffed line: the rest of it is text.
						state = kText;
					}
					break;
				case kDotCR:
					if (data[i] == '\n') {
						ended = true;
						run = ++i;
					} else {
						// The held CR belongs to a stuffed line.
						incoming->Write("\r", 1);
						state = kText;
					}
					break;
				case kText:
				{
					const char* end = (const char*)memchr(data + i, '\n', available - i);
					if (end == nullptr)
						i = available;
					else {
						i = end - data + 1;
						state = kLineStart;
					}
					break;
				}
			}
		}
		incoming->Write(data + run, i - run);
		_Consume(i);
		taken += i;
		unreported += i;
		if (ended || unreported >= kProgressStep) {
			UpdateStatus(nullptr, (float)unreported, 0);
			unreported = 0;
		}
		if (ended)
			return incoming->Status() == B_OK ? kReceived : kCannotStore;
		if (taken > limit)
			return kTooLarge;
	}
}

// #pragma mark - Filing

void
CPOPDaemon::_StartParser(ParseJob* pending)
{
	// Owned here until a parser takes it: a stop while waiting for a free
	// slot unwinds through this frame.
	std::unique_ptr<ParseJob> job(pending);
	std::unique_ptr<BMessage> handOff(new BMessage);
	handOff->AddRef("EntryRef", &job->incoming.Ref());
	handOff->AddPointer("Class", this);
	handOff->AddRef("Account", &fAccount);
	handOff->AddPointer("Incoming", job.get());
	if (acquire_sem(fParserSlots) != B_OK) {
		job.release();
		_tParser(handOff.release());
		return;
	}
	// The parser must be known before the check can be stopped, so that the
	// stop waits for it.
	BCheckpointDeferral deferral;
	thread_id parser = spawn_thread(_tParser, "Parsing Thread", B_LOW_PRIORITY, handOff.get());
	if (parser < 0) {
		release_sem(fParserSlots);
		job.release();
		_tParser(handOff.release());
		return;
	}
	job.release();
	handOff.release();
	{
		BAutolock lock(fParserLock);
		fParsers.push_back(parser);
	}
	resume_thread(parser);
}

void
CPOPDaemon::_WaitForParsers()
{
	for (;;) {
		std::vector<thread_id> parsers;
		{
			BAutolock lock(fParserLock);
			parsers.swap(fParsers);
		}
		if (parsers.empty())
			return;
		for (thread_id parser : parsers) {
			status_t result;
			wait_for_thread(parser, &result);
		}
	}
}

status_t
CPOPDaemon::_tParser(void* data)
{
	BMessage* message = static_cast<BMessage*>(data);
	CPOPDaemon* daemon = nullptr;
	if (message->FindPointer("Class", (void**)&daemon) == B_OK && daemon != nullptr) {
		bool threaded = find_thread(nullptr) != daemon->fCheckThread;
		daemon->_Parse(message);
		if (threaded)
			release_sem(daemon->fParserSlots);
	} else {
		void* job = nullptr;
		if (message->FindPointer("Incoming", &job) == B_OK)
			delete static_cast<ParseJob*>(job);
	}
	delete message;
	return B_OK;
}

int32
CPOPDaemon::_Parse(BMessage* message)
{
	void* pointer = nullptr;
	message->FindPointer("Incoming", &pointer);
	std::unique_ptr<ParseJob> job(static_cast<ParseJob*>(pointer));
	if (job == nullptr)
		return 0;
	entry_ref account;
	message->FindRef("Account", &account);
	// A message kept in memory reaches its file here, in one write.
	if (job->incoming.Flush() != B_OK) {
		fFilingFailed = true;
		return 0;
	}
	BFile& file = job->incoming.File();
	if (file.InitCheck() != B_OK)
		return 0;

	// The text, without the NUL that ends the file.
	off_t fileSize = job->incoming.Size();
	off_t textSize = fileSize > 0 ? fileSize - 1 : 0;

	// The header runs to the first empty line (or the end of the text).
	std::string header = job->incoming.Head();
	size_t headerLength = 0;
	bool found = false;
	size_t lineStart = 0;
	off_t read = (off_t)header.size();
	while (!found) {
		size_t end = header.find('\n', lineStart);
		if (end == std::string::npos) {
			if (read >= textSize)
				break;
			size_t chunk = (size_t)std::min((off_t)kHeaderChunk, textSize - read);
			size_t old = header.size();
			header.resize(old + chunk);
			ssize_t bytes = file.ReadAt(read, header.data() + old, chunk);
			if (bytes <= 0) {
				header.resize(old);
				break;
			}
			header.resize(old + bytes);
			read += bytes;
			continue;
		}
		if (header.compare(lineStart, 2, "\r\n") == 0 || end == lineStart) {
			headerLength = end + 1;
			found = true;
		}
		lineStart = end + 1;
	}
	if (!found)
		headerLength = (size_t)textSize;
	header.resize(std::min(header.size(), headerLength));

	// Unfolded in place: a line break followed by a space or a tab becomes
	// spaces, so that the header keeps its length.
	for (size_t i = 0; i + 2 < header.size(); i++) {
		if (header[i] == '\r' && header[i + 1] == '\n'
			&& (header[i + 2] == ' ' || header[i + 2] == '\t')) {
			header[i] = header[i + 1] = header[i + 2] = ' ';
		} else if (header[i] == '\n' && (header[i + 1] == ' ' || header[i + 1] == '\t'))
			header[i] = header[i + 1] = ' ';
	}

	static const char* const kFields[] = {"to:", "cc:", "subject:", "date:", "from:",
		"reply-to:", "content-type:", "priority:", "mime-version:"};
	const size_t kFieldCount = sizeof(kFields) / sizeof(kFields[0]);
	BString values[kFieldCount];
	bool present[kFieldCount] = {};
	size_t position = 0;
	while (position < header.size()) {
		size_t end = header.find('\n', position);
		if (end == std::string::npos)
			end = header.size();
		const char* line = header.c_str() + position;
		size_t lineLength = end - position;
		for (size_t f = 0; f < kFieldCount; f++) {
			size_t nameLength = strlen(kFields[f]);
			if (lineLength < nameLength || strincmp(line, kFields[f], nameLength) != 0)
				continue;
			size_t start = nameLength;
			while (start < lineLength && (line[start] == ' ' || line[start] == '\t'))
				start++;
			size_t stop = lineLength;
			while (stop > start && (line[stop - 1] == '\r' || line[stop - 1] == '\n'))
				stop--;
			values[f].SetTo(line + start, (int32)std::min(stop - start, (size_t)8191));
			present[f] = true;
			break;
		}
		position = end + 1;
	}

	enum { kTo, kCc, kSubject, kDate, kFrom, kReply, kType, kPriority, kMime };
	BString decoded;
	for (int f : {kTo, kCc, kSubject, kReply}) {
		if (!present[f])
			continue;
		static const char* const kAttributes[] = {"MAIL:to", "MAIL:cc", "MAIL:subject", "",
			"", "MAIL:reply"};
		ConvertHeaderToUtf8(values[f].String(), &decoded);
		WriteString(&file, kAttributes[f], decoded);
	}
	time_t when = job->arrival;
	if (present[kDate]) {
		BString date = values[kDate];
		int32 zoneNote = date.IFindFirst("Set the time zone in the Time preference utility");
		if (zoneNote >= 0)
			date.Truncate(zoneNote);
		time_t parsed = parsedate(date.String(), -1);
		WriteInt32Attribute(&file, "MAIL:when", (int32)parsed);
		if (parsed != -1)
			when = parsed;
	}
	BString displayName;
	if (present[kFrom]) {
		ConvertHeaderToUtf8(values[kFrom].String(), &decoded);
		WriteString(&file, "MAIL:from", decoded);
		BString name;
		ExtractDisplayName(decoded.String(), &name);
		ConvertHeaderToUtf8(name.String(), &displayName);
		WriteString(&file, "MAIL:name", displayName);
	}
	if (present[kType]) {
		const char* type = values[kType].String();
		size_t length = strcspn(type, "; \r\n");
		WriteInt32Attribute(&file, "MAIL:has_attachment",
			length >= 9 && strincmp(type, "multipart", 9) == 0 ? 1 : 0);
	}
	if (present[kPriority])
		WriteString(&file, "MAIL:priority", values[kPriority]);
	if (present[kMime])
		WriteString(&file, "MAIL:mime", values[kMime]);
	WriteStringAttribute(&file, "MAIL:account", account.name != nullptr ? account.name : "");
	WriteInt32Attribute(&file, "MAIL:header_length", (int32)headerLength);
	WriteInt32Attribute(&file, "MAIL:content_length", (int32)(fileSize - (off_t)headerLength));
	WriteStringAttribute(&file, "MAIL:status", "New");

	// The type last, so that queries by type find the message complete; then
	// on disk before it takes its name and counts as taken.
	BNodeInfo info(&file);
	if (info.SetType(kEMail_MIME) != B_OK || file.Sync() != B_OK) {
		fFilingFailed = true;
		return 0;
	}

	BString name;
	MessageFileName(displayName.String(), when, &name);
	entry_ref ref;
	status_t filed = _File(job.get(), name.String(), &ref);
	if (filed != B_OK) {
		if (filed != B_BUSY)
			fFilingFailed = true;
		return 0;
	}
	file.Unset();

	if (!fFilters.empty() && acquire_sem(fFilterSem) == B_OK) {
		node_ref node;
		BNode(&ref).GetNodeRef(&node);
		for (CFilterLooper* filter : fFilters) {
			if (filter->FilterNewMessage(ref, node))
				break;
		}
		release_sem(fFilterSem);
	}
	return 0;
}

status_t
CPOPDaemon::_File(ParseJob* job, const char* name, entry_ref* ref)
{
	// Recorded first, then named: a program killed between the two leaves a
	// complete file that the next check makes a message file, since it
	// counts as taken. Nothing is ever taken twice.
	std::string uidl = job->uidl.String();
	bool recorded = false;
	if (job->record) {
		BAutolock lock(fStoreLock);
		if (fStore.IsOpen()) {
			status_t status = fStore.Append(uidl, job->dele);
			if (status != B_OK) {
				printf("The UIDL store of %s could not be written\n", fAccount.name);
				return status;
			}
			recorded = true;
		}
	}
	// The names of parallel parsers do not depend on each other.
	status_t status = job->incoming.Rename(name, ref);
	if (status != B_OK) {
		// Recorded and complete: the next check gives it its name.
		printf("A new message could not be named: %s\n", strerror_status(status));
		if (!recorded)
			return status;
		job->incoming.Keep();
	}
	BAutolock lock(fStoreLock);
	if (job->record && !job->dele && fNewStoreNames.insert(uidl).second)
		fNewStore.push_back(uidl);
	if (job->dele)
		fDeletable.emplace_back(job->number, job->counter);
	fFiled++;
	return status == B_OK ? B_OK : B_BUSY;
}

void
CPOPDaemon::_SendDeletes()
{
	std::vector<std::pair<int32, int32>> deletable;
	{
		BAutolock lock(fStoreLock);
		deletable.swap(fDeletable);
	}
	for (const auto& message : deletable) {
		UpdateStatus(Format("DELE...%d", (int)message.second).String(), 0.0f, 0);
		// Its reply is not judged, but it is read, so that the replies stay
		// in step with the commands.
		_SendString(Format("DELE %d\r\n", (int)message.first).String(), nullptr);
	}
}
