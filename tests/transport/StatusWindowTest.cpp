/*
 * Drives the running application with the messages and clicks a user's actions would cause, then
 * judges the outcome by the files on the volume, the rows of the status window and the row states
 * kept by the recorder. A test posts its request to be_app_messenger, waits until the job has left
 * a trace, and then waits until no job is left before it compares folders. Jobs run alongside the
 * test, so changing state is polled rather than read once. Paused rows are what hold a transfer
 * still long enough to look at it. The closing test starts the application twice on one volume to
 * see the window's frame survive.
 */
#include <gtest/gtest.h>

#include "CPreferences.h"
#include "CoreTestSupport.h"
#include "StatusWindowTestSupport.h"

// The status window and its job rows through the application object: checks
// against a private Dovecot and folder transfers on the test's volume.

namespace {

const char* const kBigFolder = "/boot/home/mail/big";
const char* const kOtherFolder = "/boot/home/mail/other";
const char* const kTargetFolder = "/boot/home/mail/target";

// A folder of count small message files.
void
MakeFolderOfMessages(const char* folder, int count)
{
	// A failed ASSERT returns from this helper only, so the calling test runs on and fails later
	// on its own counts.
	ASSERT_EQ(B_OK, create_directory(folder, 0755));
	for (int i = 0; i < count; i++) {
		// The numbers are not padded. Tests that need one file rebuild this name, such as "message
		// 2".
		std::string name = "message " + std::to_string(i);
		MakeFile(folder, name.c_str(), "text/x-email", "Subject: " + name + "\r\n\r\nx\r\n");
	}
}

// Builds a request that names two folders and no single files, so the whole source is meant. The
// lookups use EXPECT because ASSERT cannot be used in a function that returns a value.
BMessage
MoveAll(const char* from, const char* to)
{
	BMessage move(MSG_MOVE_ALL_MESSAGES);
	entry_ref source, target;
	EXPECT_EQ(B_OK, get_ref_for_path(from, &source));
	EXPECT_EQ(B_OK, get_ref_for_path(to, &target));
	move.AddRef("SourceRef", &source);
	move.AddRef("DestRef", &target);
	return move;
}

}  // namespace

TEST_F(JobsTest, ACheckShowsItsRowWithProgressAndFilesEveryMessageOnce)
{
	// Five bodies of at least 4000 bytes each give the lower bound of 20000 that the bar's maximum
	// is held against below.
	DeliverMessages(5, 4000);
	entry_ref account = MakeAccount("alice");
	EXPECT_FALSE(StatusShown());
	RequestCheck(account);

	// The recorder notes the done message before the row handles it, so the row still exists at
	// this point. The wait for no jobs that follows covers its removal.
	ASSERT_TRUE(WaitUntil([&] { return !fRecorder->States(MSG_JOB_DONE).empty(); }));
	ASSERT_TRUE(WaitForNoJobs());
	// Both lists are sorted and keep duplicates, so equality rules out a missing message as well
	// as one filed twice.
	EXPECT_EQ(SubjectsIn(), ExpectedSubjects(5));

	std::vector<RowState> inits = fRecorder->States(MSG_JOB_INIT);
	ASSERT_EQ(inits.size(), 1u);
	// Until the check measures, the row says it is checking.
	EXPECT_EQ(inits[0].label, "Downloading Message:");
	// A recorded state is the row before the message took effect, so these are the texts the row
	// was created with, not those the init message brings.
	EXPECT_EQ(inits[0].trailingText, "Checking...");
	EXPECT_TRUE(inits[0].windowShown);
	EXPECT_TRUE(inits[0].serverStringShown);
	// BRect edges are inclusive: 0 to 350 by 0 to 50 covers 351 by 51 pixels.
	EXPECT_EQ(inits[0].frame, BRect(0, 0, 350, 50));
	EXPECT_EQ(inits[0].jobCount, 1);

	// The status lines of the dialogue, and a bar that filled.
	bool sawConnecting = false, sawRetrieving = false;
	// A line may stand for just a few messages, so each state is searched and one hit is enough.
	for (const RowState& state : fRecorder->States(MSG_JOB_PROGRESS)) {
		// rfind with position 0 can match only at the start, which makes it a prefix test.
		sawConnecting |= state.serverString.rfind("Connecting to server (alice@127.0.0.1)", 0) == 0;
		sawRetrieving |= state.serverString.rfind("Retrieving: ", 0) == 0;
	}
	EXPECT_TRUE(sawConnecting);
	EXPECT_TRUE(sawRetrieving);
	RowState done = fRecorder->States(MSG_JOB_DONE)[0];
	EXPECT_GT(done.maxValue, 5 * 4000);
	// The state was taken before the done message was handled, so progress alone has filled the
	// bar.
	EXPECT_EQ(done.value, done.maxValue);
	EXPECT_EQ(done.trailingText, "5 of 5");
	EXPECT_TRUE(done.windowShown);

	// The application counted them.
	EXPECT_TRUE(WaitUntil([] { return ReadInt32Attribute(AppFileRef(), "DownloadCount") == 5; }));

	// A second check finds nothing new, and shows the window again meanwhile.
	RequestCheck(account);
	// The recorder still holds the first check's states, so the second check is finished at two
	// done messages and its state is at index 1.
	ASSERT_TRUE(WaitUntil([&] { return fRecorder->States(MSG_JOB_DONE).size() == 2; }));
	ASSERT_TRUE(WaitForNoJobs());
	EXPECT_TRUE(fRecorder->States(MSG_JOB_DONE)[1].windowShown);
	EXPECT_EQ(SubjectsIn(), ExpectedSubjects(5));
	EXPECT_EQ(ReadInt32Attribute(AppFileRef(), "DownloadCount"), 5);
}

TEST_F(JobsTest, AWrongPasswordShowsAnErrorLineAndAnAlertAndLosesNothing)
{
	DeliverMessages(3);
	// The account's name differs from its user: MakeAccount enters alice as the user whatever the
	// file is called, and the alert names the user.
	entry_ref wrong = MakeAccount("alice wrong", "not the password");
	RequestCheck(wrong);

	BWindow* alert = Harness().WaitForWindow("alert", 20000000);
	ASSERT_NE(alert, nullptr);
	// The row has to be read before the alert is answered. Afterwards the job can end and take the
	// row with it, leaving this pointer dangling.
	CJobView* row = RowAt(0);
	ASSERT_NE(row, nullptr);
	EXPECT_EQ(RowText(row, "fServerString"), "-ERROR. There was an error sending the password.");
	ExpectAlert(Harness(), alert,
		"Error sending password.\n\nThe password for user: 'alice' was not accepted.\n\n"
		"Either the password is wrong, or the username is wrong.",
		"Ok", nullptr, B_STOP_ALERT);
	ClickButton(Harness(), AlertButton(alert, 0));
	ASSERT_TRUE(WaitForNoJobs());
	EXPECT_TRUE(SubjectsIn().empty());
	// The refused login has left all three messages on the server, ready for the second account.
	EXPECT_EQ(fServer.Messages("alice").size(), 3u);

	// Nothing was lost: the right password takes every message.
	entry_ref right = MakeAccount("alice right");
	RequestCheck(right);
	ASSERT_TRUE(WaitUntil([&] { return SubjectsIn().size() == 3; }));
	ASSERT_TRUE(WaitForNoJobs());
	EXPECT_EQ(SubjectsIn(), ExpectedSubjects(3));
}

TEST_F(JobsTest, ATransferRowPausesResumesAndStops)
{
	// Large enough that the move is still running when the clicks arrive. The ASSERT on moved
	// below catches a machine that is too fast for it.
	const int kCount = 800;
	MakeFolderOfMessages(kBigFolder, kCount);
	ASSERT_EQ(B_OK, create_directory(kTargetFolder, 0755));
	BMessage move = MoveAll(kBigFolder, kTargetFolder);
	be_app_messenger.SendMessage(&move);

	// A move of more than 10 messages shows the window.
	ASSERT_TRUE(WaitUntil([&] { return RowCount() == 1 && StatusShown(); }));
	CJobView* row = RowAt(0);
	// A bar above 0 means progress has been handled, and the init message with the To and From
	// texts came before it.
	ASSERT_TRUE(WaitUntil([&] { return RowValue(row) > 0; }));
	EXPECT_EQ(RowText(row, "fTo"), "To: target");
	EXPECT_EQ(RowText(row, "fFrom"), "From: big");
	EXPECT_TRUE(RowViewShown(row, "fTo"));
	EXPECT_FALSE(RowViewShown(row, "fServerString"));

	ClickInRow(row, "fPauseButton");
	// The click is handled in the window's own time, so the row is read only after the application
	// has come to rest.
	ASSERT_TRUE(Harness().WaitForIdle());
	EXPECT_TRUE(RowViewShown(row, "fStatusString"));
	EXPECT_EQ(RowText(row, "fStatusString"), "Paused: click to resume or stop");
	EXPECT_FALSE(RowViewShown(row, "fTo"));
	EXPECT_FALSE(RowViewShown(row, "fFrom"));
	// The message in flight when the pause came still lands.
	int32 moved = CountEntries(kTargetFolder);
	// Waits until two counts 20 ms apart agree, for at most 100 rounds or about two seconds.
	for (int i = 0; i < 100; i++) {
		snooze(20000);
		int32 now = CountEntries(kTargetFolder);
		if (now == moved)
			break;
		moved = now;
	}
	ASSERT_LT(moved, kCount) << "the move was over before it could be paused";
	// A job that ignored the pause would move more files in these 300 ms and change the count.
	snooze(300000);
	EXPECT_EQ(CountEntries(kTargetFolder), moved);
	// A message is in one folder or the other, so the sum stays at 800 however far the move got.
	EXPECT_EQ(CountEntries(kTargetFolder) + CountEntries(kBigFolder), kCount);

	// Resumed, it goes on.
	ClickInRow(row, "fPauseButton");
	ASSERT_TRUE(WaitUntil([&] { return CountEntries(kTargetFolder) > moved; }));
	EXPECT_FALSE(RowViewShown(row, "fStatusString"));
	EXPECT_TRUE(RowViewShown(row, "fTo"));

	// Paused again and stopped: it ends before its next message.
	ClickInRow(row, "fPauseButton");
	ASSERT_TRUE(Harness().WaitForIdle());
	moved = CountEntries(kTargetFolder);
	ClickInRow(row, "fStopButton");
	ASSERT_TRUE(WaitForNoJobs());
	// One message may be under way when the count is taken: with 240 counted, 240 or 241 passes
	// and 242 fails.
	EXPECT_LE(CountEntries(kTargetFolder), moved + 1);
	EXPECT_LT(CountEntries(kTargetFolder), kCount);
	EXPECT_EQ(CountEntries(kTargetFolder) + CountEntries(kBigFolder), kCount);
}

TEST_F(JobsTest, RowsStackAndTheWindowGrowsAndShrinksByFiftyOnePixels)
{
	MakeFolderOfMessages(kBigFolder, 800);
	MakeFolderOfMessages(kOtherFolder, 800);
	ASSERT_EQ(B_OK, create_directory(kTargetFolder, 0755));
	BRect saved;
	ASSERT_TRUE(fStatus->Lock());
	saved = fStatus->Frame();
	fStatus->Unlock();
	// The window is already one row high while it has no row, so the first row adds no height.
	EXPECT_EQ(saved, BRect(100, 100, 450, 150));

	BMessage first = MoveAll(kBigFolder, kTargetFolder);
	be_app_messenger.SendMessage(&first);
	// The first move must be under way and paused before the second is sent. Otherwise it could
	// finish early and the two rows would never be seen together.
	ASSERT_TRUE(WaitUntil([&] { return RowCount() == 1 && RowValue(RowAt(0)) > 0; }));
	CJobView* firstRow = RowAt(0);
	ClickInRow(firstRow, "fPauseButton");
	BMessage second = MoveAll(kOtherFolder, kTargetFolder);
	be_app_messenger.SendMessage(&second);
	ASSERT_TRUE(WaitUntil([&] { return RowCount() == 2 && RowValue(RowAt(1)) > 0; }));
	CJobView* secondRow = RowAt(1);
	ClickInRow(secondRow, "fPauseButton");
	ASSERT_TRUE(Harness().WaitForIdle());

	ASSERT_TRUE(fStatus->Lock());
	// With inclusive edges the second row starts at 51, one past the first row's 50, so the height
	// goes from 50 to 101.
	EXPECT_EQ(fStatus->Frame().Height(), saved.Height() + 51);
	EXPECT_EQ(firstRow->Frame(), BRect(0, 0, 350, 50));
	EXPECT_EQ(secondRow->Frame(), BRect(0, 51, 350, 101));
	EXPECT_EQ(fStatus->JobCount(), 2);
	fStatus->Unlock();
	qbtest::Image shown = Harness().Snapshot(fStatus);
	// A height of 101 between inclusive edges is 102 rows of pixels.
	EXPECT_EQ(shown.Height(), 102);

	// The first goes: the second moves up and the window shrinks back.
	ClickInRow(firstRow, "fStopButton");
	// The first row is gone after this wait, so firstRow must not be used any more.
	ASSERT_TRUE(WaitUntil([&] { return RowCount() == 1; }));
	ASSERT_TRUE(Harness().WaitForIdle());
	ASSERT_TRUE(fStatus->Lock());
	EXPECT_EQ(fStatus->Frame(), saved);
	EXPECT_EQ(secondRow->Frame(), BRect(0, 0, 350, 50));
	EXPECT_FALSE(fStatus->IsHidden());
	fStatus->Unlock();

	ClickInRow(secondRow, "fStopButton");
	ASSERT_TRUE(WaitForNoJobs());
	ASSERT_TRUE(fStatus->Lock());
	// Losing the last row hides the window but takes no height away, as it was at its smallest
	// already.
	EXPECT_EQ(fStatus->Frame(), saved);
	fStatus->Unlock();
	// Stopped moves leave their remaining files in the source folders, so the three counts still
	// add up to twice 800.
	EXPECT_EQ(CountEntries(kTargetFolder) + CountEntries(kBigFolder)
		+ CountEntries(kOtherFolder), 1600);
}

TEST_F(JobsTest, AMoveOfTenMessagesStaysOutOfSight)
{
	// Ten is the largest move that stays hidden; the window shows from eleven on.
	MakeFolderOfMessages(kBigFolder, 10);
	ASSERT_EQ(B_OK, create_directory(kTargetFolder, 0755));
	BMessage move = MoveAll(kBigFolder, kTargetFolder);
	be_app_messenger.SendMessage(&move);
	ASSERT_TRUE(WaitUntil([&] { return CountEntries(kTargetFolder) == 10; }));
	ASSERT_TRUE(WaitForNoJobs());
	ASSERT_EQ(fRecorder->States(MSG_JOB_DONE).size(), 1u);
	// Covers the init, progress and done states alike, so a window shown for a moment in between
	// would be caught if a message arrived then.
	for (const RowState& state : fRecorder->States())
		EXPECT_FALSE(state.windowShown);
	EXPECT_EQ(fRecorder->States(MSG_JOB_DONE)[0].trailingText, "10 of 10");
	EXPECT_EQ(fRecorder->States(MSG_JOB_DONE)[0].label, "Moving: ");
}

TEST_F(JobsTest, AStoppedCheckLosesAndRepeatsNothing)
{
	const int kCount = 150;
	// 150 messages of 60000 bytes make about 9 MB, which keeps the check busy long enough to be
	// stopped midway.
	DeliverMessages(kCount, 60000);
	entry_ref account = MakeAccount("alice");
	RequestCheck(account);
	ASSERT_TRUE(WaitUntil([&] { return RowCount() == 1; }));
	CJobView* row = RowAt(0);
	// A check cannot be paused.
	ClickInRow(row, "fPauseButton");
	// Messages still arrive after the pause click, so the click held nothing up. Waiting for the
	// first one also makes the stop land in the middle of the check.
	ASSERT_TRUE(WaitUntil([&] { return !SubjectsIn().empty(); }));
	EXPECT_FALSE(RowViewShown(row, "fStatusString"));
	ClickInRow(row, "fStopButton");
	ASSERT_TRUE(WaitForNoJobs());
	size_t taken = SubjectsIn().size();
	EXPECT_LT(taken, (size_t)kCount) << "the check was over before it could be stopped";

	// The next check takes the rest, and nothing twice.
	RequestCheck(account);
	// The stopped check has sent a done message too, so the full one is the second. It gets a
	// minute because most of the messages may still be to come.
	ASSERT_TRUE(WaitUntil([&] { return fRecorder->States(MSG_JOB_DONE).size() == 2; }, 60000000));
	ASSERT_TRUE(WaitForNoJobs());
	EXPECT_EQ(SubjectsIn(), ExpectedSubjects(kCount));
}

TEST_F(JobsTest, QuittingWaitsForARunningJob)
{
	const int kCount = 800;
	MakeFolderOfMessages(kBigFolder, kCount);
	ASSERT_EQ(B_OK, create_directory(kTargetFolder, 0755));
	BMessage move = MoveAll(kBigFolder, kTargetFolder);
	be_app_messenger.SendMessage(&move);
	ASSERT_TRUE(WaitUntil([&] { return RowCount() == 1 && RowValue(RowAt(0)) > 0; }));
	CJobView* row = RowAt(0);
	ClickInRow(row, "fPauseButton");
	ASSERT_TRUE(Harness().WaitForIdle());
	ASSERT_LT(CountEntries(kTargetFolder), kCount) << "the move was over before it could be paused";

	// The steps are copied into a local vector first, so that begin and end belong to the same
	// list while the application may be adding to it.
	auto hasStep = [&](const char* step) {
		std::vector<std::string> steps = fRun->Record().Steps();
		return std::find(steps.begin(), steps.end(), step) != steps.end();
	};
	be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	// This step is reached while the job is still paused, and the step after it has to wait until
	// the job has ended.
	ASSERT_TRUE(WaitUntil([&] { return hasStep("quit status window"); }));
	snooze(300000);
	EXPECT_FALSE(hasStep("quit settings windows")) << "the quit did not wait for the job";
	EXPECT_FALSE(fRun->Record().IsGone());

	// The job goes on and ends; then the quit goes on.
	ClickInRow(row, "fPauseButton");
	// From here on the row and its window may be gone, so just the folders, the run's record and
	// the saved preferences are read.
	ASSERT_TRUE(WaitUntil([&] { return hasStep("quit settings windows"); }, 60000000));
	EXPECT_EQ(CountEntries(kTargetFolder), kCount);
	EXPECT_EQ(CountEntries(kBigFolder), 0);
	ASSERT_TRUE(WaitUntil([&] { return fRun->Record().IsGone(); }));

	// The frame was saved once the row had gone: at its height for one row.
	CPreferences preferences;
	// A separate preferences object reads what the application wrote to the volume when it quit.
	ASSERT_EQ(B_OK, preferences.SetPath(PREF_GENERAL_PATH));
	BRect frame;
	ASSERT_EQ(B_OK, preferences.FindRect(PREF_STATUS_WINDOW_FRAME, &frame));
	EXPECT_EQ(frame, BRect(100, 100, 450, 150));
}

TEST_F(JobsTest, DeletingAndEmptyingGoToTheTrashAndACopyShowsTheWindow)
{
	const char* box = "/boot/home/mail/box";
	MakeFolderOfMessages(box, 3);
	ASSERT_EQ(B_OK, create_directory(kTargetFolder, 0755));
	entry_ref boxRef, targetRef;
	ASSERT_EQ(B_OK, get_ref_for_path(box, &boxRef));
	ASSERT_EQ(B_OK, get_ref_for_path(kTargetFolder, &targetRef));
	auto refOf = [&](int i) {
		entry_ref ref;
		EXPECT_EQ(B_OK, get_ref_for_path((std::string(box) + "/message " + std::to_string(i))
			.c_str(), &ref));
		return ref;
	};

	// The application adds the Trash as the target of a delete.
	BMessage remove(MSG_DELETE_MESSAGES);
	remove.AddRef("SourceRef", &boxRef);
	entry_ref first = refOf(0), second = refOf(1);
	remove.AddRef("refs", &first);
	remove.AddRef("refs", &second);
	be_app_messenger.SendMessage(&remove);
	ASSERT_TRUE(WaitUntil([&] { return fRecorder->States(MSG_JOB_DONE).size() == 1; }));
	ASSERT_TRUE(WaitForNoJobs());
	// Two of the three messages are in the trash now, which leaves "message 2" for the copy.
	EXPECT_EQ(CountEntries(TRASH_DIR_PATH), 2);
	EXPECT_EQ(fRecorder->States(MSG_JOB_DONE)[0].label, "Deleting: ");
	// Two items are below the limit for showing the window. The copy further down shows it for a
	// single item.
	EXPECT_FALSE(fRecorder->States(MSG_JOB_DONE)[0].windowShown);

	BMessage copy(MSG_COPY_MESSAGES);
	copy.AddRef("SourceRef", &boxRef);
	copy.AddRef("DestRef", &targetRef);
	entry_ref third = refOf(2);
	copy.AddRef("refs", &third);
	be_app_messenger.SendMessage(&copy);
	ASSERT_TRUE(WaitUntil([&] { return fRecorder->States(MSG_JOB_DONE).size() == 2; }));
	ASSERT_TRUE(WaitForNoJobs());
	EXPECT_EQ(fRecorder->States(MSG_JOB_DONE)[1].label, "Copying: ");
	EXPECT_TRUE(fRecorder->States(MSG_JOB_DONE)[1].windowShown);
	EXPECT_EQ(CountEntries(kTargetFolder), 1);

	// Emptying asks first.
	BMessage empty(MSG_EMPTY_FOLDER);
	empty.AddRef("SourceRef", &boxRef);
	be_app_messenger.SendMessage(&empty);
	BWindow* alert = Harness().WaitForWindow("alert");
	ASSERT_NE(alert, nullptr);
	ClickButton(Harness(), AlertButton(alert, 0));
	ASSERT_TRUE(WaitUntil([&] { return fRecorder->States(MSG_JOB_DONE).size() == 3; }));
	ASSERT_TRUE(WaitForNoJobs());
	EXPECT_EQ(CountEntries(box), 0);
	// The two deleted earlier and the one left in the box make three. The copy had left its
	// original there to be emptied.
	EXPECT_EQ(CountEntries(TRASH_DIR_PATH), 3);
}

TEST(StatusWindow, StartsHiddenAtItsSavedFrameAndCannotBeClosed)
{
	// Declared outside the inner block so that it outlives the first run. The frame is saved when
	// that run ends and has to be there for the second.
	TemporaryVolume volume;
	{
		AppRun run;
		CStatusWindow* status
			= dynamic_cast<CStatusWindow*>(run.Harness().FindWindow("Quillbrook Status"));
		ASSERT_NE(status, nullptr);
		ASSERT_TRUE(status->Lock());
		EXPECT_TRUE(status->IsHidden());
		EXPECT_EQ(status->Frame(), BRect(100, 100, 450, 150));
		// Masking first lets other flags be set on the window without failing the test.
		EXPECT_EQ(status->Flags() & (B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_RESIZABLE
			| B_AVOID_FRONT | B_AVOID_FOCUS), B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_RESIZABLE
			| B_AVOID_FRONT | B_AVOID_FOCUS);
		EXPECT_EQ(status->JobCount(), 0);
		status->MoveTo(BPoint(300, 400));
		status->Unlock();
	}
	// Its frame at the last quit is where it starts.
	AppRun run;
	BWindow* status = run.Harness().FindWindow("Quillbrook Status");
	ASSERT_NE(status, nullptr);
	ASSERT_TRUE(status->Lock());
	// The move changed the corner only: 300 + 350 gives 650 and 400 + 50 gives 450.
	EXPECT_EQ(status->Frame(), BRect(300, 400, 650, 450));
	EXPECT_TRUE(status->IsHidden());
	status->Unlock();
}
