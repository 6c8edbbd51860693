// Account passwords in a real Secret Service: these cases run under
// tests/kits/mail/with-keyring.sh, which starts a keyring of their own.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "CredentialStore.h"
#include "EntryFiles.h"
#include "TemporaryVolume.h"
#include "Utilities.h"

namespace {

// Each case gets its own volume and a fresh account file named "Work". Nothing here empties the
// keyring between cases, so one case must not count on what another has stored.
class AccountPassword : public testing::Test {
protected:
	void SetUp() override
	{
		// The folders come first, because the account folder is opened by its path on the next
		// line.
		MakeFixedFolders();
		BDirectory folder(PREF_MAIL_ACCOUNT_PATH);
		ASSERT_EQ(B_OK, CreateAccountFile(&folder, "Work", &fAccount));
	}

	// A copy of the account as a duplicate makes it: data and every attribute.
	entry_ref Duplicate(const entry_ref& source, const char* name)
	{
		entry_ref copy = MakeFile(PREF_MAIL_ACCOUNT_PATH, name, nullptr, "uidl store");
		BNode from(&source);
		BNode to(&copy);
		char attribute[B_ATTR_NAME_LENGTH];
		// The loop also copies META:credential_id, so the copy points at the original's secret
		// just as a real duplicate does.
		while (from.GetNextAttrName(attribute) == B_OK) {
			attr_info info;
			EXPECT_EQ(B_OK, from.GetAttrInfo(attribute, &info));
			// Size and type come from the attribute itself, so binary values and strings with
			// their closing NUL are copied unchanged.
			std::vector<char> value(info.size);
			from.ReadAttr(attribute, info.type, 0, value.data(), value.size());
			EXPECT_EQ((ssize_t)value.size(),
				to.WriteAttr(attribute, info.type, 0, value.data(), value.size()));
		}
		return copy;
	}

	static std::string Password(const entry_ref& ref)
	{
		// The text is filled beforehand, so a read that fails without clearing its output shows up
		// as "left over" instead of passing for an empty password.
		BString password("left over");
		ReadAccountPassword(ref, &password);
		return password.String();
	}

	// Every byte the file holds, data and attributes.
	static std::string Everything(const entry_ref& ref)
	{
		BPath path(&ref);
		std::string all = FileContents(path.Path());
		BNode node(&ref);
		char attribute[B_ATTR_NAME_LENGTH];
		while (node.GetNextAttrName(attribute) == B_OK) {
			attr_info info;
			node.GetAttrInfo(attribute, &info);
			std::vector<char> value(info.size);
			node.ReadAttr(attribute, info.type, 0, value.data(), value.size());
			all += attribute;
			// Appending by length keeps bytes behind a NUL inside a value, which a plain C string
			// append would cut off from the search.
			all.append(value.data(), value.size());
		}
		return all;
	}

	TemporaryVolume fVolume;
	entry_ref fAccount;
};

}  // namespace

TEST(Keyring, StoresFindsReplacesAndRemoves)
{
	ASSERT_EQ(B_OK, store_credential("test-id", "Quillbrook test", "first"));
	BString secret;
	ASSERT_EQ(B_OK, find_credential("test-id", &secret));
	EXPECT_EQ("first", secret);
	// Storing under an id that is already in use replaces the secret; the new text also checks
	// that multi-byte UTF-8 comes back whole.
	ASSERT_EQ(B_OK, store_credential("test-id", "Quillbrook test", "pässwörd ✓"));
	ASSERT_EQ(B_OK, find_credential("test-id", &secret));
	EXPECT_EQ("pässwörd ✓", secret);
	EXPECT_EQ(B_ENTRY_NOT_FOUND, find_credential("other-id", &secret));
	ASSERT_EQ(B_OK, remove_credential("test-id"));
	EXPECT_EQ(B_ENTRY_NOT_FOUND, find_credential("test-id", &secret));
	// Removing an id that is already gone counts as success, unlike finding one.
	EXPECT_EQ(B_OK, remove_credential("test-id"));
}

TEST_F(AccountPassword, StoredPasswordIsReadBackAndNeverWrittenToTheFile)
{
	const char* password = "Kw9#secret-word";
	ASSERT_EQ(B_OK, StoreAccountPassword(fAccount, password));
	EXPECT_EQ(password, Password(fAccount));
	// The file holds an id for the secret and not the secret itself, which the search through data
	// and attributes confirms.
	EXPECT_TRUE(HasAttribute(fAccount, "META:credential_id"));
	EXPECT_EQ(std::string::npos, Everything(fAccount).find(password));

	ASSERT_EQ(B_OK, StoreAccountPassword(fAccount, "changed"));
	EXPECT_EQ("changed", Password(fAccount));
}

TEST_F(AccountPassword, RenamedAccountKeepsItsPassword)
{
	ASSERT_EQ(B_OK, StoreAccountPassword(fAccount, "kept"));
	BEntry entry(&fAccount);
	ASSERT_EQ(B_OK, entry.Rename("Work renamed"));
	entry_ref renamed;
	// An entry_ref holds the folder and the name, so fAccount still says "Work" after the rename
	// and a new ref has to be taken from the entry.
	ASSERT_EQ(B_OK, entry.GetRef(&renamed));
	EXPECT_EQ("kept", Password(renamed));

	// Into the Trash and back under yet another name.
	BDirectory trash(TRASH_DIR_PATH);
	ASSERT_EQ(B_OK, entry.MoveTo(&trash));
	BDirectory accounts(PREF_MAIL_ACCOUNT_PATH);
	ASSERT_EQ(B_OK, entry.MoveTo(&accounts, "Home"));
	ASSERT_EQ(B_OK, entry.GetRef(&renamed));
	EXPECT_EQ("kept", Password(renamed));
}

TEST_F(AccountPassword, DuplicateDoesNotShareItsOriginalsPassword)
{
	ASSERT_EQ(B_OK, StoreAccountPassword(fAccount, "original"));
	entry_ref copy = Duplicate(fAccount, "Work 1");
	BString recorded, copied;
	ReadStrAttribute(fAccount, "META:credential_id", &recorded);
	ReadStrAttribute(copy, "META:credential_id", &copied);
	// Without equal ids the next check would prove nothing: the copy has to read as empty although
	// it carries an id that leads to a stored password.
	ASSERT_EQ(recorded, copied);

	EXPECT_EQ("", Password(copy));
	ASSERT_EQ(B_OK, StoreAccountPassword(copy, "copy"));
	EXPECT_EQ("copy", Password(copy));
	EXPECT_EQ("original", Password(fAccount));
	ReadStrAttribute(copy, "META:credential_id", &copied);
	// Storing gives the copy an id of its own. If it kept the recorded one, "copy" would have
	// replaced "original" in the store.
	EXPECT_NE(recorded, copied);

	// The duplicate's own password is what the settings editor stores for it.
	entry_ref second = Duplicate(fAccount, "Work 2");
	BString source;
	ReadAccountPassword(fAccount, &source);
	ASSERT_EQ(B_OK, StoreAccountPassword(second, source.String()));
	EXPECT_EQ("original", Password(second));
	ASSERT_EQ(B_OK, StoreAccountPassword(fAccount, "original changed"));
	// The second duplicate holds its own secret, so a later change to the account it was copied
	// from does not reach it.
	EXPECT_EQ("original", Password(second));
	EXPECT_EQ("copy", Password(copy));
}

TEST_F(AccountPassword, OldPlainPasswordMovesIntoTheStoreWithTheNextSave)
{
	// A password in the plain attribute is read as long as it is there. Saving moves it, even when
	// the text is the same as before.
	WriteString(fAccount, "META:password", "plain-old");
	EXPECT_EQ("plain-old", Password(fAccount));
	ASSERT_EQ(B_OK, StoreAccountPassword(fAccount, "plain-old"));
	EXPECT_FALSE(HasAttribute(fAccount, "META:password"));
	EXPECT_EQ("plain-old", Password(fAccount));
	EXPECT_EQ(std::string::npos, Everything(fAccount).find("plain-old"));
}

TEST_F(AccountPassword, EmptyPasswordRemovesTheStoredOne)
{
	ASSERT_EQ(B_OK, StoreAccountPassword(fAccount, "gone soon"));
	ASSERT_EQ(B_OK, StoreAccountPassword(fAccount, ""));
	EXPECT_EQ("", Password(fAccount));
	BString id;
	ReadStrAttribute(fAccount, "META:credential_id", &id);
	BString secret;
	// Asking the store itself matters here, since Password() also gives an empty text when a read
	// is refused.
	EXPECT_EQ(B_ENTRY_NOT_FOUND, find_credential(std::string(id.String(), 32).c_str(), &secret));
}

// Run in a keyring of its own: it locks the login collection for good.
TEST_F(AccountPassword, LockedKeyringFailsAtOnceInsteadOfPrompting)
{
	// This has to happen before the lock, so that the account has an id and there is a secret for
	// the later calls to be refused.
	ASSERT_EQ(B_OK, StoreAccountPassword(fAccount, "before"));
	// Locked straight through D-Bus: the keyring answers at once, without a prompt.
	ASSERT_EQ(0, system("dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets"
		" /org/freedesktop/secrets org.freedesktop.Secret.Service.Lock"
		" array:objpath:/org/freedesktop/secrets/collection/login >/dev/null"));
	// Even with a display named, nothing may wait for someone to type.
	setenv("DISPLAY", ":97", 1);

	// One clock covers every call below, so the store, read, find and remove together must end
	// within three seconds.
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(B_NOT_ALLOWED, StoreAccountPassword(fAccount, "after"));
	// A refused read clears the output; it neither keeps "left over" nor returns "before".
	EXPECT_EQ("", Password(fAccount));
	BString secret;
	BString id;
	ReadStrAttribute(fAccount, "META:credential_id", &id);
	// The store's id is the first 32 characters of the attribute. The string constructor copies
	// exactly that many, so the attribute must be at least that long.
	EXPECT_EQ(B_NOT_ALLOWED, find_credential(std::string(id.String(), 32).c_str(), &secret));
	EXPECT_EQ(B_NOT_ALLOWED, remove_credential(std::string(id.String(), 32).c_str()));
	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(seconds, 3.0);
}
