/*
 * Runs mail checks against a fake POP3 server that drops, stalls, refuses or misreports, and then
 * compares what is left behind: the files in the in folder, the UIDLs stored with the account and
 * the messages still on the server. A case sets its fault on fServer, starts a check with an
 * account made from Options, and measures the folder against the texts that SetUp kept in fTexts.
 * Several cases then check a second time, to show that what was missed is fetched and what was
 * filed is not filed again.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <sys/resource.h>

#include "CUIDLStore.h"
#include "FakePOPServer.h"
#include "TransportTestSupport.h"

namespace {

const char* const kDate = "Thu, 3 Dec 2026 09:15:00 +0000";

// The check against a server that misbehaves on purpose.
class POPFault : public TransportTest {
protected:
	void SetUp() override
	{
		TransportTest::SetUp();
		fServer = std::make_unique<FakePOPServer>();
		ASSERT_NE(0, fServer->Port());
		// Cases that loop over variants call SetUp again on the same object, so the texts of the
		// earlier round have to go first.
		fTexts.clear();
		for (int i = 1; i <= 3; i++) {
			std::string body;
			// Bodies come to 4490 bytes each (10 lines of 21 bytes, 90 of 22 and 100 of 23), far
			// more than the sizes the cases below put into LIST.
			for (int line = 0; line < 200; line++)
				body += "Line " + std::to_string(line) + " of message " + std::to_string(i) + "\r\n";
			fTexts.push_back(MakeMessage("sender@example.org", "Fault " + std::to_string(i), kDate,
				body));
			fServer->Add("uidl-" + std::to_string(i), fTexts.back());
		}
	}

	AccountOptions Options(bool deleteFromServer = false)
	{
		AccountOptions options;
		options.port = fServer->Port();
		options.deleteFromServer = deleteFromServer;
		return options;
	}

	// Opens a store of its own on the account, so the result is what the check left there. A
	// failed open is reported but does not end the case.
	std::map<std::string, std::string> Stored(const entry_ref& account)
	{
		CUIDLStore store;
		EXPECT_EQ(B_OK, store.Open(account));
		std::unordered_map<std::string, std::string> entries;
		store.Read(&entries);
		return std::map<std::string, std::string>(entries.begin(), entries.end());
	}

	// Each message once, whole, and nothing else in the folder.
	void ExpectFiledOnce(const std::vector<int>& numbers)
	{
		// A multiset, not a set, so that a message filed twice shows up as a difference.
		std::multiset<std::string> contents;
		for (const entry_ref& ref : MessagesIn(MAIL_IN_DIR_PATH))
			contents.insert(Contents(ref));
		std::multiset<std::string> expected;
		// Message numbers start at 1 and fTexts at 0. A filed message is the text as served plus
		// one zero byte.
		for (int number : numbers)
			expected.insert(fTexts[number - 1] + std::string(1, '\0'));
		EXPECT_EQ(expected, contents);
		// Counts the names in the folder too, so a stray file fails the case even if its contents
		// were not compared above.
		EXPECT_EQ(numbers.size(), NamesIn(MAIL_IN_DIR_PATH).size()) << "leftover files";
	}

	std::unique_ptr<FakePOPServer> fServer;
	std::vector<std::string> fTexts;
};

TEST_F(POPFault, ALineDroppedInTheMiddleOfAMessageLeavesNoHalfOfIt)
{
	for (bool deleteFromServer : {false, true}) {
		SCOPED_TRACE(deleteFromServer ? "delete from server" : "leave on server");
		// The framework has already called SetUp once and will call TearDown at the end, so each
		// round first undoes the setup before it and then makes its own.
		TearDown();
		SetUp();
		fServer->DropDuringRetr(2, 700);
		entry_ref account = MakeAccount("Home", Options(deleteFromServer));
		TestJobRow* row;
		// Whoever asks for the row reads its errors first and then has to give it to Dispose.
		CheckAccount(account, &row);
		EXPECT_EQ(std::vector<std::string>{
			"-ERROR. There was an error attempting to retrieving a message."}, row->Errors());
		TestJobRow::Dispose(row);
		// The first message is filed and recorded, the second is not there
		// at all, and the server (which never saw QUIT) keeps everything.
		ExpectFiledOnce({1});
		std::map<std::string, std::string> stored = Stored(account);
		ASSERT_EQ(1u, stored.size());
		EXPECT_EQ(1u, stored.count("uidl-1"));
		EXPECT_EQ(3u, fServer->Remaining().size());
		// The broken check reports no count of received mail, although one message was filed.
		EXPECT_TRUE(fRecorder->Received(MSG_RECEIVED_COUNT).empty());

		// Nothing is reset on the server, so the drop must strike only once. Message 1 is known
		// from the store and is not fetched again, which leaves 2 and 3 to take.
		CheckAccount(account);
		ExpectFiledOnce({1, 2, 3});
		// With deletion on, message 1 has to go from the server as well, though this check did not
		// fetch it, and the store keeps no entries for messages that are gone.
		if (deleteFromServer) {
			EXPECT_TRUE(fServer->Remaining().empty());
			EXPECT_TRUE(Stored(account).empty());
		} else {
			EXPECT_EQ(3u, fServer->Remaining().size());
			EXPECT_EQ(3u, Stored(account).size());
		}
	}
}

TEST_F(POPFault, AStoppedCheckEndsAtOnceAndLosesNothing)
{
	fServer->StallDuringRetr(2, 500);
	entry_ref account = MakeAccount("Home", Options());
	CPOPDaemon* daemon = nullptr;
	TestJobRow* row = StartAccountCheck(account, &daemon);
	// Without this wait the stop could arrive before the second message is under way, and the case
	// would test something else.
	ASSERT_TRUE(fServer->WaitForStall());
	// The row's stop button reaches the client directly.
	BMessenger(daemon).SendMessage(MSG_JOB_STOP);
	ASSERT_TRUE(row->WaitForDone());
	// Leaves 50 ms for a second done message, which would make the count below 2.
	snooze(50000);
	EXPECT_EQ(1, row->CountDone());
	TestJobRow::Dispose(row);
	ExpectFiledOnce({1});
	EXPECT_EQ(1u, Stored(account).size());

	CheckAccount(account);
	ExpectFiledOnce({1, 2, 3});
}

TEST_F(POPFault, ListingsThatDisagreeWithStatLoseNothing)
{
	// An empty listLines leaves the server's own LIST reply in place, and -1 is passed where no
	// false count is wanted.
	struct Case {
		const char* name;
		int statCount;
		std::vector<std::string> listLines;
		std::vector<int> filed;
	} cases[] = {
		// STAT says three, LIST knows two: the third has no size and stays.
		{"short list", 3, {"1 100", "2 100"}, {1, 2}},
		// STAT says two: the third, listed, is not taken this time.
		{"short stat", 2, {}, {1, 2}},
		// Sizes listed out of order are read by message number.
		{"shuffled", -1, {"3 100", "1 100", "2 100"}, {1, 2, 3}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		SetUp();
		fServer->SetStatCount(c.statCount);
		if (!c.listLines.empty())
			fServer->SetListLines(c.listLines);
		entry_ref account = MakeAccount("Home", Options());
		TestJobRow* row;
		CheckAccount(account, &row);
		EXPECT_TRUE(row->Errors().empty());
		TestJobRow::Dispose(row);
		// The sizes given to LIST are 100 while the real messages are over 4490 bytes, so this
		// also shows that a wrong size does not cut a message short.
		ExpectFiledOnce(c.filed);
		// Only what was taken counts as taken.
		std::map<std::string, std::string> stored = Stored(account);
		EXPECT_EQ(c.filed.size(), stored.size());
		for (int number : c.filed)
			EXPECT_EQ(1u, stored.count("uidl-" + std::to_string(number)));
		EXPECT_EQ(3u, fServer->Remaining().size());
	}
}

TEST_F(POPFault, ARetrRefusedEndsTheAccountWithWhatWasTakenKept)
{
	// The listings promise a fourth message the server does not have.
	fServer->SetStatCount(4);
	// LIST and UIDL have to name the fourth message too. With STAT alone it would have no size and
	// be passed over, as in the short list case, and no RETR would be refused.
	fServer->SetListLines({"1 100", "2 100", "3 100", "4 100"});
	fServer->SetUidlLines({"1 uidl-1", "2 uidl-2", "3 uidl-3", "4 uidl-4"});
	entry_ref account = MakeAccount("Home", Options(true));
	TestJobRow* row = StartAccountCheck(account);
	// The refusal brings up an alert that is answered while the check runs, so starting the check
	// and waiting for it are separate steps here.
	AnswerAlert(B_STOP_ALERT);
	ASSERT_TRUE(row->WaitForDone());
	EXPECT_EQ(std::vector<std::string>{
		"-ERROR. There was an error attempting to retrieving a message."}, row->Errors());
	TestJobRow::Dispose(row);
	ExpectFiledOnce({1, 2, 3});
	// Without QUIT nothing was deleted; the next check deletes the three
	// without taking them again.
	EXPECT_EQ(3u, fServer->Remaining().size());
	fServer->SetStatCount(-1);
	fServer->SetListLines({"1 100", "2 100", "3 100"});
	fServer->SetUidlLines({"1 uidl-1", "2 uidl-2", "3 uidl-3"});
	CheckAccount(account);
	ExpectFiledOnce({1, 2, 3});
	EXPECT_TRUE(fServer->Remaining().empty());
}

TEST_F(POPFault, AServerWithoutUidlGetsEverythingEveryTimeAndTheStoreStaysAlone)
{
	fServer->RefuseUidl();
	entry_ref account = MakeAccount("Home", Options());
	CheckAccount(account);
	ExpectFiledOnce({1, 2, 3});
	// Starts at -1 so that a failing GetSize cannot pass for an empty file.
	off_t size = -1;
	BFile(&account, B_READ_ONLY).GetSize(&size);
	EXPECT_EQ(0, size);
	CheckAccount(account);
	// With no UIDL there is nothing to recognize a message by, so the second check files all three
	// again: 3 + 3 = 6 received.
	ExpectFiledOnce({1, 1, 2, 2, 3, 3});
	EXPECT_EQ(6, fRecorder->ReceivedCount());
}

TEST_F(POPFault, ACorruptStoreCountsAsEmpty)
{
	entry_ref account = MakeAccount("Home", Options());
	{
		BFile file(&account, B_READ_WRITE);
		std::string junk = "QBMF\x01\x00\x00\x00 this is not a flattened message at all";
		ASSERT_EQ((ssize_t)junk.size(), file.WriteAt(0, junk.data(), junk.size()));
	}
	CheckAccount(account);
	ExpectFiledOnce({1, 2, 3});
	EXPECT_EQ(3u, Stored(account).size());
	// Files nothing new only if the first check replaced the junk with a store that can be read
	// back.
	CheckAccount(account);
	ExpectFiledOnce({1, 2, 3});
}

TEST_F(POPFault, RepliesInPiecesAndLongLinesAreRead)
{
	// The longest reply line the client accepts lies somewhere between the 20000 bytes that work
	// and the 200000 that do not.
	struct Case {
		const char* name;
		size_t chunk;
		size_t userReply;  // bytes of the reply to USER
		bool works;
	} cases[] = {
		{"one byte at a time", 1, 0, true},
		{"a reply longer than a receive", 65536, 20000, true},
		{"a reply line beyond any reason", 65536, 200000, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		SetUp();
		fServer->SetChunkSize(c.chunk);
		if (c.userReply > 0)
			fServer->PadReply("USER", c.userReply);
		entry_ref account = MakeAccount("Home", Options());
		TestJobRow* row = StartAccountCheck(account);
		if (!c.works)
			AnswerAlert(B_STOP_ALERT);
		ASSERT_TRUE(row->WaitForDone());
		if (c.works) {
			EXPECT_TRUE(row->Errors().empty());
			ExpectFiledOnce({1, 2, 3});
		} else {
			// The check ends at USER, before any message is asked for, hence the empty folder.
			EXPECT_EQ(std::vector<std::string>{
				"-ERROR. (USER) There was an error sending the username."}, row->Errors());
			ExpectFiledOnce({});
		}
		TestJobRow::Dispose(row);
	}
}

TEST_F(POPFault, AVeryLongLineInAMessageIsKeptWhole)
{
	std::string line(300000, 'z');
	// POP3 sends a line that begins with a dot with a second dot in front, which the client has to
	// take off again. ".dot" shows whether it does so after a huge line.
	std::string text = MakeMessage("sender@example.org", "Long", kDate, line + "\r\n.dot\r\n");
	fServer->Add("uidl-long", text);
	// At 8000 bytes a piece the long line needs at least 38 of them.
	fServer->SetChunkSize(8000);
	entry_ref account = MakeAccount("Home", Options());
	CheckAccount(account);
	// Without this flag the case would pass if the message were missing, as the comparison would
	// never run.
	bool found = false;
	for (const entry_ref& ref : MessagesIn(MAIL_IN_DIR_PATH)) {
		if (StringAttribute(ref, "MAIL:subject") == "Long") {
			found = true;
			EXPECT_EQ(text + std::string(1, '\0'), Contents(ref));
		}
	}
	EXPECT_TRUE(found);
}

TEST_F(POPFault, AnUnusableUidlLeavesTheMessageOnTheServer)
{
	// POP3 allows a UIDL 70 characters at most; this one has 300.
	fServer->Add(std::string(300, 'u'), MakeMessage("sender@example.org", "Odd", kDate));
	entry_ref account = MakeAccount("Home", Options());
	testing::internal::CaptureStdout();
	CheckAccount(account);
	std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_NE(std::string::npos, printed.find("unusable UIDL"));
	ExpectFiledOnce({1, 2, 3});
	EXPECT_EQ(3u, Stored(account).size());
	EXPECT_EQ(4u, fServer->Remaining().size());
}

TEST_F(POPFault, AMessageThatCannotBeWrittenStaysOnTheServer)
{
	// A file size limit stands in for a full disk: the big message cannot be
	// written, the small ones can.
	std::string big = MakeMessage("sender@example.org", "Big", kDate, std::string(3000000, 'b')
		+ "\r\n");
	fServer->Add("uidl-big", big);
	fServer->Add("uidl-after", MakeMessage("sender@example.org", "After", kDate));
	entry_ref account = MakeAccount("Home", Options(true));
	// By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error the
	// client can handle.
	signal(SIGXFSZ, SIG_IGN);
	struct rlimit old;
	getrlimit(RLIMIT_FSIZE, &old);
	struct rlimit limit = old;
	// Only the soft limit is lowered, below the 3000000 bytes of the big body. The hard limit
	// stays, so the old value can be put back.
	limit.rlim_cur = 2000000;
	ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
	TestJobRow* row = StartAccountCheck(account);
	AnswerAlert(B_INFO_ALERT);
	// EXPECT and not ASSERT: an early return would skip the next line and leave the limit on for
	// the rest of the process.
	EXPECT_TRUE(row->WaitForDone());
	setrlimit(RLIMIT_FSIZE, &old);
	EXPECT_EQ(std::vector<std::string>{"-ERROR. There was an error writing a message to disk."},
		row->Errors());
	TestJobRow::Dispose(row);
	// The three before it are filed and deleted, it stays, and so does the
	// one after it unless that one was filed before the failure was seen.
	std::vector<std::string> remaining = fServer->Remaining();
	ASSERT_FALSE(remaining.empty());
	EXPECT_EQ("uidl-big", remaining[0]);
	// The list is not empty, so any size other than 1 means there is a second entry to look at.
	bool afterFiled = remaining.size() == 1;
	if (!afterFiled) {
		EXPECT_EQ("uidl-after", remaining[1]);
	}
	std::multiset<std::string> subjects;
	for (const entry_ref& ref : MessagesIn(MAIL_IN_DIR_PATH))
		subjects.insert(StringAttribute(ref, "MAIL:subject"));
	std::multiset<std::string> expected = {"Fault 1", "Fault 2", "Fault 3"};
	if (afterFiled)
		expected.insert("After");
	EXPECT_TRUE(expected == subjects);
	EXPECT_EQ(expected.size(), NamesIn(MAIL_IN_DIR_PATH).size()) << "a half file is left";
}

TEST_F(POPFault, WithoutAnInFolderNothingIsDeleted)
{
	BEntry(MAIL_IN_DIR_PATH).Remove();
	entry_ref account = MakeAccount("Home", Options(true));
	TestJobRow* row = StartAccountCheck(account);
	AnswerAlert(B_INFO_ALERT);
	EXPECT_TRUE(row->WaitForDone());
	EXPECT_EQ(std::vector<std::string>{
		"-ERROR. There was error creating the file to store the message."}, row->Errors());
	TestJobRow::Dispose(row);
	EXPECT_EQ(3u, fServer->Remaining().size());
	// A DELE without a QUIT would leave the messages on the server, so the count above cannot show
	// it; the command log can.
	for (const std::string& command : fServer->Commands())
		EXPECT_NE(0, command.compare(0, 4, "DELE")) << command;
}

}  // namespace
