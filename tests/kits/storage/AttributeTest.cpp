/*
 * Tests file attributes of the storage kit on temporary volumes, from plain round trips to values
 * too large or too many for the file's own extended attributes. Those go to a table in the
 * volume's SQLite database, which the tests read directly to count its rows. The later tests
 * change files behind the kit's back, with unlink on the real path, or rename them right after
 * writing. They then check that overflow rows and query results follow the files that still exist.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/xattr.h>
#include <vector>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "NodeInfo.h"
#include "OS.h"
#include "Path.h"
#include "Query.h"
#include "TemporaryVolume.h"
#include "TypeConstants.h"
#include "Volume.h"
#include "VolumeRoster.h"

namespace {

// Rows of the kit's overflow store, read straight from its database.
int64
OverflowRows(const TemporaryVolume& volume)
{
	// Gives -1 when the database cannot be read, so that a failure is not mistaken for an empty
	// table. It is opened read-only, which neither creates nor changes it.
	std::string path = volume.Root() + "/.quillbrook-volume/volume.sqlite";
	sqlite3* db = nullptr;
	if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
		// SQLite hands out a handle even when opening fails, and it has to be closed too.
		sqlite3_close(db);
		return -1;
	}
	sqlite3_stmt* statement = nullptr;
	int64 count = -1;
	if (sqlite3_prepare_v2(db, "SELECT count(*) FROM overflow", -1, &statement, nullptr) == SQLITE_OK
		&& sqlite3_step(statement) == SQLITE_ROW)
		count = sqlite3_column_int64(statement, 0);
	// Comes before the close, which SQLite refuses while a statement is open; finalizing a null
	// statement does nothing.
	sqlite3_finalize(statement);
	sqlite3_close(db);
	return count;
}

std::vector<std::string>
AttrNames(BNode& node)
{
	std::vector<std::string> names;
	// Starts from the first name even if the node has been listed before. Names are kept in a
	// vector, so one that is listed twice stays visible.
	node.RewindAttrs();
	char name[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == B_OK)
		names.push_back(name);
	return names;
}

void
MakeFile(const char* path)
{
	// The result is ignored, as the folder may be there from an earlier call; if it is really
	// missing, the check below fails. A failed ASSERT_EQ leaves only this helper, not the calling
	// test.
	create_directory("/boot/home/mail", 0755);
	BFile file(path, B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
}

}  // namespace

TEST(StorageAttributes, TypeAndExactSizeRoundTrip)
{
	TemporaryVolume volume;
	MakeFile("/boot/home/mail/m");
	BNode node("/boot/home/mail/m");
	ASSERT_EQ(node.InitCheck(), B_OK);

	int32 when = 1700000000;
	int64 big = 0x123456789abcLL;
	// The zeros inside show that values are stored by length and not as C strings.
	const char binary[] = {'a', 0, 'b', 0, 'c'};
	struct Case {
		const char* name;
		type_code type;
		const void* data;
		size_t size;
	} cases[] = {
		{"MAIL:subject", B_STRING_TYPE, "Hello", 6},          // with its NUL
		{"BEOS:TYPE", B_MIME_STRING_TYPE, "text/x-email", 13},
		{"MAIL:when", B_TIME_TYPE, &when, 4},
		{"MAIL:header_length", B_INT32_TYPE, &when, 4},
		{"big", B_INT64_TYPE, &big, 8},
		{"blob", 'blob', binary, sizeof(binary)},
		{"empty", B_STRING_TYPE, "", 1},
		{"nothing", B_RAW_TYPE, nullptr, 0},
	};
	// All are written before the first is read back, so a write that disturbs another attribute
	// would be noticed.
	for (const Case& c : cases)
		ASSERT_EQ(node.WriteAttr(c.name, c.type, 0, c.data, c.size), (ssize_t)c.size) << c.name;
	for (const Case& c : cases) {
		attr_info info;
		ASSERT_EQ(node.GetAttrInfo(c.name, &info), B_OK) << c.name;
		EXPECT_EQ(info.type, c.type) << c.name;
		EXPECT_EQ(info.size, (off_t)c.size) << c.name;
		// Has 16 bytes to spare, so the count returned must be the size of the value and not that
		// of the buffer.
		std::vector<char> buffer(c.size + 16, '#');
		// The type asked for is not checked.
		EXPECT_EQ(node.ReadAttr(c.name, B_ANY_TYPE, 0, buffer.data(), buffer.size()),
			(ssize_t)c.size) << c.name;
		// The "nothing" case has a null pointer, which memcmp must not be given even for zero
		// bytes.
		if (c.size > 0) {
			EXPECT_EQ(memcmp(buffer.data(), c.data, c.size), 0) << c.name;
		}
	}
	// A 'TIME' value read as an int32 is the same 4 bytes.
	int32 read = 0;
	EXPECT_EQ(node.ReadAttr("MAIL:when", B_INT32_TYPE, 0, &read, 4), 4);
	EXPECT_EQ(read, when);

	// Offset 0 replaces size and type exactly; a later offset patches.
	ASSERT_EQ(node.WriteAttr("MAIL:subject", B_RAW_TYPE, 0, "Hi", 2), 2);
	attr_info info;
	node.GetAttrInfo("MAIL:subject", &info);
	EXPECT_EQ(info.type, (uint32)B_RAW_TYPE);
	EXPECT_EQ(info.size, 2);
	// Writes 3 bytes at offset 4 of a 2-byte value: the size becomes 4 + 3 = 7, and the gap at
	// bytes 2 and 3 is filled with zeros.
	ASSERT_EQ(node.WriteAttr("MAIL:subject", B_STRING_TYPE, 4, "yo", 3), 3);
	char patched[8] = {};
	EXPECT_EQ(node.ReadAttr("MAIL:subject", B_STRING_TYPE, 0, patched, sizeof(patched)), 7);
	EXPECT_EQ(memcmp(patched, "Hi\0\0yo\0", 7), 0);
	EXPECT_EQ(node.ReadAttr("MAIL:subject", B_STRING_TYPE, 4, patched, 2), 2);

	BString text;
	EXPECT_EQ(node.ReadAttrString("BEOS:TYPE", &text), B_OK);
	EXPECT_STREQ(text.String(), "text/x-email");
	EXPECT_EQ(node.ReadAttr("missing", B_STRING_TYPE, 0, patched, 4), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.GetAttrInfo("missing", &info), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.RemoveAttr("missing"), B_ENTRY_NOT_FOUND);

	// Values are stored as the type code and the data, in "user." attributes.
	char raw[32];
	ssize_t length = getxattr(volume.Real("/boot/home/mail/m").c_str(), "user.BEOS:TYPE", raw,
		sizeof(raw));
	// 4 bytes of type code and 13 of text with its NUL.
	ASSERT_EQ(length, 17);
	EXPECT_EQ(memcmp(raw, "SMIM", 4), 0);  // 'MIMS' little-endian
	EXPECT_STREQ(raw + 4, "text/x-email");
}

// A value of 64 KiB, on the build tree's ext4 and on tmpfs.
class StorageLargeAttributes : public ::testing::TestWithParam<const char*> {
};

TEST_P(StorageLargeAttributes, SixtyFourKibibyteValueWorks)
{
	const char* base = GetParam();
	// A std::string must not be made from a null pointer, and null is the parameter for the build
	// tree.
	std::string where = base != nullptr ? base : "";
	TemporaryVolume volume(base);
	MakeFile("/boot/home/mail/big");
	BNode node("/boot/home/mail/big");
	std::string value(65536, '\0');
	for (size_t i = 0; i < value.size(); i++)
		value[i] = (char)('a' + i % 26);
	ASSERT_EQ(node.WriteAttr("MAIL:to", B_STRING_TYPE, 0, value.data(), value.size()),
		(ssize_t)value.size()) << where;
	// A small attribute beside the large one, to show that both are kept and listed.
	ASSERT_EQ(node.WriteAttr("small", B_INT32_TYPE, 0, "abcd", 4), 4);
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("MAIL:to", &info), B_OK);
	EXPECT_EQ(info.size, 65536);
	EXPECT_EQ(info.type, (uint32)B_STRING_TYPE);
	std::string back(65536, '\0');
	EXPECT_EQ(node.ReadAttr("MAIL:to", B_STRING_TYPE, 0, back.data(), back.size()), 65536);
	EXPECT_EQ(back, value);
	std::vector<std::string> names = AttrNames(node);
	EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
		(std::set<std::string>{"MAIL:to", "small"}));
	// The set above hides duplicates; the count shows that no name is listed twice, as could
	// happen with two places of storage.
	EXPECT_EQ(names.size(), 2u);

	// Still there in the next run, and gone with the file.
	BPrivate::shutdown_storage();
	BNode again("/boot/home/mail/big");
	EXPECT_EQ(again.ReadAttr("MAIL:to", B_STRING_TYPE, 0, back.data(), back.size()), 65536);
	EXPECT_EQ(back, value);
	// Shows that the large value really went to the overflow table, on either file system.
	EXPECT_GT(OverflowRows(volume), 0);
	EXPECT_EQ(BEntry("/boot/home/mail/big").Remove(), B_OK);
	EXPECT_EQ(OverflowRows(volume), 0);
}

INSTANTIATE_TEST_SUITE_P(Ext4AndTmpfs, StorageLargeAttributes,
	::testing::Values(nullptr, "/dev/shm"),
	[](const ::testing::TestParamInfo<const char*>& info) {
		// Test names may hold only letters, digits and underscores, so the path itself would not
		// do.
		return info.param == nullptr ? std::string("BuildTree") : std::string("Tmpfs");
	});

TEST(StorageAttributes, ManyAttributesOverflowTransparently)
{
	TemporaryVolume volume;
	MakeFile("/boot/home/mail/crowded");
	BNode node("/boot/home/mail/crowded");
	const int kCount = 40;
	std::vector<std::string> values;
	for (int i = 0; i < kCount; i++) {
		// Letters repeat after 26 fields, so the number added at the end keeps the values
		// distinct. With their NULs the 40 values come to 10 × 202 + 30 × 203 = 8110 bytes.
		std::string value(200, (char)('A' + i % 26));
		value += std::to_string(i);
		values.push_back(value);
		std::string name = "META:field" + std::to_string(i);
		ASSERT_EQ(node.WriteAttr(name.c_str(), B_STRING_TYPE, 0, value.c_str(), value.size() + 1),
			(ssize_t)value.size() + 1) << name;
	}
	// Some of them did not fit in the file's own attribute space.
	char list[65536];
	ssize_t length = listxattr(volume.Real("/boot/home/mail/crowded").c_str(), list, sizeof(list));
	int inFile = 0;
	// The list is a run of names, each ended by a NUL, so a step is the length of the name plus 1.
	for (ssize_t i = 0; i < length; i += strlen(list + i) + 1)
		inFile++;
	EXPECT_LT(inFile, kCount);
	int64 overflowed = OverflowRows(volume);
	// Each attribute is in exactly one of the two places, neither lost nor stored twice.
	EXPECT_EQ(inFile + overflowed, kCount);

	std::vector<std::string> names = AttrNames(node);
	EXPECT_EQ(names.size(), (size_t)kCount);
	std::set<std::string> unique(names.begin(), names.end());
	EXPECT_EQ(unique.size(), (size_t)kCount);
	for (int i = 0; i < kCount; i++) {
		std::string name = "META:field" + std::to_string(i);
		EXPECT_EQ(unique.count(name), 1u) << name;
		BString text;
		ASSERT_EQ(node.ReadAttrString(name.c_str(), &text), B_OK) << name;
		EXPECT_EQ(text.StdString(), values[i]);
	}

	// Removing an overflowed attribute, or rewriting it small, frees its row.
	std::string last = "META:field" + std::to_string(kCount - 1);
	// The fields written last are the ones that found the file's space full, so this one has a row
	// to free.
	ASSERT_EQ(node.RemoveAttr(last.c_str()), B_OK);
	EXPECT_EQ(OverflowRows(volume), overflowed - 1);
	std::string secondLast = "META:field" + std::to_string(kCount - 2);
	// Removing two early fields makes room in the file itself. The small value written next fits
	// there, and its row goes: with the removal before, two rows fewer.
	ASSERT_EQ(node.RemoveAttr("META:field0"), B_OK);
	ASSERT_EQ(node.RemoveAttr("META:field1"), B_OK);
	ASSERT_EQ(node.WriteAttr(secondLast.c_str(), B_STRING_TYPE, 0, "s", 2), 2);
	EXPECT_EQ(OverflowRows(volume), overflowed - 2);
	BString text;
	ASSERT_EQ(node.ReadAttrString(secondLast.c_str(), &text), B_OK);
	EXPECT_STREQ(text.String(), "s");
	// Fields 0, 1 and 39 were removed; field 38 was only rewritten.
	EXPECT_EQ(AttrNames(node).size(), (size_t)kCount - 3);

	// A value the kit cannot take at all fails and leaves the old one.
	std::string huge(17 * 1024 * 1024, 'h');
	EXPECT_LT(node.WriteAttr(secondLast.c_str(), B_STRING_TYPE, 0, huge.data(), huge.size()), 0);
	ASSERT_EQ(node.ReadAttrString(secondLast.c_str(), &text), B_OK);
	EXPECT_STREQ(text.String(), "s");

	EXPECT_EQ(BEntry("/boot/home/mail/crowded").Remove(), B_OK);
	EXPECT_EQ(OverflowRows(volume), 0);
}

TEST(StorageAttributes, OrphanedOverflowIsDroppedAtReconciliation)
{
	TemporaryVolume volume;
	MakeFile("/boot/home/mail/doomed");
	MakeFile("/boot/home/mail/kept");
	std::string big(6000, 'x');
	for (const char* path : {"/boot/home/mail/doomed", "/boot/home/mail/kept"}) {
		BNode node(path);
		ASSERT_EQ(node.WriteAttr("MAIL:to", B_STRING_TYPE, 0, big.c_str(), big.size() + 1),
			(ssize_t)big.size() + 1);
	}
	// 6001 bytes are too many for the file's own space, so each of the two files has one row.
	EXPECT_EQ(OverflowRows(volume), 2);
	// Deleted from outside while no program runs.
	BPrivate::shutdown_storage();
	// Goes past the kit to the real path, so the row of the deleted file is left behind for now.
	ASSERT_EQ(unlink(volume.Real("/boot/home/mail/doomed").c_str()), 0);
	BQuery query;
	BVolume boot;
	BVolumeRoster().GetBootVolume(&boot);
	query.SetVolume(&boot);
	query.SetPredicate("name==\"kept\"");
	// Starts the kit again, which compares its database with the disk; once the query is done,
	// only the row of the remaining file is left.
	ASSERT_EQ(query.Fetch(), B_OK);
	EXPECT_EQ(query.CountEntries(), 1);
	EXPECT_EQ(OverflowRows(volume), 1);
	BNode kept("/boot/home/mail/kept");
	BString text;
	ASSERT_EQ(kept.ReadAttrString("MAIL:to", &text), B_OK);
	EXPECT_EQ(text.StdString(), big);
}

TEST(StorageAttributes, MimeTypeIsTheTypeAttributeEverywhere)
{
	TemporaryVolume volume;
	MakeFile("/boot/home/mail/a");
	MakeFile("/boot/home/mail/b");
	BNode a("/boot/home/mail/a");
	BNodeInfo info(&a);
	ASSERT_EQ(info.InitCheck(), B_OK);
	char type[B_MIME_TYPE_LENGTH];
	EXPECT_NE(info.GetType(type), B_OK);  // no type until one is set
	ASSERT_EQ(info.SetType("text/x-email"), B_OK);
	attr_info attr;
	ASSERT_EQ(a.GetAttrInfo("BEOS:TYPE", &attr), B_OK);
	// 12 characters and the NUL, which SetType stores as well.
	EXPECT_EQ(attr.size, 13);
	char raw[32] = {};
	EXPECT_EQ(a.ReadAttr("BEOS:TYPE", B_STRING_TYPE, 0, raw, sizeof(raw)), 13);
	EXPECT_STREQ(raw, "text/x-email");

	// Written raw, with another type code, read through the node info.
	BNode b("/boot/home/mail/b");
	ASSERT_EQ(b.WriteAttr("BEOS:TYPE", B_STRING_TYPE, 0, "text/x-email", 13), 13);
	BNodeInfo bInfo(&b);
	ASSERT_EQ(bInfo.GetType(type), B_OK);
	EXPECT_STREQ(type, "text/x-email");

	BQuery query;
	query.SetPredicate("BEOS:TYPE==\"text/x-email\"");
	// Must find both files, though one got its type through BNodeInfo and the other as a plain
	// string.
	ASSERT_EQ(query.Fetch(), B_OK);
	std::set<std::string> found;
	entry_ref ref;
	while (query.GetNextRef(&ref) == B_OK)
		found.insert(ref.name);
	EXPECT_EQ(found, (std::set<std::string>{"a", "b"}));

	// A null type removes the attribute, so the second query finds only b.
	ASSERT_EQ(info.SetType(nullptr), B_OK);
	EXPECT_EQ(a.GetAttrInfo("BEOS:TYPE", &attr), B_ENTRY_NOT_FOUND);
	BQuery again;
	again.SetPredicate("BEOS:TYPE==\"text/x-email\"");
	ASSERT_EQ(again.Fetch(), B_OK);
	EXPECT_EQ(again.CountEntries(), 1);
}

TEST(StorageAttributes, OverflowValuesFollowAFileRenamedRightAfterWriting)
{
	// The watcher sees the file's notices after the rename: the old name is
	// gone by then, but the file is not.
	TemporaryVolume volume;
	create_directory("/boot/home/mail", 0755);
	std::string big(6000, 'r');
	const int kFiles = 20;
	for (int i = 0; i < kFiles; i++) {
		std::string path = "/boot/home/mail/new-" + std::to_string(i);
		BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(file.Write("text", 4), 4);
		ASSERT_EQ(file.WriteAttr("MAIL:to", B_STRING_TYPE, 0, big.c_str(), big.size() + 1),
			(ssize_t)big.size() + 1);
		file.Unset();
		// Follows the close at once, to get ahead of the watcher; 20 files give it many chances to
		// come late.
		ASSERT_EQ(BEntry(path.c_str()).Rename(("filed-" + std::to_string(i)).c_str()), B_OK);
	}
	// Leaves the watcher 200 ms to work through the notices. Checked sooner, the values might
	// still be there only because it had not got to them.
	snooze(200000);
	for (int i = 0; i < kFiles; i++) {
		BNode node(("/boot/home/mail/filed-" + std::to_string(i)).c_str());
		BString text;
		ASSERT_EQ(node.ReadAttrString("MAIL:to", &text), B_OK) << i;
		EXPECT_EQ(text.StdString(), big);
	}
	// One row for each file: the rename neither dropped nor doubled any.
	EXPECT_EQ(OverflowRows(volume), kFiles);
}

TEST(StorageAttributes, ANewFileOnTheInodeOfOneRemovedFromOutsideStartsBare)
{
	// Removed behind the kit's back, and at once a new file takes the inode
	// before the watcher saw the removal: nothing of the old file shows.
	TemporaryVolume volume;
	create_directory("/boot/home/mail", 0755);
	std::string big(6000, 'o');
	int reused = 0;
	for (int i = 0; i < 20; i++) {
		std::string old = "/boot/home/mail/old-" + std::to_string(i);
		MakeFile(old.c_str());
		BNode node(old.c_str());
		ASSERT_EQ(node.WriteAttr("MAIL:to", B_STRING_TYPE, 0, big.c_str(), big.size() + 1),
			(ssize_t)big.size() + 1);
		// A small value besides the overflowed one, which the query at the end looks for.
		ASSERT_EQ(node.WriteAttr("MAIL:from", B_STRING_TYPE, 0, "x", 2), 2);
		node_ref oldNode;
		node.GetNodeRef(&oldNode);
		// Let go before the unlink, because an open handle would keep the inode in use and no new
		// file could get it.
		node.Unset();
		ASSERT_EQ(unlink(volume.Real(old.c_str()).c_str()), 0);
		std::string fresh = "/boot/home/mail/new-" + std::to_string(i);
		MakeFile(fresh.c_str());
		BNode made(fresh.c_str());
		node_ref newNode;
		made.GetNodeRef(&newNode);
		// Adds 1 when the new file has the same node as the removed one.
		reused += newNode == oldNode;
		EXPECT_TRUE(AttrNames(made).empty()) << i;
		char text[16];
		EXPECT_LT(made.ReadAttr("MAIL:to", B_STRING_TYPE, 0, text, sizeof(text)), 0) << i;
	}
	// Without a single reused inode, the checks in the loop would have proved nothing.
	ASSERT_GT(reused, 0) << "the file system gave no inode twice";
	// The removals' own notices free the rest.
	for (int i = 0; i < 500 && OverflowRows(volume) != 0; i++)
		snooze(10000);
	// The wait above lasts at most 500 × 10 ms, or 5 seconds, and ends as soon as the table is
	// empty.
	EXPECT_EQ(OverflowRows(volume), 0);
	BQuery query;
	BVolume boot;
	BVolumeRoster().GetBootVolume(&boot);
	query.SetVolume(&boot);
	query.SetPredicate("MAIL:from==\"x\"");
	ASSERT_EQ(query.Fetch(), B_OK);
	// The new files were never given MAIL:from, so a hit could only be left over from a removed
	// one.
	EXPECT_EQ(query.CountEntries(), 0);
}
