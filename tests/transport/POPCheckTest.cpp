/*
 * Checks the whole retrieval path against a Dovecot POP3 server: login, choice of messages,
 * download, attributes, deletion and progress reports. A test delivers messages under chosen
 * UIDLs, makes account files and runs a check. It then compares three places: the incoming folder,
 * the server's mailbox and the account's UIDL store. The store links one check to the next,
 * because it decides which messages count as already taken. Job rows collect the status messages,
 * and a test that asks for a row has to dispose of it.
 */
#include <gtest/gtest.h>

#include <set>

#include "CUIDLStore.h"
#include "DovecotServer.h"
#include "TransportTestSupport.h"
#include "parsedate.h"

namespace {

// The check against a real POP3 server.
class POPCheck : public TransportTest {
protected:
	void SetUp() override
	{
		TransportTest::SetUp();
		fServer.AddUser("alice", "secret");
		// The second user lets a test tell from the status lines which account was checked.
		fServer.AddUser("carol", "hunter2");
		std::string error;
		ASSERT_TRUE(fServer.Start(&error)) << error;
	}

	void TearDown() override
	{
		fServer.Stop();
		TransportTest::TearDown();
	}

	// Only the port is filled in; the defaults log in as alice. Tests change single fields of the
	// returned copy.
	AccountOptions Alice()
	{
		AccountOptions options;
		options.port = fServer.Pop3Port();
		return options;
	}

	// Opens the store afresh at every call, so it shows what the check left behind and not a
	// cached state. The entries go into an ordered map, which can be compared with a literal and
	// printed in a stable order.
	std::map<std::string, std::string> StoredUIDLs(const entry_ref& account)
	{
		CUIDLStore store;
		EXPECT_EQ(B_OK, store.Open(account));
		std::unordered_map<std::string, std::string> entries;
		store.Read(&entries);
		return std::map<std::string, std::string>(entries.begin(), entries.end());
	}

	DovecotServer fServer;
};

const char* const kDate = "Tue, 1 Dec 2026 10:00:00 +0100";

TEST_F(POPCheck, RetrievesEveryMessageOnceWithItsAttributes)
{
	ASSERT_TRUE(fServer.Deliver("alice", "1001.a", MakeMessage("\"Doe, John\" <john@example.org>",
		"Plain", kDate)));
	// Puts several difficulties in one message: encoded words in sender and subject, a folded
	// recipient line, extra text after the date and a content type in mixed case.
	ASSERT_TRUE(fServer.Deliver("alice", "1002.b",
		"From: =?ISO-8859-1?Q?Ren=E9?= <rene@example.org>\r\n"
		"To: first@example.org,\r\n second@example.org\r\n"
		"Subject: =?ISO-8859-1?Q?Caf=E9?=\r\n"
		"Date: Wed, 2 Dec 2026 11:30:00 +0000 Set the time zone in the Time preference utility\r\n"
		"Content-Type: Multipart/Mixed; boundary=\"b\"\r\n"
		"X-Priority: 1\r\n\r\n"
		"--b\r\n\r\nbody\r\n--b--\r\n"));
	// Has neither a sender nor a date, for the fallback values checked further down.
	ASSERT_TRUE(fServer.Deliver("alice", "1003.c", "Subject: no sender\r\n\r\nJust text.\r\n"));
	entry_ref account = MakeAccount("Home", Alice());

	TestJobRow* row;
	CheckAccount(account, &row);
	// The streamed part is evaluated only if the expectation fails, that is when the list has an
	// entry, so front() is not called on an empty list.
	EXPECT_TRUE(row->Errors().empty()) << row->Errors().front();
	EXPECT_TRUE(row->HasStatus("Connecting to server (alice@127.0.0.1)..."));
	EXPECT_TRUE(row->HasStatus("Closing connection..."));
	int32 inits = 0;
	for (const BMessage& message : row->Messages()) {
		if (message.what == MSG_JOB_INIT) {
			inits++;
			EXPECT_EQ(3, message.GetInt32("TotalCount", -1));
		}
	}
	EXPECT_EQ(1, inits);
	EXPECT_EQ(MSG_JOB_DONE, row->Messages().back().what);
	TestJobRow::Dispose(row);

	std::vector<entry_ref> messages = MessagesIn(MAIL_IN_DIR_PATH);
	ASSERT_EQ(3u, messages.size());
	// Nothing else is left in the folder: no temporary files.
	EXPECT_EQ(3u, NamesIn(MAIL_IN_DIR_PATH).size());
	EXPECT_EQ(3, fRecorder->ReceivedCount());

	// Messages are looked up by subject, so the test does not depend on the order in which the
	// folder lists them.
	std::map<std::string, entry_ref> bySubject;
	for (const entry_ref& ref : messages) {
		EXPECT_EQ("New", StringAttribute(ref, "MAIL:status")) << ref.name;
		EXPECT_EQ("Home", StringAttribute(ref, "MAIL:account"));
		bySubject[StringAttribute(ref, "MAIL:subject")] = ref;
	}
	ASSERT_EQ(1u, bySubject.count("Plain"));
	ASSERT_EQ(1u, bySubject.count("Caf\xC3\xA9"));
	ASSERT_EQ(1u, bySubject.count("no sender"));

	entry_ref plain = bySubject["Plain"];
	time_t when = parsedate(kDate, -1);
	// The file name is the sender's display name without quotes, an underscore and a stamp made
	// from the Date header, not from the time of the check.
	EXPECT_EQ(std::string("Doe, John_") + Stamp(when), plain.name);
	EXPECT_EQ("\"Doe, John\" <john@example.org>", StringAttribute(plain, "MAIL:from"));
	EXPECT_EQ("Doe, John", StringAttribute(plain, "MAIL:name"));
	EXPECT_EQ((int32)when, ReadInt32Attribute(plain, "MAIL:when"));
	EXPECT_EQ(0, ReadInt32Attribute(plain, "MAIL:has_attachment"));
	EXPECT_EQ("1.0", StringAttribute(plain, "MAIL:mime"));
	std::string text = MakeMessage("\"Doe, John\" <john@example.org>", "Plain", kDate);
	// The stored file is the text as delivered plus one zero byte at the end.
	EXPECT_EQ(text + std::string(1, '\0'), Contents(plain));
	// The header length includes the blank line, hence the 4 added to the position where it is
	// found.
	int32 headerLength = (int32)text.find("\r\n\r\n") + 4;
	EXPECT_EQ(headerLength, ReadInt32Attribute(plain, "MAIL:header_length"));
	// The content length counts the closing zero byte. A text of 200 bytes with a header of 150
	// would give 51.
	EXPECT_EQ((int32)text.size() + 1 - headerLength,
		ReadInt32Attribute(plain, "MAIL:content_length"));

	entry_ref encoded = bySubject["Caf\xC3\xA9"];
	// The space that stood before the "<" stays in the decoded name.
	EXPECT_EQ("Ren\xC3\xA9 ", StringAttribute(encoded, "MAIL:name"));
	// The fold is not collapsed: carriage return and line feed each become a space, and with the
	// space that follows them there are three.
	EXPECT_EQ("first@example.org,   second@example.org", StringAttribute(encoded, "MAIL:to"));
	EXPECT_EQ(1, ReadInt32Attribute(encoded, "MAIL:has_attachment"));
	// The words after the zone in this Date header must not change the result, so the expected
	// time is parsed without them.
	time_t second = parsedate("Wed, 2 Dec 2026 11:30:00 +0000", -1);
	EXPECT_EQ((int32)second, ReadInt32Attribute(encoded, "MAIL:when"));

	entry_ref anonymous = bySubject["no sender"];
	// With no sender the name part is empty and the file name starts at the underscore.
	EXPECT_EQ('_', anonymous.name[0]);
	attr_info info;
	// The name attribute must be missing altogether, not present with an empty value.
	EXPECT_NE(B_OK, BNode(&anonymous).GetAttrInfo("MAIL:name", &info));
	EXPECT_EQ(B_OK, BNode(&anonymous).GetAttrInfo("MAIL:subject", &info));
	EXPECT_EQ(-1, ReadInt32Attribute(anonymous, "MAIL:when"));

	// The store lists what was taken; the server keeps it all.
	std::map<std::string, std::string> stored = StoredUIDLs(account);
	// The UIDLs are the names given to Deliver, and the store holds each one as both key and
	// value.
	EXPECT_EQ((std::map<std::string, std::string>{{"1001.a", "1001.a"}, {"1002.b", "1002.b"},
		{"1003.c", "1003.c"}}), stored);
	EXPECT_EQ(3u, fServer.Messages("alice").size());
}

TEST_F(POPCheck, SecondCheckLeavingMailOnTheServerRetrievesNothing)
{
	for (int i = 1; i <= 4; i++) {
		ASSERT_TRUE(fServer.Deliver("alice", "200" + std::to_string(i),
			MakeMessage("a@example.org", "m" + std::to_string(i), kDate)));
	}
	entry_ref account = MakeAccount("Home", Alice());
	CheckAccount(account);
	ASSERT_EQ(4u, MessagesIn(MAIL_IN_DIR_PATH).size());

	CheckAccount(account);
	EXPECT_EQ(4u, MessagesIn(MAIL_IN_DIR_PATH).size());
	std::vector<BMessage> counts = fRecorder->Received(MSG_RECEIVED_COUNT);
	// A check that finds nothing new still sends its count, as zero, so two checks give two
	// messages.
	ASSERT_EQ(2u, counts.size());
	EXPECT_EQ(4, counts[0].GetInt32("Count", -1));
	EXPECT_EQ(0, counts[1].GetInt32("Count", -1));

	// A new message arrives: only it is taken.
	ASSERT_TRUE(fServer.Deliver("alice", "2005", MakeMessage("a@example.org", "m5", kDate)));
	CheckAccount(account);
	EXPECT_EQ(5u, MessagesIn(MAIL_IN_DIR_PATH).size());
	EXPECT_EQ(5u, StoredUIDLs(account).size());
}

TEST_F(POPCheck, DeleteFromServerEmptiesTheMailbox)
{
	for (int i = 1; i <= 3; i++) {
		ASSERT_TRUE(fServer.Deliver("alice", "300" + std::to_string(i),
			MakeMessage("a@example.org", "d" + std::to_string(i), kDate)));
	}
	AccountOptions options = Alice();
	options.deleteFromServer = true;
	entry_ref account = MakeAccount("Home", options);
	TestJobRow* row;
	CheckAccount(account, &row);
	EXPECT_TRUE(row->Errors().empty());
	// The number in the status line is the message's position in the mailbox, not its UIDL.
	EXPECT_TRUE(row->HasStatus("DELE...1"));
	TestJobRow::Dispose(row);

	EXPECT_EQ(3u, MessagesIn(MAIL_IN_DIR_PATH).size());
	EXPECT_TRUE(fServer.Messages("alice").empty());
	// No UIDL of a deleting check is kept.
	EXPECT_TRUE(StoredUIDLs(account).empty());
}

TEST_F(POPCheck, SkipSizeLeavesLargeMessagesOnTheServer)
{
	// Skip size 2 means 2000 bytes: that size and more stay.
	struct Case {
		const char* uidl;
		size_t size;
		bool taken;
	} cases[] = {{"4001", 1999, true}, {"4002", 2000, false}, {"4003", 2001, false},
		{"4004", 300, true}};
	for (const Case& c : cases) {
		std::string text = MakeMessage("a@example.org", c.uidl, kDate, "");
		// Pads the body so that the whole text has exactly the wanted size; the 2 is for the line
		// end. With 150 bytes of headers, size 1999 needs 1847 fill characters. The size must
		// exceed the headers by at least 2, because the unsigned subtraction would wrap around.
		text += std::string(c.size - text.size() - 2, 'x') + "\r\n";
		ASSERT_EQ(c.size, text.size());
		ASSERT_TRUE(fServer.Deliver("alice", c.uidl, text));
	}
	AccountOptions options = Alice();
	options.skipLarge = true;
	options.skipSize = "2";
	entry_ref account = MakeAccount("Home", options);
	CheckAccount(account);

	std::set<std::string> subjects;
	for (const entry_ref& ref : MessagesIn(MAIL_IN_DIR_PATH))
		subjects.insert(StringAttribute(ref, "MAIL:subject"));
	// The subject of each message is its UIDL, so finding the subject in the folder means that the
	// message was taken.
	for (const Case& c : cases)
		EXPECT_EQ(c.taken, subjects.count(c.uidl) == 1) << c.uidl;
	// The skipped ones are not marked as taken.
	EXPECT_EQ(2u, StoredUIDLs(account).size());
}

TEST_F(POPCheck, DotStuffedLinesAreUnstuffed)
{
	// POP3 sends a line that starts with a dot with one more dot in front, and a lone dot ends the
	// message. The body has a single dot in the middle and another as its last line, just before
	// the real end. A client that stops too early, or strips too many or too few dots, changes the
	// contents compared below.
	std::string body = ".hidden line\r\n..two dots\r\n.\r\n..\r\nlast\r\n.";
	std::string text = MakeMessage("a@example.org", "dots", kDate, body + "\r\n");
	ASSERT_TRUE(fServer.Deliver("alice", "5001", text));
	entry_ref account = MakeAccount("Home", Alice());
	CheckAccount(account);
	std::vector<entry_ref> messages = MessagesIn(MAIL_IN_DIR_PATH);
	ASSERT_EQ(1u, messages.size());
	EXPECT_EQ(text + std::string(1, '\0'), Contents(messages[0]));
}

TEST_F(POPCheck, WrongPasswordReportsTheErrorAndLosesNothing)
{
	ASSERT_TRUE(fServer.Deliver("alice", "6001", MakeMessage("a@example.org", "kept", kDate)));
	AccountOptions options = Alice();
	options.password = "not-the-password-42";
	entry_ref account = MakeAccount("Home", options);

	testing::internal::CaptureStdout();
	// The check is only started here, because it stops at an alert that the test has to answer
	// before the job can finish.
	TestJobRow* row = StartAccountCheck(account);
	AnswerAlert(B_STOP_ALERT);
	EXPECT_TRUE(row->WaitForDone());
	// Output is collected after the job is done, so anything printed during the failed login is
	// included in the search for the password.
	std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_EQ(std::vector<std::string>{"-ERROR. There was an error sending the password."},
		row->Errors());
	for (const std::string& line : row->StatusLines())
		EXPECT_EQ(std::string::npos, line.find(options.password)) << line;
	EXPECT_EQ(std::string::npos, printed.find(options.password)) << printed;
	TestJobRow::Dispose(row);
	EXPECT_TRUE(MessagesIn(MAIL_IN_DIR_PATH).empty());
	EXPECT_EQ(1u, fServer.Messages("alice").size());
	// A failed login sends no count, unlike a successful check that finds nothing.
	EXPECT_TRUE(fRecorder->Received(MSG_RECEIVED_COUNT).empty());

	// With the right password the message comes.
	BNode node(&account);
	// The password is changed in the account file itself and the next check picks it up. The
	// message still arrives, because the failed check did not record it as taken.
	WriteStringAttribute(&node, "META:password", "secret");
	CheckAccount(account);
	EXPECT_EQ(1u, MessagesIn(MAIL_IN_DIR_PATH).size());
}

TEST_F(POPCheck, ModesChooseTheAccountsInFolderOrder)
{
	ASSERT_TRUE(fServer.Deliver("alice", "7001", MakeMessage("a@example.org", "for alice", kDate)));
	ASSERT_TRUE(fServer.Deliver("carol", "7002", MakeMessage("c@example.org", "for carol", kDate)));
	AccountOptions manual = Alice();
	MakeAccount("A manual", manual);
	AccountOptions automatic = Alice();
	automatic.user = "carol";
	automatic.password = "hunter2";
	// Keeps this account out of a normal check, but CheckAll below still includes it.
	automatic.checkOnManual = 0;
	MakeAccount("B timer only", automatic);
	// An entry without the attribute is passed over in both modes.
	entry_ref bare = MakeAccount("C bare", manual);
	BNode(&bare).RemoveAttr("META:check_on_manual");

	BMessage normal(MSG_CHECK_MAIL);
	normal.AddBool("NormalCheck", true);
	TestJobRow* row;
	RunCheck(normal, &row);
	EXPECT_TRUE(row->HasStatus("Connecting to server (alice@127.0.0.1)..."));
	EXPECT_FALSE(row->HasStatus("Connecting to server (carol@127.0.0.1)..."));
	TestJobRow::Dispose(row);
	ASSERT_EQ(1u, MessagesIn(MAIL_IN_DIR_PATH).size());

	BMessage all(MSG_CHECK_MAIL);
	all.AddBool("CheckAll", true);
	RunCheck(all, &row);
	std::vector<std::string> lines = row->StatusLines();
	auto first = std::find(lines.begin(), lines.end(), "Connecting to server (alice@127.0.0.1)...");
	auto second = std::find(lines.begin(), lines.end(), "Connecting to server (carol@127.0.0.1)...");
	// Both lines must have been found before their order is compared and before first is
	// dereferenced.
	ASSERT_NE(lines.end(), first);
	ASSERT_NE(lines.end(), second);
	EXPECT_LT(first, second);
	EXPECT_EQ(1, std::count(lines.begin(), lines.end(), *first));
	TestJobRow::Dispose(row);
	// The second run adds carol's message only, since alice's is already in the store of the first
	// account.
	EXPECT_EQ(2u, MessagesIn(MAIL_IN_DIR_PATH).size());

	// No recognised field: nothing is checked and the job ends.
	BMessage nothing(MSG_CHECK_MAIL);
	RunCheck(nothing, &row);
	EXPECT_TRUE(row->StatusLines().empty());
	// Even a check with nothing to do reports its end exactly once, so whoever waits for the job
	// is released.
	EXPECT_EQ(1, row->CountDone());
	TestJobRow::Dispose(row);
}

TEST_F(POPCheck, AnAccountAfterAFailedOneIsStillChecked)
{
	ASSERT_TRUE(fServer.Deliver("alice", "8001", MakeMessage("a@example.org", "second", kDate)));
	AccountOptions broken = Alice();
	// Nothing is expected to listen on port 1, so connecting fails. The name puts this account
	// first in the folder, which makes the working one come after the failure.
	broken.port = 1;
	MakeAccount("A broken", broken);
	MakeAccount("B working", Alice());
	BMessage all(MSG_CHECK_MAIL);
	all.AddBool("CheckAll", true);
	TestJobRow* row;
	RunCheck(all, &row);
	EXPECT_EQ(std::vector<std::string>{
		"-ERROR. There was error trying to connect to the POP server."}, row->Errors());
	TestJobRow::Dispose(row);
	EXPECT_EQ(1u, MessagesIn(MAIL_IN_DIR_PATH).size());
}

TEST_F(POPCheck, ProgressCountsEveryMessageAndByte)
{
	size_t total = 0;
	std::vector<size_t> sizes;
	for (int i = 1; i <= 3; i++) {
		// Bodies of 100000, 200000 and 300000 characters give the messages clearly different
		// sizes, so a mixed-up size shows in the status lines.
		std::string text = MakeMessage("a@example.org", "p" + std::to_string(i), kDate,
			std::string(i * 100000, 'p') + "\r\n");
		total += text.size();
		sizes.push_back(text.size());
		ASSERT_TRUE(fServer.Deliver("alice", "950" + std::to_string(i), text));
	}
	entry_ref account = MakeAccount("Home", Alice());
	TestJobRow* row;
	CheckAccount(account, &row);
	std::vector<BMessage> messages = row->Messages();
	TestJobRow::Dispose(row);

	// Points into the local copy of the messages, so it stays valid although the row is already
	// gone.
	const BMessage* init = nullptr;
	std::vector<std::string> retrieving;
	float amount = 0;
	for (const BMessage& message : messages) {
		if (message.what == MSG_JOB_INIT)
			init = &message;
		if (message.what != MSG_JOB_PROGRESS)
			continue;
		EXPECT_TRUE(init != nullptr || message.GetFloat("Amount", 0) <= 0)
			<< "bytes before the start of progress";
		// A MsgCount of 1 announces a new message and 0 reports received bytes. The differing
		// defaults, 0 here and -1 below, keep a report without the field out of both groups.
		if (message.GetInt32("MsgCount", 0) == 1)
			retrieving.push_back(message.GetString("Status", ""));
		else if (message.GetInt32("MsgCount", -1) == 0)
			amount += message.GetFloat("Amount", 0);
	}
	ASSERT_NE(nullptr, init);
	EXPECT_EQ(3, init->GetInt32("TotalCount", -1));
	// The total is a little over 600000, well within the range where a float holds whole numbers
	// exactly, so comparing for equality works.
	EXPECT_EQ((float)total, init->GetFloat("MaxValue", -1));
	ASSERT_EQ(3u, retrieving.size());
	for (size_t i = 0; i < 3; i++) {
		char expected[64];
		// The size is shown in units of 1024 bytes with two decimals; 102400 bytes would read
		// "100.00 KB".
		snprintf(expected, sizeof(expected), "Retrieving: %d, Size: %.2f KB", (int)i + 1,
			sizes[i] / 1024.0);
		EXPECT_EQ(expected, retrieving[i]);
	}
	// Every byte received counts once: the texts, their status lines and ends.
	EXPECT_GE(amount, (float)total);
	// Leaves less than 200 bytes for the protocol lines around the three texts. Bytes counted
	// twice would go far beyond that.
	EXPECT_LT(amount, (float)total + 200);
}

TEST_F(POPCheck, SynchronizeAndDownloadAll)
{
	ASSERT_TRUE(fServer.Deliver("alice", "9001", MakeMessage("a@example.org", "s1", kDate)));
	ASSERT_TRUE(fServer.Deliver("alice", "9002", MakeMessage("a@example.org", "s2", kDate)));
	entry_ref account = MakeAccount("Home", Alice());

	// Synchronize marks everything as taken without retrieving anything.
	BMessage sync(MSG_CHECK_MAIL);
	sync.AddRef("TheAccount", &account);
	sync.AddBool("Synchronize", true);
	RunCheck(sync);
	EXPECT_TRUE(MessagesIn(MAIL_IN_DIR_PATH).empty());
	EXPECT_EQ(2u, StoredUIDLs(account).size());
	EXPECT_EQ(0, fRecorder->ReceivedCount());
	// An ordinary check now finds both UIDLs in the store and takes nothing, although neither
	// message was ever downloaded.
	CheckAccount(account);
	EXPECT_TRUE(MessagesIn(MAIL_IN_DIR_PATH).empty());

	// Download all takes them again; the store stays as it was.
	BMessage all(MSG_CHECK_MAIL);
	all.AddRef("TheAccount", &account);
	all.AddBool("DownloadAll", true);
	// Both UIDLs are still stored at this point, so the two messages arrive only because this mode
	// disregards the store.
	RunCheck(all);
	EXPECT_EQ(2u, MessagesIn(MAIL_IN_DIR_PATH).size());
	EXPECT_EQ(2u, StoredUIDLs(account).size());
}

}  // namespace
