#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Alert.h"
#include "Application.h"
#include "CNetworkConnection.h"
#include "CPOPDaemon.h"
#include "Constants.h"
#include "Directory.h"
#include "Entry.h"
#include "EntryFiles.h"
#include "File.h"
#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "NodeInfo.h"
#include "OS.h"
#include "QuillbrookTest.h"
#include "TemporaryVolume.h"
#include "TransportDefs.h"
#include "Utilities.h"

// The job row as the status window plays it, for tests: the status target of
// one job. It records every message of the job status protocol and, on
// MSG_JOB_DONE, quits its network client as the real row does.
class TestJobRow : public BLooper {
public:
	TestJobRow() : BLooper("test job row") { Run(); }

	void SetClient(CNetworkConnection* client)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fClient = client;
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case MSG_JOB_INIT:
			case MSG_JOB_PROGRESS:
			case MSG_JOB_SET_MAX:
			case MSG_JOB_DONE:
			{
				CNetworkConnection* client = nullptr;
				{
					std::lock_guard<std::mutex> lock(fLock);
					fMessages.push_back(*message);
					if (message->what == MSG_JOB_DONE) {
						fDone++;
						client = fClient;
						fClient = nullptr;
					}
				}
				if (client != nullptr && client->Lock())
					client->Quit();
				fChanged.notify_all();
				break;
			}
			default:
				BLooper::MessageReceived(message);
		}
	}

	bool WaitForDone(int seconds = 60)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::seconds(seconds),
			[this] { return fDone > 0; });
	}

	// Until a progress message with this status text came.
	bool WaitForStatus(const std::string& text, int seconds = 30)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::seconds(seconds), [&] {
			for (const BMessage& message : fMessages) {
				if (message.what == MSG_JOB_PROGRESS && text == message.GetString("Status", ""))
					return true;
			}
			return false;
		});
	}

	int32 CountDone()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fDone;
	}

	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fMessages;
	}

	// The status texts of the progress messages, in order.
	std::vector<std::string> StatusLines()
	{
		std::vector<std::string> lines;
		for (const BMessage& message : Messages()) {
			const char* status;
			if (message.what == MSG_JOB_PROGRESS && message.FindString("Status", &status) == B_OK)
				lines.push_back(status);
		}
		return lines;
	}

	bool HasStatus(const std::string& text)
	{
		std::vector<std::string> lines = StatusLines();
		return std::find(lines.begin(), lines.end(), text) != lines.end();
	}

	// The lines that begin "-ERROR.".
	std::vector<std::string> Errors()
	{
		std::vector<std::string> errors;
		for (const std::string& line : StatusLines()) {
			if (line.compare(0, 7, "-ERROR.") == 0)
				errors.push_back(line);
		}
		return errors;
	}

	// Quits the row, after its client if that is still there.
	static void Dispose(TestJobRow* row)
	{
		if (row != nullptr && row->Lock())
			row->Quit();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<BMessage> fMessages;  // guarded by fLock, like the two below
	CNetworkConnection* fClient = nullptr;
	int32 fDone = 0;
};

// The application of the transport tests: records what the jobs tell it.
class RecordingApp : public BApplication {
public:
	RecordingApp() : BApplication("application/x-vnd.quillbrook-transport-test", B_MULTIPLE_LAUNCH,
		nullptr) {}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case MSG_RECEIVED_COUNT:
			case MSG_MOVE_MESSAGES:
			case MSG_COPY_MESSAGES:
			{
				std::lock_guard<std::mutex> lock(fLock);
				fMessages.push_back(*message);
				break;
			}
			default:
				BApplication::MessageReceived(message);
		}
	}

	std::vector<BMessage> Received(uint32 what)
	{
		std::lock_guard<std::mutex> lock(fLock);
		std::vector<BMessage> found;
		for (const BMessage& message : fMessages) {
			if (message.what == what)
				found.push_back(message);
		}
		return found;
	}

	int32 ReceivedCount()
	{
		int32 total = 0;
		for (const BMessage& message : Received(MSG_RECEIVED_COUNT))
			total += message.GetInt32("Count", 0);
		return total;
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
};

struct AccountOptions {
	std::string user = "alice";
	std::string password = "secret";  // kept as the older plain attribute; "" for none
	std::string host = "127.0.0.1";
	int port = 110;
	bool deleteFromServer = false;
	bool skipLarge = false;
	std::string skipSize = "";
	int32 checkOnManual = 1;
};

// A test of the transport on a fresh volume with the mail folders, with the
// recording application on the headless display.
class TransportTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fVolume = std::make_unique<TemporaryVolume>();
		for (const char* path : {MAIL_DIR_PATH, MAIL_IN_DIR_PATH, MAIL_OUT_DIR_PATH,
				TRASH_DIR_PATH, PREFERENCES_DIR_PATH, PREF_MAIL_ACCOUNT_PATH, PREF_FILTERS_PATH}) {
			ASSERT_EQ(B_OK, create_directory(path, 0755)) << path;
		}
		fApp = std::make_unique<qbtest::HeadlessApp>([this]() {
			fRecorder = new RecordingApp;
			return fRecorder;
		});
	}

	void TearDown() override
	{
		fApp.reset();
		fVolume.reset();
	}

	entry_ref MakeAccount(const char* name, const AccountOptions& options)
	{
		BDirectory accounts(PREF_MAIL_ACCOUNT_PATH);
		entry_ref ref;
		EXPECT_EQ(B_OK, CreateAccountFile(&accounts, name, &ref));
		BNode node(&ref);
		WriteStringAttribute(&node, "META:user_name", options.user.c_str());
		WriteStringAttribute(&node, "META:mail_host", options.host.c_str());
		WriteStringAttribute(&node, "META:server_port", std::to_string(options.port).c_str());
		WriteInt32Attribute(&node, "META:delete_from_server", options.deleteFromServer ? 1 : 0);
		WriteInt32Attribute(&node, "META:do_skip_size", options.skipLarge ? 1 : 0);
		WriteStringAttribute(&node, "META:skip_size_size", options.skipSize.c_str());
		WriteInt32Attribute(&node, "META:check_on_manual", options.checkOnManual);
		if (!options.password.empty())
			WriteStringAttribute(&node, "META:password", options.password.c_str());
		return ref;
	}

	// Starts one check of the request as a job row does; the row quits the
	// daemon when the check is done.
	TestJobRow* StartCheck(const BMessage& request, CPOPDaemon** daemonOut = nullptr)
	{
		TestJobRow* row = new TestJobRow;
		CPOPDaemon* daemon = new CPOPDaemon("POP_Daemon", row);
		row->SetClient(daemon);
		BMessage copy(request);
		EXPECT_EQ(B_OK, BMessenger(daemon).SendMessage(&copy));
		if (daemonOut != nullptr)
			*daemonOut = daemon;
		return row;
	}

	TestJobRow* StartAccountCheck(const entry_ref& account, CPOPDaemon** daemonOut = nullptr)
	{
		BMessage request(MSG_CHECK_MAIL);
		request.AddRef("TheAccount", &account);
		return StartCheck(request, daemonOut);
	}

	// Runs one check of the request, until it is done.
	void RunCheck(const BMessage& request, TestJobRow** keptRow = nullptr)
	{
		TestJobRow* row = StartCheck(request);
		EXPECT_TRUE(row->WaitForDone());
		// What the check told the application (its counts) was sent before
		// the row heard the end, but to another looper.
		EXPECT_TRUE(fApp->WaitForIdle());
		if (keptRow != nullptr)
			*keptRow = row;
		else
			TestJobRow::Dispose(row);
	}

	// Waits for an alert, checks its look and dismisses it with Enter.
	void AnswerAlert(alert_type type = B_STOP_ALERT)
	{
		BWindow* window = fApp->WaitForWindow("alert");
		ASSERT_NE(window, nullptr) << "no alert";
		BAlert* alert = dynamic_cast<BAlert*>(window);
		ASSERT_NE(alert, nullptr);
		ASSERT_TRUE(alert->Lock());
		EXPECT_EQ(type, alert->Type());
		EXPECT_EQ(1, alert->CountButtons());
		alert->Unlock();
		fApp->PressKey(B_ENTER);
		ASSERT_TRUE(fApp->WaitForIdle());
	}

	void CheckAccount(const entry_ref& account, TestJobRow** keptRow = nullptr)
	{
		BMessage request(MSG_CHECK_MAIL);
		request.AddRef("TheAccount", &account);
		RunCheck(request, keptRow);
	}

	// The message files of a folder (type "text/x-email"), by name.
	static std::vector<entry_ref> MessagesIn(const char* folder)
	{
		std::vector<entry_ref> refs;
		BDirectory dir(folder);
		entry_ref ref;
		while (dir.GetNextRef(&ref) == B_OK) {
			if (IsEmailEntry(ref))
				refs.push_back(ref);
		}
		return refs;
	}

	// Every entry name of a folder.
	static std::vector<std::string> NamesIn(const char* folder)
	{
		std::vector<std::string> names;
		BDirectory dir(folder);
		entry_ref ref;
		while (dir.GetNextRef(&ref) == B_OK)
			names.push_back(ref.name);
		return names;
	}

	static std::string Contents(const entry_ref& ref)
	{
		BFile file(&ref, B_READ_ONLY);
		off_t size = 0;
		if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK)
			return std::string();
		std::string data(size, '\0');
		ssize_t bytes = file.ReadAt(0, data.data(), size);
		data.resize(bytes > 0 ? bytes : 0);
		return data;
	}

	static std::string StringAttribute(const entry_ref& ref, const char* name)
	{
		BString value;
		ReadStrAttribute(ref, name, &value);
		return value.String();
	}

	std::unique_ptr<TemporaryVolume> fVolume;
	std::unique_ptr<qbtest::HeadlessApp> fApp;
	RecordingApp* fRecorder = nullptr;
};

// A file with contents and, unless type is null, that MIME type.
inline entry_ref
MakeFile(const char* path, const char* type, const std::string& contents = "x")
{
	BFile file(path, B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
	EXPECT_EQ(B_OK, file.InitCheck()) << path;
	if (!contents.empty()) {
		EXPECT_EQ((ssize_t)contents.size(), file.WriteAt(0, contents.data(), contents.size()));
	}
	if (type != nullptr)
		BNodeInfo(&file).SetType(type);
	entry_ref ref;
	EXPECT_EQ(B_OK, get_ref_for_path(path, &ref));
	return ref;
}

// A plain message of the given sender, subject and date, with a body of
// about bodySize bytes.
inline std::string
MakeMessage(const std::string& from, const std::string& subject, const std::string& date,
	const std::string& body = "Hello.\r\n")
{
	std::string text = "From: " + from + "\r\nTo: bob@example.org\r\nSubject: " + subject
		+ "\r\nDate: " + date + "\r\nMessage-ID: <" + subject + "@example.org>\r\n"
		+ "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body;
	return text;
}

// The local time of a date as the file name stamp.
inline std::string
Stamp(time_t when)
{
	char stamp[32];
	struct tm local;
	localtime_r(&when, &local);
	strftime(stamp, sizeof(stamp), "%m%d%y%H%M%S", &local);
	return stamp;
}
