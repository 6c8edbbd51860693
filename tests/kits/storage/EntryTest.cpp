/*
 * Checks that the storage kit's entries, refs, paths, folders and files agree with each other and
 * with the host file system. Each test makes a TemporaryVolume as its first local, so it is in
 * place before the first kit call and goes away after the other locals. Tests then work on paths
 * below "/boot"; volume.Real() gives the host path behind one, so that stat, lstat and rename(2)
 * can confirm or change things without the kit. MakeFile supplies fixture files, and PathOf turns
 * a ref back into a path to compare.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "FindDirectory.h"
#include "Path.h"
#include "TemporaryVolume.h"
#include "Volume.h"
#include "VolumeRoster.h"

namespace {

// Writes the text without its terminating zero, so "12345" gives a file of five bytes; the size
// checks below count on that. A failed ASSERT returns from this helper only: the test is marked as
// failed but its caller goes on.
void
MakeFile(const char* path, const char* contents = "x")
{
	BFile file(path, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK) << path;
	ASSERT_EQ(file.Write(contents, strlen(contents)), (ssize_t)strlen(contents));
}

// On failure the result is the status name in angle brackets, which can't equal a path and so
// shows the cause in the output of the failed comparison.
std::string
PathOf(const entry_ref& ref)
{
	BPath path(&ref);
	return path.InitCheck() == B_OK ? path.Path() : std::string("<") + strerror_status(path.InitCheck()) + ">";
}

}  // namespace

TEST(StorageVolume, BootPathsRoundTripThroughRefsEntriesAndPaths)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/mail/in", 0755), B_OK);
	struct stat st;
	// Asking the host shows that the folder lies in the volume's real folder and not just in the
	// kit's own view.
	ASSERT_EQ(stat(volume.Real("/boot/home/mail/in").c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));

	BEntry entry("/boot/home/mail/in");
	ASSERT_EQ(entry.InitCheck(), B_OK);
	entry_ref ref;
	ASSERT_EQ(entry.GetRef(&ref), B_OK);
	EXPECT_STREQ(ref.name, "in");
	EXPECT_EQ(PathOf(ref), "/boot/home/mail/in");

	BEntry fromRef(&ref);
	BPath path;
	ASSERT_EQ(fromRef.GetPath(&path), B_OK);
	EXPECT_STREQ(path.Path(), "/boot/home/mail/in");
	EXPECT_STREQ(path.Leaf(), "in");
	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/boot/home/mail");

	BDirectory dir(&ref);
	ASSERT_EQ(dir.InitCheck(), B_OK);
	BEntry dirEntry;
	ASSERT_EQ(dir.GetEntry(&dirEntry), B_OK);
	// One entry was made from a path, the other from a ref by way of its folder; both must compare
	// as the same place.
	EXPECT_TRUE(dirEntry == entry);

	BVolume boot;
	ASSERT_EQ(BVolumeRoster().GetBootVolume(&boot), B_OK);
	EXPECT_EQ(ref.device, boot.Device());
	// A ref's device is the host's st_dev narrowed to 32 bits, so refs can be matched with what
	// stat reports.
	EXPECT_EQ(ref.device, (int32)st.st_dev);

	// The volume root and its parent.
	BEntry root("/boot");
	entry_ref rootRef;
	// The root must come back as "/boot" and not as the host folder behind it, both from its own
	// ref and when reached as the parent of "/boot/home".
	ASSERT_EQ(root.GetRef(&rootRef), B_OK);
	EXPECT_EQ(PathOf(rootRef), "/boot");
	BEntry home("/boot/home"), homeParent;
	ASSERT_EQ(home.GetParent(&homeParent), B_OK);
	ASSERT_EQ(homeParent.GetPath(&path), B_OK);
	EXPECT_STREQ(path.Path(), "/boot");

	// Normalisation keeps the "/boot" form.
	EXPECT_STREQ(BPath("/boot/home//mail/./in/../in/").Path(), "/boot/home/mail/in");
	EXPECT_STREQ(BPath("/boot/home", "mail").Path(), "/boot/home/mail");
}

TEST(StorageVolume, RealPathsOutsideTheVolumeWorkAsTheyAre)
{
	TemporaryVolume volume;
	// The folder is a sibling of the volume's root. mkdtemp writes the final name over the X's in
	// the string's own buffer.
	std::string folder = volume.Root() + "/../" + "outside-XXXXXX";
	ASSERT_NE(mkdtemp(folder.data()), nullptr);
	// PathOf gives a path without "..", so the expected one has to be resolved first. With a null
	// buffer realpath allocates the result, hence the free.
	char* resolved = realpath(folder.c_str(), nullptr);
	std::string real = resolved;
	free(resolved);
	std::string file = real + "/note.txt";
	MakeFile(file.c_str(), "hello");

	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(file.c_str(), &ref), B_OK);
	EXPECT_EQ(PathOf(ref), file);
	BFile read(&ref, B_READ_ONLY);
	ASSERT_EQ(read.InitCheck(), B_OK);
	char buffer[16] = {};
	// Sixteen bytes are asked for but the file ends after five. The zeroed buffer supplies the
	// terminator that the string comparison needs.
	EXPECT_EQ(read.Read(buffer, sizeof(buffer)), 5);
	EXPECT_STREQ(buffer, "hello");
	BNode node(&ref);
	int32 value = 42;
	EXPECT_EQ(node.WriteAttr("test:int", B_INT32_TYPE, 0, &value, 4), 4);
	// Cleared so that 42 can come only from the stored attribute.
	value = 0;
	EXPECT_EQ(node.ReadAttr("test:int", B_INT32_TYPE, 0, &value, 4), 4);
	EXPECT_EQ(value, 42);
	EXPECT_EQ(BEntry(&ref).Remove(), B_OK);
	// rmdir takes only an empty folder, so the file has to be removed before it.
	EXPECT_EQ(rmdir(real.c_str()), 0);
}

TEST(StorageDirectory, IteratesInByteOrderWithoutDotsOrTheHiddenFolder)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/list", 0755), B_OK);
	// Created out of order, with names that tell byte order from alphabetical order: capitals
	// (0x42, 0x43) come before small letters (0x61 on), "a" before the longer "a b", and a name
	// starting with byte 0xc3 after all ASCII ones.
	const char* names[] = {"b", "a", "C", "a b", "\xc3\xa4", "B2"};
	for (const char* name : names)
		MakeFile(("/boot/home/list/" + std::string(name)).c_str());
	ASSERT_EQ(create_directory("/boot/home/list/dir", 0755), B_OK);
	std::vector<std::string> expected = {"B2", "C", "a", "a b", "b", "dir", "\xc3\xa4"};

	BDirectory dir("/boot/home/list");
	ASSERT_EQ(dir.InitCheck(), B_OK);
	// Counting comes before reading, so the loop below also shows that it doesn't use up the
	// listing.
	EXPECT_EQ(dir.CountEntries(), (int32)expected.size());
	std::vector<std::string> byEntry;
	BEntry entry;
	while (dir.GetNextEntry(&entry) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		entry.GetName(name);
		byEntry.push_back(name);
	}
	EXPECT_EQ(byEntry, expected);
	EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);

	ASSERT_EQ(dir.Rewind(), B_OK);
	std::vector<std::string> byRef;
	entry_ref ref;
	while (dir.GetNextRef(&ref) == B_OK) {
		byRef.push_back(ref.name);
		EXPECT_EQ(PathOf(ref), "/boot/home/list/" + std::string(ref.name));
	}
	EXPECT_EQ(byRef, expected);

	// Dirents in small batches carry the entry's and its folder's nodes.
	ASSERT_EQ(dir.Rewind(), B_OK);
	node_ref self;
	dir.GetNodeRef(&self);
	std::vector<std::string> byDirent;
	// Too small for all seven entries at once, which forces several calls that must continue where
	// the last one stopped. The alignment suits the 64-bit node numbers in the records laid over
	// it.
	alignas(8) char buffer[64];
	for (;;) {
		int32 count = dir.GetNextDirents(reinterpret_cast<node_dirent*>(buffer), sizeof(buffer));
		ASSERT_GE(count, 0);
		// A count of zero is the end of the folder; a negative one would be an error and has
		// failed the assertion above.
		if (count == 0)
			break;
		char* p = buffer;
		for (int32 i = 0; i < count; i++) {
			node_dirent* dirent = reinterpret_cast<node_dirent*>(p);
			EXPECT_EQ(dirent->d_pino, self.node);
			EXPECT_EQ(dirent->d_pdev, self.device);
			struct stat st;
			ASSERT_EQ(lstat(volume.Real("/boot/home/list/" + std::string(dirent->d_name)).c_str(),
				&st), 0);
			EXPECT_EQ(dirent->d_ino, (int64)st.st_ino);
			byDirent.push_back(dirent->d_name);
			// Records vary in length with their names, so the next one is found through d_reclen
			// and not through sizeof.
			p += dirent->d_reclen;
		}
	}
	EXPECT_EQ(byDirent, expected);

	// The kit's own folder at the root is never listed.
	BDirectory root("/boot");
	std::vector<std::string> rootNames;
	while (root.GetNextRef(&ref) == B_OK)
		rootNames.push_back(ref.name);
	EXPECT_EQ(rootNames, std::vector<std::string>{"home"});
}

// A ref holds a device, the node number of its folder and a leaf name, but no path, so renaming a
// folder above it must not break it. The stages get harder: a rename by the kit, one behind its
// back, and one while the kit's state is gone.
TEST(StorageEntry, StoredRefResolvesAfterItsParentIsRenamed)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/mail/in", 0755), B_OK);
	MakeFile("/boot/home/mail/in/message");
	entry_ref fileRef;
	ASSERT_EQ(get_ref_for_path("/boot/home/mail/in/message", &fileRef), B_OK);
	// As a ref is rebuilt from stored or node-monitor numbers.
	entry_ref rebuilt(fileRef.device, fileRef.directory, "message");

	// Renamed by the kit.
	BEntry mail("/boot/home/mail");
	ASSERT_EQ(mail.Rename("post"), B_OK);
	// The renamed folder is the grandparent; the ref's own folder "in" keeps both its name and its
	// number.
	EXPECT_EQ(PathOf(rebuilt), "/boot/home/post/in/message");
	EXPECT_TRUE(BEntry(&rebuilt).Exists());

	// Renamed from outside the process, with rename(2).
	ASSERT_EQ(rename(volume.Real("/boot/home/post").c_str(), volume.Real("/boot/home/letters").c_str()), 0);
	EXPECT_EQ(PathOf(rebuilt), "/boot/home/letters/in/message");
	BFile file(&rebuilt, B_READ_ONLY);
	EXPECT_EQ(file.InitCheck(), B_OK);

	// A ref kept from an earlier run (the kit starts afresh), renamed meanwhile.
	BPrivate::shutdown_storage();
	// This time the ref's own folder is renamed. Its node number stays the same, and that number
	// is all the restarted kit has to find it by.
	ASSERT_EQ(rename(volume.Real("/boot/home/letters/in").c_str(), volume.Real("/boot/home/letters/inbox").c_str()), 0);
	EXPECT_EQ(PathOf(rebuilt), "/boot/home/letters/inbox/message");
}

TEST(StorageEntry, MoveAndRenameRefuseToReplaceWithoutClobber)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/a", 0755), B_OK);
	ASSERT_EQ(create_directory("/boot/home/b", 0755), B_OK);
	MakeFile("/boot/home/a/one", "1");
	MakeFile("/boot/home/a/two", "2");
	// Two bytes here against one in "a/one", so that the size tells later which file is at
	// "b/one".
	MakeFile("/boot/home/b/one", "b1");

	BEntry one("/boot/home/a/one");
	EXPECT_EQ(one.Rename("two"), B_FILE_EXISTS);
	BDirectory b("/boot/home/b");
	EXPECT_EQ(one.MoveTo(&b), B_FILE_EXISTS);
	EXPECT_EQ(one.MoveTo(&b, "one"), B_FILE_EXISTS);
	BPath path;
	// After the refusals the entry must still name the old place, as the moves below start from
	// it.
	one.GetPath(&path);
	EXPECT_STREQ(path.Path(), "/boot/home/a/one");
	off_t size;
	ASSERT_EQ(BEntry("/boot/home/b/one").GetSize(&size), B_OK);
	EXPECT_EQ(size, 2);

	std::string longName(300, 'n');
	// The last case points into longName, which therefore has to stay unchanged while the table is
	// in use.
	struct Case {
		const char* name;
		status_t expected;
	} cases[] = {
		{"a/b", B_BAD_VALUE},
		{"", B_BAD_VALUE},
		{"..", B_BAD_VALUE},
		{longName.c_str(), B_NAME_TOO_LONG},
	};
	for (const Case& c : cases)
		EXPECT_EQ(one.Rename(c.name), c.expected) << c.name;

	// A successful move takes the entry object along, so the next Rename acts inside "b".
	EXPECT_EQ(one.MoveTo(&b, "moved"), B_OK);
	one.GetPath(&path);
	EXPECT_STREQ(path.Path(), "/boot/home/b/moved");
	EXPECT_FALSE(BEntry("/boot/home/a/one").Exists());
	// With clobber set, the existing "b/one" is replaced; its size drops from 2 to 1, the size of
	// the file moved in.
	EXPECT_EQ(one.Rename("one", true), B_OK);
	ASSERT_EQ(BEntry("/boot/home/b/one").GetSize(&size), B_OK);
	EXPECT_EQ(size, 1);

	// Folders too.
	ASSERT_EQ(create_directory("/boot/home/c", 0755), B_OK);
	BEntry c("/boot/home/c");
	EXPECT_EQ(c.Rename("a"), B_FILE_EXISTS);
	EXPECT_EQ(c.Rename("d"), B_OK);
	EXPECT_TRUE(BEntry("/boot/home/d").IsDirectory());
}

TEST(StorageDirectory, PlainFileIsNeverADirectory)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/mail", 0755), B_OK);
	MakeFile("/boot/home/mail/in");
	BDirectory dir;
	EXPECT_EQ(dir.SetTo("/boot/home/mail/in"), B_NOT_A_DIRECTORY);
	// A failed SetTo leaves the object unusable, but it can be set again, as happens below.
	EXPECT_NE(dir.InitCheck(), B_OK);
	// A plain file is refused both as the last part of the path and as a folder on the way to it.
	EXPECT_EQ(create_directory("/boot/home/mail/in", 0755), B_NOT_A_DIRECTORY);
	EXPECT_EQ(create_directory("/boot/home/mail/in/sub", 0755), B_NOT_A_DIRECTORY);
	EXPECT_EQ(dir.SetTo("/boot/home/mail/missing"), B_ENTRY_NOT_FOUND);

	EXPECT_EQ(create_directory("/boot/home/deep/er/still", 0755), B_OK);
	// Repeating the call is no error: missing parents are made the first time, and an existing
	// folder counts as success.
	EXPECT_EQ(create_directory("/boot/home/deep/er/still", 0755), B_OK);
	EXPECT_EQ(dir.SetTo("/boot/home/deep/er/still"), B_OK);
	// The path is taken from the folder itself: two steps up from "deep/er/still" is "deep", and
	// "er" is found there.
	EXPECT_TRUE(dir.Contains("../../er", B_DIRECTORY_NODE));
	BDirectory mail("/boot/home/mail");
	EXPECT_TRUE(mail.Contains("in"));
	EXPECT_TRUE(mail.Contains("in", B_FILE_NODE));
	EXPECT_FALSE(mail.Contains("in", B_DIRECTORY_NODE));
	EXPECT_FALSE(mail.Contains("< System Account >"));
}

TEST(StorageEntry, RemoveTakesFilesAndEmptyFolders)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/full/inner", 0755), B_OK);
	MakeFile("/boot/home/full/file");
	BEntry full("/boot/home/full");
	// The refusal leaves the contents alone; the file and the inner folder are removed one by one
	// below before the folder can go.
	EXPECT_EQ(full.Remove(), B_DIRECTORY_NOT_EMPTY);
	BEntry file("/boot/home/full/file");
	EXPECT_EQ(file.Remove(), B_OK);
	EXPECT_FALSE(file.Exists());
	// An entry names a place, not a living file, so it stays valid after the removal while Exists
	// turns false.
	EXPECT_EQ(file.InitCheck(), B_OK);
	EXPECT_EQ(file.Remove(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BEntry("/boot/home/full/inner").Remove(), B_OK);
	EXPECT_EQ(full.Remove(), B_OK);
	EXPECT_FALSE(BEntry("/boot/home/full").Exists());
	// An entry needs its folder.
	EXPECT_EQ(BEntry("/boot/home/full/file").InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST(StorageFile, OpenModesBehaveAsDocumented)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home", 0755), B_OK);
	const char* path = "/boot/home/file";
	EXPECT_EQ(BFile(path, B_READ_ONLY).InitCheck(), B_ENTRY_NOT_FOUND);
	MakeFile(path, "12345");
	EXPECT_EQ(BFile(path, B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS).InitCheck(),
		B_FILE_EXISTS);

	BFile keep(path, B_WRITE_ONLY);
	ASSERT_EQ(keep.InitCheck(), B_OK);
	EXPECT_TRUE(keep.IsWritable());
	EXPECT_FALSE(keep.IsReadable());
	EXPECT_EQ(keep.Write("ab", 2), 2);  // over the first bytes, no truncation
	off_t size;
	keep.GetSize(&size);
	// Two of the five bytes were overwritten, so the size is unchanged.
	EXPECT_EQ(size, 5);

	BFile append(path, B_WRITE_ONLY | B_OPEN_AT_END);
	EXPECT_EQ(append.Write("6", 1), 1);
	append.GetSize(&size);
	EXPECT_EQ(size, 6);

	BFile erase(path, B_READ_WRITE | B_ERASE_FILE);
	erase.GetSize(&size);
	EXPECT_EQ(size, 0);
	// Writing at offset 3 of an empty file makes it four bytes long, with a gap before the "z".
	EXPECT_EQ(erase.WriteAt(3, "z", 1), 1);
	char buffer[8] = {};
	EXPECT_EQ(erase.ReadAt(0, buffer, sizeof(buffer)), 4);
	EXPECT_EQ(buffer[3], 'z');
	EXPECT_EQ(erase.Seek(0, SEEK_END), 4);
	EXPECT_EQ(erase.Position(), 4);
	EXPECT_EQ(erase.SetSize(2), B_OK);
	erase.GetSize(&size);
	EXPECT_EQ(size, 2);

	BDirectory home("/boot/home");
	BFile created;
	// The last argument makes an existing file an error; "file" was made above, while "new" is not
	// there yet.
	EXPECT_EQ(home.CreateFile("file", &created, true), B_FILE_EXISTS);
	EXPECT_EQ(home.CreateFile("new", &created, true), B_OK);
	EXPECT_TRUE(home.Contains("new", B_FILE_NODE));
	EXPECT_EQ(BFile("/boot/home", B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
}

TEST(StorageFindDirectory, FoldersAreInTheVolume)
{
	TemporaryVolume volume;
	struct Case {
		directory_which which;
		const char* path;
	} cases[] = {
		{B_USER_DIRECTORY, "/boot/home"},
		{B_USER_SETTINGS_DIRECTORY, "/boot/home/config/settings"},
		{B_COMMON_TEMP_DIRECTORY, "/boot/var/tmp"},
		{B_TRASH_DIRECTORY, "/boot/home/Desktop/Trash"},
	};
	for (const Case& c : cases) {
		BPath path;
		// The test makes none of these folders itself; passing true asks for them to be created,
		// which the checks below depend on.
		ASSERT_EQ(find_directory(c.which, &path, true), B_OK);
		EXPECT_STREQ(path.Path(), c.path);
		EXPECT_TRUE(BEntry(c.path).IsDirectory()) << c.path;
		struct stat st;
		EXPECT_EQ(stat(volume.Real(c.path).c_str(), &st), 0);
	}
	char small[4];
	// "/boot/home" takes 11 bytes with its terminator, and the buffer has 4. The call must report
	// that and not cut the path short.
	EXPECT_EQ(find_directory(B_USER_DIRECTORY, -1, false, small, sizeof(small)), B_NAME_TOO_LONG);
}
