#pragma once

#include <atomic>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CNetworkConnection.h"
#include "CUIDLStore.h"
#include "Directory.h"
#include "EntryRef.h"
#include "Locker.h"
#include "OS.h"
#include "String.h"

class CFilterLooper;
class CIncomingMessage;

// One mail check, the job of one row of the status window: the "POP_Daemon"
// looper. Its "Mailman" thread starts one filter looper per filter file,
// checks the chosen POP3 accounts one after the other and files every new
// message in "/boot/home/mail/in"; a "Parsing Thread" per message indexes it
// and offers it to the filters. The row hears of the check through the job
// status protocol and gets MSG_JOB_DONE last; the application gets
// MSG_RECEIVED_COUNT per account.
//
// No message is lost: a message is written to a hidden temporary file, made
// a message file (attributes, type, synced, final name) only when it is
// complete, recorded in the account's UIDL store only then, and deleted from
// the server only then.
class CPOPDaemon : public CNetworkConnection {
public:
	CPOPDaemon(const char* name, BHandler* statusTarget);
	~CPOPDaemon() override;

	// MSG_CHECK_MAIL starts the check (once per daemon); the password
	// prompt's answers; MSG_JOB_STOP.
	void MessageReceived(BMessage* message) override;
	// Ends a check still running as StopChecking does (without
	// MSG_JOB_DONE), then quits.
	void Quit() override;
	// The retrieval stops before its next message.
	bool QuitRequested() override;

	// Kills the check thread at once, waits for the messages being indexed,
	// quits the filter loopers and sends MSG_JOB_DONE unless the check sent
	// it already. Safe to call more than once, from the row's thread or the
	// daemon's.
	void StopChecking();

	// Opens the password prompt: called on the check thread with the label
	// (user@host) and the daemon as the target of the answer,
	// MSG_PASSWORD_ENTERED with "Password" and "SavePassword" or
	// MSG_PASSWORD_CANCELLED. The answer may arrive at any time, even before
	// the hook returns. Without a hook an account without a password is
	// passed over.
	typedef void (*password_prompt_hook)(const char* label, BHandler* target);
	static void SetPasswordPromptHook(password_prompt_hook hook);

	thread_id CheckThread() const { return fCheckThread; }

	// The longest a message may grow beyond its listed size before the
	// retrieval gives up on the server.
	static const off_t kMinMessageLimit = 64 * 1024 * 1024;

private:
	struct ParseJob;

	static status_t _tPop(void* data);
	static status_t _tParser(void* message);

	void _CheckCycle();
	void _StartFilters();
	void _CheckAccounts();
	void _CheckAccount(const entry_ref& account);
	status_t _LoadAccount(const entry_ref& account);
	void _ResetAccount();
	bool _AskPassword(const char* label);
	void _AnswerPassword(BMessage* answer);
	void _Dialogue();
	int32 _ListSizes();
	void _ListUIDLs();
	status_t _CollectListing(std::vector<BString>* lines);
	int32 _Retrieve();
	int32 _ReceiveMessage(CIncomingMessage* incoming, off_t limit);
	// Kills the check thread (unless it is the caller), then waits for its
	// parsers and quits its filters.
	void _EndCheck();
	void _StartParser(ParseJob* job);
	int32 _Parse(BMessage* message);
	status_t _File(ParseJob* job, const char* name, entry_ref* ref);
	void _SendDeletes();
	void _WaitForParsers();
	void _EndAccount(bool retrievalDone);
	void _QuitFilters();
	void _SendDone(bigtime_t timeout);
	void _Status(const char* text);
	void _FailStep(const char* status, const char* alert);

	// The account being checked (the check thread's, except where noted).
	BString fUser;
	BString fPassword;  // wiped when the account is done; set by the prompt's answer
	bool fDeleteFromServer = false;
	bool fSkipLargeMessages = false;
	bool fSystemAccount = false;
	int32 fSkipSize = -1;
	int32 fCheckMode = 0;
	std::unordered_map<std::string, std::string> fKnownUIDLs;
	std::vector<std::string> fNewStore;  // guarded by fStoreLock
	std::unordered_set<std::string> fNewStoreNames;  // guarded by fStoreLock
	std::map<int32, BString> fPending;  // message number -> UIDL
	bool fUIDLAnswered = false;
	bool fDownloadAll = false;
	bool fSynchronize = false;
	std::map<int32, int32> fMessageSizes;  // message number -> listed size
	int32 fMessageCount = 0;
	int32 fMailboxSize = 0;
	BDirectory fAccountsDirectory;
	BDirectory fInDirectory;
	entry_ref fAccount;
	int64 fAccountNode = -1;
	entry_ref fRequestAccount;

	// The check.
	std::vector<CFilterLooper*> fFilters;  // written before and after the parsers run
	sem_id fFilterSem = -1;
	thread_id fCheckThread = -1;
	std::atomic<bool> fKeepRunning{true};
	std::atomic<bool> fDoneSent{false};

	// The password prompt: the check thread waits on fPromptSem; the answer
	// (on the looper thread) stores its result, then releases it.
	BLocker fPromptLock;
	bool fPromptWaiting = false;   // guarded by fPromptLock
	bool fPromptCancelled = true;  // guarded by fPromptLock
	sem_id fPromptSem = -1;

	// Filing: parser threads record what they filed.
	BLocker fStoreLock;
	CUIDLStore fStore;                                  // guarded by fStoreLock
	std::vector<std::pair<int32, int32>> fDeletable;    // (number, k), guarded by fStoreLock
	int32 fFiled = 0;                                   // guarded by fStoreLock
	std::atomic<bool> fFilingFailed{false};

	BLocker fParserLock;
	std::vector<thread_id> fParsers;  // guarded by fParserLock
	sem_id fParserSlots = -1;         // bounds the parsers that run at once

	static password_prompt_hook sPromptHook;
};
