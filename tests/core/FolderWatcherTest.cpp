/*
 * Runs the application against a temporary volume and checks the folder lists it sends and the
 * cache it leaves behind. The helpers at the top turn a list message into rows, path sets and
 * indexes that can be compared, and IsTree checks order, levels, refs and nodes together. The
 * tests prepare folders first, start an AppRun, take its first folder list, and then either
 * compare it or change folders while the program runs and wait for a matching list. Two tests go
 * through a second start, so what the first run wrote to "Folders.cache" becomes the input of the
 * next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AppTestSupport.h"
#include "CPreferences.h"
#include "CoreTestSupport.h"
#include "Entry.h"
#include "EntryFiles.h"
#include "Path.h"
#include "TemporaryVolume.h"

namespace {

// Equality covers path and level, so comparing two vectors of rows also compares their order.
struct Row {
	std::string path;
	int32 level;
	bool operator==(const Row& other) const { return path == other.path && level == other.level; }
};

// Lets a failed expectation print a row readably, such as "/boot/home/mail/in @1" with a space
// before the at sign.
std::ostream&
operator<<(std::ostream& out, const Row& row)
{
	return out << row.path << " @" << row.level;
}

// Joins the parallel fields "FolderPath" and "FolderLevel" by index. The walk ends at the first
// index without a path, so a list without mail folders gives an empty vector.
std::vector<Row>
MailRows(const BMessage& list)
{
	std::vector<Row> rows;
	const char* path;
	for (int32 i = 0; list.FindString("FolderPath", i, &path) == B_OK; i++) {
		int32 level = -1;
		list.FindInt32("FolderLevel", i, &level);
		rows.push_back(Row{path, level});
	}
	return rows;
}

std::vector<std::string>
Strings(const BMessage& list, const char* field)
{
	std::vector<std::string> values;
	const char* value;
	for (int32 i = 0; list.FindString(field, i, &value) == B_OK; i++)
		values.push_back(value);
	return values;
}

// Loses order and duplicates. Tests that care therefore also compare the size of the set with the
// number of rows, or call IsTree.
std::set<std::string>
PathSet(const BMessage& list)
{
	std::set<std::string> paths;
	for (const Row& row : MailRows(list))
		paths.insert(row.path);
	return paths;
}

// The mail folders below "/boot/home/mail" as paths relative to it.
std::set<std::string>
Expected(std::initializer_list<const char*> relative)
{
	// The mail folder itself is part of the expectation, so callers name only what lies below it.
	std::set<std::string> paths{MAIL_DIR_PATH};
	for (const char* path : relative)
		paths.insert(std::string(MAIL_DIR_PATH) + "/" + path);
	return paths;
}

// Gives the position among the mail rows, or -1 when the folder is not listed. Neighbouring
// positions show that a child comes directly after its parent.
int32
IndexOf(const BMessage& list, const char* relative)
{
	std::string path = std::string(MAIL_DIR_PATH) + "/" + relative;
	std::vector<Row> rows = MailRows(list);
	for (size_t i = 0; i < rows.size(); i++) {
		if (rows[i].path == path)
			return (int32)i;
	}
	return -1;
}

// Whether the list is a depth-first tree of the mail folder: the mail folder
// first at level 0, each folder one level below its parent, listed after it
// with only the parent's other descendants in between, each entry's ref,
// path and node naming the same folder.
::testing::AssertionResult
IsTree(const BMessage& list)
{
	std::vector<Row> rows = MailRows(list);
	if (rows.empty() || rows[0] != Row{MAIL_DIR_PATH, 0})
		return ::testing::AssertionFailure() << "no mail folder first";
	std::vector<std::string> open;  // the path of the last entry at each level
	for (size_t i = 0; i < rows.size(); i++) {
		const Row& row = rows[i];
		// A level may be at most one deeper than the row before it. After the mail folder at 0 and
		// "A" at 1, open holds two paths, so level 2 is accepted and level 3 fails.
		if (row.level < 0 || (size_t)row.level > open.size())
			return ::testing::AssertionFailure() << row << " skips a level";
		// Closes the entries at this level and deeper, which leaves the parent last. With the mail
		// folder, "A" and "A/B" open, a "D" at level 1 cuts three paths down to one, and D's
		// parent must be the mail folder.
		open.resize((size_t)row.level);
		if (row.level > 0) {
			std::string parent = row.path.substr(0, row.path.rfind('/'));
			if (parent != open.back())
				return ::testing::AssertionFailure() << row << " is not below " << open.back();
		}
		open.push_back(row.path);

		entry_ref ref;
		int32 device = -1;
		int64 node = -1;
		list.FindRef("DestRef", (int32)i, &ref);
		list.FindInt32("FolderDevice", (int32)i, &device);
		list.FindInt64("FolderNode", (int32)i, &node);
		BPath path(&ref);
		node_ref current;
		// Reads the node from the disk as it is now, so a list that still describes a folder since
		// moved or replaced does not pass.
		BEntry(row.path.c_str()).GetNodeRef(&current);
		// InitCheck comes first because Path() gives null for a path that could not be set, and a
		// string must not be compared with null.
		if (path.InitCheck() != B_OK || row.path != path.Path())
			return ::testing::AssertionFailure() << row << " has a ref elsewhere";
		if (current != node_ref(device, node))
			return ::testing::AssertionFailure() << row << " has another node";
	}
	return ::testing::AssertionSuccess();
}

class FolderWatcher : public ::testing::Test {
protected:
	void SetUp() override { MakeFixedFolders(); }

	// create_directory also makes missing parents, so "A/B/C" yields three folders. A failed
	// assertion here leaves only this helper; the calling test goes on.
	void MakeFolders(std::initializer_list<const char*> relative)
	{
		for (const char* path : relative) {
			std::string full = std::string(MAIL_DIR_PATH) + "/" + path;
			ASSERT_EQ(B_OK, create_directory(full.c_str(), 0755)) << full;
		}
	}

	// The real path of a "/boot/..." path, for changes made from outside.
	std::string Real(const char* bootPath) { return fVolume.Real(bootPath); }
	std::string RealMail(const char* relative)
	{
		return Real(MAIL_DIR_PATH) + "/" + relative;
	}

	// The folder list written to "Folders.cache".
	BMessage Cache()
	{
		std::string data = FileContents(PREF_FOLDERS_CACHE_PATH);
		BMessage cache;
		EXPECT_EQ(B_OK, cache.Unflatten(data.data(), data.size()));
		return cache;
	}

	// Exists before SetUp runs and outlives the AppRun objects, which are locals of the test
	// bodies.
	TemporaryVolume fVolume;
};

}  // namespace

TEST_F(FolderWatcher, FirstStartListsTheWholeTreeAndQuitCachesItWithTheCurrentTimes)
{
	MakeFolders({"A/B/C", "D", "in/Sub"});
	// A plain message file in a mail folder, which must not turn up as a folder in the list.
	MakeFile(MAIL_IN_DIR_PATH, "a message", kEMail_MIME, "Subject: x\r\n\r\n");

	AppRun run;
	BMessage list = run.FirstFolderList();
	EXPECT_EQ(MSG_FOLDER_LIST_CHANGED, list.what);
	EXPECT_TRUE(IsTree(list));
	EXPECT_EQ(Expected({"in", "out", "A", "A/B", "A/B/C", "D", "in/Sub"}), PathSet(list));
	EXPECT_TRUE(Strings(list, "VirtualPath").empty());

	// Nothing changed, so the cache is written only at quit.
	EXPECT_EQ("", FileContents(PREF_FOLDERS_CACHE_PATH));
	run.Quit();
	BMessage cache = Cache();
	EXPECT_EQ(MailRows(list), MailRows(cache));
	const char* path;
	for (int32 i = 0; cache.FindString("FolderPath", i, &path) == B_OK; i++) {
		struct stat st;
		ASSERT_EQ(0, stat(fVolume.Real(path).c_str(), &st));
		int32 time = -1;
		cache.FindInt32("FolderTime", i, &time);
		EXPECT_EQ((int32)st.st_mtime, time) << path;
	}
}

TEST_F(FolderWatcher, ARestartScansOnlyTheFoldersWhoseTimeChanged)
{
	MakeFolders({"A/B/C", "D/Child", "Still"});
	// A folder last changed an hour ago.
	struct timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
	// Sets the time after the folders are made and before the first run, so the old time is the
	// one that run sees.
	ASSERT_EQ(0, utimensat(AT_FDCWD, RealMail("Still").c_str(), anHourAgo, 0));
	{
		AppRun run;
		run.FirstFolderList();
	}

	// While the program is not running, even within the second it quit: a
	// new folder, a renamed one, and one slipped into the old folder whose
	// time is then set back.
	MakeFolders({"A/New"});
	// The rename changes the time of the mail folder, not that of the renamed folder. "E/Child"
	// must still be listed under its new path.
	ASSERT_EQ(0, rename(RealMail("D").c_str(), RealMail("E").c_str()));
	MakeFolders({"Still/Quiet"});
	// Making "Quiet" changed the time of "Still". Setting it back makes the folder look untouched,
	// and the expected list below leaves "Still/Quiet" out, which shows that the folder was not
	// read again.
	ASSERT_EQ(0, utimensat(AT_FDCWD, RealMail("Still").c_str(), anHourAgo, 0));

	AppRun run;
	BMessage list = run.FirstFolderList();
	EXPECT_TRUE(IsTree(list));
	EXPECT_EQ(Expected({"in", "out", "A", "A/New", "A/B", "A/B/C", "E", "E/Child", "Still"}),
		PathSet(list));
	EXPECT_EQ(IndexOf(list, "A") + 1, IndexOf(list, "A/New"));
	// Fails if a folder came both from the cache and from the scan, which the set alone would
	// hide.
	EXPECT_EQ(PathSet(list).size(), MailRows(list).size());
}

TEST_F(FolderWatcher, OnlyVirtualFoldersOnAFirstStartListsNoMailFolder)
{
	{
		CPreferences settings;
		ASSERT_EQ(B_OK, settings.SetPath(PREF_GENERAL_PATH));
		ASSERT_EQ(B_OK, settings.SetBool(PREF_ONLY_VIRTUAL_FOLDERS, true));
	}
	BDirectory virtualFolders(PREF_VIRTUAL_FOLDERS_PATH);
	ASSERT_EQ(B_OK, CreateQueryEntryFile(&virtualFolders, "Unread", kVIRTUAL_FOLDER_MIME, nullptr));
	// A type written in mixed case is expected to count as a virtual folder, while the
	// "text/plain" file below is expected to be left out.
	MakeFile(PREF_VIRTUAL_FOLDERS_PATH, "Shouting", "Application/X-Vnd.Quillbrook.VirtualFolder");
	MakeFile(PREF_VIRTUAL_FOLDERS_PATH, "Notes", "text/plain");
	BDirectory accounts(PREF_MAIL_ACCOUNT_PATH);
	entry_ref imap, pop;
	ASSERT_EQ(B_OK, CreateAccountFile(&accounts, "Work", &imap));
	ASSERT_EQ(B_OK, CreateAccountFile(&accounts, "Home", &pop));
	// Of the two accounts only the one with server type 1 is expected under "ImapPath".
	WriteInt32(imap, "META:server_type", 1);
	WriteInt32(pop, "META:server_type", 0);

	AppRun run;
	BMessage list = run.FirstFolderList();
	EXPECT_TRUE(MailRows(list).empty());
	std::vector<std::string> virtualPaths = Strings(list, "VirtualPath");
	// The test asks for no particular order of virtual folders, so both sides are compared sorted.
	std::sort(virtualPaths.begin(), virtualPaths.end());
	EXPECT_EQ((std::vector<std::string>{std::string(PREF_VIRTUAL_FOLDERS_PATH) + "/Shouting",
				  std::string(PREF_VIRTUAL_FOLDERS_PATH) + "/Unread"}),
		virtualPaths);
	int32 level = 0;
	for (int32 i = 0; list.FindInt32("VirtualLevel", i, &level) == B_OK; i++)
		EXPECT_EQ(1, level);
	EXPECT_EQ((std::vector<std::string>{std::string(PREF_MAIL_ACCOUNT_PATH) + "/Work"}),
		Strings(list, "ImapPath"));
	// The default of 0 makes a missing field fail as well.
	EXPECT_EQ(1, list.GetInt32("ImapLevel", 0));
}

TEST_F(FolderWatcher, FollowsFoldersMadeMovedRenamedAndRemovedAndRemembersThem)
{
	MakeFolders({"A/B/C", "D", "E", "F/G"});
	// Lies beside the mail folder and must stay out of the lists until "M" is moved in near the
	// end.
	ASSERT_EQ(B_OK, create_directory("/boot/home/mailbox/M/N", 0755));
	{
		// This run only leaves a cache, so the changes below are followed by a program that
		// started from one.
		AppRun run;
		run.FirstFolderList();
	}

	AppRun run;
	AppRecord& record = run.Record();
	run.FirstFolderList();
	BMessage list;
	// Waits for a list with exactly these paths, then checks order, levels and duplicates on that
	// same message. The list stays in "list" for further checks by the caller, and the result lets
	// ASSERT_TRUE end the test when no such list came.
	auto waitFor = [&](std::set<std::string> paths) {
		bool found = record.WaitForFolderList(
			[&](const BMessage& candidate) { return PathSet(candidate) == paths; }, &list);
		EXPECT_TRUE(found);
		EXPECT_TRUE(IsTree(list));
		EXPECT_EQ(paths.size(), MailRows(list).size());
		return found;
	};

	// Made inside "in": right after it, one level down.
	ASSERT_EQ(0, mkdir(RealMail("in/Sub").c_str(), 0755));
	ASSERT_TRUE(waitFor(Expected({"in", "in/Sub", "out", "A", "A/B", "A/B/C", "D", "E", "F",
		"F/G"})));
	EXPECT_EQ(IndexOf(list, "in") + 1, IndexOf(list, "in/Sub"));
	EXPECT_EQ(2, MailRows(list)[(size_t)IndexOf(list, "in/Sub")].level);
	// Every change is cached at once.
	EXPECT_EQ(MailRows(list), MailRows(Cache()));

	// Into the Trash and back: the subtree leaves and comes back whole.
	BDirectory trash(TRASH_DIR_PATH);
	BDirectory mail(MAIL_DIR_PATH);
	BEntry a("/boot/home/mail/A");
	ASSERT_EQ(B_OK, a.MoveTo(&trash));
	ASSERT_TRUE(waitFor(Expected({"in", "in/Sub", "out", "D", "E", "F", "F/G"})));
	// The entry follows its own move, so the same object can bring the folder back from the Trash.
	ASSERT_EQ(B_OK, a.MoveTo(&mail));
	ASSERT_TRUE(waitFor(Expected({"in", "in/Sub", "out", "A", "A/B", "A/B/C", "D", "E", "F",
		"F/G"})));

	// A new name: the subtree keeps its place with its new paths.
	ASSERT_EQ(0, rename(RealMail("A").c_str(), RealMail("A2").c_str()));
	ASSERT_TRUE(waitFor(Expected({"in", "in/Sub", "out", "A2", "A2/B", "A2/B/C", "D", "E", "F",
		"F/G"})));
	ASSERT_EQ(0, rename(RealMail("F").c_str(), RealMail("F2").c_str()));
	ASSERT_TRUE(waitFor(Expected({"in", "in/Sub", "out", "A2", "A2/B", "A2/B/C", "D", "E", "F2",
		"F2/G"})));

	// Into another folder: one level deeper, right after it.
	ASSERT_EQ(0, rename(RealMail("A2").c_str(), RealMail("D/A2").c_str()));
	ASSERT_TRUE(waitFor(Expected({"in", "in/Sub", "out", "D", "D/A2", "D/A2/B", "D/A2/B/C", "E",
		"F2", "F2/G"})));
	EXPECT_EQ(IndexOf(list, "D") + 1, IndexOf(list, "D/A2"));
	// The whole subtree sinks by one: "D" is at 1, "A2" at 2, "B" at 3 and "C" at 4, where "C" was
	// at 3 before.
	EXPECT_EQ(4, MailRows(list)[(size_t)IndexOf(list, "D/A2/B/C")].level);

	// Into the Trash, removed, and in from a sibling of the mail folder.
	ASSERT_EQ(0, rename(RealMail("D/A2").c_str(), (Real(TRASH_DIR_PATH) + "/A2").c_str()));
	ASSERT_TRUE(waitFor(Expected({"in", "in/Sub", "out", "D", "E", "F2", "F2/G"})));
	// rmdir takes only an empty folder, which "E" is.
	ASSERT_EQ(0, rmdir(RealMail("E").c_str()));
	ASSERT_TRUE(waitFor(Expected({"in", "in/Sub", "out", "D", "F2", "F2/G"})));
	// A single rename brings in "M" with "N" already inside, so the child has to be found without
	// a change of its own.
	ASSERT_EQ(0, rename((Real("/boot/home/mailbox") + "/M").c_str(), RealMail("M").c_str()));
	ASSERT_TRUE(waitFor(Expected({"M", "M/N", "in", "in/Sub", "out", "D", "F2", "F2/G"})));
	EXPECT_EQ(1, IndexOf(list, "M"));

	// A virtual folder made and deleted after all that.
	BDirectory virtualFolders(PREF_VIRTUAL_FOLDERS_PATH);
	ASSERT_EQ(B_OK, CreateQueryEntryFile(&virtualFolders, "Unread", kVIRTUAL_FOLDER_MIME, nullptr));
	std::string unread = std::string(PREF_VIRTUAL_FOLDERS_PATH) + "/Unread";
	ASSERT_TRUE(record.WaitForFolderList([&](const BMessage& candidate) {
		return Strings(candidate, "VirtualPath") == std::vector<std::string>{unread};
	}, nullptr));
	ASSERT_EQ(0, unlink(Real(unread.c_str()).c_str()));
	ASSERT_TRUE(record.WaitForFolderList([&](const BMessage& candidate) {
		return Strings(candidate, "VirtualPath").empty();
	}, &list));
	// Virtual folders coming and going must leave the mail folders as they were.
	EXPECT_EQ(Expected({"M", "M/N", "in", "in/Sub", "out", "D", "F2", "F2/G"}), PathSet(list));

	// And the next start finds it all as it was left.
	run.Quit();
	AppRun again;
	BMessage restarted = again.FirstFolderList();
	EXPECT_TRUE(IsTree(restarted));
	// Compares rows rather than sets, so order and levels must survive the restart too.
	EXPECT_EQ(MailRows(list), MailRows(restarted));
}

TEST_F(FolderWatcher, AVirtualFolderJoinsTheTreeWhenItsTypeComesAfterIt)
{
	AppRun run;
	run.FirstFolderList();
	AppRecord& record = run.Record();
	std::string path = std::string(PREF_VIRTUAL_FOLDERS_PATH) + "/Late";
	{
		// The block closes the file before its type is set, so at first it exists without one.
		BFile plain(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(B_OK, plain.InitCheck());
	}
	ASSERT_TRUE(run.Harness().WaitForIdle());
	// Another 0.1 seconds after the idle wait, so that the new file can be noticed while it still
	// has no type.
	snooze(100000);
	entry_ref late;
	ASSERT_EQ(B_OK, get_ref_for_path(path.c_str(), &late));
	BNode node(&late);
	ASSERT_EQ(B_OK, BNodeInfo(&node).SetType(kVIRTUAL_FOLDER_MIME));
	EXPECT_TRUE(record.WaitForFolderList([&](const BMessage& candidate) {
		return Strings(candidate, "VirtualPath") == std::vector<std::string>{path};
	}, nullptr));
}

TEST_F(FolderWatcher, ACacheThatCannotBeReadGivesAFullScan)
{
	MakeFolders({"A/B"});
	// One pass with an empty file and one with 20 bytes of text.
	for (const std::string& contents : {std::string(), std::string("not a message at all")}) {
		SCOPED_TRACE(contents.size());
		// B_ERASE_FILE drops anything the pass before left in the cache, so the second pass starts
		// from the text alone.
		BFile cache(PREF_FOLDERS_CACHE_PATH, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		cache.Write(contents.data(), contents.size());
		// Closes the file before the program starts and reads it.
		cache.Unset();
		AppRun run;
		BMessage list = run.FirstFolderList();
		EXPECT_TRUE(IsTree(list));
		EXPECT_EQ(Expected({"in", "out", "A", "A/B"}), PathSet(list));
	}
}
