/*
 * Checks the list of UIDLs kept in an account file and the temporary files of incoming mail, both
 * on real files. The store tests write through one CUIDLStore and read back through another or
 * through a plain BMessage, so they judge what is in the file and not what an object remembers.
 * The incoming tests build leftovers with a real CIncomingMessage, run the clean-up of the folder
 * before the recovery for one account, and look at which files remain.
 */
#include <gtest/gtest.h>

#include <map>

#include "CIncomingMessage.h"
#include "CUIDLStore.h"
#include "DataIO.h"
#include "TransportTestSupport.h"

namespace {

using UIDLStore = TransportTest;
using IncomingMessage = TransportTest;

std::map<std::string, std::string>
ReadBack(const entry_ref& account)
{
	CUIDLStore store;
	EXPECT_EQ(B_OK, store.Open(account));
	std::unordered_map<std::string, std::string> entries;
	// The status of Read is not checked, since for data that is no store an empty map is the
	// expected answer. The sorted map makes the result comparable with a literal.
	store.Read(&entries);
	return std::map<std::string, std::string>(entries.begin(), entries.end());
}

// The first flattened message of the data, as any reader takes it.
BMessage
FirstMessage(const entry_ref& account)
{
	BFile file(&account, B_READ_ONLY);
	BMessage message;
	EXPECT_EQ(B_OK, message.Unflatten(&file));
	return message;
}

TEST_F(UIDLStore, EachAppendLeavesAStoreEveryReaderTakes)
{
	entry_ref account = MakeAccount("Home", AccountOptions());
	CUIDLStore store;
	ASSERT_EQ(B_OK, store.Open(account));
	std::unordered_map<std::string, std::string> entries;
	EXPECT_NE(B_OK, store.Read(&entries));
	EXPECT_TRUE(entries.empty());

	ASSERT_EQ(B_OK, store.Append("first"));
	ASSERT_EQ(B_OK, store.Append("second-with-a-longer-name", true));
	ASSERT_EQ(B_OK, store.Append("first"));
	BMessage stored = FirstMessage(account);
	EXPECT_EQ(0u, stored.what);
	EXPECT_STREQ("first", stored.GetString("first", "?"));
	// A deletion not yet confirmed by the server.
	EXPECT_STREQ("", stored.GetString("second-with-a-longer-name", "?"));
	EXPECT_EQ((std::map<std::string, std::string>{{"first", "first"},
		{"second-with-a-longer-name", ""}}), ReadBack(account));

	// A rewrite shorter than the old content leaves bytes behind it, which
	// readers ignore, and appends go on from the new end.
	ASSERT_EQ(B_OK, store.Write({"only"}));
	ASSERT_EQ(B_OK, store.Append("later"));
	EXPECT_EQ((std::map<std::string, std::string>{{"only", "only"}, {"later", "later"}}),
		ReadBack(account));
	off_t size = 0;
	BFile(&account, B_READ_ONLY).GetSize(&size);
	// FlattenedSize counts just the message at the front, so a larger file proves that the tail of
	// the longer store was not cut off.
	EXPECT_GT(size, FirstMessage(account).FlattenedSize()) << "the old content is still there";
}

TEST_F(UIDLStore, IsWrittenInPlaceSoTheAccountKeepsItsNode)
{
	entry_ref account = MakeAccount("Home", AccountOptions());
	node_ref before;
	BNode(&account).GetNodeRef(&before);
	{
		CUIDLStore store;
		ASSERT_EQ(B_OK, store.Open(account));
		for (int i = 0; i < 100; i++)
			ASSERT_EQ(B_OK, store.Append("uidl-" + std::to_string(i)));
		// After a hundred appends the rewrite must still go to the same file; saving to a new file
		// and renaming it over the old would change the node.
		ASSERT_EQ(B_OK, store.Write({"a", "b"}));
	}
	node_ref after;
	BNode(&account).GetNodeRef(&after);
	EXPECT_EQ(before, after);
	EXPECT_EQ(2u, ReadBack(account).size());
}

TEST_F(UIDLStore, DataThatIsNotAStoreReadsAsEmpty)
{
	std::string flat;
	{
		BMessage wrongWhat('abcd');
		wrongWhat.AddString("x", "x");
		BMallocIO io;
		wrongWhat.Flatten(&io);
		flat.assign((const char*)io.Buffer(), io.BufferLength());
	}
	struct Case {
		const char* name;
		std::string data;
		size_t expected;
	} cases[] = {
		{"no data", "", 0},
		{"text", "just some text that is no message", 0},
		{"cut short", flat.substr(0, flat.size() - 3), 0},
		// Another what code still names its fields.
		{"another what", flat, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		entry_ref account = MakeAccount(c.name, AccountOptions());
		BFile file(&account, B_READ_WRITE);
		if (!c.data.empty()) {
			ASSERT_EQ((ssize_t)c.data.size(), file.WriteAt(0, c.data.data(), c.data.size()));
		}
		EXPECT_EQ(c.expected, ReadBack(account).size());
		// Appending to it starts a store that is good from then on.
		CUIDLStore store;
		ASSERT_EQ(B_OK, store.Open(account));
		std::unordered_map<std::string, std::string> entries;
		store.Read(&entries);
		ASSERT_EQ(B_OK, store.Append("new"));
		// For the first three cases this goes from 0 to 1. For the last it goes from 1 to 2, so
		// the field x survives the append.
		EXPECT_EQ(c.expected + 1, ReadBack(account).size());
	}
}

TEST_F(UIDLStore, ANameThatCannotBeAFieldIsRefused)
{
	entry_ref account = MakeAccount("Home", AccountOptions());
	CUIDLStore store;
	ASSERT_EQ(B_OK, store.Open(account));
	// A name may have 1 to 255 bytes: 256 and 0 are refused, 255 is the longest taken.
	EXPECT_EQ(B_BAD_VALUE, store.Append(std::string(256, 'u')));
	EXPECT_EQ(B_BAD_VALUE, store.Append(""));
	EXPECT_EQ(B_OK, store.Append(std::string(255, 'u')));
}

TEST_F(UIDLStore, OnlyOneHolderTakesTheAccount)
{
	entry_ref account = MakeAccount("Home", AccountOptions());
	CUIDLStore first;
	CUIDLStore second;
	ASSERT_EQ(B_OK, first.Open(account));
	ASSERT_EQ(B_OK, second.Open(account));
	// Opening alone claims nothing, so both stores could open; the lock goes to the first that
	// asks and is free again once its holder closes.
	EXPECT_TRUE(first.LockAccount());
	EXPECT_FALSE(second.LockAccount());
	first.Close();
	EXPECT_TRUE(second.LockAccount());
}

// A complete leftover as a check killed between recording and naming it
// leaves it.
entry_ref
MakeLeftover(const std::string& tag, bool typed, const char* name)
{
	CIncomingMessage incoming;
	BDirectory in(MAIL_IN_DIR_PATH);
	EXPECT_EQ(B_OK, incoming.Create(&in, tag));
	std::string text = "Subject: left\r\n\r\nbody\r\n";
	incoming.Write(text.data(), text.size() + 1);
	incoming.Flush();
	WriteStringAttribute(&incoming.File(), "MAIL:name", name);
	WriteInt32Attribute(&incoming.File(), "MAIL:when", 1765000000);
	// The MIME type is the mark of a complete message; without it RemoveLeftovers deletes the
	// file.
	if (typed)
		BNodeInfo(&incoming.File()).SetType(kEMail_MIME);
	entry_ref ref = incoming.Ref();
	// Without Keep the destructor would delete the file. With it the file stays, and its lock ends
	// when incoming closes it, so the clean-up sees it as abandoned.
	incoming.Keep();
	return ref;
}

TEST_F(IncomingMessage, LeftoversOfAKilledCheckAreRecoveredOrRemoved)
{
	const int64 kAccount = 4242;
	entry_ref recorded = MakeLeftover(CIncomingMessage::Tag(kAccount, "u1"), true, "Ann");
	entry_ref unrecorded = MakeLeftover(CIncomingMessage::Tag(kAccount, "u2"), true, "Bob");
	entry_ref incomplete = MakeLeftover(CIncomingMessage::Tag(kAccount, "u1"), false, "Cid");
	entry_ref otherAccount = MakeLeftover(CIncomingMessage::Tag(7, "u1"), true, "Dee");
	entry_ref otherIncomplete = MakeLeftover(CIncomingMessage::Tag(7, "u3"), false, "Eve");
	// One still being written by a live check.
	CIncomingMessage live;
	// It has no type and the tag of a taken UIDL, so only its lock saves it from both passes.
	BDirectory in(MAIL_IN_DIR_PATH);
	ASSERT_EQ(B_OK, live.Create(&in, CIncomingMessage::Tag(kAccount, "u1")));

	// At the start of every check: the incomplete ones no one holds go.
	CIncomingMessage::RemoveLeftovers(&in);
	EXPECT_FALSE(BEntry(&incomplete).Exists());
	EXPECT_FALSE(BEntry(&otherIncomplete).Exists());
	EXPECT_TRUE(BEntry(&recorded).Exists());
	EXPECT_TRUE(BEntry(&otherAccount).Exists());
	EXPECT_TRUE(BEntry(&live.Ref()).Exists());

	// At the start of the account: what counts as taken becomes a message.
	uint64 taken = CIncomingMessage::HashUIDL("u1");
	// Of this account's two typed leftovers, u1 passes the predicate and is renamed, which counts
	// 1; u2 does not and is deleted. Account 7 is skipped by its tag.
	EXPECT_EQ(1, CIncomingMessage::RecoverLeftovers(&in, kAccount,
		[taken](uint64 hash) { return hash == taken; }));
	EXPECT_FALSE(BEntry(&recorded).Exists());
	EXPECT_FALSE(BEntry(&unrecorded).Exists());
	EXPECT_TRUE(BEntry(&otherAccount).Exists());
	EXPECT_TRUE(BEntry(&live.Ref()).Exists());
	std::vector<entry_ref> messages = MessagesIn(MAIL_IN_DIR_PATH);
	ASSERT_EQ(2u, messages.size());  // the recovered one and Dee's, still hidden
	bool found = false;
	for (const entry_ref& ref : messages) {
		// Name and time come from the MAIL:name and MAIL:when attributes that MakeLeftover set.
		if (std::string(ref.name) == "Ann_" + Stamp(1765000000))
			found = true;
	}
	EXPECT_TRUE(found);
}

TEST_F(IncomingMessage, AFileGoneWithoutKeepIsRemoved)
{
	BDirectory in(MAIL_IN_DIR_PATH);
	entry_ref ref;
	{
		CIncomingMessage incoming;
		ASSERT_EQ(B_OK, incoming.Create(&in, CIncomingMessage::Tag(1, "x")));
		ref = incoming.Ref();
		EXPECT_TRUE(CIncomingMessage::IsTemporaryName(ref.name));
		EXPECT_EQ(B_OK, incoming.Write("abc", 3));
	}
	EXPECT_FALSE(BEntry(&ref).Exists());
	EXPECT_TRUE(NamesIn(MAIL_IN_DIR_PATH).empty());
	// Final names never look temporary.
	EXPECT_FALSE(CIncomingMessage::IsTemporaryName(".incoming-x_120126100000"));
	// Both ends must fit: the name above has the prefix but lacks the suffix .part, and this one
	// has neither.
	EXPECT_FALSE(CIncomingMessage::IsTemporaryName("e-mail 1"));
}

}  // namespace
