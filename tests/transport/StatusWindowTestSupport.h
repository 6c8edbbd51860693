/*
 * Sets up a running application with its own mail server and lets a test look into the status
 * window from outside. The recorder is called in the window's thread and stores row states, which
 * the test takes out as copies. The fixture's helpers post requests, prepare accounts and
 * messages, and read rows under the window's lock, releasing it before any wait or click so that
 * the window can work. A row pointer handed out by these helpers is good only as long as the job's
 * row exists.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "CJobView.h"
#include "CStatusWindow.h"
#include "Constants.h"
#include "Directory.h"
#include "DovecotServer.h"
#include "Entry.h"
#include "EntryFiles.h"
#include "File.h"
#include "MessageFilter.h"
#include "Node.h"
#include "NodeInfo.h"
#include "StatusBar.h"
#include "StringView.h"
#include "TemporaryVolume.h"
#include "TransportDefs.h"
#include "Utilities.h"

// What a job row showed when one message of its job reached it: the state
// before the message was handled.
struct RowState {
	uint32 what = 0;
	int64 viewID = 0;
	float value = 0;
	float maxValue = 0;
	std::string label;
	std::string text;
	std::string trailingText;
	std::string serverString;
	bool serverStringShown = false;
	bool pausedNoticeShown = false;
	bool windowShown = false;
	int32 jobCount = 0;
	BRect frame;
};

// Sits on the status window and writes down every message of the job status
// protocol that reaches a row, with what the row showed then.
class RowRecorder : public BMessageFilter {
public:
	// Takes in every delivery and source; the narrowing to rows and job messages happens in
	// Filter.
	RowRecorder() : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE) {}

	// Runs before the row gets the message and lets it through on every path, so recording changes
	// nothing about how the message is handled.
	filter_result Filter(BMessage* message, BHandler** target) override
	{
		CJobView* row = dynamic_cast<CJobView*>(*target);
		if (row == nullptr)
			return B_DISPATCH_MESSAGE;
		switch (message->what) {
			case MSG_JOB_INIT:
			case MSG_JOB_PROGRESS:
			case MSG_JOB_DONE:
				break;
			default:
				return B_DISPATCH_MESSAGE;
		}
		RowState state;
		state.what = message->what;
		state.viewID = row->ViewID();
		// The casts check nothing, so the row must hold views of these names and types.
		BStatusBar* bar = static_cast<BStatusBar*>(row->FindView("fStatusBar"));
		state.value = bar->CurrentValue();
		state.maxValue = bar->MaxValue();
		state.label = bar->Label();
		state.text = bar->Text();
		state.trailingText = bar->TrailingText();
		BStringView* server = static_cast<BStringView*>(row->FindView("fServerString"));
		state.serverString = server->Text();
		state.serverStringShown = !server->IsHidden();
		state.pausedNoticeShown = !row->FindView("fStatusString")->IsHidden();
		BWindow* window = row->Window();
		state.windowShown = !window->IsHidden();
		state.jobCount = static_cast<CStatusWindow*>(window)->JobCount();
		state.frame = row->Frame();
		// The row is read without this lock, since the window's thread is the one running here.
		// The lock covers just the list shared with the test's thread.
		std::lock_guard<std::mutex> guard(fLock);
		fStates.push_back(state);
		return B_DISPATCH_MESSAGE;
	}

	std::vector<RowState> States()
	{
		// Hands out a copy, so the caller can walk it while more states come in. States are only
		// appended, so an index keeps its meaning from call to call.
		std::lock_guard<std::mutex> guard(fLock);
		return fStates;
	}

	std::vector<RowState> States(uint32 what)
	{
		std::vector<RowState> found;
		// Filters a copy and takes no lock itself. Holding fLock here would deadlock, as States()
		// takes it and the mutex is not recursive.
		for (const RowState& state : States()) {
			if (state.what == what)
				found.push_back(state);
		}
		return found;
	}

private:
	std::mutex fLock;
	std::vector<RowState> fStates;
};

// Polls every 5 ms, with the timeout in microseconds, 20 seconds by default. The condition is
// tested before the clock, so it gets one try even with a timeout of 0.
inline bool
WaitUntil(const std::function<bool()>& condition, bigtime_t timeout = 20000000)
{
	bigtime_t deadline = system_time() + timeout;
	while (!condition()) {
		if (system_time() > deadline)
			return false;
		snooze(5000);
	}
	return true;
}

// The application on a fresh volume with a private Dovecot whose user alice
// has the password kPassword, and a recorder on the status window.
class JobsTest : public ::testing::Test {
protected:
	static constexpr const char* kPassword = "Qb-s3cr3t-Pw";
	static constexpr const char* kDate = "Sun, 6 Dec 2026 10:00:00 +0000";

	void SetUp() override
	{
		fVolume = std::make_unique<TemporaryVolume>();
		fServer.AddUser("alice", kPassword);
		std::string error;
		ASSERT_TRUE(fServer.Start(&error)) << error;
		fRun = std::make_unique<AppRun>();
		fStatus = dynamic_cast<CStatusWindow*>(Harness().FindWindow("Quillbrook Status"));
		ASSERT_NE(fStatus, nullptr);
		fRecorder = new RowRecorder;
		// A window must be locked by the calling thread while filters are added to it.
		ASSERT_TRUE(fStatus->Lock());
		fStatus->AddCommonFilter(fRecorder);
		fStatus->Unlock();
	}

	void TearDown() override
	{
		// The application goes first, because quitting still writes to the volume. The window and
		// its recorder go with it, so neither pointer may be used after this.
		fRun.reset();
		fServer.Stop();
		fVolume.reset();
	}

	qbtest::HeadlessApp& Harness() { return fRun->Harness(); }

	// An account of alice on the private server; an empty password leaves
	// the account without one.
	entry_ref MakeAccount(const char* name, const char* password = kPassword)
	{
		BDirectory accounts(PREF_MAIL_ACCOUNT_PATH);
		entry_ref ref;
		EXPECT_EQ(B_OK, CreateAccountFile(&accounts, name, &ref));
		BNode node(&ref);
		WriteStringAttribute(&node, "META:user_name", "alice");
		WriteStringAttribute(&node, "META:mail_host", "127.0.0.1");
		// The port is known only once the server runs, so accounts are made after SetUp has
		// started it.
		WriteStringAttribute(&node, "META:server_port",
			std::to_string(fServer.Pop3Port()).c_str());
		WriteInt32Attribute(&node, "META:delete_from_server", 0);
		WriteInt32Attribute(&node, "META:do_skip_size", 0);
		WriteStringAttribute(&node, "META:skip_size_size", "");
		WriteInt32Attribute(&node, "META:check_on_manual", 1);
		if (password[0] != '\0')
			WriteStringAttribute(&node, "META:password", password);
		return ref;
	}

	// count messages for alice, "subject 0" and on, each of about size bytes.
	void DeliverMessages(int count, size_t size = 200, const std::string& prefix = "subject")
	{
		std::string body;
		// The line is 50 bytes long and is never cut, so the body rounds up: 200 gives 4 lines,
		// 210 gives 5 lines or 250 bytes.
		while (body.size() < size)
			body += "A line of the body of the message, for its size.\r\n";
		for (int i = 0; i < count; i++) {
			std::string subject = prefix + " " + std::to_string(i);
			// The number and the prefix make up the message ID and the delivery name, so a second
			// delivery in one test needs another prefix to keep them distinct.
			std::string text = "From: a@example.org\r\nTo: alice@example.org\r\nSubject: "
				+ subject + "\r\nDate: " + kDate + "\r\nMessage-ID: <" + std::to_string(i) + "."
				+ prefix + "@example.org>\r\n\r\n" + body;
			ASSERT_TRUE(fServer.Deliver("alice", prefix + "." + std::to_string(i), text));
		}
	}

	void RequestCheck(const entry_ref& account)
	{
		// Posts the request and returns at once; the caller has to wait for the result.
		BMessage check(MSG_CHECK_MAIL);
		check.AddRef("TheAccount", &account);
		be_app_messenger.SendMessage(&check);
	}

	// The subjects of the message files in the in folder, one per file.
	static std::vector<std::string> SubjectsIn(const char* folder = MAIL_IN_DIR_PATH)
	{
		std::vector<std::string> subjects;
		BDirectory dir(folder);
		entry_ref ref;
		while (dir.GetNextRef(&ref) == B_OK) {
			if (!IsEmailEntry(ref))
				continue;
			BString subject;
			ReadStrAttribute(ref, "MAIL:subject", &subject);
			subjects.push_back(subject.String());
		}
		// Directory order means nothing, so the names are sorted as text. "subject 10" comes
		// before "subject 2", just as in ExpectedSubjects.
		std::sort(subjects.begin(), subjects.end());
		return subjects;
	}

	static int32 CountEntries(const char* folder)
	{
		BDirectory dir(folder);
		// A folder that cannot be opened gives -1, which keeps it apart from an empty one.
		// Subfolders count as entries too.
		return dir.InitCheck() == B_OK ? dir.CountEntries() : -1;
	}

	static std::vector<std::string> ExpectedSubjects(int count, const std::string& prefix = "subject")
	{
		std::vector<std::string> subjects;
		for (int i = 0; i < count; i++)
			subjects.push_back(prefix + " " + std::to_string(i));
		std::sort(subjects.begin(), subjects.end());
		return subjects;
	}

	int32 RowCount()
	{
		int32 rows = 0;
		if (fStatus->Lock()) {
			// Children that are not rows add 0, so other views in the window do not disturb the
			// count.
			for (int32 i = 0; i < fStatus->CountChildren(); i++)
				rows += dynamic_cast<CJobView*>(fStatus->ChildAt(i)) != nullptr;
			fStatus->Unlock();
		}
		return rows;
	}

	bool StatusShown()
	{
		bool shown = false;
		if (fStatus->Lock()) {
			shown = !fStatus->IsHidden();
			fStatus->Unlock();
		}
		return shown;
	}

	CJobView* RowAt(int32 index)
	{
		CJobView* row = nullptr;
		if (fStatus->Lock()) {
			// The index runs over all children of the window, and one that is not a row gives
			// null.
			if (index < fStatus->CountChildren())
				row = dynamic_cast<CJobView*>(fStatus->ChildAt(index));
			fStatus->Unlock();
		}
		return row;
	}

	// Until the status window has no row left and is hidden.
	bool WaitForNoJobs(bigtime_t timeout = 30000000)
	{
		// All three conditions are asked for because they need not change together. They also hold
		// before a job has begun, so callers first wait for something the job did.
		return WaitUntil([&] { return fStatus->JobCount() == 0 && RowCount() == 0
			&& !StatusShown(); }, timeout);
	}

	// A click in the middle of the row's view of that name.
	void ClickInRow(CJobView* row, const char* name)
	{
		// The lock protects the search for the view and is given up before the click, which the
		// window must be free to handle.
		ASSERT_TRUE(fStatus->Lock());
		BView* view = row->FindView(name);
		fStatus->Unlock();
		ASSERT_NE(view, nullptr) << name;
		ClickButton(Harness(), view);
	}

	std::string RowText(CJobView* row, const char* name)
	{
		std::string text;
		if (fStatus->Lock()) {
			if (BStringView* view = dynamic_cast<BStringView*>(row->FindView(name)))
				text = view->Text();
			fStatus->Unlock();
		}
		return text;
	}

	bool RowViewShown(CJobView* row, const char* name)
	{
		bool shown = false;
		if (fStatus->Lock()) {
			// A missing view and a hidden one both give false.
			if (BView* view = row->FindView(name))
				shown = !view->IsHidden();
			fStatus->Unlock();
		}
		return shown;
	}

	float RowValue(CJobView* row)
	{
		// Stays at -1 without a bar or a lock, so waits for a value above 0 simply go on.
		float value = -1;
		if (fStatus->Lock()) {
			if (BStatusBar* bar = dynamic_cast<BStatusBar*>(row->FindView("fStatusBar")))
				value = bar->CurrentValue();
			fStatus->Unlock();
		}
		return value;
	}

	std::unique_ptr<TemporaryVolume> fVolume;
	DovecotServer fServer;
	std::unique_ptr<AppRun> fRun;
	CStatusWindow* fStatus = nullptr;
	RowRecorder* fRecorder = nullptr;  // the status window's
};
