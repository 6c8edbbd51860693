/*
 * Runs transfer jobs directly, without the application or its window, against a test row that
 * collects the messages a job sends. A test fills a request with source, target and items, hands
 * it to Run, and compares the returned messages and the files left in the folders. The job keeps a
 * pointer to its row, so the job has to be destroyed before the row is disposed of. The pause test
 * does these steps itself because it has to act while the job is running. The preferences are a
 * global object that one test sets and TearDown clears.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>

#include "CPreferences.h"
#include "CTransferJob.h"
#include "TransportTestSupport.h"

namespace {

const char* const kInbox = "/boot/home/mail/Inbox";
const char* const kTarget = "/boot/home/mail/Target";

class TransferJob : public TransportTest {
protected:
	void SetUp() override
	{
		TransportTest::SetUp();
		// Both folders start out empty, and the tests rely on that when they compare complete
		// lists of names.
		ASSERT_EQ(B_OK, create_directory(kInbox, 0755));
		ASSERT_EQ(B_OK, create_directory(kTarget, 0755));
	}

	void TearDown() override
	{
		// Most tests leave this null, and deleting null does nothing. Clearing it keeps the
		// setting of one test out of the next.
		delete gPreferences;
		gPreferences = nullptr;
		TransportTest::TearDown();
	}

	// Gives each file a status and a subject besides its type. The count of six attributes in the
	// copy test depends on these three.
	entry_ref MakeMessageFile(const char* folder, const std::string& name,
		const char* status = "New")
	{
		std::string path = std::string(folder) + "/" + name;
		entry_ref ref = MakeFile(path.c_str(), kEMail_MIME, "Subject: " + name + "\r\n\r\nbody\r\n");
		BNode node(&ref);
		WriteStringAttribute(&node, "MAIL:status", status);
		WriteStringAttribute(&node, "MAIL:subject", name.c_str());
		return ref;
	}

	static void AddPath(BMessage* request, const char* field, const char* path)
	{
		entry_ref ref = Ref(path);
		// The message keeps its own copy of the ref, so the local one may go.
		request->AddRef(field, &ref);
	}

	static entry_ref Ref(const char* path)
	{
		entry_ref ref;
		// EXPECT is used because the function returns a value; a failed lookup is reported and the
		// ref is returned anyway.
		EXPECT_EQ(B_OK, get_ref_for_path(path, &ref));
		return ref;
	}

	// Runs a transfer as the row does, until it is done.
	std::vector<BMessage> Run(const BMessage& request)
	{
		TestJobRow* row = new TestJobRow;
		std::vector<BMessage> messages;
		{
			// The inner block ends the job before its row is disposed of, and the messages are
			// copied out before either goes.
			CTransferJob job(&request, row);
			EXPECT_EQ(B_OK, job.Start());
			EXPECT_TRUE(row->WaitForDone());
			messages = row->Messages();
		}
		TestJobRow::Dispose(row);
		return messages;
	}

	// The result points into the caller's vector, so that vector must be kept in a variable while
	// it is used. Null means the job sent no init message.
	static const BMessage* Init(const std::vector<BMessage>& messages)
	{
		for (const BMessage& message : messages) {
			if (message.what == MSG_JOB_INIT)
				return &message;
		}
		return nullptr;
	}

	// Keyed by name, so two files compare equal whatever order their attributes come in. Type and
	// bytes both count.
	static std::map<std::string, std::pair<uint32, std::string>> Attributes(const entry_ref& ref)
	{
		std::map<std::string, std::pair<uint32, std::string>> attributes;
		BNode node(&ref);
		char name[B_ATTR_NAME_LENGTH];
		while (node.GetNextAttrName(name) == B_OK) {
			attr_info info;
			node.GetAttrInfo(name, &info);
			// A string of explicit length keeps zero bytes inside a value, and an attribute of
			// size 0 still gets its entry.
			std::string value(info.size, '\0');
			node.ReadAttr(name, info.type, 0, value.data(), info.size);
			attributes[name] = {info.type, value};
		}
		return attributes;
	}
};

TEST_F(TransferJob, MovesUnderAFreeNameAndReportsEachItem)
{
	entry_ref a = MakeMessageFile(kInbox, "Same");
	entry_ref b = MakeMessageFile(kInbox, "Other");
	MakeMessageFile(kTarget, "Same");
	BMessage request(MSG_MOVE_MESSAGES);
	AddPath(&request, "SourceRef", kInbox);
	AddPath(&request, "DestRef", kTarget);
	request.AddRef("refs", &a);
	request.AddRef("refs", &b);
	std::vector<BMessage> messages = Run(request);

	// "Same" was taken in the target, so the arriving file becomes "Same 1" and the one already
	// there keeps its name.
	EXPECT_EQ((std::vector<std::string>{"Other", "Same", "Same 1"}), NamesIn(kTarget));
	EXPECT_TRUE(NamesIn(kInbox).empty());
	const BMessage* init = Init(messages);
	ASSERT_NE(nullptr, init);
	EXPECT_EQ(2, init->GetInt32("TotalCount", -1));
	EXPECT_STREQ("To: Target", init->GetString("To", ""));
	EXPECT_STREQ("From: Inbox", init->GetString("From", ""));
	// The fallback is the opposite of the expected value, so a missing field fails as well.
	EXPECT_FALSE(init->GetBool("ShowWindow", true));
	std::vector<std::string> items;
	for (const BMessage& message : messages) {
		if (message.what == MSG_JOB_PROGRESS) {
			items.push_back(message.GetString("Status", ""));
			EXPECT_EQ(1, message.GetInt32("MsgCount", 0));
		}
	}
	// Items are reported under their old names and in the order of the request: the first says
	// "Same" although it landed as "Same 1".
	EXPECT_EQ((std::vector<std::string>{"Same", "Other"}), items);
	EXPECT_EQ(MSG_JOB_DONE, messages.back().what);
}

TEST_F(TransferJob, WithinItsOwnFolderNothingMoves)
{
	entry_ref a = MakeMessageFile(kInbox, "Stay");
	BMessage request(MSG_MOVE_MESSAGES);
	AddPath(&request, "SourceRef", kInbox);
	AddPath(&request, "DestRef", kInbox);
	request.AddRef("refs", &a);
	std::vector<BMessage> messages = Run(request);
	// The done message is the only one: no init and no progress are sent when there is nothing to
	// do.
	ASSERT_EQ(1u, messages.size());
	EXPECT_EQ(MSG_JOB_DONE, messages[0].what);
	EXPECT_EQ(std::vector<std::string>{"Stay"}, NamesIn(kInbox));

	// Without a target nothing moves either.
	BMessage aimless(MSG_MOVE_MESSAGES);
	aimless.AddRef("refs", &a);
	// One message again, and as Run waits for the end it is the done message.
	EXPECT_EQ(1u, Run(aimless).size());
	EXPECT_EQ(std::vector<std::string>{"Stay"}, NamesIn(kInbox));
}

TEST_F(TransferJob, DeletingMarksReadWhenThePreferenceAsks)
{
	for (bool mark : {true, false}) {
		SCOPED_TRACE(mark ? "marking" : "not marking");
		// The second round replaces the object of the first, so each round sees its own setting
		// alone.
		delete gPreferences;
		gPreferences = new CPreferences;
		ASSERT_EQ(B_OK, gPreferences->SetPath(PREF_GENERAL_PATH));
		gPreferences->SetBool(PREF_MARK_MAIL_READ_DELETED, mark);
		std::string name = mark ? "Marked" : "Unmarked";
		entry_ref message = MakeMessageFile(kInbox, name);
		// The application adds the Trash before it forwards a delete.
		BMessage request(MSG_DELETE_MESSAGES);
		AddPath(&request, "DestRef", TRASH_DIR_PATH);
		request.AddRef("refs", &message);
		Run(request);
		entry_ref trashed = Ref((std::string(TRASH_DIR_PATH) + "/" + name).c_str());
		ASSERT_TRUE(BEntry(&trashed).Exists());
		// The file starts as "New", so "Read" can only come from the job.
		EXPECT_EQ(mark ? "Read" : "New", StringAttribute(trashed, "MAIL:status"));
	}
}

TEST_F(TransferJob, CopiesKeepEveryAttributeByteForByte)
{
	entry_ref original = MakeMessageFile(kInbox, "Copied");
	BNode node(&original);
	// A zero at the start and another further in would cut the value short if it were copied as a
	// C string.
	const uint8 blob[] = {0, 1, 2, 255, 0, 7};
	node.WriteAttr("MAIL:blob", 'BLOB', 0, blob, sizeof(blob));
	// An attribute without any bytes must still exist in the copy.
	node.WriteAttr("MAIL:empty", B_STRING_TYPE, 0, "", 0);
	WriteInt32Attribute(&node, "MAIL:when", 1765000000);
	// Occupies the name, so the copy has to be renamed to "Copied 1" and keep its attributes
	// through that.
	MakeMessageFile(kTarget, "Copied");

	BMessage request(MSG_COPY_MESSAGES);
	AddPath(&request, "SourceRef", kInbox);
	AddPath(&request, "DestRef", kTarget);
	request.AddRef("refs", &original);
	std::vector<BMessage> messages = Run(request);
	const BMessage* init = Init(messages);
	ASSERT_NE(nullptr, init);
	// A single item is enough to show the window when it is a copy.
	EXPECT_TRUE(init->GetBool("ShowWindow", false));

	entry_ref copy = Ref((std::string(kTarget) + "/Copied 1").c_str());
	ASSERT_TRUE(BEntry(&copy).Exists());
	EXPECT_TRUE(Attributes(original) == Attributes(copy));
	// Type, status and subject from MakeMessageFile, plus the blob, the empty one and the time
	// added above.
	EXPECT_EQ(6u, Attributes(copy).size());
	EXPECT_EQ(1u, Attributes(copy).count("BEOS:TYPE"));
	EXPECT_EQ(Contents(original), Contents(copy));
	EXPECT_TRUE(BEntry(&original).Exists());
	EXPECT_EQ((std::vector<std::string>{"Copied", "Copied 1"}), NamesIn(kTarget));
}

// A copy is renamed right after its values are written: the values the file
// system could not hold must follow it.
TEST_F(TransferJob, CopiesKeepAnAttributeTooLargeForTheFileSystem)
{
	entry_ref original = MakeMessageFile(kInbox, "Large");
	std::string large(9000, 'L');
	// The size includes the closing zero, so 9001 bytes are stored and compared.
	BNode(&original).WriteAttr("MAIL:to", B_STRING_TYPE, 0, large.c_str(), large.size() + 1);
	BMessage request(MSG_COPY_MESSAGES);
	AddPath(&request, "DestRef", kTarget);
	request.AddRef("refs", &original);
	Run(request);
	entry_ref copy = Ref((std::string(kTarget) + "/Large").c_str());
	EXPECT_TRUE(Attributes(original) == Attributes(copy));
}

TEST_F(TransferJob, ACopyThatDoesNotFitLeavesNoHalfFile)
{
	std::string path = std::string(kInbox) + "/Big";
	entry_ref big = MakeFile(path.c_str(), kEMail_MIME, std::string(3000000, 'b'));
	BMessage request(MSG_COPY_MESSAGES);
	AddPath(&request, "DestRef", kTarget);
	request.AddRef("refs", &big);
	// Writing past the file size limit raises this signal, which ends the process by default. When
	// it is ignored, the write fails with an error the job can handle.
	signal(SIGXFSZ, SIG_IGN);
	struct rlimit old;
	getrlimit(RLIMIT_FSIZE, &old);
	struct rlimit limit = old;
	// The limit holds for the whole process, so it reaches the job too, and it stops the copy at a
	// third of the 3000000 bytes. Only the soft limit is lowered, because that one can be raised
	// again without privileges.
	limit.rlim_cur = 1000000;
	ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
	Run(request);
	// Put back before anything else is checked, so that later writes in this process are not cut
	// off.
	setrlimit(RLIMIT_FSIZE, &old);
	EXPECT_TRUE(NamesIn(kTarget).empty());
}

TEST_F(TransferJob, EmptyingAFolderMovesItsMessagesAndLeavesItsFolders)
{
	for (int i = 0; i < 12; i++)
		MakeMessageFile(kInbox, "m" + std::to_string(i));
	ASSERT_EQ(B_OK, create_directory((std::string(kInbox) + "/Sub").c_str(), 0755));
	BMessage request(MSG_EMPTY_FOLDER);
	AddPath(&request, "SourceRef", kInbox);
	AddPath(&request, "DestRef", TRASH_DIR_PATH);
	std::vector<BMessage> messages = Run(request);
	EXPECT_EQ(std::vector<std::string>{"Sub"}, NamesIn(kInbox));
	// The subfolder stays behind, so 12 items arrive although the announced total is 13.
	EXPECT_EQ(12u, NamesIn(TRASH_DIR_PATH).size());
	const BMessage* init = Init(messages);
	ASSERT_NE(nullptr, init);
	// The folder's entry count, the subfolder included.
	EXPECT_EQ(13, init->GetInt32("TotalCount", -1));
	EXPECT_TRUE(init->GetBool("ShowWindow", false));
	EXPECT_STREQ("From: Inbox", init->GetString("From", ""));
}

TEST_F(TransferJob, TheWindowShowsForMoreThanTenItems)
{
	for (int count : {10, 11}) {
		SCOPED_TRACE(count);
		BMessage request(MSG_MOVE_MESSAGES);
		AddPath(&request, "DestRef", kTarget);
		for (int i = 0; i < count; i++) {
			// The count in the name keeps the rounds apart: "10-0" is still in the target when
			// "11-0" arrives, so no file needs another name.
			entry_ref ref = MakeMessageFile(kInbox, std::to_string(count) + "-" + std::to_string(i));
			request.AddRef("refs", &ref);
		}
		const BMessage* init = nullptr;
		std::vector<BMessage> messages = Run(request);
		init = Init(messages);
		ASSERT_NE(nullptr, init);
		EXPECT_EQ(count > 10, init->GetBool("ShowWindow", false));
		// No source folder is named in the request, and the job then gives Tracker as the origin.
		EXPECT_STREQ("From: Tracker", init->GetString("From", ""));
	}
}

TEST_F(TransferJob, PauseHoldsTheJobAndStopWhilePausedEndsIt)
{
	BMessage request(MSG_MOVE_MESSAGES);
	AddPath(&request, "DestRef", kTarget);
	// Enough items that the job is still busy after a pause, a resume and a second pause.
	const int kCount = 400;
	for (int i = 0; i < kCount; i++) {
		entry_ref ref = MakeMessageFile(kInbox, "p" + std::to_string(i));
		request.AddRef("refs", &ref);
	}
	TestJobRow* row = new TestJobRow;
	{
		CTransferJob job(&request, row);
		auto progressed = [row]() {
			int32 count = 0;
			for (const BMessage& message : row->Messages())
				count += message.what == MSG_JOB_PROGRESS;
			return count;
		};
		ASSERT_EQ(B_OK, job.Start());
		// Lets five items pass first, so the pause falls in the middle of the work and not before
		// it.
		while (progressed() < 5)
			snooze(1000);
		job.Pause();
		EXPECT_TRUE(job.IsPaused());
		// An item already begun may still finish after Pause, so 50 ms pass before the count is
		// taken. It must then hold still for another 100 ms.
		snooze(50000);
		int32 paused = progressed();
		snooze(100000);
		EXPECT_EQ(paused, progressed());
		EXPECT_LT(paused, kCount);

		job.Resume();
		int32 before = progressed();
		// The check for a done message keeps this loop from hanging if fewer than five items are
		// left.
		while (progressed() < before + 5 && row->CountDone() == 0)
			snooze(1000);
		EXPECT_GT(progressed(), paused);

		job.Pause();
		snooze(50000);
		int32 stoppedAt = progressed();
		// Stop has to wake a job that is held by the pause; if it stayed asleep, the done message
		// would never come.
		job.Stop();
		ASSERT_TRUE(row->WaitForDone());
		// The item in progress is finished, no other is begun.
		EXPECT_LE(progressed(), stoppedAt + 1);
		EXPECT_LT(progressed(), kCount);
		// Each progress message answers for one file in the target, even after a stop.
		EXPECT_EQ((size_t)progressed(), NamesIn(kTarget).size());
	}
	TestJobRow::Dispose(row);
}

TEST_F(TransferJob, AnImapRecordBecomesAMessageFile)
{
	const char* text = "From: Ann <ann@example.org>\r\nSubject: Imported\r\n\r\nHello.\r\n";
	BMessage record;
	record.AddString("MAIL:status", "Read");
	record.AddString("MAIL:from", "Ann <ann@example.org>");
	// A slash cannot be part of a file name, so the file is expected as "Ann-B", followed by the
	// stamp of MAIL:when.
	record.AddString("MAIL:name", "Ann/B");
	record.AddString("MAIL:subject", "Imported");
	record.AddString("MAIL:to", "me@example.org");
	record.AddInt32("MAIL:when", 1765000000);
	record.AddInt32("MAIL:header_length", 52);
	record.AddString("UIDL", "77");
	record.AddString("IMAPText", text);
	BMessage request(MSG_COPY_MESSAGES);
	AddPath(&request, "DestRef", kTarget);
	// The message travels inside the request instead of as a ref, so there is no source file and
	// the text comes from IMAPText.
	request.AddMessage("IMAPItem", &record);
	std::vector<BMessage> messages = Run(request);
	const BMessage* init = Init(messages);
	ASSERT_NE(nullptr, init);
	EXPECT_STREQ("From: IMAP Server", init->GetString("From", ""));

	std::vector<entry_ref> files = MessagesIn(kTarget);
	ASSERT_EQ(1u, files.size());
	EXPECT_EQ("Ann-B_" + Stamp(1765000000), std::string(files[0].name));
	// The file holds the text and its closing zero, 59 bytes here, while MAIL:content_length
	// counts the 58 without it.
	EXPECT_EQ(std::string(text) + std::string(1, '\0'), Contents(files[0]));
	EXPECT_EQ("Read", StringAttribute(files[0], "MAIL:status"));
	EXPECT_EQ("Imported", StringAttribute(files[0], "MAIL:subject"));
	EXPECT_EQ("me@example.org", StringAttribute(files[0], "MAIL:to"));
	// The record has no such field; the job adds it itself.
	EXPECT_EQ("1.0", StringAttribute(files[0], "MAIL:mime"));
	EXPECT_EQ(1765000000, ReadInt32Attribute(files[0], "MAIL:when"));
	EXPECT_EQ(52, ReadInt32Attribute(files[0], "MAIL:header_length"));
	EXPECT_EQ((int32)strlen(text), ReadInt32Attribute(files[0], "MAIL:content_length"));
	attr_info info;
	EXPECT_EQ(B_OK, BNode(&files[0]).GetAttrInfo("MAIL:recipients", &info));
	// The record names no recipients, yet the attribute is written, with room for nothing but the
	// closing zero.
	EXPECT_EQ(1, info.size);
	EXPECT_EQ(B_OK, BNode(&files[0]).GetAttrInfo("BEOS:TYPE", &info));
	// The 12 characters of "text/x-email" and the closing zero.
	EXPECT_EQ(13, info.size);
	EXPECT_EQ((uint32)B_MIME_STRING_TYPE, info.type);
}

}  // namespace
