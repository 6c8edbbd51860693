/*
 * Runs queries on a temporary volume and compares the names or paths found with the expected ones.
 * Files get attributes through the kit or straight from POSIX calls, and are then looked up by
 * attribute, name, size or time. Several tests repeat the same queries with and without an index,
 * because an index may change the speed of an answer but not its content. Others alter files or
 * the database while the storage kit is shut down and expect the next use to catch up. A
 * TemporaryVolume must be alive while the helpers run, since they work on the boot volume.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "Query.h"
#include "TemporaryVolume.h"
#include "TypeConstants.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "fs_index.h"

namespace {

typedef std::set<std::string> Names;

BVolume
BootVolume()
{
	BVolume volume;
	BVolumeRoster().GetBootVolume(&volume);
	return volume;
}

// The names of the files a predicate finds (or "<error>").
Names
Find(const char* predicate, status_t* fetchStatus = nullptr)
{
	BQuery query;
	BVolume volume = BootVolume();
	query.SetVolume(&volume);
	query.SetPredicate(predicate);
	status_t status = query.Fetch();
	// A failed Fetch() yields an empty set, just like a query without matches, so a test that has
	// to tell them apart passes fetchStatus.
	if (fetchStatus != nullptr)
		*fetchStatus = status;
	Names names;
	if (status != B_OK)
		return names;
	// Leaf names go into a set, so two files with the same name in different folders would count
	// as one. Tests that use this give their files distinct names.
	entry_ref ref;
	while (query.GetNextRef(&ref) == B_OK)
		names.insert(ref.name);
	return names;
}

// Stores the terminating zero with the text, so "New" takes 4 bytes.
void
WriteString(BNode& node, const char* name, const char* value)
{
	ASSERT_EQ(node.WriteAttr(name, B_STRING_TYPE, 0, value, strlen(value) + 1),
		(ssize_t)strlen(value) + 1);
}

void
MakeFile(const std::string& path, std::initializer_list<std::pair<const char*, const char*>> strings)
{
	BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK) << path;
	// The type goes through BNodeInfo, as a program would set it; other names are written as plain
	// string attributes.
	for (auto& [name, value] : strings) {
		if (strcmp(name, "BEOS:TYPE") == 0) {
			ASSERT_EQ(BNodeInfo(&file).SetType(value), B_OK);
		} else
			WriteString(file, name, value);
	}
}

// An attribute written from outside the kit: type code and data.
void
SetRaw(const std::string& realPath, const char* name, type_code type, const void* data, size_t size)
{
	// The stored value is a four-byte type code, lowest byte first, followed by the data. For
	// B_STRING_TYPE, 'CSTR', it starts with the bytes R, T, S, C. The "user." prefix belongs to
	// the name on the host file system, not to the kit's name.
	std::string value(4 + size, '\0');
	for (int i = 0; i < 4; i++)
		value[i] = (char)((type >> (8 * i)) & 0xff);
	memcpy(value.data() + 4, data, size);
	ASSERT_EQ(setxattr(realPath.c_str(), ("user." + std::string(name)).c_str(), value.data(),
		value.size(), 0), 0);
}

}  // namespace

TEST(StorageQuery, ProgramPredicatesFindTheRightFiles)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/mail/out", 0755), B_OK);
	ASSERT_EQ(create_directory("/boot/home/people", 0755), B_OK);
	MakeFile("/boot/home/mail/out/pending", {{"BEOS:TYPE", "text/x-email"}, {"MAIL:status", "Pending"}});
	MakeFile("/boot/home/mail/out/lower", {{"BEOS:TYPE", "text/x-email"}, {"MAIL:status", "pending"}});
	MakeFile("/boot/home/mail/out/sent", {{"BEOS:TYPE", "text/x-email"}, {"MAIL:status", "Sent"}});
	MakeFile("/boot/home/mail/out/pendingly", {{"BEOS:TYPE", "text/x-email"}, {"MAIL:status", "Pendingly"}});
	MakeFile("/boot/home/mail/out/note", {{"BEOS:TYPE", "text/plain"}, {"MAIL:status", "Pending"}});
	MakeFile("/boot/home/people/ann", {{"BEOS:TYPE", "application/x-person"}, {"META:group", "Best Friends, Work"}});
	MakeFile("/boot/home/people/bob", {{"BEOS:TYPE", "application/x-person"}, {"META:group", "Work"}});
	MakeFile("/boot/home/people/cat", {{"BEOS:TYPE", "text/plain"}, {"META:group", "Friends"}});

	// "pendingly" stays out because a pattern without '*' has to cover the whole value, and "note"
	// because of its type.
	EXPECT_EQ(Find("((MAIL:status==\"[pP][eE][nN][dD][iI][nN][gG]\")&&(BEOS:TYPE==\"text/x-email\"))"),
		(Names{"pending", "lower"}));
	EXPECT_EQ(Find("((BEOS:TYPE==\"application/x-person\") && (META:group=\"*Friends*\"))"),
		(Names{"ann"}));
	EXPECT_EQ(Find("META:group=\"*Friends*\""), (Names{"ann", "cat"}));

	// A filter's stored predicate, narrowed to the second of one message.
	struct timeval times[2] = {{1600000000, 0}, {1600000000, 0}};
	// The two files get times one second apart, so an equality test on last_modified can separate
	// them.
	ASSERT_EQ(utimes(volume.Real("/boot/home/mail/out/pending").c_str(), times), 0);
	times[0].tv_sec = times[1].tv_sec = 1600000001;
	ASSERT_EQ(utimes(volume.Real("/boot/home/mail/out/lower").c_str(), times), 0);
	BQuery filter;
	filter.PushAttr("MAIL:status");
	filter.PushString("pending", true);
	filter.PushOp(B_CONTAINS);
	filter.PushAttr("BEOS:TYPE");
	filter.PushString("text/x-email");
	filter.PushOp(B_EQ);
	filter.PushOp(B_AND);
	BString stored;
	ASSERT_EQ(filter.GetPredicate(&stored), B_OK);
	// Pushed with B_CONTAINS, the word matches anywhere in the value, so "Pendingly" is found now.
	EXPECT_EQ(Find(stored.String()), (Names{"pending", "lower", "pendingly"}));
	char predicate[1024];
	time_t modified;
	ASSERT_EQ(BEntry("/boot/home/mail/out/pending").GetModificationTime(&modified), B_OK);
	// The stored text brings its own outer parentheses, so it can be put in front of "&&" without
	// changing its meaning.
	snprintf(predicate, sizeof(predicate), "(%s && (last_modified==%ld))", stored.String(), (long)modified);
	EXPECT_EQ(Find(predicate), (Names{"pending"}));
}

TEST(StorageQuery, WildcardsAndClassesMatchAlikeWithAndWithoutAnIndex)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/w", 0755), B_OK);
	// Each name is also stored as the file's label, so one pattern can be tried on the name and on
	// an attribute with the same expected result.
	const char* names[] = {"alpha", "beta", "Alphabet", "a*b", "x?y", "[x]", "\xc3\xa4pfel", "ab"};
	for (const char* name : names)
		MakeFile("/boot/home/w/" + std::string(name), {{"META:label", name}});
	// '?' stands for one character and not one byte: "?pfel" finds a name whose first letter takes
	// two bytes. "[^a]*" still finds "Alphabet", as classes respect case. The '*' case lists the
	// eight files alone, so the folder that holds them is no result.
	struct Case {
		const char* pattern;
		Names expected;
	} cases[] = {
		{"a*", {"alpha", "a*b", "ab"}},
		{"*bet", {"Alphabet"}},
		{"?eta", {"beta"}},
		{"[aA]lpha*", {"alpha", "Alphabet"}},
		{"[^a]*", {"beta", "Alphabet", "x?y", "[x]", "\xc3\xa4pfel"}},
		{"[a-b]?", {"ab"}},
		{"a\\*b", {"a*b"}},
		{"*[?]*", {"x?y"}},
		{"\\[x]", {"[x]"}},
		{"?pfel", {"\xc3\xa4pfel"}},
		{"*", {"alpha", "beta", "Alphabet", "a*b", "x?y", "[x]", "\xc3\xa4pfel", "ab"}},
		{"alpha", {"alpha"}},
		{"ALPHA", {}},
	};
	// The first pass runs without an index on META:label. The second creates it when the files
	// already exist, so creating an index has to take in what is on the volume.
	for (int indexed = 0; indexed < 2; indexed++) {
		if (indexed) {
			ASSERT_EQ(fs_create_index(BootVolume().Device(), "META:label", B_STRING_TYPE, 0), B_OK);
		}
		for (const Case& c : cases) {
			std::string byName = "name==\"" + std::string(c.pattern) + "\"";
			std::string byLabel = "META:label==\"" + std::string(c.pattern) + "\"";
			EXPECT_EQ(Find(byName.c_str()), c.expected) << byName;
			EXPECT_EQ(Find(byLabel.c_str()), c.expected) << byLabel << " indexed " << indexed;
		}
		EXPECT_EQ(Find("META:label!=\"a*\""), (Names{"beta", "Alphabet", "x?y", "[x]", "\xc3\xa4pfel"}));
		// Strings are ordered by their bytes, not by language: 'A' and '[' come before 'b', so
		// "Alphabet" and "[x]" are below it. The umlaut starts with a byte above the ASCII range
		// and so sorts after "x".
		EXPECT_EQ(Find("META:label<\"b\""), (Names{"alpha", "Alphabet", "a*b", "ab", "[x]"}));
		EXPECT_EQ(Find("META:label>=\"x\""), (Names{"x?y", "\xc3\xa4pfel"}));
	}
}

TEST(StorageQuery, IntegerTypesCompareAlike)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/n", 0755), B_OK);
	struct File {
		const char* name;
		type_code type;
		int64 value;
	} files[] = {
		{"long", B_INT32_TYPE, 100},
		{"time", B_TIME_TYPE, 200},
		{"llng", B_INT64_TYPE, 300},
		{"negative", B_INT32_TYPE, -5},
	};
	for (const File& f : files) {
		BFile file(("/boot/home/n/" + std::string(f.name)).c_str(), B_READ_WRITE | B_CREATE_FILE);
		// The 64-bit type is written with 8 bytes, the 32-bit and time types with 4, so the query
		// must widen values before it compares them.
		if (f.type == B_INT64_TYPE) {
			ASSERT_EQ(file.WriteAttr("META:when", f.type, 0, &f.value, 8), 8);
		} else {
			int32 value = (int32)f.value;
			ASSERT_EQ(file.WriteAttr("META:when", f.type, 0, &value, 4), 4);
		}
	}
	// The text "150" is there to show that types are not mixed: it matches the quoted 150 below
	// but no numeric comparison, not even "!=200".
	MakeFile("/boot/home/n/text", {{"META:when", "150"}});
	for (int indexed = 0; indexed < 2; indexed++) {
		if (indexed) {
			// The index is declared as 32-bit integer, yet the 64-bit value and the string must
			// still be found through it.
			ASSERT_EQ(fs_create_index(BootVolume().Device(), "META:when", B_INT32_TYPE, 0), B_OK);
		}
		EXPECT_EQ(Find("META:when>150"), (Names{"time", "llng"})) << indexed;
		EXPECT_EQ(Find("META:when<=100"), (Names{"long", "negative"})) << indexed;
		EXPECT_EQ(Find("META:when==200"), (Names{"time"})) << indexed;
		EXPECT_EQ(Find("META:when!=200"), (Names{"long", "llng", "negative"})) << indexed;
		// An integer attribute can be compared with a fraction: 100 is above 99.5.
		EXPECT_EQ(Find("META:when>99.5"), (Names{"long", "time", "llng"})) << indexed;
		EXPECT_EQ(Find("META:when==\"150\""), (Names{"text"})) << indexed;
	}
}

TEST(StorageQuery, FileNameSizeAndTimeAreQueryable)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/s", 0755), B_OK);
	for (int i = 0; i < 3; i++) {
		std::string path = "/boot/home/s/f" + std::to_string(i);
		BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
		std::string data(i * 100, 'd');
		ASSERT_EQ(file.Write(data.data(), data.size()), (ssize_t)data.size());
		// The times are set after the write, which would otherwise replace them with the current
		// time. Sizes are 0, 100 and 200, and times run from 1000000 to 1000002.
		struct timeval times[2] = {{1000000 + i, 0}, {1000000 + i, 0}};
		ASSERT_EQ(utimes(volume.Real(path).c_str(), times), 0);
	}
	EXPECT_EQ(Find("size>50"), (Names{"f1", "f2"}));
	EXPECT_EQ(Find("size==0"), (Names{"f0"}));
	EXPECT_EQ(Find("last_modified<1000001"), (Names{"f0"}));
	EXPECT_EQ(Find("last_modified>=1000001 && size<150"), (Names{"f1"}));
	EXPECT_EQ(Find("name==\"f*\" && !(name==\"f1\")"), (Names{"f0", "f2"}));
	EXPECT_EQ(Find("(name==\"f0\")||(size==200)"), (Names{"f0", "f2"}));
	// Written through the kit a moment ago: size and time are current.
	BFile grow("/boot/home/s/f0", B_WRITE_ONLY | B_OPEN_AT_END);
	std::string more(500, 'm');
	ASSERT_EQ(grow.Write(more.data(), more.size()), (ssize_t)more.size());
	// The file is still open at this point, so the query may not wait for it to be closed or
	// synced before it sees the new size of 500.
	EXPECT_EQ(Find("size>400"), (Names{"f0"}));
	time_t now;
	ASSERT_EQ(grow.GetModificationTime(&now), B_OK);
	char predicate[64];
	snprintf(predicate, sizeof(predicate), "last_modified==%ld", (long)now);
	EXPECT_EQ(Find(predicate), (Names{"f0"}));
}

TEST(StorageQuery, LogicAndMissingAttributes)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/l", 0755), B_OK);
	MakeFile("/boot/home/l/new", {{"BEOS:TYPE", "text/x-email"}, {"MAIL:status", "New"}});
	MakeFile("/boot/home/l/read", {{"BEOS:TYPE", "text/x-email"}, {"MAIL:status", "Read"}});
	MakeFile("/boot/home/l/bare", {{"BEOS:TYPE", "text/x-email"}});
	EXPECT_EQ(Find("(MAIL:status==\"New\")||(MAIL:status==\"Read\")"), (Names{"new", "read"}));
	// Negating a comparison also accepts files without the attribute, so "bare" is found. The
	// operator "!=" in the next check needs the attribute to be present and leaves "bare" out.
	EXPECT_EQ(Find("(BEOS:TYPE==\"text/x-email\")&&(!(MAIL:status==\"New\"))"), (Names{"read", "bare"}));
	EXPECT_EQ(Find("MAIL:status!=\"New\""), (Names{"read"}));
	EXPECT_EQ(Find("!(MAIL:status==\"*\")"), (Names{"bare"}));
	// An attribute that no file has makes its own term false without spoiling the other side of
	// the "||".
	EXPECT_EQ(Find("(MAIL:flags==\"x\")||(MAIL:status==\"Read\")"), (Names{"read"}));
}

TEST(StorageQuery, EmptyOrMalformedPredicateMatchesNothing)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home", 0755), B_OK);
	MakeFile("/boot/home/f", {{"MAIL:status", "New"}});
	// Unlike a valid query without matches, these fail in Fetch() itself. The third one lacks the
	// quotes around its value.
	for (const char* predicate : {"", "(MAIL:status==", "MAIL:status==New", "((a==1)"}) {
		status_t status;
		EXPECT_TRUE(Find(predicate, &status).empty()) << predicate;
		EXPECT_EQ(status, B_BAD_VALUE) << predicate;
	}
	BQuery query;
	query.SetPredicate("broken(");
	EXPECT_EQ(query.Fetch(), B_BAD_VALUE);
	entry_ref ref;
	EXPECT_NE(query.GetNextRef(&ref), B_OK);
	BEntry entry;
	EXPECT_NE(query.GetNextEntry(&entry), B_OK);
	// Even a failed Fetch() uses up the query, so a second call is refused with a different error.
	EXPECT_EQ(query.Fetch(), B_NOT_ALLOWED);
}

TEST(StorageQuery, FilesAreFoundRightAfterAnotherThreadWroteThem)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/mail/in", 0755), B_OK);
	// A fresh volume already indexes the usual message fields.
	index_info info;
	// Confirms that MAIL:from is indexed from the start; the loop below relies on this for its
	// indexed lookup.
	ASSERT_EQ(fs_stat_index(BootVolume().Device(), "MAIL:from", &info), B_OK);
	for (int i = 0; i < 20; i++) {
		std::string name = "message" + std::to_string(i);
		std::string from = "sender" + std::to_string(i) + "@example.org";
		std::thread writer([&] {
			BFile file(("/boot/home/mail/in/" + name).c_str(), B_READ_WRITE | B_CREATE_FILE);
			file.Write("Subject: x\n", 11);
			WriteString(file, "MAIL:from", from.c_str());
			WriteString(file, "MAIL:subject", name.c_str());
			BNodeInfo(&file).SetType("text/x-email");
			file.Sync();
		});
		// Once join() returns the writes are done, and the queries follow without a pause. The
		// results must not depend on a notice that is still on its way.
		writer.join();
		std::string byIndexed = "((MAIL:from==\"" + from + "\")&&(BEOS:TYPE==\"text/x-email\"))";
		std::string byOther = "MAIL:subject==\"" + name + "\"";
		EXPECT_EQ(Find(byIndexed.c_str()), (Names{name}));
		EXPECT_EQ(Find(byOther.c_str()), (Names{name}));
	}
}

TEST(StorageQuery, AFileWrittenThroughItsOldNameIsFoundByItsNewName)
{
	// As a retrieved message is filed: opened under a temporary name, renamed,
	// and written through the node opened before.
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/mail/in", 0755), B_OK);
	for (int i = 0; i < 10; i++) {
		std::string from = "renamed" + std::to_string(i) + "@example.org";
		std::string temporary = "/boot/home/mail/in/.incoming-" + std::to_string(i);
		BFile file(temporary.c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(BNodeInfo(&file).SetType("text/x-email"), B_OK);
		std::string name = "filed " + std::to_string(i);
		// The rename goes through a separate BEntry while the BFile stays open. The attribute
		// written afterwards has to be recorded under the new name, although this node was opened
		// by the old one.
		ASSERT_EQ(BEntry(temporary.c_str()).Rename(name.c_str()), B_OK);
		WriteString(file, "MAIL:from", from.c_str());
		std::string predicate = "MAIL:from==\"" + from + "\"";
		EXPECT_EQ(Find(predicate.c_str()), (Names{name}));
	}
}

TEST(StorageQuery, ResultsAreFilesOfTheWholeVolume)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/Desktop/Trash", 0755), B_OK);
	ASSERT_EQ(create_directory("/boot/home/folder", 0755), B_OK);
	MakeFile("/boot/home/Desktop/Trash/old", {{"MAIL:status", "New"}});
	MakeFile("/boot/top", {{"MAIL:status", "New"}});
	BNode folder("/boot/home/folder");
	// The folder carries the same attribute value as the files but is missing from the expected
	// results: queries return files only.
	WriteString(folder, "MAIL:status", "New");
	// Files in the folder where the volume keeps its database are left out as well, while those in
	// the Trash and at the top of the volume are found.
	MakeFile("/boot/.quillbrook-volume/hidden", {{"MAIL:status", "New"}});
	EXPECT_EQ(Find("MAIL:status==\"New\""), (Names{"old", "top"}));
	BQuery query;
	query.SetPredicate("MAIL:status==\"New\"");
	ASSERT_EQ(query.Fetch(), B_OK);
	BEntry entry;
	std::set<std::string> paths;
	// GetNextEntry() hands out full entries, so this loop can check that paths come back in their
	// /boot form and not as host paths.
	while (query.GetNextEntry(&entry) == B_OK) {
		BPath path;
		entry.GetPath(&path);
		paths.insert(path.Path());
	}
	EXPECT_EQ(paths, (std::set<std::string>{"/boot/home/Desktop/Trash/old", "/boot/top"}));
}

TEST(StorageQuery, IndexFollowsChangesMadeWhileNoProgramRan)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/mail", 0755), B_OK);
	index_info info;
	ASSERT_EQ(fs_stat_index(BootVolume().Device(), "MAIL:status", &info), B_OK);
	for (const char* name : {"changed", "removed", "renamed", "same"})
		MakeFile("/boot/home/mail/" + std::string(name), {{"MAIL:status", "New"}});
	EXPECT_EQ(Find("MAIL:status==\"New\""), (Names{"changed", "removed", "renamed", "same"}));

	// With the kit shut down, nothing can observe the changes that follow. The next query starts
	// it again and has to bring the index up to date by itself.
	BPrivate::shutdown_storage();
	SetRaw(volume.Real("/boot/home/mail/changed"), "MAIL:status", B_STRING_TYPE, "Read", 5);
	ASSERT_EQ(unlink(volume.Real("/boot/home/mail/removed").c_str()), 0);
	ASSERT_EQ(rename(volume.Real("/boot/home/mail/renamed").c_str(),
		volume.Real("/boot/home/mail/moved").c_str()), 0);
	int fd = open(volume.Real("/boot/home/mail/added").c_str(), O_CREAT | O_WRONLY, 0644);
	ASSERT_GE(fd, 0);
	close(fd);
	SetRaw(volume.Real("/boot/home/mail/added"), "MAIL:status", B_STRING_TYPE, "New", 4);

	// "changed" now reads "Read", "removed" is gone, "renamed" appears as "moved", and "added" is
	// new, which leaves three files with "New".
	EXPECT_EQ(Find("MAIL:status==\"New\""), (Names{"moved", "same", "added"}));
	EXPECT_EQ(Find("MAIL:status==\"Read\""), (Names{"changed"}));
	ASSERT_EQ(fs_stat_index(BootVolume().Device(), "MAIL:status", &info), B_OK);
	// The index counts files that have the attribute, whatever its value: "changed", "moved",
	// "same" and "added".
	EXPECT_EQ(info.size, 4);

	// And while it runs, from another process.
	SetRaw(volume.Real("/boot/home/mail/same"), "MAIL:status", B_STRING_TYPE, "Sent", 5);
	// This time the kit is running, and the change made behind its back must show in the very next
	// query.
	EXPECT_EQ(Find("MAIL:status==\"Sent\""), (Names{"same"}));
	ASSERT_EQ(unlink(volume.Real("/boot/home/mail/moved").c_str()), 0);
	EXPECT_EQ(Find("MAIL:status==\"New\""), (Names{"added"}));
}

TEST(StorageQuery, IndicesAreCreatedStatedAndRemoved)
{
	TemporaryVolume volume;
	int32 device = BootVolume().Device();
	ASSERT_EQ(create_directory("/boot/home", 0755), B_OK);
	MakeFile("/boot/home/a", {{"MAIL:cc", "x@example.org"}});
	MakeFile("/boot/home/b", {{"MAIL:cc", "y@example.org"}});
	EXPECT_EQ(fs_create_index(device, "MAIL:cc", B_STRING_TYPE, 0), B_OK);
	EXPECT_EQ(fs_create_index(device, "MAIL:cc", B_STRING_TYPE, 0), B_FILE_EXISTS);
	// The name counts as indexed already, as does BEOS:TYPE below, so creating either again
	// reports the same error as a repeated creation.
	EXPECT_EQ(fs_create_index(device, "name", B_STRING_TYPE, 0), B_FILE_EXISTS);
	EXPECT_EQ(fs_create_index(device, "BEOS:TYPE", B_STRING_TYPE, 0), B_FILE_EXISTS);
	index_info info;
	ASSERT_EQ(fs_stat_index(device, "MAIL:cc", &info), B_OK);
	EXPECT_EQ(info.type, (uint32)B_STRING_TYPE);
	EXPECT_EQ(info.size, 2);  // both existing files were indexed
	EXPECT_EQ(Find("MAIL:cc==\"x@*\""), (Names{"a"}));

	BPrivate::shutdown_storage();
	// The error after a shutdown shows that the index itself was kept and did not live in memory
	// alone.
	EXPECT_EQ(fs_create_index(device, "MAIL:cc", B_STRING_TYPE, 0), B_FILE_EXISTS);
	EXPECT_EQ(fs_remove_index(device, "MAIL:cc"), B_OK);
	EXPECT_EQ(fs_remove_index(device, "MAIL:cc"), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(fs_stat_index(device, "MAIL:cc", &info), B_ENTRY_NOT_FOUND);
	// The size index is a fixed part of the volume: asking to remove it is refused, which is a
	// different error from removing one that does not exist.
	EXPECT_EQ(fs_remove_index(device, "size"), B_NOT_ALLOWED);
	// The index is gone, but the query still gives the same answer; an index is never a condition
	// for finding a file.
	EXPECT_EQ(Find("MAIL:cc==\"x@*\""), (Names{"a"}));
	EXPECT_EQ(fs_create_index(device + 1, "other", B_STRING_TYPE, 0), B_BAD_VALUE);
}

TEST(StorageQuery, DamagedDatabaseIsRebuilt)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home", 0755), B_OK);
	MakeFile("/boot/home/a", {{"BEOS:TYPE", "text/x-email"}});
	EXPECT_EQ(Find("BEOS:TYPE==\"text/x-email\""), (Names{"a"}));
	// The kit has to let go of the database before the file is overwritten, and it must open it
	// afresh afterwards to notice the damage.
	BPrivate::shutdown_storage();
	std::string database = volume.Root() + "/.quillbrook-volume/volume.sqlite";
	int fd = open(database.c_str(), O_WRONLY | O_TRUNC);
	ASSERT_GE(fd, 0);
	std::string garbage(8192, 'g');
	ASSERT_EQ(write(fd, garbage.data(), garbage.size()), (ssize_t)garbage.size());
	close(fd);
	// Capturing must begin before the query, since that is what reopens the database and prints
	// the message.
	testing::internal::CaptureStderr();
	Names found = Find("BEOS:TYPE==\"text/x-email\"");
	std::string message = testing::internal::GetCapturedStderr();
	// The attributes are stored with the files themselves, so the rebuilt database can be filled
	// from them and the result is the same as before the damage.
	EXPECT_EQ(found, (Names{"a"}));
	EXPECT_NE(message.find("rebuilt"), std::string::npos) << message;
	EXPECT_NE(message.find("lost"), std::string::npos) << message;
}
