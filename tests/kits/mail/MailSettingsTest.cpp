/*
 * Puts the stored mail account and SMTP host through their get and set calls, on a volume each
 * test gets anew from its fixture. The fixture cuts the process off from D-Bus before the test
 * body runs, so a password has no keyring to go to. Tests that need set_pop_account to succeed
 * therefore blank the password first. Results are read back through the getters and, where it
 * matters what reaches the disk, from the raw bytes of the settings file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Directory.h"
#include "File.h"
#include "MailSettings.h"
#include "TemporaryVolume.h"

// The system account without a Secret Service: everything but the password
// is kept, the password nowhere.

namespace {

const char* kSettingsPath = "/boot/home/config/settings/Mail/mail_settings";

class SystemAccount : public testing::Test {
protected:
	void SetUp() override
	{
		// The address leads to no socket, so connecting fails rather than reaching the session bus
		// of whoever runs the tests; the final 1 replaces an address already set.
		setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillbrook-test-bus", 1);
		unsetenv("DISPLAY");
	}

	static mail_pop_account Filled()
	{
		mail_pop_account account;
		// Zeroes the fields not filled below too, so the setter is never handed undefined bytes.
		memset(&account, 0, sizeof(account));
		strcpy(account.pop_name, "ann");
		strcpy(account.pop_password, "Top-Secret-42");
		strcpy(account.pop_host, "pop.example.org");
		strcpy(account.real_name, "Ann Lee");
		strcpy(account.reply_to, "ann@example.org");
		// Four different numbers, so that two fields swapped in storage would show.
		account.days = 5;
		account.interval = 10;
		account.begin_time = 3600;
		account.end_time = 7200;
		return account;
	}

	// Gives an empty string when the file cannot be opened or sized, so a test can compare with ""
	// to show that nothing has been saved.
	static std::string SettingsFile()
	{
		BFile file(kSettingsPath, B_READ_ONLY);
		off_t size = 0;
		if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK)
			return std::string();
		std::string data(size, '\0');
		file.ReadAt(0, data.data(), size);
		return data;
	}

	// Constructed with the fixture, hence before SetUp, and different for each test.
	TemporaryVolume fVolume;
};

}  // namespace

TEST_F(SystemAccount, NothingSetGivesAnEmptyAccount)
{
	mail_pop_account account;
	// Filled with 'x' so that the empty strings and zeros below must have been written by the
	// getter.
	memset(&account, 'x', sizeof(account));
	ASSERT_EQ(B_OK, get_pop_account(&account));
	EXPECT_STREQ("", account.pop_name);
	EXPECT_STREQ("", account.pop_password);
	EXPECT_STREQ("", account.pop_host);
	EXPECT_EQ(0, account.days);
	char host[B_MAX_HOST_NAME_LENGTH];
	memset(host, 'x', sizeof(host));
	ASSERT_EQ(B_OK, get_smtp_host(host));
	EXPECT_STREQ("", host);
	// Index 0 can be read even with nothing stored, index 1 cannot; a negative index is a bad
	// value, not a bad index.
	EXPECT_EQ(B_BAD_INDEX, get_pop_account(&account, 1));
	EXPECT_EQ(B_BAD_VALUE, get_pop_account(nullptr));
	EXPECT_EQ(B_BAD_VALUE, get_pop_account(&account, -1));
}

TEST_F(SystemAccount, FieldsAreKeptButThePasswordIsNotWithoutAKeyring)
{
	mail_pop_account account = Filled();
	// The error reports the password alone: the reads below show that the other fields were stored
	// all the same.
	EXPECT_EQ(B_NOT_SUPPORTED, set_pop_account(&account, 0, true));
	ASSERT_EQ(B_OK, set_smtp_host("smtp.example.org", true));

	mail_pop_account back;
	ASSERT_EQ(B_OK, get_pop_account(&back));
	EXPECT_STREQ("ann", back.pop_name);
	EXPECT_STREQ("", back.pop_password);
	EXPECT_STREQ("pop.example.org", back.pop_host);
	EXPECT_STREQ("Ann Lee", back.real_name);
	EXPECT_STREQ("ann@example.org", back.reply_to);
	EXPECT_EQ(5, back.days);
	EXPECT_EQ(10, back.interval);
	EXPECT_EQ(3600, back.begin_time);
	EXPECT_EQ(7200, back.end_time);
	char host[B_MAX_HOST_NAME_LENGTH];
	ASSERT_EQ(B_OK, get_smtp_host(host));
	EXPECT_STREQ("smtp.example.org", host);

	std::string file = SettingsFile();
	// Finding the host proves the file was read; without that, the missing password on the next
	// line would prove nothing.
	EXPECT_NE(std::string::npos, file.find("pop.example.org"));
	EXPECT_EQ(std::string::npos, file.find("Top-Secret-42"));

	// No temporary file is left beside it.
	BDirectory folder("/boot/home/config/settings/Mail");
	EXPECT_EQ(1, folder.CountEntries());
}

TEST_F(SystemAccount, OverlongValuesAreCutToTheirFields)
{
	mail_pop_account account = Filled();
	memset(account.pop_name, 'n', sizeof(account.pop_name));  // no NUL at all
	memset(account.pop_password, 0, sizeof(account.pop_password));
	set_pop_account(&account, 0, true);
	mail_pop_account back;
	ASSERT_EQ(B_OK, get_pop_account(&back));
	// The name had no end of its own, so it is cut to 31 characters to leave room for the NUL.
	EXPECT_EQ(std::string(31, 'n'), back.pop_name);

	std::string host(100, 'h');
	ASSERT_EQ(B_OK, set_smtp_host(host.c_str(), true));
	// The 8 spare bytes stand guard: the first of them must still be 'x' after the getter has run.
	char buffer[B_MAX_HOST_NAME_LENGTH + 8];
	memset(buffer, 'x', sizeof(buffer));
	ASSERT_EQ(B_OK, get_smtp_host(buffer));
	EXPECT_EQ(std::string(B_MAX_HOST_NAME_LENGTH - 1, 'h'), buffer);
	EXPECT_EQ('x', buffer[B_MAX_HOST_NAME_LENGTH]);

	// A cut never splits a character.
	std::string accented = std::string(62, 'a') + "é";
	// The é takes two bytes in UTF-8, which makes 64 in all. A cut after 63 would keep half of it,
	// so the whole character goes and 62 remain.
	ASSERT_EQ(B_OK, set_smtp_host(accented.c_str(), true));
	ASSERT_EQ(B_OK, get_smtp_host(buffer));
	EXPECT_EQ(std::string(62, 'a'), buffer);
}

TEST_F(SystemAccount, UnsavedChangeIsSeenAndWrittenWithTheNextSave)
{
	mail_pop_account account = Filled();
	memset(account.pop_password, 0, sizeof(account.pop_password));
	// With false the change stays in memory: the getter sees it while the file does not exist yet.
	ASSERT_EQ(B_OK, set_pop_account(&account, 0, false));
	EXPECT_EQ("", SettingsFile());
	mail_pop_account back;
	ASSERT_EQ(B_OK, get_pop_account(&back));
	EXPECT_STREQ("ann", back.pop_name);

	// Saving the SMTP host writes the pending account as well, since the settings are saved
	// together.
	ASSERT_EQ(B_OK, set_smtp_host("smtp.example.org", true));
	EXPECT_NE(std::string::npos, SettingsFile().find("pop.example.org"));
}

TEST_F(SystemAccount, MoreAccountsTakeTheNextIndex)
{
	mail_pop_account account = Filled();
	memset(account.pop_password, 0, sizeof(account.pop_password));
	// Refused because account 0 does not exist yet; a new account can only follow the last one.
	EXPECT_EQ(B_BAD_INDEX, set_pop_account(&account, 1, true));
	ASSERT_EQ(B_OK, set_pop_account(&account, 0, true));
	strcpy(account.pop_name, "bob");
	ASSERT_EQ(B_OK, set_pop_account(&account, 1, true));
	mail_pop_account back;
	ASSERT_EQ(B_OK, get_pop_account(&back, 1));
	EXPECT_STREQ("bob", back.pop_name);
	ASSERT_EQ(B_OK, get_pop_account(&back, 0));
	EXPECT_STREQ("ann", back.pop_name);
}

TEST_F(SystemAccount, CorruptSettingsFileGivesAnEmptyAccount)
{
	// B_CREATE_FILE makes the file but not the folders above it.
	ASSERT_EQ(B_OK, create_directory("/boot/home/config/settings/Mail", 0755));
	BFile file(kSettingsPath, B_WRITE_ONLY | B_CREATE_FILE);
	file.WriteAt(0, "garbage here", 12);
	file.Unset();
	mail_pop_account back;
	// Contents that cannot be read count as no settings rather than as an error, and the save
	// below still works.
	ASSERT_EQ(B_OK, get_pop_account(&back));
	EXPECT_STREQ("", back.pop_host);
	ASSERT_EQ(B_OK, set_smtp_host("smtp.example.org", true));
	char host[B_MAX_HOST_NAME_LENGTH];
	ASSERT_EQ(B_OK, get_smtp_host(host));
	EXPECT_STREQ("smtp.example.org", host);
}
