/*
 * Plays the user of file panels through a headless backend and checks what a panel asks the
 * chooser for and what it then reports to its target. A test shows a panel, picks up the chooser
 * request from the backend, answers it with paths on a temporary volume and reads the messages
 * that the target window has recorded. Window and panels work asynchronously, so the steps are
 * joined by polling or by waiting for the application to go idle. Recorded messages pile up for
 * the whole of a test, so later counts and indexes include the earlier rounds.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "AppDefs.h"
#include "Entry.h"
#include "FilePanel.h"
#include "Message.h"
#include "OS.h"
#include "Path.h"
#include "QuillbrookTest.h"
#include "TemporaryVolume.h"
#include "Window.h"
#include "private/HeadlessBackend.h"
#include "private/WindowAccess.h"

using BPrivate::FileChooserRequest;
using BPrivate::FileChooserResult;
using qbtest::HeadlessApp;

namespace {

const uint32 kOpenFiles = '3865';
const uint32 kSaveResult = '3870';

// Keeps what the panels send it.
class TargetWindow : public BWindow {
public:
	TargetWindow() : BWindow(BRect(100, 100, 299, 199), "target", B_TITLED_WINDOW, 0) {}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kOpenFiles:
			case kSaveResult:
			case B_REFS_RECEIVED:
			case B_SAVE_REQUESTED:
			case B_CANCEL:
				// A copy, because the looper deletes the message after the dispatch. The window is
				// locked while it handles a message, so this cannot collide with the readers
				// below, which take the same lock.
				received.push_back(*message);
				return;
		}
		BWindow::MessageReceived(message);
	}

	std::vector<uint32> Whats()
	{
		std::vector<uint32> whats;
		if (Lock()) {
			for (const BMessage& message : received)
				whats.push_back(message.what);
			Unlock();
		}
		return whats;
	}

	// An index past the end gives an empty message, in which FindRef fails, so the test reports a
	// failure instead of reading outside the vector.
	BMessage At(size_t index)
	{
		BMessage message;
		if (Lock()) {
			if (index < received.size())
				message = received[index];
			Unlock();
		}
		return message;
	}

	std::vector<BMessage> received;
};

// Polls every 2 ms on the caller's thread; the timeout is in microseconds, so the default is 5 s.
// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0.
bool
WaitUntil(const std::function<bool()>& condition, bigtime_t timeout = 5000000)
{
	bigtime_t deadline = system_time() + timeout;
	while (!condition()) {
		if (system_time() > deadline)
			return false;
		snooze(2000);
	}
	return true;
}

std::string
PathOf(const entry_ref& ref)
{
	BPath path(&ref);
	return path.InitCheck() == B_OK ? path.Path() : std::string();
}

// A volume with a mail folder of two files and a sub-folder, and a window
// for the panels to report to.
class FilePanelTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		mkdir(fVolume.Real("/boot/home").c_str(), 0755);
		mkdir(fVolume.Real("/boot/home/mail").c_str(), 0755);
		mkdir(fVolume.Real("/boot/home/mail/Archive").c_str(), 0755);
		for (const char* name : {"first", "second"}) {
			FILE* file = fopen(fVolume.Real(std::string("/boot/home/mail/") + name).c_str(), "w");
			ASSERT_NE(file, nullptr);
			fputs("Subject: hello\n\nbody\n", file);
			fclose(file);
		}
		fApp = std::make_unique<HeadlessApp>();
		fWindow = new TargetWindow;
		fWindow->Show();
		ASSERT_TRUE(fApp->WaitForIdle());
		fTarget = BMessenger(fWindow);
		ASSERT_EQ(get_ref_for_path("/boot/home/mail", &fMail), B_OK);
	}

	// Ends the application while the volume still exists; fVolume goes later, with the fixture.
	void TearDown() override { fApp.reset(); }

	BPrivate::HeadlessBackend* Backend() { return fApp->Backend(); }

	// The chooser the panel asked for, once it is there.
	FileChooserRequest Pending()
	{
		FileChooserRequest request;
		// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
		// value. After a timeout the default request is returned and the test goes on.
		EXPECT_TRUE(WaitUntil([&] { return Backend()->PendingFileChooser(&request); }));
		return request;
	}

	// Takes paths as the application sees them and turns them into the volume's real ones, which
	// is what the chooser deals in. An empty list means the user cancelled.
	void Answer(std::vector<std::string> bootPaths)
	{
		FileChooserResult result;
		result.cancelled = bootPaths.empty();
		for (const std::string& path : bootPaths)
			result.paths.push_back(fVolume.Real(path));
		Backend()->AnswerFileChooser(result);
		ASSERT_TRUE(fApp->WaitForIdle());
	}

	TemporaryVolume fVolume;
	std::unique_ptr<HeadlessApp> fApp;
	TargetWindow* fWindow = nullptr;
	BMessenger fTarget;
	entry_ref fMail;
};

// Rejects one name.
class NameFilter : public BRefFilter {
public:
	explicit NameFilter(const char* rejected) : fRejected(rejected) {}

	bool Filter(const entry_ref* ref, BNode*, struct stat* st, const char*) override
	{
		// Counted before the verdict, so a rejected file counts too.
		seenFiles += S_ISREG(st->st_mode) ? 1 : 0;
		return fRejected != ref->name;
	}

	int32 seenFiles = 0;

private:
	std::string fRejected;
};

}  // namespace

TEST_F(FilePanelTest, OpenPanelSendsTheRefsAndThenCancel)
{
	BMessage message(kOpenFiles);
	BFilePanel panel(B_OPEN_PANEL, &fTarget, &fMail, B_FILE_NODE, false, &message, nullptr, false,
		true);
	panel.SetButtonLabel(B_DEFAULT_BUTTON, "Open");
	panel.Window()->SetTitle("Open Mail");
	panel.Window()->ResizeTo(500, 300);
	panel.Show();
	EXPECT_TRUE(panel.IsShowing());

	FileChooserRequest request = Pending();
	EXPECT_EQ(request.mode, FileChooserRequest::kOpen);
	EXPECT_FALSE(request.directories);
	EXPECT_FALSE(request.multiple);
	EXPECT_EQ(request.title, "Open Mail");
	// The panel was given a ref under /boot; the chooser gets the real folder on the volume behind
	// it.
	EXPECT_EQ(request.folder, fVolume.Real("/boot/home/mail"));
	EXPECT_EQ(request.acceptLabel, "Open");
	EXPECT_EQ(request.parent, BPrivate::WindowAccess::Native(fWindow));
	// Shown already: a second Show asks for nothing more.
	panel.Show();

	Answer({"/boot/home/mail/second"});
	// One choice makes two messages, the refs and the cancel for the closing, so waiting for the
	// first alone would be too early.
	ASSERT_TRUE(WaitUntil([&] { return fWindow->Whats().size() == 2; }));
	EXPECT_EQ(fWindow->Whats(), (std::vector<uint32>{kOpenFiles, B_CANCEL}));
	BMessage open = fWindow->At(0);
	entry_ref ref;
	ASSERT_EQ(open.FindRef("refs", &ref), B_OK);
	EXPECT_EQ(PathOf(ref), "/boot/home/mail/second");
	EXPECT_NE(open.FindRef("refs", 1, &ref), B_OK);
	BMessage cancel = fWindow->At(1);
	// The cancel names the message the panel was set up with, here kOpenFiles.
	EXPECT_EQ((uint32)cancel.GetInt32("old_what", 0), kOpenFiles);
	void* source = nullptr;
	EXPECT_EQ(cancel.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, &panel);
	EXPECT_FALSE(panel.IsShowing());

	panel.Rewind();
	ASSERT_EQ(panel.GetNextSelectedRef(&ref), B_OK);
	EXPECT_EQ(PathOf(ref), "/boot/home/mail/second");
	EXPECT_EQ(panel.GetNextSelectedRef(&ref), B_ENTRY_NOT_FOUND);
}

TEST_F(FilePanelTest, SavePanelSendsDirectoryAndNameAndThenCancel)
{
	BMessage message(kSaveResult);
	BFilePanel panel(B_SAVE_PANEL, &fTarget, &fMail, 0, true, &message);
	panel.SetSaveText("Draft");
	panel.Show();
	FileChooserRequest request = Pending();
	EXPECT_EQ(request.mode, FileChooserRequest::kSave);
	EXPECT_EQ(request.saveName, "Draft");
	EXPECT_EQ(request.title, "Save");

	// Folder and name both differ from what the panel proposed, so the message can only come from
	// the answer: the parent as a ref, the last part as a plain name.
	Answer({"/boot/home/mail/Archive/Draft 2"});
	ASSERT_TRUE(WaitUntil([&] { return fWindow->Whats().size() == 2; }));
	EXPECT_EQ(fWindow->Whats(), (std::vector<uint32>{kSaveResult, B_CANCEL}));
	BMessage save = fWindow->At(0);
	entry_ref directory;
	ASSERT_EQ(save.FindRef("directory", &directory), B_OK);
	EXPECT_EQ(PathOf(directory), "/boot/home/mail/Archive");
	EXPECT_STREQ(save.FindString("name"), "Draft 2");
}

TEST_F(FilePanelTest, EveryCloseSendsCancelAlsoAfterACancel)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget, &fMail);
	for (int32 round = 1; round <= 2; round++) {
		panel.Show();
		Pending();
		Answer({});
		ASSERT_TRUE(WaitUntil([&] { return (int32)fWindow->Whats().size() == round; }));
		EXPECT_FALSE(panel.IsShowing());
	}
	EXPECT_EQ(fWindow->Whats(), (std::vector<uint32>{B_CANCEL, B_CANCEL}));
	EXPECT_EQ((uint32)fWindow->At(0).GetInt32("old_what", 0), (uint32)B_REFS_RECEIVED);

	// Open again and chosen: the default message.
	panel.Show();
	Pending();
	Answer({"/boot/home/mail/first"});
	// Two cancels from the loop, then the refs and the cancel for closing: 2 + 2 = 4, with the new
	// ones at 2 and 3.
	ASSERT_TRUE(WaitUntil([&] { return fWindow->Whats().size() == 4; }));
	EXPECT_EQ(fWindow->At(2).what, (uint32)B_REFS_RECEIVED);
	EXPECT_EQ(fWindow->At(3).what, (uint32)B_CANCEL);
}

TEST_F(FilePanelTest, FolderPanelsMultipleChoicesAndFilters)
{
	// A choose-folder panel.
	BFilePanel folders(B_OPEN_PANEL, &fTarget, &fMail, B_DIRECTORY_NODE, false);
	folders.Show();
	FileChooserRequest request = Pending();
	EXPECT_TRUE(request.directories);
	Answer({"/boot/home/mail/Archive"});
	ASSERT_TRUE(WaitUntil([&] { return fWindow->Whats().size() == 2; }));
	entry_ref ref;
	ASSERT_EQ(fWindow->At(0).FindRef("refs", &ref), B_OK);
	EXPECT_EQ(PathOf(ref), "/boot/home/mail/Archive");

	// Files and links, several at once, one of them filtered out.
	NameFilter filter("first");
	BFilePanel files(B_OPEN_PANEL, &fTarget, &fMail, B_FILE_NODE | B_SYMLINK_NODE, true,
		nullptr, &filter);
	files.Show();
	request = Pending();
	EXPECT_FALSE(request.directories);
	EXPECT_TRUE(request.multiple);
	Answer({"/boot/home/mail/first", "/boot/home/mail/second"});
	ASSERT_TRUE(WaitUntil([&] { return fWindow->Whats().size() == 4; }));
	BMessage open = fWindow->At(2);
	// The filter drops "first", so "second" moves up to index 0 and index 1 is missing.
	ASSERT_EQ(open.FindRef("refs", 0, &ref), B_OK);
	EXPECT_EQ(PathOf(ref), "/boot/home/mail/second");
	EXPECT_NE(open.FindRef("refs", 1, &ref), B_OK);
	EXPECT_EQ(filter.seenFiles, 2);
}

TEST_F(FilePanelTest, HiddenOrDeletedPanelsIgnoreALateAnswer)
{
	{
		BFilePanel panel(B_OPEN_PANEL, &fTarget, &fMail);
		panel.Show();
		Pending();
		// Hiding a shown panel counts as closing it and sends the cancel without waiting for the
		// chooser's answer.
		panel.Hide();
		EXPECT_FALSE(panel.IsShowing());
		ASSERT_TRUE(WaitUntil([&] { return fWindow->Whats().size() == 1; }));
		Answer({"/boot/home/mail/first"});
		EXPECT_EQ(fWindow->Whats(), std::vector<uint32>{B_CANCEL});
	}
	{
		BFilePanel* panel = new BFilePanel(B_OPEN_PANEL, &fTarget, &fMail);
		panel->Window()->SetTitle("gone soon");
		panel->Show();
		Pending();
		delete panel;
		Answer({"/boot/home/mail/first"});
		// Still the one cancel from the block above: neither the deletion nor the late answer adds
		// a message.
		EXPECT_EQ(fWindow->Whats(), std::vector<uint32>{B_CANCEL});
	}
}

TEST_F(FilePanelTest, StayingPanelComesBackAfterAChoice)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget, &fMail, B_FILE_NODE, false, nullptr, nullptr, false,
		false);
	panel.Show();
	Pending();
	Answer({"/boot/home/mail/first"});
	ASSERT_TRUE(WaitUntil([&] { return fWindow->Whats().size() == 1; }));
	// With the last argument false a choice sends no cancel and the panel stays; Pending then
	// finds a new chooser without another Show.
	EXPECT_TRUE(panel.IsShowing());
	Pending();
	Answer({});
	ASSERT_TRUE(WaitUntil([&] { return fWindow->Whats().size() == 2; }));
	EXPECT_EQ(fWindow->Whats(), (std::vector<uint32>{B_REFS_RECEIVED, B_CANCEL}));
	EXPECT_FALSE(panel.IsShowing());
}
