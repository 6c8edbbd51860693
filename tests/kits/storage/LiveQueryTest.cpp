/*
 * Checks that a live query reports files that enter or leave its result as B_QUERY_UPDATE
 * messages. SetStatus changes the attribute that the predicate tests, a NoticeCollector gathers
 * the messages, and UpdatesBefore ends a step with a barrier file, so that the test can also tell
 * when nothing was sent. The steps share one query, one collector and the file "fresh", so each
 * builds on the state left by those before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "NodeMonitor.h"
#include "NoticeCollector.h"
#include "Query.h"
#include "TemporaryVolume.h"
#include "Volume.h"
#include "VolumeRoster.h"

namespace {

// The file is created first and gets its attribute afterwards, so a new file starts to match only
// with the attribute write. The length includes the terminating zero: "New" is stored as 4 bytes.
void
SetStatus(const char* path, const char* status)
{
	BFile file(path, B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	ASSERT_EQ(file.WriteAttr("MAIL:status", B_STRING_TYPE, 0, status, strlen(status) + 1),
		(ssize_t)strlen(status) + 1);
}

int64
NodeOf(const char* path)
{
	node_ref node;
	BEntry(path).GetNodeRef(&node);
	return node.node;
}

// The defaults make a message that lacks a field compare as different, and keep strcmp from
// getting a null pointer.
bool
Is(const BMessage& message, int32 opcode, const char* name)
{
	return message.what == B_QUERY_UPDATE && message.GetInt32("opcode", -1) == opcode
		&& strcmp(message.GetString("name", ""), name) == 0;
}

// The updates before a barrier file entered the result.
std::vector<BMessage>
UpdatesBefore(NoticeCollector* collector, const char* barrier)
{
	std::string path = std::string("/boot/home/mail/") + barrier;
	// The barrier must be a new name each time, since a file already in the result would not enter
	// it again.
	SetStatus(path.c_str(), "New");
	EXPECT_TRUE(collector->WaitFor([&](const BMessage& m) { return Is(m, B_ENTRY_CREATED, barrier); }));
	std::vector<BMessage> before;
	for (const BMessage& message : collector->Messages()) {
		if (Is(message, B_ENTRY_CREATED, barrier))
			break;
		before.push_back(message);
	}
	// Drops the barrier's own notice as well, so the next step starts with an empty list.
	collector->Forget();
	return before;
}

}  // namespace

TEST(StorageLiveQuery, UpdatesFollowFilesInAndOutOfTheResult)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/mail", 0755), B_OK);
	ASSERT_EQ(create_directory("/boot/home/Desktop/Trash", 0755), B_OK);
	SetStatus("/boot/home/mail/early", "New");
	NoticeCollector* collector = new NoticeCollector();
	BQuery query;
	BVolume boot;
	BVolumeRoster().GetBootVolume(&boot);
	query.SetVolume(&boot);
	query.SetPredicate("MAIL:status==\"New\"");
	// The target is set before Fetch and is what makes the query live. "early" already matches, so
	// it comes from the fetch and not as an update.
	ASSERT_EQ(query.SetTarget(collector->Messenger()), B_OK);
	EXPECT_TRUE(query.IsLive());
	ASSERT_EQ(query.Fetch(), B_OK);
	entry_ref ref;
	ASSERT_EQ(query.GetNextRef(&ref), B_OK);
	EXPECT_STREQ(ref.name, "early");

	// Created matching.
	SetStatus("/boot/home/mail/fresh", "New");
	ASSERT_TRUE(collector->WaitFor([](const BMessage& m) { return Is(m, B_ENTRY_CREATED, "fresh"); }));
	BMessage created = collector->Messages()[0];
	node_ref mail;
	BEntry("/boot/home/mail").GetNodeRef(&mail);
	EXPECT_EQ(created.GetInt32("device", -1), boot.Device());
	EXPECT_EQ(created.GetInt64("directory", -1), mail.node);
	EXPECT_EQ(created.GetInt64("node", -1), NodeOf("/boot/home/mail/fresh"));
	// Waiting didn't take the notice off the list, so the one update counted here is the creation
	// examined above.
	EXPECT_EQ(UpdatesBefore(collector, "barrier1").size(), 1u);

	// An attribute change takes it out, and back in.
	SetStatus("/boot/home/mail/fresh", "Read");
	std::vector<BMessage> updates = UpdatesBefore(collector, "barrier2");
	ASSERT_EQ(updates.size(), 1u);
	EXPECT_TRUE(Is(updates[0], B_ENTRY_REMOVED, "fresh"));
	EXPECT_EQ(updates[0].GetInt64("node", -1), NodeOf("/boot/home/mail/fresh"));
	EXPECT_EQ(updates[0].GetInt64("directory", -1), mail.node);
	SetStatus("/boot/home/mail/fresh", "New");
	updates = UpdatesBefore(collector, "barrier3");
	ASSERT_EQ(updates.size(), 1u);
	EXPECT_TRUE(Is(updates[0], B_ENTRY_CREATED, "fresh"));

	// Into the Trash: it still matches, so nothing changes; then removed.
	BEntry fresh("/boot/home/mail/fresh");
	BDirectory trash("/boot/home/Desktop/Trash");
	// Read while the path still leads to the file; after the move and removal, this number
	// identifies it in the notice.
	int64 node = NodeOf("/boot/home/mail/fresh");
	ASSERT_EQ(fresh.MoveTo(&trash), B_OK);
	EXPECT_TRUE(UpdatesBefore(collector, "barrier4").empty());
	ASSERT_EQ(fresh.Remove(), B_OK);
	updates = UpdatesBefore(collector, "barrier5");
	ASSERT_EQ(updates.size(), 1u);
	EXPECT_EQ(updates[0].GetInt32("opcode", -1), B_ENTRY_REMOVED);
	EXPECT_EQ(updates[0].GetInt64("node", -1), node);

	// Changed from outside the process.
	ASSERT_EQ(setxattr(volume.Real("/boot/home/mail/early").c_str(), "user.MAIL:status",
		"RTSCRead", 9, 0), 0);
	updates = UpdatesBefore(collector, "barrier6");
	ASSERT_EQ(updates.size(), 1u);
	EXPECT_TRUE(Is(updates[0], B_ENTRY_REMOVED, "early"));

	// Cleared: no more updates.
	query.Clear();
	EXPECT_FALSE(query.IsLive());
	SetStatus("/boot/home/mail/late", "New");
	NoticeCollector* other = new NoticeCollector();
	node_ref mailNode;
	BEntry("/boot/home/mail").GetNodeRef(&mailNode);
	// The cleared query can't announce a barrier any more, so a second collector watches the
	// folder instead. Once it has seen "sentinel", made after "late", the first collector must
	// still be empty.
	ASSERT_EQ(watch_node(&mailNode, B_WATCH_DIRECTORY, other->Messenger()), B_OK);
	SetStatus("/boot/home/mail/sentinel", "x");
	ASSERT_TRUE(other->WaitFor([](const BMessage& m) {
		return m.GetInt32("opcode", -1) == B_ENTRY_CREATED
			&& strcmp(m.GetString("name", ""), "sentinel") == 0;
	}));
	EXPECT_TRUE(collector->Messages().empty());
	stop_watching(other->Messenger());
	other->Stop();
	collector->Stop();
}
