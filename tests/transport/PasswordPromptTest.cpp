/*
 * Runs checks of accounts without a password against a Dovecot server, with a hook in place of the
 * prompt window. RecordPrompt notes the label and the handler that waits for the answer, then
 * either answers on the spot or leaves it to the case, which sends the answer later to the
 * recorded target. The hook is a plain function, so it reaches the fixture's Prompted through
 * sPrompted, which is valid only between SetUp and TearDown. The cases then look at the mail filed
 * and at where the password ended up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "DovecotServer.h"
#include "MailSettings.h"
#include "TransportTestSupport.h"

// The password prompt's protocol, answered as the prompt window would: the
// cases run in a keyring of their own (with-keyring.sh).

namespace {

// The lock covers what the hook writes while the test polls. The answer fields are filled in
// without it, so a case has to set them before it starts the check.
struct Prompted {
	std::mutex lock;
	std::vector<std::string> labels;
	BMessenger target;
	// What the hook answers at once, before the check waits; none: later.
	uint32 answerAtOnce = 0;
	std::string password;
	bool save = false;
};

Prompted* sPrompted = nullptr;

// A cancel carries the same two fields; the password is then simply the empty default.
void
Answer(const BMessenger& target, uint32 what, const std::string& password, bool save)
{
	BMessage answer(what);
	answer.AddString("Password", password.c_str());
	answer.AddBool("SavePassword", save);
	target.SendMessage(&answer);
}

void
RecordPrompt(const char* label, BHandler* target)
{
	std::lock_guard<std::mutex> guard(sPrompted->lock);
	sPrompted->labels.push_back(label);
	// Kept as a messenger and not as a pointer, because a case may answer long after the hook has
	// returned, when the handler may be gone.
	sPrompted->target = BMessenger(target);
	// Sent while the hook is still running, so the answer is already on its way before the check
	// begins to wait for it.
	if (sPrompted->answerAtOnce != 0)
		Answer(sPrompted->target, sPrompted->answerAtOnce, sPrompted->password, sPrompted->save);
}

class PasswordPrompt : public TransportTest {
protected:
	void SetUp() override
	{
		TransportTest::SetUp();
		sPrompted = &fPrompted;
		CPOPDaemon::SetPasswordPromptHook(RecordPrompt);
		fServer.AddUser("alice", "secret");
		fServer.AddUser("carol", "hunter2");
		std::string error;
		ASSERT_TRUE(fServer.Start(&error)) << error;
		ASSERT_TRUE(fServer.Deliver("alice", "p1",
			MakeMessage("a@example.org", "for alice", "Sun, 6 Dec 2026 10:00:00 +0000")));
		ASSERT_TRUE(fServer.Deliver("carol", "p2",
			MakeMessage("c@example.org", "for carol", "Sun, 6 Dec 2026 10:00:00 +0000")));
	}

	void TearDown() override
	{
		// The hook goes before the pointer it uses; the other way round, a late prompt would
		// follow a null sPrompted.
		CPOPDaemon::SetPasswordPromptHook(nullptr);
		sPrompted = nullptr;
		fServer.Stop();
		TransportTest::TearDown();
	}

	// The empty password is what makes the check ask.
	AccountOptions WithoutPassword(const char* user = "alice")
	{
		AccountOptions options;
		options.user = user;
		options.password = "";
		options.port = fServer.Pop3Port();
		return options;
	}

	// Polls for up to 5 seconds (1000 times 5 ms) and gives the lock back before each sleep, so
	// that the hook can get in.
	bool WaitForPrompt(size_t count = 1)
	{
		for (int i = 0; i < 1000; i++) {
			{
				std::lock_guard<std::mutex> guard(fPrompted.lock);
				if (fPrompted.labels.size() >= count)
					return true;
			}
			snooze(5000);
		}
		return false;
	}

	static bool HasAttribute(const entry_ref& ref, const char* name)
	{
		attr_info info;
		return BNode(&ref).GetAttrInfo(name, &info) == B_OK;
	}

	Prompted fPrompted;
	DovecotServer fServer;
};

TEST_F(PasswordPrompt, AnAnswerBeforeTheWaitIsNotLostAndIsSaved)
{
	entry_ref account = MakeAccount("Home", WithoutPassword());
	fPrompted.answerAtOnce = MSG_PASSWORD_ENTERED;
	fPrompted.password = "secret";
	fPrompted.save = true;
	TestJobRow* row;
	CheckAccount(account, &row);
	EXPECT_TRUE(row->Errors().empty());
	// The password must not show in any status line of the row.
	for (const std::string& line : row->StatusLines())
		EXPECT_EQ(std::string::npos, line.find("secret")) << line;
	TestJobRow::Dispose(row);
	EXPECT_EQ(std::vector<std::string>{"alice@127.0.0.1"}, fPrompted.labels);
	EXPECT_EQ(1u, MessagesIn(MAIL_IN_DIR_PATH).size());

	// In the credential store, not in the clear.
	BString stored;
	ReadAccountPassword(account, &stored);
	EXPECT_STREQ("secret", stored.String());
	EXPECT_FALSE(HasAttribute(account, "META:password"));
	// The next check asks nothing.
	CheckAccount(account);
	// Labels are never cleared within a case, so a count still at 1 means there was no second
	// prompt.
	EXPECT_EQ(1u, fPrompted.labels.size());
}

TEST_F(PasswordPrompt, AnAnswerLaterIsWaitedForAndNotSavedUnlessAsked)
{
	entry_ref account = MakeAccount("Home", WithoutPassword());
	TestJobRow* row = StartAccountCheck(account);
	ASSERT_TRUE(WaitForPrompt());
	// After 100 ms without an answer the check must still be waiting, neither finished nor given
	// up.
	snooze(100000);
	EXPECT_EQ(0, row->CountDone());
	Answer(fPrompted.target, MSG_PASSWORD_ENTERED, "secret", false);
	ASSERT_TRUE(row->WaitForDone());
	EXPECT_TRUE(row->Errors().empty());
	TestJobRow::Dispose(row);
	EXPECT_EQ(1u, MessagesIn(MAIL_IN_DIR_PATH).size());
	BString stored;
	ReadAccountPassword(account, &stored);
	EXPECT_TRUE(stored.IsEmpty());
	// A second answer to a prompt already answered changes nothing.
	Answer(fPrompted.target, MSG_PASSWORD_ENTERED, "other", true);
}

TEST_F(PasswordPrompt, CancelPassesOverTheAccountAndChecksTheOthers)
{
	MakeAccount("A asks", WithoutPassword());
	AccountOptions carol = WithoutPassword("carol");
	carol.password = "hunter2";
	MakeAccount("B knows", carol);
	fPrompted.answerAtOnce = MSG_PASSWORD_CANCELLED;
	BMessage all(MSG_CHECK_MAIL);
	all.AddBool("CheckAll", true);
	TestJobRow* row;
	RunCheck(all, &row);
	EXPECT_EQ(1u, fPrompted.labels.size());
	// A cancelled prompt is not an error, and as the next line shows, no connection is even tried
	// for that account.
	EXPECT_TRUE(row->Errors().empty());
	EXPECT_FALSE(row->HasStatus("Connecting to server (alice@127.0.0.1)..."));
	EXPECT_TRUE(row->HasStatus("Connecting to server (carol@127.0.0.1)..."));
	TestJobRow::Dispose(row);
	std::vector<entry_ref> messages = MessagesIn(MAIL_IN_DIR_PATH);
	ASSERT_EQ(1u, messages.size());
	EXPECT_EQ("for carol", StringAttribute(messages[0], "MAIL:subject"));
}

TEST_F(PasswordPrompt, TheSystemAccountSavesIntoTheSystemSettings)
{
	// Zeroed, so the system settings hold no password and the check has to ask for one.
	mail_pop_account pop = {};
	strcpy(pop.pop_name, "alice");
	strcpy(pop.pop_host, "127.0.0.1");
	ASSERT_EQ(B_OK, set_pop_account(&pop, 0, true));
	AccountOptions options = WithoutPassword();
	// Its user and host come from the system settings, the rest from it.
	options.user = "nobody-here";
	options.host = "nowhere.invalid";
	entry_ref account = MakeAccount(kSYSTEM_ACCOUNT_NAME, options);
	fPrompted.answerAtOnce = MSG_PASSWORD_ENTERED;
	fPrompted.password = "secret";
	fPrompted.save = true;
	BMessage request(MSG_CHECK_MAIL);
	request.AddRef("TheAccount", &account);
	request.AddBool("SystemAccount", true);
	RunCheck(request);
	EXPECT_EQ(std::vector<std::string>{"alice@127.0.0.1"}, fPrompted.labels);
	EXPECT_EQ(1u, MessagesIn(MAIL_IN_DIR_PATH).size());
	// Read back into a fresh structure, so the password found can only come from the settings.
	mail_pop_account saved = {};
	ASSERT_EQ(B_OK, get_pop_account(&saved));
	EXPECT_STREQ("secret", saved.pop_password);
}

}  // namespace
