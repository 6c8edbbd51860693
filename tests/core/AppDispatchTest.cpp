/*
 * Sends requests to a running application and checks its answers and effects: the window registry,
 * window placing, the folder list, mail jobs, emptying and deleting folders, and the Open panel.
 * Requests that need a reply go through Asker, which waits on its own thread and leaves the test
 * free to work the interface. Where an alert will hold the application, the request goes straight
 * through be_app_messenger and the test then finds the alert and clicks it. Results are read from
 * the reply, the run's record, the headless windows or the volume.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "CoreTestSupport.h"
#include "Directory.h"
#include "Entry.h"
#include "Path.h"
#include "TemporaryVolume.h"
#include "Window.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

// The thread is passed by pointer so that null can leave the field out, which no number could
// express. The tests use this to send incomplete registrations.
BMessage
Registration(uint32 what, const int32* thread, const char* name, int32 kind = 0)
{
	BMessage message(what);
	if (thread != nullptr)
		message.AddInt32("WindowThread", *thread);
	if (name != nullptr)
		message.AddString("WindowName", name);
	if (kind != 0)
		message.AddInt32("Window", kind);
	return message;
}

// Asks the application from a thread of its own, as a window's thread does.
class Asker {
public:
	explicit Asker(uint32 what)
		: fThread([this, what] {
			  // what is captured by value, because the constructor may have returned before the
			  // thread gets to run.
			  BMessage ask(what);
			  // Blocks this thread until the application has replied or the sending has failed.
			  fStatus = be_app_messenger.SendMessage(&ask, &fReply);
			  // Set last, so whoever sees fAnswered true also finds the status and the reply
			  // complete.
			  fAnswered = true;
		  })
	{
	}

	// A std::thread destroyed while still joinable ends the process, and the thread writes to this
	// object's members. Joining here also covers a test that returns early from a failed ASSERT.
	~Asker() { Join(); }

	// May be called again: a thread already joined is no longer joinable, so the destructor's call
	// then does nothing.
	void Join()
	{
		if (fThread.joinable())
			fThread.join();
	}

	bool Answered() const { return fAnswered; }
	status_t Status() const { return fStatus; }
	// The reply is a plain message without a lock, so read it only after Join or once Answered is
	// true.
	const BMessage& Reply() const { return fReply; }

private:
	BMessage fReply;
	std::atomic<status_t> fStatus{B_ERROR};
	std::atomic<bool> fAnswered{false};
	// Must stay the last member. Members are made in the order of declaration and the thread
	// starts using the others at once.
	std::thread fThread;
};

// Works for any string field, window names included. A field that is absent gives an empty list.
std::vector<std::string>
Paths(const BMessage& list, const char* field)
{
	std::vector<std::string> paths;
	const char* path;
	for (int32 i = 0; list.FindString(field, i, &path) == B_OK; i++)
		paths.push_back(path);
	return paths;
}

entry_ref
TrashRef()
{
	entry_ref trash;
	// EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
	// that returns one.
	EXPECT_EQ(B_OK, get_ref_for_path(TRASH_DIR_PATH, &trash));
	return trash;
}

}  // namespace

// #pragma mark - window registry

TEST(QuillbrookApp, WindowRegistryIsAnsweredSynchronouslyFromAnotherThread)
{
	TemporaryVolume volume;
	AppRun run;
	int32 main = 11, folder = 12, reading = 13, other = 14, nobody = 99;
	// Each message is handled before the next is sent off by the loop, and their order matters: a
	// title can change only after its window is known.
	for (const BMessage& message : {
			 Registration(MSG_WINDOW_OPENED, &main, "Quillbrook 1.0"),
			 Registration(MSG_WINDOW_OPENED, &folder, "Mail Folder: in"),
			 Registration(MSG_WINDOW_OPENED, &reading, "Hello"),
			 // Without both fields the registry stays as it is.
			 Registration(MSG_WINDOW_OPENED, &other, nullptr),
			 Registration(MSG_WINDOW_OPENED, nullptr, "No thread"),
			 Registration(MSG_WINDOW_TITLE_CHANGED, &folder, "Mail Folder: out"),
			 Registration(MSG_WINDOW_TITLE_CHANGED, &nobody, "Nobody"),
			 Registration(MSG_WINDOW_CLOSED, &reading, "Hello"),
			 Registration(MSG_WINDOW_CLOSED, &main, nullptr),
			 Registration(MSG_WINDOW_CLOSED, &nobody, "Nobody"),
		 }) {
		run.Send(message);
	}

	Asker asker(MSG_GET_WINDOW_LIST);
	asker.Join();
	ASSERT_EQ(B_OK, asker.Status());
	const BMessage& reply = asker.Reply();
	std::vector<int32> threads;
	int32 thread;
	for (int32 i = 0; reply.FindInt32("WindowThread", i, &thread) == B_OK; i++)
		threads.push_back(thread);
	// Of the three complete openings 11, 12 and 13, only 13 is closed with both fields given, so
	// 11 and 12 remain in the order they were opened. The title change for 99 must not add an
	// entry.
	EXPECT_EQ((std::vector<int32>{main, folder}), threads);
	EXPECT_EQ((std::vector<std::string>{"Quillbrook 1.0", "Mail Folder: out"}),
		Paths(reply, "WindowName"));
}

TEST(QuillbrookApp, ActivateWindowActivatesTheWindowOfThatThread)
{
	TemporaryVolume volume;
	AppRun run;
	HeadlessApp& harness = run.Harness();
	BWindow* first = new BWindow(BRect(100, 100, 299, 299), "first", B_TITLED_WINDOW, 0);
	BWindow* second = new BWindow(BRect(400, 100, 599, 299), "second", B_TITLED_WINDOW, 0);
	first->Show();
	second->Show();
	ASSERT_TRUE(harness.WaitForIdle());
	// The window shown last has to be active first, or the activation below would prove nothing.
	ASSERT_TRUE(second->IsActive());

	BMessage activate(MSG_ACTIVATE_WINDOW);
	// A window is named by its thread, the same number the registry holds for it.
	activate.AddInt32("WindowThread", first->Thread());
	run.Send(activate);
	ASSERT_TRUE(harness.WaitForIdle());
	EXPECT_TRUE(first->IsActive());
	EXPECT_FALSE(second->IsActive());
}

TEST(QuillbrookApp, GetClearPointCascadesPastTheWindowsThatStartThere)
{
	TemporaryVolume volume;
	AppRun run;
	HeadlessApp& harness = run.Harness();
	for (BPoint corner : {BPoint(100, 100), BPoint(110, 110), BPoint(130, 130)}) {
		BWindow* window = new BWindow(BRect(corner.x, corner.y, corner.x + 200, corner.y + 150),
			"cascade", B_TITLED_WINDOW, 0);
		window->Show();
	}
	ASSERT_TRUE(harness.WaitForIdle());
	CQuillbrookApp* app = static_cast<CQuillbrookApp*>(harness.App());
	// From (100, 100) the point moves by 10 in both directions while a window starts there: 100
	// and 110 are taken, 120 is free. From 130 one step gives 140. Only an equal corner counts, so
	// (120, 120) is returned as it is although the first window covers it.
	EXPECT_EQ(BPoint(120, 120), app->GetClearPoint(100, 100));
	EXPECT_EQ(BPoint(140, 140), app->GetClearPoint(130, 130));
	EXPECT_EQ(BPoint(120, 120), app->GetClearPoint(120, 120));
	EXPECT_EQ(BPoint(50, 60), app->GetClearPoint(50, 60));
}

// #pragma mark - folder tree

TEST(QuillbrookApp, FolderListIsAnsweredSynchronouslyAndEachNewOneGoesToTheMainWindow)
{
	TemporaryVolume volume;
	AppRun run;
	BMessage first = run.FirstFolderList();
	EXPECT_EQ(MSG_FOLDER_LIST_CHANGED, first.what);

	Asker asker(MSG_GET_FOLDER_LIST);
	asker.Join();
	ASSERT_EQ(B_OK, asker.Status());
	std::vector<std::string> paths = Paths(asker.Reply(), "FolderPath");
	// A new volume has three mail folders, with the mail folder itself first. The reply must match
	// the list that was sent out unasked.
	ASSERT_EQ(3u, paths.size());
	EXPECT_EQ(MAIL_DIR_PATH, paths[0]);
	EXPECT_EQ(Paths(first, "FolderPath"), paths);
}

// #pragma mark - mail jobs

TEST(QuillbrookApp, MailJobsGoUnchangedToTheStatusWindow)
{
	TemporaryVolume volume;
	AppRun run;
	entry_ref source;
	ASSERT_EQ(B_OK, get_ref_for_path(MAIL_IN_DIR_PATH, &source));
	const uint32 codes[] = {MSG_MOVE_MESSAGES, MSG_COPY_MESSAGES, MSG_MOVE_ALL_MESSAGES,
		MSG_COPY_ALL_MESSAGES, MSG_CHECK_MAIL, MSG_SEND_NOW, MSG_SEND_ALL, MSG_DELETE_MESSAGES};
	for (uint32 code : codes) {
		BMessage job(code);
		// Both fields go along with every code, whatever it means, to show that the application
		// passes on what it was given.
		job.AddRef("SourceRef", &source);
		job.AddBool("CheckAll", true);
		run.Send(job);
	}
	std::vector<BMessage> jobs = run.Record().StatusJobs();
	// Must hold before the loop, which uses the index of a job for codes as well.
	ASSERT_EQ(std::size(codes), jobs.size());
	for (size_t i = 0; i < jobs.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(codes[i], jobs[i].what);
		EXPECT_EQ(source, RefOf(jobs[i], "SourceRef"));
		EXPECT_TRUE(jobs[i].GetBool("CheckAll", false));
		entry_ref destination;
		// Deleting is moving to the Trash.
		if (codes[i] == MSG_DELETE_MESSAGES) {
			ASSERT_EQ(B_OK, jobs[i].FindRef("DestRef", &destination));
			EXPECT_EQ(TrashRef(), destination);
		} else {
			EXPECT_NE(B_OK, jobs[i].FindRef("DestRef", &destination));
		}
	}
}

TEST(QuillbrookApp, EmptyFolderAsksFirstAndAnswersNothingMeanwhile)
{
	TemporaryVolume volume;
	AppRun run;
	HeadlessApp& harness = run.Harness();
	run.FirstFolderList();
	entry_ref folder;
	ASSERT_EQ(B_OK, get_ref_for_path(MAIL_IN_DIR_PATH, &folder));

	struct Case {
		int32 button;
		size_t jobs;  // forwarded afterwards
	} const cases[] = {{1, 0}, {0, 1}};  // "No", then "Yes"
	for (const Case& c : cases) {
		SCOPED_TRACE(c.button);
		BMessage empty(MSG_EMPTY_FOLDER);
		empty.AddRef("SourceRef", &folder);
		// The application handles this only up to the alert, so the test must not wait for it to
		// finish here.
		be_app_messenger.SendMessage(&empty);
		BWindow* alert = harness.WaitForWindow("alert");
		ASSERT_NE(nullptr, alert);
		ExpectAlert(harness, alert,
			"Are you sure you want to delete all the messages from this folder?", "Yes", "No",
			B_WARNING_ALERT);

		// The question holds the application thread: the menus' questions wait.
		Asker windows(MSG_GET_WINDOW_LIST);
		Asker folders(MSG_GET_FOLDER_LIST);
		// 0.2 seconds, in microseconds: enough for an answer to arrive if the application thread
		// were free to give one.
		snooze(200000);
		EXPECT_FALSE(windows.Answered());
		EXPECT_FALSE(folders.Answered());

		// Closing the alert releases the application thread; only then can the two waiting
		// questions be answered and the joins return.
		ClickButton(harness, AlertButton(alert, c.button));
		windows.Join();
		folders.Join();
		EXPECT_EQ(B_OK, windows.Status());
		EXPECT_EQ(B_OK, folders.Status());
		ASSERT_TRUE(harness.WaitForIdle());
		// The record covers both rounds: still 0 jobs after "No", then 1 after "Yes".
		EXPECT_EQ(c.jobs, run.Record().StatusJobs().size());
	}
	BMessage job = run.Record().StatusJobs().back();
	EXPECT_EQ(MSG_EMPTY_FOLDER, job.what);
	EXPECT_EQ(folder, RefOf(job, "SourceRef"));
	EXPECT_EQ(TrashRef(), RefOf(job, "DestRef"));
}

TEST(QuillbrookApp, DeleteFolderMovesItToTheTrashUnderAFreeName)
{
	TemporaryVolume volume;
	MakeFixedFolders();
	// "Old" and "Old 1" are taken in the Trash, so the next free name is "Old 2". Creating Inner
	// also creates the mail folder Old above it.
	for (const char* path : {"/boot/home/mail/Old/Inner", "/boot/home/Desktop/Trash/Old",
			 "/boot/home/Desktop/Trash/Old 1"}) {
		ASSERT_EQ(B_OK, create_directory(path, 0755));
	}
	entry_ref old;
	ASSERT_EQ(B_OK, get_ref_for_path("/boot/home/mail/Old", &old));
	AppRun run;
	HeadlessApp& harness = run.Harness();
	run.FirstFolderList();

	// Without the folder there is nothing to ask.
	run.Send(BMessage(MSG_DELETE_FOLDER));
	EXPECT_EQ(nullptr, harness.FindWindow("alert"));

	BMessage remove(MSG_DELETE_FOLDER);
	remove.AddRef("SourceRef", &old);
	for (int32 button : {1, 0}) {  // "No", then "Yes"
		be_app_messenger.SendMessage(&remove);
		BWindow* alert = harness.WaitForWindow("alert");
		ASSERT_NE(nullptr, alert);
		if (button == 1) {
			ExpectAlert(harness, alert, "Are you sure you want to delete this folder?", "Yes",
				"No", B_WARNING_ALERT);
		}
		ClickButton(harness, AlertButton(alert, button));
		ASSERT_TRUE(harness.WaitForIdle());
		// Button 1 is "No", after which the folder must still exist; after button 0 it must be
		// gone.
		EXPECT_EQ(button == 1, BEntry("/boot/home/mail/Old").Exists());
	}
	// Looking for Inner shows that the folder moved with its contents and was not merged into one
	// of the two already there.
	EXPECT_TRUE(BEntry("/boot/home/Desktop/Trash/Old 2/Inner").Exists());
	EXPECT_TRUE(BEntry("/boot/home/Desktop/Trash/Old 1").Exists());

	// The folder watcher sees it go, with its subfolder.
	EXPECT_TRUE(run.Record().WaitForFolderList([](const BMessage& list) {
		// Old and Inner are gone from the list, which leaves the three folders of a new volume.
		return Paths(list, "FolderPath").size() == 3;
	}, nullptr));

	// A folder that is gone by the time of the answer is left alone.
	be_app_messenger.SendMessage(&remove);
	BWindow* alert = harness.WaitForWindow("alert");
	ASSERT_NE(nullptr, alert);
	ClickButton(harness, AlertButton(alert, 0));
	ASSERT_TRUE(harness.WaitForIdle());
	BDirectory trash(TRASH_DIR_PATH);
	// Still Old, Old 1 and Old 2: the second "Yes" found nothing to move and added no entry.
	EXPECT_EQ(3, trash.CountEntries());
}

// #pragma mark - the Open panel

TEST(QuillbrookApp, OpenPanelOpensTheChosenFileAndIsMadeAgainOnceClosed)
{
	TemporaryVolume volume;
	MakeFixedFolders();
	entry_ref message = MakeFile(MAIL_IN_DIR_PATH, "first", kEMail_MIME, "Subject: 1\r\n\r\n");
	AppRun run;
	AppRecord& record = run.Record();
	BPrivate::HeadlessBackend* backend = run.Harness().Backend();

	run.Send(BMessage(MSG_SHOW_OPEN_PANEL));
	BPrivate::FileChooserRequest request;
	// The chooser appears some time after the request, so this polls until one is pending; the
	// same call fills in request.
	ASSERT_TRUE(record.WaitFor([&] { return backend->PendingFileChooser(&request); }));
	EXPECT_EQ(BPrivate::FileChooserRequest::kOpen, request.mode);
	EXPECT_FALSE(request.directories);
	EXPECT_FALSE(request.multiple);
	// The chooser belongs to the desktop, which knows nothing of "/boot", so it is given the real
	// path.
	EXPECT_EQ(volume.Real(MAIL_DIR_PATH), request.folder);
	EXPECT_EQ("Open", request.acceptLabel);
	// Shown already: asking again changes nothing.
	run.Send(BMessage(MSG_SHOW_OPEN_PANEL));

	BPrivate::FileChooserResult result;
	result.cancelled = false;
	// The answer is a real path as well; the panel has to turn it back into the "/boot/..." ref
	// that is compared below.
	result.paths.push_back(volume.Real("/boot/home/mail/in/first"));
	backend->AnswerFileChooser(result);
	// B_CANCEL comes after a choice too, whenever the panel closes, so it marks the end of this
	// exchange.
	ASSERT_TRUE(record.WaitFor([&] { return !record.Received(B_CANCEL).empty(); }));
	std::vector<BMessage> opened = record.Received(MSG_OPEN_FILES);
	ASSERT_EQ(1u, opened.size());
	EXPECT_EQ(message, RefOf(opened[0], "refs"));

	// The closed panel is gone; the next request makes a new one.
	ASSERT_TRUE(run.Harness().WaitForIdle());
	EXPECT_FALSE(backend->PendingFileChooser(&request));
	run.Send(BMessage(MSG_SHOW_OPEN_PANEL));
	EXPECT_TRUE(record.WaitFor([&] { return backend->PendingFileChooser(&request); }));
}
