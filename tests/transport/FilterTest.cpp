/*
 * Runs mail checks against a local Dovecot POP3 server and verifies what the filter actions do to
 * the arriving messages. The fixture starts the server and makes one account; a test then writes
 * filter files, delivers messages and checks the account, in that order. Move and copy are
 * observed as request messages collected by fRecorder. Launch and sound are observed through a
 * shell script that logs how it was called, and alerts by looking at the application's windows.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "CFilterLooper.h"
#include "CTransferJob.h"
#include "DovecotServer.h"
#include "MimeType.h"
#include "TransportTestSupport.h"
#include "Window.h"

namespace {

const char* const kDate = "Sat, 5 Dec 2026 12:00:00 +0000";
const int32 kSubjectRow = 5;   // "Subject" in the attribute menu
const int32 kContainsRow = 0;  // "Contains" in the operator menu

// Filters applied to the mail of a real check.
class Filters : public TransportTest {
protected:
	void SetUp() override
	{
		TransportTest::SetUp();
		fServer.AddUser("alice", "secret");
		std::string error;
		ASSERT_TRUE(fServer.Start(&error)) << error;
		AccountOptions options;
		// The account needs the port the server listens on, so it is made after the server has
		// started.
		options.port = fServer.Pop3Port();
		fAccount = MakeAccount("Home", options);
	}

	void TearDown() override
	{
		// The server is stopped before the base fixture goes, the reverse of the order in SetUp.
		fServer.Stop();
		TransportTest::TearDown();
	}

	// A filter file as the filter editor writes it: a subject row and an
	// action.
	entry_ref MakeFilter(const char* name, const char* subjectContains, int32 action,
		const std::string& value)
	{
		BDirectory filters(PREF_FILTERS_PATH);
		entry_ref ref;
		// EXPECT is used because ASSERT macros return without a value and do not compile in a
		// function that returns one. After a failure the caller still gets the ref, so look at the
		// first failure reported.
		EXPECT_EQ(B_OK, CreateQueryEntryFile(&filters, name, kFILTER_MIME, &ref));
		CriteriaRow row;
		row.attribute = kSubjectRow;
		row.criteria = kContainsRow;
		row.value = subjectContains;
		BMessage fields;
		fields.AddInt32("ACTION_MENU", action);
		fields.AddString("ACTION_VALUE", value.c_str());
		EXPECT_EQ(B_OK, WriteQueryEntry(ref, MAIL_CRITERIA, {row}, &fields));
		return ref;
	}

	void Deliver(int number, const std::string& subject)
	{
		ASSERT_TRUE(fServer.Deliver("alice", "f" + std::to_string(number),
			MakeMessage("boss@example.org", subject, kDate)));
	}

	// Compares the whole subject and takes the first match. Without a match it returns an empty
	// ref, which makes a later comparison with a real ref fail.
	entry_ref MessageWithSubject(const char* folder, const std::string& subject)
	{
		for (const entry_ref& ref : MessagesIn(folder)) {
			if (StringAttribute(ref, "MAIL:subject") == subject)
				return ref;
		}
		return entry_ref();
	}

	// A shell script in the volume that appends its arguments, one per
	// line, to a file.
	std::string MakeRecorder(const std::string& bootPath, const std::string& recordFile)
	{
		std::string real = fVolume->Real(bootPath);
		std::ofstream script(real);
		// printf repeats its format for every argument, so a run without arguments adds one line,
		// the script's own path, and a run with one argument adds two. The record path stands in
		// single quotes and must not contain one itself.
		script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> '" << recordFile << "'\n";
		script.close();
		chmod(real.c_str(), 0755);
		return real;
	}

	// Polls up to 500 times with 10 ms between tries, about five seconds. It counts line feeds, so
	// a last line still being written is not accepted. The whole file is returned, or an empty
	// string when the time runs out.
	static std::string WaitForFile(const std::string& path, size_t lines = 1)
	{
		for (int i = 0; i < 500; i++) {
			std::ifstream file(path);
			std::stringstream text;
			text << file.rdbuf();
			std::string contents = text.str();
			if ((size_t)std::count(contents.begin(), contents.end(), '\n') >= lines)
				return contents;
			snooze(10000);
		}
		return std::string();
	}

	int32 CountAlerts()
	{
		int32 count = 0;
		// The window list may be walked only while the application is locked. A failed lock gives
		// -1, which no expected count equals.
		if (!be_app->Lock())
			return -1;
		for (int32 i = 0; BWindow* window = be_app->WindowAt(i); i++) {
			if (strcmp(window->Title(), "alert") == 0)
				count++;
		}
		be_app->Unlock();
		return count;
	}

	DovecotServer fServer;
	entry_ref fAccount;
};

// The invoice subject satisfies all three filters, since it also contains an "e", yet it must
// cause one move and no copy. "Hello there" matches the third filter alone and "No match" has no
// "e", which leaves exactly one copy.
TEST_F(Filters, TheFirstMatchingFilterActsAndEndsTheChain)
{
	ASSERT_EQ(B_OK, create_directory("/boot/home/mail/Invoices", 0755));
	ASSERT_EQ(B_OK, create_directory("/boot/home/mail/Archive", 0755));
	MakeFilter("1 move invoices", "invoice", kFILTER_MOVE, "/boot/home/mail/Invoices");
	MakeFilter("2 copy invoices", "invoice", kFILTER_COPY, "/boot/home/mail/Archive");
	MakeFilter("3 copy the rest", "e", kFILTER_COPY, "/boot/home/mail/Archive");
	Deliver(1, "Your invoice for December");
	Deliver(2, "Hello there");
	Deliver(3, "No match");
	CheckAccount(fAccount);
	ASSERT_TRUE(fApp->WaitForIdle());

	std::vector<BMessage> moves = fRecorder->Received(MSG_MOVE_MESSAGES);
	std::vector<BMessage> copies = fRecorder->Received(MSG_COPY_MESSAGES);
	ASSERT_EQ(1u, moves.size());
	ASSERT_EQ(1u, copies.size());
	// The filter has only asked for the move, so the invoice is still found in the incoming folder
	// here. It leaves when the transfer job below runs.
	entry_ref invoice = MessageWithSubject(MAIL_IN_DIR_PATH, "Your invoice for December");
	entry_ref hello = MessageWithSubject(MAIL_IN_DIR_PATH, "Hello there");
	entry_ref moved;
	ASSERT_EQ(B_OK, moves[0].FindRef("refs", &moved));
	EXPECT_EQ(invoice, moved);
	entry_ref folder;
	ASSERT_EQ(B_OK, moves[0].FindRef("DestRef", &folder));
	EXPECT_STREQ("Invoices", folder.name);
	entry_ref copied;
	ASSERT_EQ(B_OK, copies[0].FindRef("refs", &copied));
	EXPECT_EQ(hello, copied);

	// The application hands the request to a transfer job.
	TestJobRow* row = new TestJobRow;
	{
		CTransferJob job(&moves[0], row);
		ASSERT_EQ(B_OK, job.Start());
		ASSERT_TRUE(row->WaitForDone());
	}
	// The job went out of scope with the block above, so the row is disposed of after the job that
	// reports to it.
	TestJobRow::Dispose(row);
	EXPECT_EQ(1u, MessagesIn("/boot/home/mail/Invoices").size());
	EXPECT_EQ(2u, MessagesIn(MAIL_IN_DIR_PATH).size());
}

// Both subjects contain an "e", so the third filter would copy them if the chain went on. No copy
// request therefore shows that the earlier match ended it.
TEST_F(Filters, DoNothingAndAMissingFolderStillEndTheChain)
{
	MakeFilter("1 nothing", "quiet", kFILTER_DO_NOTHING, "");
	MakeFilter("2 gone", "gone", kFILTER_MOVE, "/boot/home/mail/Deleted Since");
	MakeFilter("3 copy all", "e", kFILTER_COPY, "/boot/home/mail");
	Deliver(1, "keep quiet");
	Deliver(2, "folder gone");
	CheckAccount(fAccount);
	ASSERT_TRUE(fApp->WaitForIdle());
	EXPECT_TRUE(fRecorder->Received(MSG_COPY_MESSAGES).empty());
	std::vector<BMessage> moves = fRecorder->Received(MSG_MOVE_MESSAGES);
	ASSERT_EQ(1u, moves.size());
	// The move is still requested for a folder that does not exist, but the request names no
	// destination.
	EXPECT_FALSE(moves[0].HasRef("DestRef"));
}

TEST_F(Filters, LaunchRunsTheProgramItselfOncePerCheck)
{
	ASSERT_EQ(B_OK, create_directory("/boot/home/bin", 0755));
	std::string record = fVolume->Real("/boot/home/launched.txt");
	// Shell metacharacters in the path would run commands through a shell.
	std::string program = "/boot/home/bin/notify $(touch PWNED); `touch PWNED2` & 'x'.sh";
	std::string real = MakeRecorder(program, record);
	MakeFilter("launch", "news", kFILTER_LAUNCH, program);
	Deliver(1, "news one");
	Deliver(2, "news two");
	CheckAccount(fAccount);

	std::string launched = WaitForFile(record);
	EXPECT_EQ(real + "\n", launched);
	// Gives a wrongly started second run 100 ms to write its line. Without the pause the next read
	// could pass too early.
	snooze(100000);
	// Once per check, however many messages matched.
	EXPECT_EQ(real + "\n", WaitForFile(record));
	EXPECT_NE(0, access(fVolume->Real("/boot/home/PWNED").c_str(), F_OK));
	EXPECT_NE(0, access("PWNED", F_OK));
	EXPECT_NE(0, access("PWNED2", F_OK));

	Deliver(3, "news three");
	CheckAccount(fAccount);
	// The first check already left one line in the file, so the wait has to be for two.
	EXPECT_EQ(real + "\n" + real + "\n", WaitForFile(record, 2));
}

TEST_F(Filters, SoundOpensWithTheProgramOfItsType)
{
	ASSERT_EQ(B_OK, create_directory("/boot/home/bin", 0755));
	std::string record = fVolume->Real("/boot/home/played.txt");
	std::string player = MakeRecorder("/boot/home/bin/player", record);
	ASSERT_EQ(B_OK, BMimeType("audio/x-test-chime").SetPreferredApp(player.c_str()));
	entry_ref sound = MakeFile("/boot/home/chime.snd", "audio/x-test-chime");
	(void)sound;
	MakeFilter("sound", "ring", kFILTER_SOUND, "/boot/home/chime.snd");
	Deliver(1, "ring ring");
	CheckAccount(fAccount);
	// The player is called with one argument, the sound file, so the record holds the script's
	// path and then the file's path.
	EXPECT_EQ(player + "\n" + fVolume->Real("/boot/home/chime.snd") + "\n",
		WaitForFile(record, 2));
}

TEST_F(Filters, AnAlertShowsOncePerCheckAndDoesNotWait)
{
	MakeFilter("alert", "urgent", kFILTER_ALERT, "Urgent mail has arrived.");
	Deliver(1, "urgent 1");
	Deliver(2, "urgent 2");
	Deliver(3, "urgent 3");
	// The check ends while the alert is still up.
	CheckAccount(fAccount);
	BWindow* alert = fApp->WaitForWindow("alert");
	ASSERT_NE(nullptr, alert);
	EXPECT_EQ(B_INFO_ALERT, static_cast<BAlert*>(alert)->Type());
	EXPECT_EQ(1, CountAlerts());
	EXPECT_EQ(3u, MessagesIn(MAIL_IN_DIR_PATH).size());
	fApp->PressKey(B_ENTER);
	ASSERT_TRUE(fApp->WaitForIdle());
	EXPECT_EQ(0, CountAlerts());

	// The limit is per check: after the first alert is dismissed, a new check with a match shows
	// one again.
	Deliver(4, "urgent 4");
	CheckAccount(fAccount);
	ASSERT_NE(nullptr, fApp->WaitForWindow("alert"));
	EXPECT_EQ(1, CountAlerts());
	fApp->PressKey(B_ENTER);
	ASSERT_TRUE(fApp->WaitForIdle());
}

}  // namespace
