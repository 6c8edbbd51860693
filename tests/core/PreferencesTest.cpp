/*
 * Checks the settings store, a BMessage that keeps itself in step with a file. SetPath comes
 * first: it loads an existing file, writes the defaults when there is none, and leaves the store
 * empty when the file cannot be read. After that each setter changes the value in memory and
 * rewrites the file. The cases therefore look at both sides, the store itself and a separate copy
 * that OnDisk() reads from the file. The last two cases check fixed texts and the null ref.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CPreferences.h"
#include "CoreTestSupport.h"
#include "TemporaryVolume.h"
#include "Utilities.h"

namespace {

class Preferences : public testing::Test {
protected:
	// Only the folder is made, so a case's first SetPath finds no settings file unless the case
	// has written one.
	void SetUp() override { ASSERT_EQ(B_OK, create_directory(PREFERENCES_DIR_PATH, 0755)); }

	// The settings file as the next start of the program reads it.
	BMessage OnDisk()
	{
		std::string data = FileContents(PREF_GENERAL_PATH);
		BMessage message;
		// An ASSERT cannot be used here, because it returns without a value; on failure the case
		// goes on with whatever the message holds.
		EXPECT_EQ(B_OK, message.Unflatten(data.data(), data.size()));
		return message;
	}

	static std::vector<std::string> Names(const BMessage& message)
	{
		std::vector<std::string> names;
		const char* name;
		type_code type;
		// The index runs over the names in the order they are stored, so comparing lists also
		// compares order.
		for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK; i++)
			names.push_back(name);
		return names;
	}

	TemporaryVolume fVolume;
};

// The keys are written out, not taken from the constants, so a constant whose text changes is
// noticed. Their order is part of the check.
const char* const kDefaultKeys[] = {
	"Window_Frame", "FolderView_Height", "Status_Collapsed", "Delete_Msg", "Manual_Check",
	"Skip_Size", "ListView_Expanded", "Font_Family", "Font_Style", "Font_Size", "Word_Wrap",
	"Show_Header_View", "PREF_DEFAULT_ENCODING", "PREF_TEXT_WRAP", "PREF_HOME_URL",
	"PREF_ONLY_VIRTUAL_FOLDERS", "PREF_TOOLBAR_MODE", "PREF_USE_RELATIVE_DATES",
	"PREF_SELECT_FIRST_MESSAGE", "PREF_USE_24_HOUR_FORMAT", "PREF_MARK_MAIL_READ_DELETED",
};

}  // namespace

TEST_F(Preferences, FirstStartWritesTheTwentyOneDefaults)
{
	CPreferences preferences;
	ASSERT_EQ(B_OK, preferences.SetPath(PREF_GENERAL_PATH));

	BMessage disk = OnDisk();
	EXPECT_EQ(MSG_PREFERENCES, disk.what);
	std::vector<std::string> expected(std::begin(kDefaultKeys), std::end(kDefaultKeys));
	EXPECT_EQ(expected, Names(disk));
	EXPECT_EQ(expected, Names(preferences));

	// The same checks run on the store in memory and on the file, so a default missing from either
	// side fails.
	for (const BMessage* store : {static_cast<const BMessage*>(&preferences),
			static_cast<const BMessage*>(&disk)}) {
		EXPECT_EQ(CenteredScreenRect(600, 450), store->FindRect("Window_Frame"));
		EXPECT_EQ(BRect(0, -1, 150, -1), store->FindRect("FolderView_Height"));
		EXPECT_TRUE(store->FindBool("Status_Collapsed"));
		EXPECT_FALSE(store->FindBool("Delete_Msg"));
		EXPECT_TRUE(store->FindBool("Manual_Check"));
		EXPECT_EQ(999999999, store->FindInt32("Skip_Size"));
		EXPECT_FALSE(store->FindBool("ListView_Expanded"));
		EXPECT_STREQ("Swis721 BT", store->FindString("Font_Family"));
		EXPECT_STREQ("Roman", store->FindString("Font_Style"));
		EXPECT_EQ(10.0f, store->FindFloat("Font_Size"));
		EXPECT_FALSE(store->FindBool("Word_Wrap"));
		EXPECT_TRUE(store->FindBool("Show_Header_View"));
		EXPECT_EQ(0, store->FindInt32("PREF_DEFAULT_ENCODING"));
		EXPECT_TRUE(store->FindBool("PREF_TEXT_WRAP"));
		EXPECT_STREQ(kQUILLBROOK_HOME_URL, store->FindString("PREF_HOME_URL"));
		EXPECT_FALSE(store->FindBool("PREF_ONLY_VIRTUAL_FOLDERS"));
		EXPECT_EQ(3, store->FindInt32("PREF_TOOLBAR_MODE"));
		EXPECT_TRUE(store->FindBool("PREF_USE_RELATIVE_DATES"));
		EXPECT_TRUE(store->FindBool("PREF_SELECT_FIRST_MESSAGE"));
		EXPECT_FALSE(store->FindBool("PREF_USE_24_HOUR_FORMAT"));
		EXPECT_FALSE(store->FindBool("PREF_MARK_MAIL_READ_DELETED"));
	}
}

TEST_F(Preferences, SetterRewritesTheFileAtOnce)
{
	CPreferences preferences;
	ASSERT_EQ(B_OK, preferences.SetPath(PREF_GENERAL_PATH));
	BRect frame(10, 20, 300, 200);
	ASSERT_EQ(B_OK, preferences.SetRect(PREF_STATUS_WINDOW_FRAME, frame));
	// Read right after the setter and without a Flush(), so the setter itself must have written
	// the file.
	EXPECT_EQ(frame, OnDisk().FindRect(PREF_STATUS_WINDOW_FRAME));

	// The ref names no real file; it only has to come back with the same device, directory and
	// name.
	entry_ref folder(3, 42, "in");
	ASSERT_EQ(B_OK, preferences.SetRef(PREF_LAST_FOLDER_SELECTED, &folder));
	BMessage state;
	state.AddFloat("width", 120);
	// The key is a folder's path and the value a nested message, so state can be kept for each
	// folder.
	ASSERT_EQ(B_OK, preferences.SetMessage("/boot/home/mail/in", &state));
	ASSERT_EQ(B_OK, preferences.SetString(PREF_HOME_URL, "https://example.org/"));

	BMessage disk = OnDisk();
	entry_ref stored;
	ASSERT_EQ(B_OK, disk.FindRef(PREF_LAST_FOLDER_SELECTED, &stored));
	EXPECT_EQ(folder, stored);
	BMessage storedState;
	ASSERT_EQ(B_OK, disk.FindMessage("/boot/home/mail/in", &storedState));
	EXPECT_EQ(120.0f, storedState.FindFloat("width"));
	EXPECT_STREQ("https://example.org/", disk.FindString(PREF_HOME_URL));
}

TEST_F(Preferences, SettingAKeyTwiceKeepsOneValue)
{
	CPreferences preferences;
	ASSERT_EQ(B_OK, preferences.SetPath(PREF_GENERAL_PATH));
	ASSERT_EQ(B_OK, preferences.SetInt32(PREF_TOOLBAR_MODE, 1));
	// A BMessage can hold several values under one name. A setter that only added would leave 1 at
	// index 0, and the plain Find calls would go on returning it.
	ASSERT_EQ(B_OK, preferences.SetInt32(PREF_TOOLBAR_MODE, 2));
	ASSERT_EQ(B_OK, preferences.SetFloat(PREF_LIST_VIEW_DIVIDER, 1.5f));
	ASSERT_EQ(B_OK, preferences.SetFloat(PREF_LIST_VIEW_DIVIDER, 2.5f));

	for (const BMessage& store : {static_cast<const BMessage&>(preferences), OnDisk()}) {
		type_code type;
		int32 count = 0;
		ASSERT_EQ(B_OK, store.GetInfo(PREF_TOOLBAR_MODE, &type, &count));
		EXPECT_EQ(1, count);
		EXPECT_EQ(2, store.FindInt32(PREF_TOOLBAR_MODE));
		ASSERT_EQ(B_OK, store.GetInfo(PREF_LIST_VIEW_DIVIDER, &type, &count));
		EXPECT_EQ(1, count);
		EXPECT_EQ(2.5f, store.FindFloat(PREF_LIST_VIEW_DIVIDER));
	}
}

TEST_F(Preferences, LaterStartReadsTheStoredValues)
{
	{
		// The inner block ends the first store before the second one loads, as between two runs of
		// the program.
		CPreferences first;
		ASSERT_EQ(B_OK, first.SetPath(PREF_GENERAL_PATH));
		ASSERT_EQ(B_OK, first.SetBool(PREF_USE_24_HOUR_FORMAT, true));
		// 1 << 40 does not fit into 32 bits, so a value cut short on its way through the file
		// would be noticed.
		ASSERT_EQ(B_OK, first.SetInt64("big", 1LL << 40));
	}
	CPreferences second;
	ASSERT_EQ(B_OK, second.SetPath(PREF_GENERAL_PATH));
	EXPECT_TRUE(second.FindBool(PREF_USE_24_HOUR_FORMAT));
	EXPECT_EQ(1LL << 40, second.FindInt64("big"));
	EXPECT_EQ(3, second.FindInt32(PREF_TOOLBAR_MODE));
	EXPECT_EQ(MSG_PREFERENCES, second.what);
}

TEST_F(Preferences, UnreadableFileGivesAnEmptyStoreAndTheNextSetterWritesOnlyItsKey)
{
	struct Case {
		const char* name;
		std::string contents;
	};
	// The random bytes are given with their length, because the NUL in third place would otherwise
	// end the string there.
	std::vector<Case> cases = {
		{"zero bytes", ""},
		{"not a message", "General Settings, but not what we wrote"},
		{"random bytes", std::string("\x01\xff\x00\x7f\x80 garbage", 14)},
	};
	{
		// A flattened store cut in half is corrupt too.
		CPreferences whole;
		// No path is set on this store, and it is flattened by hand; half of the result then
		// serves as a damaged file.
		whole.AddString("key", "value");
		whole.AddInt32("other", 7);
		std::string data(whole.FlattenedSize(), '\0');
		ASSERT_EQ(B_OK, whole.Flatten(data.data(), data.size()));
		cases.push_back({"truncated", data.substr(0, data.size() / 2)});
	}

	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		MakeFile(PREFERENCES_DIR_PATH, "General Settings", nullptr, c.contents);
		if (c.contents.empty()) {
			ASSERT_EQ("", FileContents(PREF_GENERAL_PATH));
		}

		CPreferences preferences;
		ASSERT_EQ(B_OK, preferences.SetPath(PREF_GENERAL_PATH));
		// An unreadable file does not bring the defaults back; only a missing one does.
		EXPECT_TRUE(preferences.IsEmpty());
		BRect absent = preferences.FindRect(PREF_WINDOW_FRAME);
		EXPECT_FALSE(absent.IsValid());

		ASSERT_EQ(B_OK, preferences.SetBool(PREF_TEXT_WRAP, false));
		BMessage disk = OnDisk();
		// The setter writes the whole store, which was empty, so the damaged contents are replaced
		// by this one key.
		EXPECT_EQ(std::vector<std::string>{"PREF_TEXT_WRAP"}, Names(disk));
		EXPECT_FALSE(disk.FindBool(PREF_TEXT_WRAP, 0));
	}
}

TEST_F(Preferences, DeletedFileBringsTheDefaultsBack)
{
	{
		CPreferences first;
		ASSERT_EQ(B_OK, first.SetPath(PREF_GENERAL_PATH));
		ASSERT_EQ(B_OK, first.SetInt32(PREF_TOOLBAR_MODE, 0));
	}
	BEntry entry(PREF_GENERAL_PATH);
	ASSERT_EQ(B_OK, entry.Remove());
	CPreferences second;
	ASSERT_EQ(B_OK, second.SetPath(PREF_GENERAL_PATH));
	// 3 is the default, so neither the removed file's 0 nor anything else from the first store has
	// come through.
	EXPECT_EQ(3, second.FindInt32(PREF_TOOLBAR_MODE));
	EXPECT_EQ(21u, Names(OnDisk()).size());
}

TEST_F(Preferences, WritesLeaveNoTemporaryFileBehind)
{
	CPreferences preferences;
	ASSERT_EQ(B_OK, preferences.SetPath(PREF_GENERAL_PATH));
	for (int i = 0; i < 5; i++)
		ASSERT_EQ(B_OK, preferences.SetInt32("count", i));
	ASSERT_EQ(B_OK, preferences.Flush());

	BDirectory folder(PREFERENCES_DIR_PATH);
	ASSERT_EQ(B_OK, folder.InitCheck());
	std::vector<std::string> names;
	BEntry entry;
	while (folder.GetNextEntry(&entry) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		entry.GetName(name);
		names.push_back(name);
	}
	// The folder was new and empty, so any other file left over from the six writes would show up
	// in this list.
	EXPECT_EQ(std::vector<std::string>{"General Settings"}, names);
}

TEST_F(Preferences, SetterWhoseFileCannotBeWrittenKeepsTheValueInMemory)
{
	CPreferences preferences;
	// The folder "Nowhere" does not exist, so the defaults cannot be written and the store stays
	// empty.
	const char* path = "/boot/home/config/settings/Nowhere/General Settings";
	preferences.SetPath(path);
	EXPECT_TRUE(preferences.IsEmpty());
	// The setter reports success for the change in memory even though the file could not be
	// written.
	EXPECT_EQ(B_OK, preferences.SetString(PREF_TEXT_FONT_FAMILY, "DejaVu Sans"));
	EXPECT_STREQ("DejaVu Sans", preferences.FindString(PREF_TEXT_FONT_FAMILY));
	EXPECT_FALSE(BEntry(path).Exists());
}

TEST_F(Preferences, ThreadsSettingAndReadingSeeWholeValues)
{
	CPreferences preferences;
	ASSERT_EQ(B_OK, preferences.SetPath(PREF_GENERAL_PATH));
	std::vector<std::thread> threads;
	// Each thread counts in its own element, so the counters need no lock; they are read only
	// after all threads have been joined.
	std::vector<int> bad(4, 0);
	for (int t = 0; t < 4; t++) {
		// The thread number is captured by value, since the loop changes it while the threads run.
		// The rest is shared by reference and outlives them because of the join below.
		threads.emplace_back([&, t] {
			std::string key = "key" + std::to_string(t);
			for (int i = 0; i < 25; i++) {
				BString value;
				value << "value " << i;
				preferences.SetString(key.c_str(), value.String());
				BString found;
				// Nobody else writes this key, so the value found must be the one just set;
				// anything else means that another thread's work disturbed it.
				if (preferences.FindString(key.c_str(), &found) != B_OK || found != value)
					bad[t]++;
				BRect frame;
				if (preferences.FindRect(PREF_WINDOW_FRAME, &frame) != B_OK)
					bad[t]++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < 4; t++)
		EXPECT_EQ(0, bad[t]) << "thread " << t;
	// The last round is i = 24. Every thread's key must hold that value in the file, so no late
	// write may have put back an older state of the store.
	BMessage disk = OnDisk();
	for (int t = 0; t < 4; t++)
		EXPECT_STREQ("value 24", disk.FindString(("key" + std::to_string(t)).c_str()));
}

TEST(AboutTheseFiles, NamesTheHomePageOfTheDefaults)
{
	std::string text(kABOUT_FILES_INFO);
	EXPECT_EQ(0u, text.find("Quillbrook 1.0\n"));
	EXPECT_EQ(0u, text.find(std::string("Quillbrook 1.0\n") + kQUILLBROOK_HOME_URL
		+ "\n\nAbout these files and directories:\n\n"));
	EXPECT_NE(std::string::npos, text.find("'General Settings': (file)\n\t- This file stores"));
	// The end mark must close the text, with no line break after it.
	EXPECT_EQ(text.size() - strlen("----- End -----"), text.rfind("----- End -----"));
}

TEST(NullRef, StandsForNoFile)
{
	EXPECT_EQ(-1, NULL_REF.device);
	EXPECT_EQ(-1, NULL_REF.directory);
	// Refs are compared by device, directory and name, so a name alone makes a ref differ from the
	// null one.
	EXPECT_EQ(entry_ref(-1, -1, ""), NULL_REF);
	EXPECT_NE(entry_ref(-1, -1, "x"), NULL_REF);
}
