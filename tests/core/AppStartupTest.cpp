/*
 * Checks what the application does from its start to its end: the folders and files it makes, the
 * types and indices it registers, the folder windows it reopens, its counters and its account
 * timers. A test prepares a temporary volume, runs the application on it, once or twice, and reads
 * the result from files, attributes and the run's record. FirstFolderList serves as the sign that
 * start-up has come far enough to look. What is written only at shut-down is checked after the run
 * has ended, by Quit or by leaving its scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Alert.h"
#include "AppTestSupport.h"
#include "CPreferences.h"
#include "CoreTestSupport.h"
#include "EntryFiles.h"
#include "Icons.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "TemporaryVolume.h"
#include "Utilities.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "View.h"
#include "Window.h"
#include "fs_index.h"

using qbtest::HeadlessApp;

namespace {

// The first start must make every one of these, and the second must leave them as they are. They
// stand in the order in which a failure is looked for: the virtual folders come last.
const char* const kFixedFolders[] = {
	MAIL_DIR_PATH, MAIL_IN_DIR_PATH, MAIL_OUT_DIR_PATH, PEOPLE_DIR_PATH, TRASH_DIR_PATH,
	PREFERENCES_DIR_PATH, PREF_MAIL_ACCOUNT_PATH, PREF_SIGNATURE_PATH, PREF_GROUPS_PATH,
	PREF_VIRTUAL_GROUPS_PATH, PREF_FILTERS_PATH, PREF_VIRTUAL_FOLDERS_PATH,
};

const char* const kSystemAccountPath
	= "/boot/home/config/settings/Quillbrook/Mail Accounts/< System Account >";

// The explanatory file, line by line.
const char* const kAboutLines[] = {
	"Quillbrook 1.0",
	"http://quillbrook.example.org/",
	"",
	"About these files and directories:",
	"",
	"The directories and files that are here, were created by the application "
		"\"Quillbrook\". Here is a description of what each one does:",
	"",
	"'Folders.cache': (file)",
	"\t- This file stores information about the directory structure of the mail folders. "
		"It is created the first time Quillbrook is launched. Every other time Quillbrook is "
		"launched, it checks this file and compares it against the current directory "
		"structure. If there is a discrepency, then sections of the list will be rebuilt. If "
		"you are experiencing display problems with the mailbox view in Quillbrook, then try "
		"deleting this file. It will force Quillbrook to completely rebuild the directory "
		"structure the next time it is launched. At any time, it is always safe to delete "
		"this file. Quillbrook will always re-create the file if it is not present.",
	"",
	"'General Settings': (file)",
	"\t- This file stores all the settings for the application. Things like window "
		"positions and sizes, which windows were open when the application was last quit. "
		"Other things such as the display font, which columns are visible in the list view, "
		"the width of each column in the list view, the sizes of the different 'panes' in the "
		"main view and a few other settings are also stored here. At any time, it is always "
		"safe to delete this file. Quillbrook will recreate the file the next time it is "
		"launched, and use the default settings.",
	"",
	"'Filters': (directory)",
	"'Virtual Folders': (directory)",
	"'Virtual Groups': (directory)",
	"\t- These directories contains an entry for each of the filters/folders/groups that "
		"you have created. Normally you would edit the using Quillbrook. The information is "
		"stored in two parts. First as an archived BMessage in the file itself and as an "
		"attribute to the file. Check the documentation for more technical information. You "
		"can freely delete any of these files at any time, however, you will have to use "
		"Quillbrook to edit them.",
	"",
	"'Mail Accounts': (directory)",
	"\t- These files store all the information about each pop account that you have "
		"created. Each file stores two types of information. First it stores all the account "
		"related stuff (username,server,host...) as attributes in the file. This is the "
		"information that you can edit through Quillbrook->Settings->Mail Accounts. The "
		"second type of information only applies to users that do *not* delete their mail "
		"from the pop server. In such cases, Quillbrook must keep track of which messages "
		"have already been downloaded. This information is stored as an archived BMessage in "
		"the file itself. It's entirely possible that some of the entries in this directory "
		"report a file size of '0 bytes'. That doesn't mean the file is empty. The account "
		"information (username,server,host...), which is stored in the files attributes is "
		"not reflected in the file size. Just because the size is zero, does not mean the "
		"file is empty. You can freely delete the files from here, however, you will have to "
		"use Quillbrook to edit and make changes to them.",
	"",
	"'Signatures': (directory)",
	"\t-These files are simple plain text files that represent signatures for use when "
		"sending mail. You can edit these files using any text editor available. These files "
		"can be freely deleted at any time.",
	"",
	"'Groups': (directory)",
	"\t-This directory is used to keep track of people groups that you have created "
		"within Quillbrook. Please do *not* manually modify or delete these files. You should "
		"delete the group using Quillbrook to ensure that the group entry is removed from all "
		"the appropriate people. Also, please do not rename this file, use Quillbrook to "
		"change the file's name. Theses are issues that will hopefully get resolved in a "
		"future release.",
	"",
	"----- End -----",
};

// Puts a newline between lines but none after the last, then a zero byte that belongs to the file.
// Lines "a", "" and "b" would give a, newline, newline, b, zero: 5 bytes.
std::string
ExpectedAboutFile()
{
	std::string text;
	for (size_t i = 0; i < std::size(kAboutLines); i++) {
		if (i > 0)
			text += "\n";
		text += kAboutLines[i];
	}
	// A character, not a string: appending "\0" would add nothing, since a C string ends at its
	// first zero.
	text += '\0';
	return text;
}

// Type and raw bytes of one attribute. The bytes may contain zeros, so the string's own length
// counts and not a terminator.
struct AttributeValue {
	type_code type;
	std::string bytes;
	bool operator==(const AttributeValue& other) const
	{
		return type == other.type && bytes == other.bytes;
	}
};

// Takes a snapshot of a file's attributes by name, so that two moments can be compared with one
// ==.
std::map<std::string, AttributeValue>
Attributes(const char* path)
{
	std::map<std::string, AttributeValue> values;
	BNode node(path);
	char name[B_ATTR_NAME_LENGTH];
	// The node keeps its own place in the list, so each call gives the next name until none is
	// left.
	while (node.GetNextAttrName(name) == B_OK) {
		attr_info info;
		if (node.GetAttrInfo(name, &info) != B_OK)
			continue;
		// Sized from the attribute's info before reading, so the buffer holds exactly its bytes, a
		// string's closing zero included.
		std::string bytes((size_t)info.size, '\0');
		node.ReadAttr(name, info.type, 0, bytes.data(), bytes.size());
		values[name] = AttributeValue{info.type, bytes};
	}
	return values;
}

// Goes to the system's stat, which does not know "/boot", and so needs the real path. If it fails,
// the test is marked as failed and the zeroed struct is returned.
struct stat
StatOf(const TemporaryVolume& volume, const char* path)
{
	struct stat st = {};
	EXPECT_EQ(0, stat(volume.Real(path).c_str(), &st)) << path;
	return st;
}

// Whole seconds would miss a file rewritten within the same second. 1 s and 5 ns give 1000000005;
// the cast comes before the multiplication so that it is done in 64 bits.
int64
Nanoseconds(const struct timespec& when)
{
	return (int64)when.tv_sec * 1000000000LL + when.tv_nsec;
}

// A missing value gives "(none)", which no expected string equals, so the comparison fails with a
// readable text instead of using a null pointer.
std::string
StringAt(const BMessage& message, const char* name, int32 index)
{
	const char* value = nullptr;
	return message.FindString(name, index, &value) == B_OK ? value : "(none)";
}

int32
Int32At(const BMessage& message, const char* name, int32 index)
{
	// Stays -99 when the value is missing; none of the expected types, widths and alignments is
	// -99.
	int32 value = -99;
	message.FindInt32(name, index, &value);
	return value;
}

// Returns 1, 0 or -1 for true, false and missing. A plain bool could not tell a stored false from
// no value at all.
int32
BoolAt(const BMessage& message, const char* name, int32 index)
{
	bool value = false;
	return message.FindBool(name, index, &value) == B_OK ? (int32)value : -1;
}

}  // namespace

// #pragma mark - fixed folders

TEST(QuillbrookApp, FirstStartMakesTheFoldersTheSystemAccountAndTheReadme)
{
	TemporaryVolume volume;
	AppRun run;
	run.FirstFolderList();

	for (const char* path : kFixedFolders)
		EXPECT_EQ(B_OK, BDirectory(path).InitCheck()) << path;

	entry_ref account;
	ASSERT_EQ(B_OK, get_ref_for_path(kSystemAccountPath, &account));
	EXPECT_TRUE(IsEntryOfType(account, kMAIL_ACCOUNT_MIME));
	// A text means a string attribute and number is then unused; a null text means an int32. An
	// empty text still demands that the attribute exists.
	struct {
		const char* name;
		const char* text;  // null for an int32
		int32 number;
	} const attributes[] = {
		{"META:signature_path", "", 0},
		{"META:check_on_manual", nullptr, 1},
		{"META:do_interval_check", nullptr, 0},
		{"META:check_mail_interval", "", 0},
		{"META:delete_from_server", nullptr, 0},
		{"META:do_skip_size", nullptr, 0},
		{"META:skip_size_size", "", 0},
		{"META:server_type", nullptr, 0},
		{"META:server_port", "110", 0},
	};
	BNode node(&account);
	for (const auto& expected : attributes) {
		attr_info info;
		ASSERT_EQ(B_OK, node.GetAttrInfo(expected.name, &info)) << expected.name;
		if (expected.text != nullptr) {
			EXPECT_EQ((type_code)B_STRING_TYPE, info.type) << expected.name;
			// The stored size includes the closing zero: 4 bytes for "110", 1 for the empty
			// string.
			EXPECT_EQ((off_t)strlen(expected.text) + 1, info.size) << expected.name;
			BString value;
			ReadStrAttribute(account, expected.name, &value);
			EXPECT_STREQ(expected.text, value.String()) << expected.name;
		} else {
			EXPECT_EQ((type_code)B_INT32_TYPE, info.type) << expected.name;
			EXPECT_EQ(4, info.size) << expected.name;
			EXPECT_EQ(expected.number, ReadInt32Attribute(account, expected.name)) << expected.name;
		}
	}

	std::string about = FileContents(PREF_ABOUT_FILES_PATH);
	std::string expected = ExpectedAboutFile();
	// Compared on its own first, so a length that is off by the final zero byte shows as two
	// numbers and not only as two long texts.
	EXPECT_EQ(expected.size(), about.size());
	EXPECT_EQ(expected, about);
	EXPECT_EQ('\0', about.back());
	entry_ref aboutRef;
	ASSERT_EQ(B_OK, get_ref_for_path(PREF_ABOUT_FILES_PATH, &aboutRef));
	EXPECT_TRUE(IsEntryOfType(aboutRef, "text/plain"));
}

TEST(QuillbrookApp, SecondStartChangesNoneOfTheFoldersTheAccountOrTheReadme)
{
	TemporaryVolume volume;
	{
		AppRun run;
		run.FirstFolderList();
	}
	// An edited readme is the user's.
	{
		// Erases the old text and writes 6 bytes without a closing zero, so the content is clearly
		// not the application's. The file is closed at the end of the block, before its time is
		// read.
		BFile about(PREF_ABOUT_FILES_PATH, B_WRITE_ONLY | B_ERASE_FILE);
		ASSERT_EQ(6, about.Write("edited", 6));
	}

	std::map<std::string, struct stat> before;
	for (const char* path : kFixedFolders)
		before[path] = StatOf(volume, path);
	before[kSystemAccountPath] = StatOf(volume, kSystemAccountPath);
	before[PREF_ABOUT_FILES_PATH] = StatOf(volume, PREF_ABOUT_FILES_PATH);
	std::map<std::string, AttributeValue> accountAttributes = Attributes(kSystemAccountPath);
	// Two empty maps would be equal, so without this the comparison at the end could pass with
	// nothing compared.
	ASSERT_FALSE(accountAttributes.empty());

	{
		AppRun run;
		run.FirstFolderList();
	}

	for (const auto& [path, old] : before) {
		struct stat now = StatOf(volume, path.c_str());
		// The same inode means the entry was not deleted and made again.
		EXPECT_EQ(old.st_ino, now.st_ino) << path;
		// The settings folder gets its settings and cache files rewritten.
		if (path != PREFERENCES_DIR_PATH) {
			// A folder's modification time changes when an entry is added to it or removed, so
			// this also shows that nothing new appeared inside.
			EXPECT_EQ(Nanoseconds(old.st_mtim), Nanoseconds(now.st_mtim)) << path;
		}
	}
	EXPECT_EQ("edited", FileContents(PREF_ABOUT_FILES_PATH));
	// Compared byte by byte, because the file's modification time need not show that an attribute
	// was written.
	EXPECT_EQ(accountAttributes, Attributes(kSystemAccountPath));
}

TEST(QuillbrookApp, AFolderThatCannotBeMadeStopsTheStartWithAnAlert)
{
	// Each case puts a plain file where one of the folders belongs, at an early, a middle and the
	// last place in the order of making.
	struct Case {
		const char* plainFile;  // where a folder should be
		const char* text;
		const char* notMade;    // a later folder, not examined
	} const cases[] = {
		{MAIL_IN_DIR_PATH, "Error creating directory '/boot/home/mail/in'!\n Cannot continue...",
			MAIL_OUT_DIR_PATH},
		{"/boot/home/config/settings/Quillbrook",
			"Error creating directory '/boot/home/config/settings/Quillbrook/'!\n Cannot "
			"continue...",
			PREF_MAIL_ACCOUNT_PATH},
		{PREF_VIRTUAL_FOLDERS_PATH,
			"Error creating directory '/boot/home/config/settings/Quillbrook/Virtual Folders'!\n"
			" Cannot continue...",
			nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.plainFile);
		// A new volume for each case, or the plain file of the case before would stop the start
		// first.
		TemporaryVolume volume;
		BPath parent;
		ASSERT_EQ(B_OK, BPath(c.plainFile).GetParent(&parent));
		ASSERT_EQ(B_OK, create_directory(parent.Path(), 0755));
		// A temporary object: it creates the file and closes it within this statement.
		BFile(c.plainFile, B_READ_WRITE | B_CREATE_FILE);

		AppRun run;
		HeadlessApp& harness = run.Harness();
		BWindow* alert = harness.WaitForWindow("alert");
		ASSERT_NE(nullptr, alert);
		// The null stands for no second button: the user can only acknowledge, not choose to go
		// on.
		ExpectAlert(harness, alert, c.text, "Ok", nullptr, B_INFO_ALERT);
		ClickButton(harness, AlertButton(alert, 0));
		// After "Ok" the application has to end by itself; the test has not asked it to quit yet.
		EXPECT_TRUE(run.Record().WaitFor([&] { return run.Record().IsGone(); }));

		// Nothing was started, and nothing shut down.
		EXPECT_TRUE(run.Record().Steps().empty());
		// A normal shut-down writes these counters to the application's file, so their absence
		// shows that this end took another way.
		entry_ref app = AppFileRef();
		for (const char* counter : {"UsageTime", "DownloadCount", "SentCount"})
			EXPECT_FALSE(HasAttribute(app, counter)) << counter;
		EXPECT_FALSE(BEntry(PREF_GENERAL_PATH).Exists());
		EXPECT_FALSE(BEntry(PREF_FOLDERS_CACHE_PATH).Exists());
		// Null in the last case, where no later folder is left that could have been made.
		if (c.notMade != nullptr) {
			EXPECT_FALSE(BEntry(c.notMade).Exists());
		}
		run.Quit();
	}
}

// #pragma mark - start-up and shut-down

TEST(QuillbrookApp, StartUpAndShutDownRunTheirStepsInOrder)
{
	TemporaryVolume volume;
	AppRun run;
	run.FirstFolderList();
	// Shares ownership of the record, so the steps logged during shut-down can still be read after
	// Quit.
	std::shared_ptr<AppRecord> record = run.SharedRecord();
	run.Quit();
	// The first eight are the start, from the settings store to reopening folders; the other nine
	// are the shut-down. Timers stop before the status window quits, since a timer that fires
	// hands that window a mail check. Counts and usage time are written once the windows are gone.
	std::vector<std::string> expected = {
		"settings store", "folder watcher", "mime types", "person type", "read usage time",
		"read counts", "start timers", "reopen folders",
		"clear open folders", "quit main window", "quit folder watcher", "stop timers",
		"quit status window", "quit settings windows", "quit other windows", "write counts",
		"write usage time",
	};
	EXPECT_EQ(expected, record->Steps());
	// The folder watcher wrote its cache as it quit.
	EXPECT_TRUE(BEntry(PREF_FOLDERS_CACHE_PATH).Exists());
}

TEST(QuillbrookApp, FolderWindowsOpenAtTheLastQuitAreAskedForAgain)
{
	TemporaryVolume volume;
	MakeFixedFolders();
	// Each folder lacks something different: Kept has a folder and a saved state, NoState a folder
	// only, Gone a state only.
	entry_ref kept, noState, gone;
	for (auto [name, ref] : {std::pair{"Kept", &kept}, {"NoState", &noState}, {"Gone", &gone}}) {
		std::string path = std::string(MAIL_DIR_PATH) + "/" + name;
		ASSERT_EQ(B_OK, create_directory(path.c_str(), 0755));
		ASSERT_EQ(B_OK, get_ref_for_path(path.c_str(), ref));
	}
	{
		CPreferences settings;
		ASSERT_EQ(B_OK, settings.SetPath(PREF_GENERAL_PATH));
		BMessage state;
		state.AddRect("WindowFrame", BRect(40, 50, 400, 300));
		state.AddInt32("ListView_Divider", 7);
		// A window's state is stored under the path of its folder, while the list of open windows
		// is one name with several refs. Both are needed to reopen a window.
		settings.SetMessage("/boot/home/mail/Kept", &state);
		settings.SetMessage("/boot/home/mail/Gone", &state);
		for (const entry_ref* ref : {&kept, &noState, &gone})
			settings.AddRef(PREF_OPEN_FOLDER_WINDOW, ref);
		// Written out here, because the application reads the settings from the file when it
		// starts.
		ASSERT_EQ(B_OK, settings.Flush());
	}
	// Removed after the settings were saved, so they still name a folder that no longer exists.
	ASSERT_EQ(B_OK, BEntry("/boot/home/mail/Gone").Remove());

	AppRun run;
	std::vector<BMessage> opened = run.Record().Received(MSG_OPEN_FOLDER);
	// Three refs were listed but only Kept has both its folder and its state, so one request is
	// expected.
	ASSERT_EQ(1u, opened.size());
	entry_ref folder;
	ASSERT_EQ(B_OK, opened[0].FindRef("DestRef", &folder));
	EXPECT_EQ(kept, folder);
	// The default differs from the saved frame, so a field that was not copied into the request
	// fails here; the divider's default of 0 does the same below.
	EXPECT_EQ(BRect(40, 50, 400, 300), opened[0].GetRect("WindowFrame", BRect()));
	EXPECT_EQ(7, opened[0].GetInt32("ListView_Divider", 0));

	// The list is emptied at quit, to be filled by the folder windows then
	// open; the main window's saving takes it to the file.
	run.Quit();
	ASSERT_NE(nullptr, gPreferences);
	EXPECT_FALSE(gPreferences->HasData(PREF_OPEN_FOLDER_WINDOW, B_REF_TYPE));
}

// #pragma mark - registration

TEST(QuillbrookApp, RegistersThePersonTypeTheSupportedTypesAndTheIndices)
{
	TemporaryVolume volume;
	AppRun run;
	run.FirstFolderList();

	BMimeType person(kPeople_MIME);
	ASSERT_TRUE(person.IsInstalled());
	char text[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(B_OK, person.GetShortDescription(text));
	EXPECT_STREQ("Person", text);
	ASSERT_EQ(B_OK, person.GetLongDescription(text));
	EXPECT_STREQ("Contact information for a person.", text);
	ASSERT_EQ(B_OK, person.GetPreferredApp(text, B_OPEN));
	EXPECT_STREQ(kQUILLBROOK_SIGNATURE, text);
	// Icons with one byte for each pixel: 32 x 32 is 1024 bytes, 16 x 16 is 256.
	uint8 large[1024];
	uint8 mini[256];
	ASSERT_EQ(B_OK, person.GetIconData(large, sizeof(large), B_LARGE_ICON));
	ASSERT_EQ(B_OK, person.GetIconData(mini, sizeof(mini), B_MINI_ICON));
	EXPECT_EQ(0, memcmp(large, kPERSON_BITS_LARGE, sizeof(large)));
	EXPECT_EQ(0, memcmp(mini, kPERSON_BITS_MINI, sizeof(mini)));

	// Attribute columns in the order in which they must be registered; row i is compared with
	// index i of every field.
	struct {
		const char* publicName;
		const char* name;
		int32 width;
	} const rows[] = {
		{"Contact Name", "META:name", 120}, {"Company", "META:company", 120},
		{"Address", "META:address", 120}, {"City", "META:city", 90}, {"State", "META:state", 50},
		{"Zip", "META:zip", 50}, {"Country", "META:country", 120},
		{"Home Phone", "META:hphone", 90}, {"Work Phone", "META:wphone", 90},
		{"Fax", "META:fax", 90}, {"E-mail", "META:email", 120}, {"URL", "META:url", 120},
		{"Group", "META:group", 120}, {"Nickname", "META:nickname", 120},
	};
	BMessage table;
	ASSERT_EQ(B_OK, person.GetAttrInfo(&table));
	// One column is spread over these eight fields and held together only by its index. If a field
	// had 13 values instead of 14, the values after the gap would belong to the wrong column.
	for (const char* field : {"attr:public_name", "attr:name", "attr:type", "attr:viewable",
			 "attr:editable", "attr:width", "attr:alignment", "attr:extra"}) {
		type_code type;
		int32 count = 0;
		ASSERT_EQ(B_OK, table.GetInfo(field, &type, &count)) << field;
		EXPECT_EQ(14, count) << field;
	}
	for (int32 i = 0; i < 14; i++) {
		SCOPED_TRACE(rows[i].name);
		EXPECT_EQ(rows[i].publicName, StringAt(table, "attr:public_name", i));
		EXPECT_EQ(rows[i].name, StringAt(table, "attr:name", i));
		// The missing-value results of the helpers (-99, -1, "(none)") keep an absent entry from
		// passing for a 0 or a false.
		EXPECT_EQ((int32)B_STRING_TYPE, Int32At(table, "attr:type", i));
		EXPECT_EQ(1, BoolAt(table, "attr:viewable", i));
		EXPECT_EQ(1, BoolAt(table, "attr:editable", i));
		EXPECT_EQ(rows[i].width, Int32At(table, "attr:width", i));
		EXPECT_EQ(0, Int32At(table, "attr:alignment", i));
		EXPECT_EQ(0, BoolAt(table, "attr:extra", i));
	}

	entry_ref app = AppFileRef();
	BFile appFile(&app, B_READ_ONLY);
	// Reads through appFile, which therefore has to stay open while this is in use.
	BAppFileInfo appInfo(&appFile);
	BMessage types;
	ASSERT_EQ(B_OK, appInfo.GetSupportedTypes(&types));
	std::vector<std::string> supported;
	const char* type;
	for (int32 i = 0; types.FindString("types", i, &type) == B_OK; i++)
		supported.push_back(type);
	// The order is compared too, with the e-mail type first.
	EXPECT_EQ((std::vector<std::string>{"text/x-email", "application/x-person",
				  "application/x-vnd.Quillbrook.mailAccount",
				  "application/x-vnd.Quillbrook.mailGroup",
				  "application/x-vnd.Quillbrook.virtualGroup",
				  "application/x-vnd.Quillbrook.virtualFolder",
				  "application/x-vnd.Quillbrook.filter"}),
		supported);

	BVolume boot;
	ASSERT_EQ(B_OK, BVolumeRoster().GetBootVolume(&boot));
	// The fourteen person attributes from the table above and two mail attributes. A query can
	// search by an attribute only where the volume has an index for it.
	for (const char* index : {"MAIL:cc", "MAIL:account", "META:name", "META:nickname",
			 "META:company", "META:address", "META:city", "META:state", "META:zip",
			 "META:country", "META:hphone", "META:wphone", "META:fax", "META:email", "META:url",
			 "META:group"}) {
		index_info info;
		ASSERT_EQ(B_OK, fs_stat_index(boot.Device(), index, &info)) << index;
		EXPECT_EQ((uint32)B_STRING_TYPE, info.type) << index;
	}
}

TEST(QuillbrookApp, APersonTypeThatKnowsMetaNameIsLeftAloneAndAnyOtherReplaced)
{
	// What decides is whether the installed type lists META:name, not whether a type is installed.
	// The first case keeps its foreign description and single row; the second has a person type
	// with another attribute and gets "Person" with 14 rows.
	struct Case {
		const char* attribute;  // of the type installed beforehand
		const char* description;  // afterwards
		int32 rows;
	} const cases[] = {
		{"META:name", "Someone else's", 1},
		{"META:nom", "Person", 14},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.attribute);
		TemporaryVolume volume;
		{
			BMimeType person(kPeople_MIME);
			ASSERT_EQ(B_OK, person.Install());
			ASSERT_EQ(B_OK, person.SetShortDescription("Someone else's"));
			BMessage table;
			table.AddString("attr:public_name", "Name");
			table.AddString("attr:name", c.attribute);
			table.AddInt32("attr:type", B_STRING_TYPE);
			ASSERT_EQ(B_OK, person.SetAttrInfo(&table));
		}
		AppRun run;
		run.FirstFolderList();
		BMimeType person(kPeople_MIME);
		char text[B_MIME_TYPE_LENGTH];
		ASSERT_EQ(B_OK, person.GetShortDescription(text));
		EXPECT_STREQ(c.description, text);
		BMessage table;
		ASSERT_EQ(B_OK, person.GetAttrInfo(&table));
		type_code type;
		// Stays 0 if the table has no such field, which neither case expects.
		int32 rows = 0;
		table.GetInfo("attr:name", &type, &rows);
		EXPECT_EQ(c.rows, rows);
		run.Quit();
	}
}

// #pragma mark - counters

TEST(QuillbrookApp, CountersAddUpOverRuns)
{
	TemporaryVolume volume;
	entry_ref app = AppFileRef();
	{
		AppRun run;
		BMessage received(MSG_RECEIVED_COUNT);
		received.AddInt32("Count", 3);
		run.Send(received);
		BMessage sent(MSG_SENT_COUNT);
		sent.AddInt32("Count", 2);
		run.Send(sent);
		// Read while the application is still running: each count is written when its message is
		// handled, not only at quit.
		EXPECT_EQ(3, ReadInt32Attribute(app, "DownloadCount"));
		EXPECT_EQ(2, ReadInt32Attribute(app, "SentCount"));
	}
	// So short a run may add nothing to the usage time, so 0 is accepted.
	EXPECT_GE(ReadInt32Attribute(app, "UsageTime"), 0);
	// Gives the next run a known earlier total; at its end the value must not be lower than this
	// 100.
	WriteInt32(app, "UsageTime", 100);

	AppRun run;
	// What the application counts is what it writes, whatever the file says meanwhile.
	WriteInt32(app, "DownloadCount", 50);
	// Without a "Count" field nothing is added, but the total is still written, which puts 3 back
	// over the 50.
	run.Send(BMessage(MSG_RECEIVED_COUNT));
	EXPECT_EQ(3, ReadInt32Attribute(app, "DownloadCount"));
	BMessage sent(MSG_SENT_COUNT);
	sent.AddInt32("Count", 4);
	run.Send(sent);
	// The 2 from the first run, read back at start, plus these 4.
	EXPECT_EQ(6, ReadInt32Attribute(app, "SentCount"));
	run.Quit();
	// The new run's time is added to the stored 100 and does not replace it.
	EXPECT_GE(ReadInt32Attribute(app, "UsageTime"), 100);
	EXPECT_EQ(3, ReadInt32Attribute(app, "DownloadCount"));
	BNode node(&app);
	attr_info info;
	ASSERT_EQ(B_OK, node.GetAttrInfo("UsageTime", &info));
	EXPECT_EQ((type_code)B_INT32_TYPE, info.type);
	EXPECT_EQ(4, info.size);
}

// #pragma mark - account timers

TEST(QuillbrookApp, EachIntervalAccountGetsATimerThatAlsoFiresAtStartUp)
{
	TemporaryVolume volume;
	MakeFixedFolders();
	BDirectory accounts(PREF_MAIL_ACCOUNT_PATH);
	// A timer needs the account type, the interval flag and a positive number of minutes. "5"
	// becomes 5 x 60 x 1000000 = 300000000 microseconds. Manual lacks the flag, Empty, Zero and
	// Word have no usable number, and Note has the wrong type.
	struct Account {
		const char* name;
		int32 doInterval;
		const char* minutes;
		const char* type;
		bigtime_t interval;  // 0: no timer
	} const table[] = {
		{"Five", 1, "5", kMAIL_ACCOUNT_MIME, 300000000LL},
		{"One", 1, "1", kMAIL_ACCOUNT_MIME, 60000000LL},
		{"Manual", 0, "5", kMAIL_ACCOUNT_MIME, 0},
		{"Empty", 1, "", kMAIL_ACCOUNT_MIME, 0},
		{"Zero", 1, "0", kMAIL_ACCOUNT_MIME, 0},
		{"Word", 1, "often", kMAIL_ACCOUNT_MIME, 0},
		{"Note", 1, "5", "text/plain", 0},
	};
	std::vector<std::pair<bigtime_t, entry_ref>> expected;
	for (const Account& account : table) {
		entry_ref ref;
		ASSERT_EQ(B_OK, CreateAccountFile(&accounts, account.name, &ref));
		BNode node(&ref);
		// Sets the type again after the file was made as an account, which is how Note becomes a
		// plain text file with an account's attributes.
		BNodeInfo(&node).SetType(account.type);
		WriteInt32Attribute(&node, "META:do_interval_check", account.doInterval);
		WriteStringAttribute(&node, "META:check_mail_interval", account.minutes);
		if (account.interval > 0)
			expected.emplace_back(account.interval, ref);
	}

	AppRun run;
	AppRecord& record = run.Record();
	// Waits for at least the expected number, then for idle, so that a check too many has time to
	// arrive before the exact count below.
	ASSERT_TRUE(record.WaitFor([&] { return record.StatusJobs().size() >= expected.size(); }));
	ASSERT_TRUE(run.Harness().WaitForIdle());
	std::vector<BMessage> checks = record.StatusJobs();
	// The system account made at start-up has its interval check off and so adds no check of its
	// own.
	ASSERT_EQ(expected.size(), checks.size());
	std::vector<entry_ref> checked;
	for (const BMessage& check : checks) {
		EXPECT_EQ(MSG_CHECK_MAIL, check.what);
		entry_ref ref;
		EXPECT_EQ(B_OK, check.FindRef("TheAccount", &ref));
		checked.push_back(ref);
	}
	// Looks each account up without regard to order, which depends on how the folder lists its
	// files.
	for (const auto& [interval, ref] : expected)
		EXPECT_NE(checked.end(), std::find(checked.begin(), checked.end(), ref)) << ref.name;

	// Sorted for the same reason: the order of the runners follows that of the account files.
	auto intervals = [&] {
		std::vector<std::pair<bigtime_t, int32>> runners = record.Runners();
		std::sort(runners.begin(), runners.end());
		return runners;
	};
	// One minute and five minutes, shortest first as sorted. The -1 is a message runner's count
	// for repeating without end.
	std::vector<std::pair<bigtime_t, int32>> wanted = {{60000000LL, -1}, {300000000LL, -1}};
	EXPECT_EQ(wanted, intervals());

	// Saved accounts restart the timers, without a check at once.
	run.Send(BMessage(MSG_ACCOUNTS_CHANGED));
	// Still two: the restart replaces the old timers. If they were only added to, there would be
	// four.
	EXPECT_EQ(wanted, intervals());
	// The check at once belongs to start-up alone, so the number of jobs is the same as before the
	// message.
	EXPECT_EQ(expected.size(), record.StatusJobs().size());
}
