#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Alert.h"
#include "AppFileInfo.h"
#include "Application.h"
#include "CQuillbrookApp.h"
#include "Constants.h"
#include "Message.h"
#include "MessageFilter.h"
#include "MessageRunner.h"
#include "QuillbrookTest.h"
#include "View.h"
#include "Window.h"

// What one run of the application did, kept by the test: the application
// object goes away with its run.
class AppRecord {
public:
	void AddStep(const std::string& step)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fSteps.push_back(step);
		fChanged.notify_all();
	}

	void AddReceived(const BMessage& message) { _Add(&fReceived, message); }
	void AddStatusJob(const BMessage& message) { _Add(&fStatusJobs, message); }
	void AddFolderList(const BMessage& message) { _Add(&fFolderLists, message); }

	void SetReady() { fReady = true; }
	// Whether ReadyToRun of the run has returned.
	bool IsReady() const { return fReady; }
	void SetGone() { fGone = true; }
	// Whether the application object of the run was deleted.
	bool IsGone() const { return fGone; }

	void SetRunners(const std::vector<std::pair<bigtime_t, int32>>& runners)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fRunners = runners;
	}

	std::vector<std::string> Steps() const { return _Copy(fSteps); }
	std::vector<BMessage> Received() const { return _Copy(fReceived); }
	std::vector<BMessage> StatusJobs() const { return _Copy(fStatusJobs); }
	std::vector<BMessage> FolderLists() const { return _Copy(fFolderLists); }
	std::vector<std::pair<bigtime_t, int32>> Runners() const { return _Copy(fRunners); }

	// Messages of that code the application received.
	std::vector<BMessage> Received(uint32 what) const
	{
		std::vector<BMessage> found;
		for (const BMessage& message : Received()) {
			if (message.what == what)
				found.push_back(message);
		}
		return found;
	}

	// Until the condition holds, for up to timeout; it is looked at whenever
	// something is recorded and at short intervals.
	bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 10000000)
	{
		bigtime_t deadline = system_time() + timeout;
		for (;;) {
			if (condition())
				return true;
			if (system_time() > deadline)
				return false;
			std::unique_lock<std::mutex> guard(fLock);
			fChanged.wait_for(guard, std::chrono::milliseconds(20));
		}
	}

	// The newest folder list that satisfies the test, waiting for one.
	bool WaitForFolderList(const std::function<bool(const BMessage&)>& test, BMessage* found,
		bigtime_t timeout = 10000000)
	{
		return WaitFor([&] {
			std::vector<BMessage> lists = FolderLists();
			if (lists.empty() || !test(lists.back()))
				return false;
			if (found != nullptr)
				*found = lists.back();
			return true;
		}, timeout);
	}

private:
	void _Add(std::vector<BMessage>* list, const BMessage& message)
	{
		std::lock_guard<std::mutex> guard(fLock);
		list->push_back(message);
		fChanged.notify_all();
	}

	template <typename T> T _Copy(const T& value) const
	{
		std::lock_guard<std::mutex> guard(fLock);
		return value;
	}

	mutable std::mutex fLock;
	std::condition_variable_any fChanged;
	std::vector<std::string> fSteps;
	std::vector<BMessage> fReceived;
	std::vector<BMessage> fStatusJobs;
	std::vector<BMessage> fFolderLists;
	std::vector<std::pair<bigtime_t, int32>> fRunners;
	std::atomic<bool> fReady{false};
	std::atomic<bool> fGone{false};
};

// The application with every step, every request and everything it hands to
// the status and main windows written down.
class RecordingApp : public CQuillbrookApp {
public:
	explicit RecordingApp(std::shared_ptr<AppRecord> record)
		: CQuillbrookApp(false, B_MULTIPLE_LAUNCH),
		  fRecord(std::move(record))
	{
		AddCommonFilter(new RecordingFilter(fRecord));
	}

	~RecordingApp() override { fRecord->SetGone(); }

	void ReadyToRun() override
	{
		CQuillbrookApp::ReadyToRun();
		fRecord->SetReady();
	}

protected:
	void _StartSettingsStore() override
	{
		fRecord->AddStep("settings store");
		CQuillbrookApp::_StartSettingsStore();
	}
	void _StartFolderWatcher() override
	{
		fRecord->AddStep("folder watcher");
		CQuillbrookApp::_StartFolderWatcher();
	}
	void SetMimeInformation() override
	{
		fRecord->AddStep("mime types");
		CQuillbrookApp::SetMimeInformation();
	}
	void SetPeopleMime() override
	{
		fRecord->AddStep("person type");
		CQuillbrookApp::SetPeopleMime();
	}
	void GetUsageTime() override
	{
		fRecord->AddStep("read usage time");
		CQuillbrookApp::GetUsageTime();
	}
	void GetTransferCounts() override
	{
		fRecord->AddStep("read counts");
		CQuillbrookApp::GetTransferCounts();
	}
	void _ReopenFolderWindows() override
	{
		fRecord->AddStep("reopen folders");
		CQuillbrookApp::_ReopenFolderWindows();
	}
	void _ClearOpenFolderList() override
	{
		fRecord->AddStep("clear open folders");
		CQuillbrookApp::_ClearOpenFolderList();
	}
	void _QuitMainWindow() override
	{
		fRecord->AddStep("quit main window");
		CQuillbrookApp::_QuitMainWindow();
	}
	void _QuitFolderWatcher() override
	{
		fRecord->AddStep("quit folder watcher");
		CQuillbrookApp::_QuitFolderWatcher();
	}
	void _QuitStatusWindow() override
	{
		fRecord->AddStep("quit status window");
		CQuillbrookApp::_QuitStatusWindow();
	}
	void _QuitSettingsWindows() override
	{
		fRecord->AddStep("quit settings windows");
		CQuillbrookApp::_QuitSettingsWindows();
	}
	void _QuitRemainingWindows() override
	{
		fRecord->AddStep("quit other windows");
		CQuillbrookApp::_QuitRemainingWindows();
	}
	void SetUsageTime() override
	{
		fRecord->AddStep("write usage time");
		CQuillbrookApp::SetUsageTime();
	}

	// Also called for each count that changes, so only shut-down's call is a step.
	void SetTransferCounts() override
	{
		if (fShuttingDown)
			fRecord->AddStep("write counts");
		CQuillbrookApp::SetTransferCounts();
	}

	void StartMailRunners(bool start) override
	{
		fRecord->AddStep(start ? "start timers" : "stop timers");
		fShuttingDown = !start;
		CQuillbrookApp::StartMailRunners(start);
		std::vector<std::pair<bigtime_t, int32>> runners;
		for (int32 i = 0; i < CountMailRunners(); i++) {
			bigtime_t interval = 0;
			int32 count = 0;
			MailRunnerAt(i)->GetInfo(&interval, &count);
			runners.emplace_back(interval, count);
		}
		fRecord->SetRunners(runners);
	}

	void _ForwardToStatusWindow(BMessage* message) override
	{
		fRecord->AddStatusJob(*message);
		CQuillbrookApp::_ForwardToStatusWindow(message);
	}

	void _ForwardToMainWindow(BMessage* message) override
	{
		fRecord->AddFolderList(*message);
		CQuillbrookApp::_ForwardToMainWindow(message);
	}

private:
	class RecordingFilter : public BMessageFilter {
	public:
		explicit RecordingFilter(std::shared_ptr<AppRecord> record)
			: BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE),
			  fRecord(std::move(record))
		{
		}

		filter_result Filter(BMessage* message, BHandler**) override
		{
			// The harness's idle probes are not requests.
			if (message->what != '_TPI')
				fRecord->AddReceived(*message);
			return B_DISPATCH_MESSAGE;
		}

	private:
		std::shared_ptr<AppRecord> fRecord;
	};

	std::shared_ptr<AppRecord> fRecord;
	bool fShuttingDown = false;
};

// One run of the application on the headless display, with its record.
class AppRun {
public:
	AppRun()
		: fRecord(std::make_shared<AppRecord>()),
		  fHarness(std::make_unique<qbtest::HeadlessApp>(
			  [record = fRecord]() { return new RecordingApp(record); }))
	{
		// The harness may find the application idle before its thread has
		// begun to run; the start is only over once ReadyToRun returned. A
		// failed start waits in its alert instead.
		EXPECT_TRUE(fRecord->WaitFor([this] {
			return fRecord->IsReady() || fHarness->FindWindow("alert") != nullptr;
		}));
		fHarness->WaitForIdle();
	}

	~AppRun() { Quit(); }

	qbtest::HeadlessApp& Harness() { return *fHarness; }
	AppRecord& Record() { return *fRecord; }
	std::shared_ptr<AppRecord> SharedRecord() { return fRecord; }

	// Ends the run the way the user quits: every window, then the application.
	void Quit() { fHarness.reset(); }

	// Sends from the test's thread and waits until the application handled it.
	void Send(BMessage message)
	{
		be_app_messenger.SendMessage(&message);
		fHarness->WaitForIdle();
	}

	// The folder tree once the folder watcher's start-up build has sent it.
	BMessage FirstFolderList()
	{
		BMessage list;
		EXPECT_TRUE(fRecord->WaitForFolderList([](const BMessage&) { return true; }, nullptr));
		std::vector<BMessage> lists = fRecord->FolderLists();
		return lists.empty() ? BMessage() : lists.front();
	}

private:
	std::shared_ptr<AppRecord> fRecord;
	std::unique_ptr<qbtest::HeadlessApp> fHarness;
};

// The ref of a field, or NULL_REF.
inline entry_ref
RefOf(const BMessage& message, const char* name, int32 index = 0)
{
	entry_ref ref;
	return message.FindRef(name, index, &ref) == B_OK ? ref : NULL_REF;
}

// The button of an alert, looked up with the alert locked.
inline BView*
AlertButton(BWindow* alert, int32 index)
{
	EXPECT_TRUE(alert->Lock());
	BView* button = static_cast<BAlert*>(alert)->ButtonAt(index);
	alert->Unlock();
	return button;
}

inline void
ClickButton(qbtest::HeadlessApp& harness, BView* button)
{
	ASSERT_NE(nullptr, button);
	ASSERT_TRUE(button->LockLooper());
	BRect bounds = button->Bounds();
	button->UnlockLooper();
	harness.Click(button, BPoint(floorf(bounds.Width() / 2), floorf(bounds.Height() / 2)));
}

// That the alert shows this text and these buttons: the same alert is made
// here and the two are compared pixel by pixel.
inline void
ExpectAlert(qbtest::HeadlessApp& harness, BWindow* alert, const char* text, const char* button0,
	const char* button1, alert_type type)
{
	ASSERT_NE(nullptr, alert);
	EXPECT_EQ(button1 != nullptr ? 2 : 1, static_cast<BAlert*>(alert)->CountButtons());
	EXPECT_EQ(type, static_cast<BAlert*>(alert)->Type());
	qbtest::Image shown = harness.Snapshot(alert);
	BAlert* reference = new BAlert("alert", text, button0, button1, nullptr, B_WIDTH_AS_USUAL,
		type);
	reference->Go(nullptr);
	ASSERT_TRUE(harness.WaitForIdle());
	EXPECT_EQ(0, shown.CountDifferences(harness.Snapshot(reference))) << text;
	ClickButton(harness, AlertButton(reference, 0));
	ASSERT_TRUE(harness.WaitForIdle());
}

// The application's own file, where its counters and supported types live.
inline entry_ref
AppFileRef()
{
	entry_ref ref;
	EXPECT_EQ(B_OK, BPrivate::app_stand_in_ref(kQUILLBROOK_SIGNATURE, &ref));
	return ref;
}
