// The system account's password in a real Secret Service: run under
// with-keyring.sh, which starts a keyring of its own.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CredentialStore.h"
#include "File.h"
#include "MailSettings.h"
#include "TemporaryVolume.h"

TEST(SystemAccountKeyring, PasswordRoundTripsThroughTheKeyringOnly)
{
	TemporaryVolume volume;
	mail_pop_account account;
	memset(&account, 0, sizeof(account));
	strcpy(account.pop_name, "ann");
	strcpy(account.pop_password, "pop-Secret-77 ü");
	strcpy(account.pop_host, "pop.example.org");
	ASSERT_EQ(B_OK, set_pop_account(&account, 0, true));

	mail_pop_account back;
	ASSERT_EQ(B_OK, get_pop_account(&back));
	EXPECT_STREQ("pop-Secret-77 ü", back.pop_password);
	EXPECT_STREQ("pop.example.org", back.pop_host);
	BString stored;
	ASSERT_EQ(B_OK, find_credential(B_SYSTEM_POP_CREDENTIAL_ID, &stored));
	EXPECT_EQ("pop-Secret-77 ü", stored);

	BFile file("/boot/home/config/settings/Mail/mail_settings", B_READ_ONLY);
	off_t size = 0;
	ASSERT_EQ(B_OK, file.GetSize(&size));
	std::string data(size, '\0');
	file.ReadAt(0, data.data(), size);
	EXPECT_NE(std::string::npos, data.find("pop.example.org"));
	EXPECT_EQ(std::string::npos, data.find("pop-Secret-77"));

	// A password of the full width is kept whole; an empty one is removed.
	memset(account.pop_password, 'p', sizeof(account.pop_password) - 1);
	ASSERT_EQ(B_OK, set_pop_account(&account, 0, true));
	ASSERT_EQ(B_OK, get_pop_account(&back));
	EXPECT_EQ(std::string(31, 'p'), back.pop_password);
	memset(account.pop_password, 0, sizeof(account.pop_password));
	ASSERT_EQ(B_OK, set_pop_account(&account, 0, true));
	ASSERT_EQ(B_OK, get_pop_account(&back));
	EXPECT_STREQ("", back.pop_password);
	EXPECT_EQ(B_ENTRY_NOT_FOUND, find_credential(B_SYSTEM_POP_CREDENTIAL_ID, &stored));
}
