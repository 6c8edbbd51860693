/*
 * Registers node watches, changes files on a temporary volume or beside it, and checks which
 * notices reach which messenger, in what order and with which fields. The fixture prepares three
 * folders and two collectors that store what they receive. Since notices arrive on a looper's own
 * thread, many steps end with a barrier: a further file is made in a watched folder, and what was
 * collected ahead of its creation notice belongs to the step just done. The collector must
 * therefore already watch the barrier folder, and a barrier name must be new there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "NodeMonitor.h"
#include "NoticeCollector.h"
#include "TemporaryVolume.h"

namespace {

// The entry must exist at the time of the call, as the status of GetNodeRef() is not checked.
// Tests read the node while the path still names the file and compare it later, when the file may
// have been renamed or removed.
node_ref
NodeOf(const char* path)
{
	node_ref node;
	BEntry(path).GetNodeRef(&node);
	return node;
}

// A failed assertion returns from this function alone: the test is marked as failed, but its body
// goes on. The file is closed when the BFile goes out of scope.
void
MakeFile(const char* path)
{
	BFile file(path, B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK) << path;
}

// The value -1 covers both a message that is no node monitor notice and a notice without an
// opcode, so callers can compare with a constant without looking at the message's type first.
int32
Opcode(const BMessage& message)
{
	return message.what == B_NODE_MONITOR ? message.GetInt32("opcode", -1) : -1;
}

// Compares the leaf name and not the folder, so a barrier must not share its name with another
// file whose creation the same collector hears of.
bool
IsCreated(const BMessage& message, const char* name)
{
	return Opcode(message) == B_ENTRY_CREATED && strcmp(message.GetString("name", ""), name) == 0;
}

// The notices that arrived before a barrier: a file made in the barrier
// folder, whose creation notice comes after everything earlier.
std::vector<BMessage>
NoticesBefore(NoticeCollector* collector, const char* barrierFolder, const char* barrierName)
{
	std::string path = std::string(barrierFolder) + "/" + barrierName;
	MakeFile(path.c_str());
	// WaitFor() searches from the first stored message, so a barrier notice that came in before
	// the wait began is found too. On a time-out the expectation fails, and the function still
	// returns what has arrived.
	EXPECT_TRUE(collector->WaitFor([&](const BMessage& m) { return IsCreated(m, barrierName); }))
		<< barrierName;
	std::vector<BMessage> before;
	for (const BMessage& message : collector->Messages()) {
		if (IsCreated(message, barrierName))
			break;
		before.push_back(message);
	}
	// Drops the barrier's own notice along with the ones just copied, so the next call reports
	// only what came after this one.
	collector->Forget();
	return before;
}

class StorageNodeMonitor : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The folders have to exist before their node refs are read below.
		ASSERT_EQ(create_directory("/boot/home/mail/in", 0755), B_OK);
		ASSERT_EQ(create_directory("/boot/home/mail/out", 0755), B_OK);
		ASSERT_EQ(create_directory("/boot/home/Desktop/Trash", 0755), B_OK);
		fIn = NodeOf("/boot/home/mail/in");
		fOut = NodeOf("/boot/home/mail/out");
		fTrash = NodeOf("/boot/home/Desktop/Trash");
		fCollector = new NoticeCollector();
		fOther = new NoticeCollector();
	}

	// Watches end before their targets do. Stop() makes the looper quit and delete itself, which
	// is why the collectors are plain pointers that the fixture never deletes, and why they must
	// not be used afterwards.
	void TearDown() override
	{
		stop_watching(fCollector->Messenger());
		stop_watching(fOther->Messenger());
		fCollector->Stop();
		fOther->Stop();
	}

	// Built with the fixture object, hence before SetUp() makes folders under /boot, and destroyed
	// after TearDown(). Its Real() turns a /boot path into the one that plain POSIX calls need.
	TemporaryVolume fVolume;
	node_ref fIn, fOut, fTrash;
	NoticeCollector* fCollector = nullptr;
	NoticeCollector* fOther = nullptr;
};

}  // namespace

TEST_F(StorageNodeMonitor, DirectoryWatchReportsCreationAndRemovalWithTheEntrysOwnNode)
{
	ASSERT_EQ(watch_node(&fIn, B_WATCH_DIRECTORY, fCollector->Messenger()), B_OK);
	MakeFile("/boot/home/mail/in/one");
	node_ref one = NodeOf("/boot/home/mail/in/one");
	std::vector<BMessage> notices = NoticesBefore(fCollector, "/boot/home/mail/in", "barrier1");
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(Opcode(notices[0]), B_ENTRY_CREATED);
	EXPECT_EQ(notices[0].GetInt32("device", -1), fIn.device);
	EXPECT_EQ(notices[0].GetInt64("directory", -1), fIn.node);
	EXPECT_EQ(notices[0].GetInt64("node", -1), one.node);
	EXPECT_STREQ(notices[0].GetString("name", ""), "one");

	// Removed through the kit, and from outside.
	int fd = open(fVolume.Real("/boot/home/mail/in/two").c_str(), O_CREAT | O_WRONLY, 0644);
	close(fd);
	// Read now, because after the unlink() below no path leads to this node any more, yet the
	// removal notice has to name it.
	node_ref two = NodeOf("/boot/home/mail/in/two");
	// Discards the creation notice of "two", so that the list taken at the third barrier starts
	// with the removals.
	NoticesBefore(fCollector, "/boot/home/mail/in", "barrier2");
	ASSERT_EQ(BEntry("/boot/home/mail/in/one").Remove(), B_OK);
	ASSERT_EQ(unlink(fVolume.Real("/boot/home/mail/in/two").c_str()), 0);
	ASSERT_EQ(create_directory("/boot/home/mail/in/sub", 0755), B_OK);
	node_ref sub = NodeOf("/boot/home/mail/in/sub");
	ASSERT_EQ(rmdir(fVolume.Real("/boot/home/mail/in/sub").c_str()), 0);
	notices = NoticesBefore(fCollector, "/boot/home/mail/in", "barrier3");
	// Four steps, four notices in the order of the calls: "one" removed, "two" removed, "sub"
	// created, "sub" removed. It makes no difference whether the kit or a POSIX call did the
	// removing.
	ASSERT_EQ(notices.size(), 4u);
	EXPECT_EQ(Opcode(notices[0]), B_ENTRY_REMOVED);
	EXPECT_EQ(notices[0].GetInt64("node", -1), one.node);
	EXPECT_EQ(notices[0].GetInt64("directory", -1), fIn.node);
	EXPECT_EQ(Opcode(notices[1]), B_ENTRY_REMOVED);
	EXPECT_EQ(notices[1].GetInt64("node", -1), two.node);
	EXPECT_TRUE(IsCreated(notices[2], "sub"));
	EXPECT_EQ(Opcode(notices[3]), B_ENTRY_REMOVED);
	EXPECT_EQ(notices[3].GetInt64("node", -1), sub.node);
}

TEST_F(StorageNodeMonitor, RenamesAndMovesArriveAsOneMoveAtEachEnd)
{
	ASSERT_EQ(watch_node(&fIn, B_WATCH_DIRECTORY, fCollector->Messenger()), B_OK);
	ASSERT_EQ(watch_node(&fTrash, B_WATCH_DIRECTORY, fOther->Messenger()), B_OK);
	MakeFile("/boot/home/mail/in/message");
	node_ref message = NodeOf("/boot/home/mail/in/message");
	// Clears away the creation of "message", which would otherwise be counted with the rename.
	NoticesBefore(fCollector, "/boot/home/mail/in", "b0");

	// A rename inside the folder.
	BEntry entry("/boot/home/mail/in/message");
	ASSERT_EQ(entry.Rename("renamed"), B_OK);
	std::vector<BMessage> notices = NoticesBefore(fCollector, "/boot/home/mail/in", "b1");
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(Opcode(notices[0]), B_ENTRY_MOVED);
	EXPECT_EQ(notices[0].GetInt64("from directory", -1), fIn.node);
	EXPECT_EQ(notices[0].GetInt64("to directory", -1), fIn.node);
	EXPECT_EQ(notices[0].GetInt64("node", -1), message.node);
	EXPECT_STREQ(notices[0].GetString("name", ""), "renamed");

	// Out to the Trash: both ends hear of it.
	BDirectory trash("/boot/home/Desktop/Trash");
	// The same BEntry serves again after Rename(), so it must by now refer to "renamed" and no
	// longer to "message".
	ASSERT_EQ(entry.MoveTo(&trash), B_OK);
	notices = NoticesBefore(fCollector, "/boot/home/mail/in", "b2");
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(Opcode(notices[0]), B_ENTRY_MOVED);
	EXPECT_EQ(notices[0].GetInt64("from directory", -1), fIn.node);
	EXPECT_EQ(notices[0].GetInt64("to directory", -1), fTrash.node);
	EXPECT_EQ(notices[0].GetInt64("node", -1), message.node);
	EXPECT_STREQ(notices[0].GetString("name", ""), "renamed");
	// This collector has watched the Trash from the start but not mail/in, so the earlier creation
	// and rename did not reach it and the move is its first notice.
	notices = NoticesBefore(fOther, "/boot/home/Desktop/Trash", "b3");
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(Opcode(notices[0]), B_ENTRY_MOVED);
	EXPECT_EQ(notices[0].GetInt64("to directory", -1), fTrash.node);

	// And back in, from outside the process: the target's watcher hears it.
	ASSERT_EQ(rename(fVolume.Real("/boot/home/Desktop/Trash/renamed").c_str(),
		fVolume.Real("/boot/home/mail/in/back").c_str()), 0);
	// Although the kit took no part in this rename, it has to arrive as one move that carries both
	// folders and the unchanged node, not as a removal and a creation.
	notices = NoticesBefore(fCollector, "/boot/home/mail/in", "b4");
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(Opcode(notices[0]), B_ENTRY_MOVED);
	EXPECT_EQ(notices[0].GetInt64("from directory", -1), fTrash.node);
	EXPECT_EQ(notices[0].GetInt64("to directory", -1), fIn.node);
	EXPECT_STREQ(notices[0].GetString("name", ""), "back");
	EXPECT_EQ(notices[0].GetInt64("node", -1), message.node);

	// A target watching both ends gets one notice.
	ASSERT_EQ(watch_node(&fOut, B_WATCH_DIRECTORY, fCollector->Messenger()), B_OK);
	BDirectory out("/boot/home/mail/out");
	BEntry back("/boot/home/mail/in/back");
	ASSERT_EQ(back.MoveTo(&out), B_OK);
	// The collector now matches twice, as watcher of the source folder and of the target folder. A
	// size of 1 shows that a notice goes out once per messenger and not once per matching watch.
	notices = NoticesBefore(fCollector, "/boot/home/mail/in", "b5");
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(notices[0].GetInt64("from directory", -1), fIn.node);
	EXPECT_EQ(notices[0].GetInt64("to directory", -1), fOut.node);
}

TEST_F(StorageNodeMonitor, NameWatchFollowsTheNodeItself)
{
	MakeFile("/boot/home/mail/in/watched");
	node_ref watched = NodeOf("/boot/home/mail/in/watched");
	ASSERT_EQ(watch_node(&watched, B_WATCH_NAME, fCollector->Messenger()), B_OK);
	// The name watch brings no creation notices, so fCollector cannot be used with a barrier here.
	// The second collector watches the folder in its place.
	ASSERT_EQ(watch_node(&fIn, B_WATCH_DIRECTORY, fOther->Messenger()), B_OK);
	BEntry entry("/boot/home/mail/in/watched");
	BDirectory trash("/boot/home/Desktop/Trash");
	ASSERT_EQ(entry.MoveTo(&trash, "gone"), B_OK);
	ASSERT_TRUE(fCollector->WaitForCount(1));
	std::vector<BMessage> notices = fCollector->Messages();
	EXPECT_EQ(Opcode(notices[0]), B_ENTRY_MOVED);
	EXPECT_EQ(notices[0].GetInt64("to directory", -1), fTrash.node);
	EXPECT_STREQ(notices[0].GetString("name", ""), "gone");
	// Without this the stored move notice would satisfy WaitForCount(1) at once, and the removal
	// would not be waited for.
	fCollector->Forget();
	ASSERT_EQ(entry.Remove(), B_OK);
	ASSERT_TRUE(fCollector->WaitForCount(1));
	notices = fCollector->Messages();
	EXPECT_EQ(Opcode(notices[0]), B_ENTRY_REMOVED);
	EXPECT_EQ(notices[0].GetInt64("node", -1), watched.node);
	// Nothing more for it.
	EXPECT_EQ(NoticesBefore(fOther, "/boot/home/mail/in", "b").size(), 1u);  // its move out
	// The other collector's barrier has passed by now. It saw the move out of mail/in but not the
	// removal, which happened in the Trash. This list must still hold that one removal notice.
	EXPECT_EQ(fCollector->Messages().size(), 1u);
}

TEST_F(StorageNodeMonitor, AttributeChangesNameTheAttributeWhenMadeHere)
{
	MakeFile("/boot/home/mail/in/m");
	node_ref m = NodeOf("/boot/home/mail/in/m");
	ASSERT_EQ(watch_node(&m, B_WATCH_ATTR, fCollector->Messenger()), B_OK);
	// Both watches report to the same messenger, so attribute notices and the barrier's creation
	// notice end up in one list and keep their order.
	ASSERT_EQ(watch_node(&fIn, B_WATCH_DIRECTORY, fCollector->Messenger()), B_OK);
	BNode node("/boot/home/mail/in/m");
	ASSERT_EQ(node.WriteAttr("MAIL:status", B_STRING_TYPE, 0, "Read", 5), 5);
	std::vector<BMessage> notices = NoticesBefore(fCollector, "/boot/home/mail/in", "b1");
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(Opcode(notices[0]), B_ATTR_CHANGED);
	EXPECT_EQ(notices[0].GetInt64("node", -1), m.node);
	EXPECT_EQ(notices[0].GetInt32("device", -1), m.device);
	EXPECT_STREQ(notices[0].GetString("attr", ""), "MAIL:status");

	// Several quick writes: one notice each, in order; a large value too.
	std::string big(6000, 'b');
	ASSERT_EQ(node.WriteAttr("MAIL:to", B_STRING_TYPE, 0, big.c_str(), big.size() + 1),
		(ssize_t)big.size() + 1);
	ASSERT_EQ(node.WriteAttr("MAIL:status", B_STRING_TYPE, 0, "New", 4), 4);
	ASSERT_EQ(node.RemoveAttr("MAIL:status"), B_OK);
	notices = NoticesBefore(fCollector, "/boot/home/mail/in", "b2");
	// Two writes and one removal make three notices: removing an attribute is reported as a change
	// too, which is why "MAIL:status" appears twice in the names below.
	ASSERT_EQ(notices.size(), 3u);
	std::vector<std::string> names;
	for (const BMessage& notice : notices) {
		EXPECT_EQ(Opcode(notice), B_ATTR_CHANGED);
		names.push_back(notice.GetString("attr", ""));
	}
	EXPECT_EQ(names, (std::vector<std::string>{"MAIL:to", "MAIL:status", "MAIL:status"}));

	// From outside: no name.
	ASSERT_EQ(setxattr(fVolume.Real("/boot/home/mail/in/m").c_str(), "user.MAIL:flag",
		"RTSC\x01\0\0\0", 8, 0), 0);
	notices = NoticesBefore(fCollector, "/boot/home/mail/in", "b3");
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(Opcode(notices[0]), B_ATTR_CHANGED);
	// A receiver must be ready for a notice without this field, and then cannot tell from it which
	// attribute changed.
	EXPECT_FALSE(notices[0].HasString("attr"));
}

TEST_F(StorageNodeMonitor, StatChangesAndStoppingWatches)
{
	MakeFile("/boot/home/mail/in/data");
	node_ref data = NodeOf("/boot/home/mail/in/data");
	ASSERT_EQ(watch_node(&data, B_WATCH_STAT, fCollector->Messenger()), B_OK);
	{
		BFile file("/boot/home/mail/in/data", B_WRITE_ONLY);
		ASSERT_EQ(file.Write("abc", 3), 3);
	}
	ASSERT_TRUE(fCollector->WaitFor([](const BMessage& m) { return Opcode(m) == B_STAT_CHANGED; }));
	// The write may be told in more than one notice; let them all arrive.
	ASSERT_EQ(watch_node(&data, B_STOP_WATCHING, fCollector->Messenger()), B_OK);
	ASSERT_EQ(watch_node(&fIn, B_WATCH_DIRECTORY, fCollector->Messenger()), B_OK);
	NoticesBefore(fCollector, "/boot/home/mail/in", "b0");

	// The second collector takes over the barriers before the first one stops watching, as a
	// barrier needs a collector that still hears of the folder.
	ASSERT_EQ(watch_node(&fIn, B_WATCH_DIRECTORY, fOther->Messenger()), B_OK);
	ASSERT_EQ(watch_node(&fIn, B_STOP_WATCHING, fCollector->Messenger()), B_OK);
	// A second stop finds no watch to end and is an error, not a silent success.
	EXPECT_EQ(watch_node(&fIn, B_STOP_WATCHING, fCollector->Messenger()), B_BAD_VALUE);
	fCollector->Forget();
	MakeFile("/boot/home/mail/in/after");
	NoticesBefore(fOther, "/boot/home/mail/in", "b1");
	EXPECT_TRUE(fCollector->Messages().empty());

	ASSERT_EQ(watch_node(&fIn, B_WATCH_DIRECTORY, fCollector->Messenger()), B_OK);
	// Ends the messenger's watches without naming a node. The other messenger's watch on the same
	// folder goes on, as the next barrier relies on it.
	ASSERT_EQ(stop_watching(fCollector->Messenger()), B_OK);
	MakeFile("/boot/home/mail/in/later");
	NoticesBefore(fOther, "/boot/home/mail/in", "b2");
	EXPECT_TRUE(fCollector->Messages().empty());

	// The device is real and the node number is taken to be unused, so the failure comes from the
	// node and not from the volume.
	node_ref missing(data.device, 987654321);
	EXPECT_EQ(watch_node(&missing, B_WATCH_NAME, fCollector->Messenger()), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(watch_node(&fIn, B_WATCH_DIRECTORY, BMessenger()), B_BAD_VALUE);
}

TEST_F(StorageNodeMonitor, FoldersOutsideTheVolumeAreWatchedToo)
{
	std::string folder = fVolume.Root() + "-outside";
	ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
	std::string early = folder + "/early";
	int fd = open(early.c_str(), O_CREAT | O_WRONLY, 0644);
	close(fd);
	struct stat st;
	// The inode number is taken before the watch starts and before the file goes. Since "early" is
	// older than the watch, the monitor cannot have learned its node from a creation notice.
	ASSERT_EQ(stat(early.c_str(), &st), 0);
	node_ref node = NodeOf(folder.c_str());
	ASSERT_EQ(watch_node(&node, B_WATCH_DIRECTORY, fCollector->Messenger()), B_OK);

	// Removed from outside: the notice names the file's own node.
	ASSERT_EQ(unlink(early.c_str()), 0);
	std::vector<BMessage> notices = NoticesBefore(fCollector, folder.c_str(), "b1");
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(Opcode(notices[0]), B_ENTRY_REMOVED);
	EXPECT_EQ(notices[0].GetInt64("node", -1), (int64)st.st_ino);
	EXPECT_EQ(notices[0].GetInt64("directory", -1), node.node);

	std::string later = folder + "/later";
	MakeFile(later.c_str());
	node_ref laterNode = NodeOf(later.c_str());
	ASSERT_EQ(BEntry(later.c_str()).Remove(), B_OK);
	notices = NoticesBefore(fCollector, folder.c_str(), "b2");
	ASSERT_EQ(notices.size(), 2u);
	EXPECT_TRUE(IsCreated(notices[0], "later"));
	EXPECT_EQ(Opcode(notices[1]), B_ENTRY_REMOVED);
	EXPECT_EQ(notices[1].GetInt64("node", -1), laterNode.node);

	// The folder lies beside the volume's root, so the test clears it up itself. "early" and
	// "later" are gone already; rmdir() succeeds only once both barrier files are removed as well.
	stop_watching(fCollector->Messenger());
	for (const char* name : {"/b1", "/b2"})
		unlink((folder + name).c_str());
	EXPECT_EQ(rmdir(folder.c_str()), 0);
}
