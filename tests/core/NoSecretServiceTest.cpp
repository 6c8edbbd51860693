/*
 * Checks the password functions with the Secret Service out of reach. The fixture cuts off the
 * service and creates an account, then each case calls the account functions or the store
 * functions below them and compares status codes. A password in the plain META:password attribute
 * can still be read and removed, because that needs no service. Two cases also limit the time,
 * since a failed connection must not hold up the caller.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "CoreTestSupport.h"
#include "CredentialStore.h"
#include "EntryFiles.h"
#include "TemporaryVolume.h"
#include "Utilities.h"

// Without a Secret Service a password is not kept anywhere: storing fails
// with a status, reading gives none, and nothing shows the password.

namespace {

// The text is distinctive, so finding it in the captured output can only mean that the password
// was printed.
const char* kPassword = "s3cret-Passw0rd";

class NoSecretService : public testing::Test {
protected:
	void SetUp() override
	{
		// This comes before anything else, so that no later call can reach a keyring that happens
		// to be running.
		CutOffTheSecretService();
		MakeFixedFolders();
		BDirectory folder(PREF_MAIL_ACCOUNT_PATH);
		ASSERT_EQ(B_OK, CreateAccountFile(&folder, "Work", &fAccount));
	}

	TemporaryVolume fVolume;
	entry_ref fAccount;
};

double
SecondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(NoSecretService, StoreFailsQuicklyAndSaysSoOnceWithoutThePassword)
{
	// The message is given only once, so an earlier case could have used it up; the reset makes
	// this one see it.
	BPrivate::reset_credential_reports_for_tests();
	testing::internal::CaptureStderr();
	auto start = std::chrono::steady_clock::now();
	status_t first = StoreAccountPassword(fAccount, kPassword);
	status_t second = StoreAccountPassword(fAccount, kPassword);
	double seconds = SecondsSince(start);
	std::string said = testing::internal::GetCapturedStderr();

	EXPECT_EQ(B_NOT_SUPPORTED, first);
	EXPECT_EQ(B_NOT_SUPPORTED, second);
	EXPECT_LT(seconds, 2.0);
	EXPECT_NE(std::string::npos, said.find("keyring")) << said;
	// The first and last positions agree, so the word appears once although two stores failed.
	EXPECT_EQ(said.find("keyring"), said.rfind("keyring")) << said;
	EXPECT_EQ(std::string::npos, said.find(kPassword));

	// Nothing of the password reached the file either.
	EXPECT_FALSE(HasAttribute(fAccount, "META:password"));
	EXPECT_FALSE(HasAttribute(fAccount, "META:credential_id"));
	BString password("x");
	ReadAccountPassword(fAccount, &password);
	EXPECT_EQ("", password);
}

TEST_F(NoSecretService, NoBusAtAllMeansNoService)
{
	unsetenv("DBUS_SESSION_BUS_ADDRESS");
	// The session bus can also be found through the runtime directory, so clearing the address
	// alone would not be enough.
	unsetenv("XDG_RUNTIME_DIR");
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(B_NOT_SUPPORTED, store_credential("some-id", "label", kPassword));
	BString secret;
	EXPECT_EQ(B_NOT_SUPPORTED, find_credential("some-id", &secret));
	EXPECT_EQ(B_NOT_SUPPORTED, remove_credential("some-id"));
	EXPECT_LT(SecondsSince(start), 2.0);
	EXPECT_EQ("", secret);
}

TEST_F(NoSecretService, OldPlainPasswordIsStillReadAndKeptWhenStoringFails)
{
	WriteString(fAccount, "META:password", "old-password");
	BString password;
	ReadAccountPassword(fAccount, &password);
	EXPECT_EQ("old-password", password);

	EXPECT_EQ(B_NOT_SUPPORTED, StoreAccountPassword(fAccount, "new-password"));
	ReadAccountPassword(fAccount, &password);
	// The plain attribute is the only copy left, so a failed store must not remove or change it.
	EXPECT_EQ("old-password", password);
}

TEST_F(NoSecretService, BadArgumentsAreRefused)
{
	// Null is refused, while an empty password is a valid request to remove the stored one.
	EXPECT_EQ(B_BAD_VALUE, StoreAccountPassword(fAccount, nullptr));
	EXPECT_NE(B_OK, StoreAccountPassword(entry_ref(-1, -1, "gone"), kPassword));
	BString password("x");
	ReadAccountPassword(entry_ref(-1, -1, "gone"), &password);
	EXPECT_EQ("", password);
	// B_BAD_VALUE instead of B_NOT_SUPPORTED shows that arguments are checked before the service
	// is tried.
	EXPECT_EQ(B_BAD_VALUE, store_credential("", "label", kPassword));
	EXPECT_EQ(B_BAD_VALUE, store_credential(nullptr, "label", kPassword));
	EXPECT_EQ(B_BAD_VALUE, find_credential("id", nullptr));
}

TEST_F(NoSecretService, EmptyPasswordStillRemovesThePlainOne)
{
	WriteString(fAccount, "META:password", "old-password");
	// Clearing the plain password succeeds without a service.
	EXPECT_EQ(B_OK, StoreAccountPassword(fAccount, ""));
	EXPECT_FALSE(HasAttribute(fAccount, "META:password"));
}
