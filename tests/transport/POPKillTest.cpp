#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

#include "FakePOPServer.h"
#include "TransportTestSupport.h"

extern char** environ;

namespace {

using POPKill = TransportTest;

pid_t
StartChild(const std::string& account)
{
	const char* argv[] = {QB_POP_CHECK_CHILD, account.c_str(), nullptr};
	pid_t pid = -1;
	if (posix_spawn(&pid, QB_POP_CHECK_CHILD, nullptr, nullptr, const_cast<char**>(argv),
			environ) != 0) {
		return -1;
	}
	return pid;
}

int
WaitForChild(pid_t pid)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	return status;
}

TEST_F(POPKill, AProgramKilledInTheMiddleOfACheckLosesNothing)
{
	for (bool deleteFromServer : {false, true}) {
		SCOPED_TRACE(deleteFromServer ? "delete from server" : "leave on server");
		TearDown();
		SetUp();
		FakePOPServer server;
		std::vector<std::string> texts;
		for (int i = 1; i <= 5; i++) {
			std::string body;
			// The third is too large to be kept in memory: it streams to its
			// temporary file, and the kill leaves that file half written.
			int lines = i == 3 ? 250000 : 400;
			for (int line = 0; line < lines; line++)
				body += "Message " + std::to_string(i) + ", line " + std::to_string(line) + "\r\n";
			texts.push_back(MakeMessage("k@example.org", "Kill " + std::to_string(i),
				"Fri, 4 Dec 2026 08:00:00 +0000", body));
			server.Add("kill-" + std::to_string(i), texts.back());
		}
		server.StallDuringRetr(3, 5000000);
		AccountOptions options;
		options.port = server.Port();
		options.deleteFromServer = deleteFromServer;
		MakeAccount("Home", options);
		std::string path = std::string(PREF_MAIL_ACCOUNT_PATH) + "/Home";

		pid_t child = StartChild(path);
		ASSERT_GT(child, 0);
		ASSERT_TRUE(server.WaitForStall());
		// Until the large message has reached its temporary file.
		auto leftovers = [this]() {
			int count = 0;
			for (const std::string& name : NamesIn(MAIL_IN_DIR_PATH))
				count += name.compare(0, 10, ".incoming-") == 0;
			return count;
		};
		for (int i = 0; i < 500 && leftovers() == 0; i++)
			snooze(10000);
		kill(child, SIGKILL);
		int status = WaitForChild(child);
		ASSERT_TRUE(WIFSIGNALED(status));
		// Killed with a message half written: its temporary file is left
		// (with the files of others not yet filed, maybe).
		EXPECT_GE(leftovers(), 1);

		// A new run of the program finishes the job.
		child = StartChild(path);
		ASSERT_GT(child, 0);
		status = WaitForChild(child);
		ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

		// Every message exactly once, and whole.
		std::multiset<std::string> subjects;
		for (const entry_ref& ref : MessagesIn(MAIL_IN_DIR_PATH)) {
			std::string subject = StringAttribute(ref, "MAIL:subject");
			subjects.insert(subject);
			EXPECT_EQ("New", StringAttribute(ref, "MAIL:status"));
			int number = subject.back() - '0';
			ASSERT_TRUE(number >= 1 && number <= 5) << subject;
			EXPECT_TRUE(Contents(ref) == texts[number - 1] + std::string(1, '\0')) << subject;
		}
		EXPECT_EQ((std::multiset<std::string>{"Kill 1", "Kill 2", "Kill 3", "Kill 4", "Kill 5"}),
			subjects);
		// The temporary file of the message in flight is gone too.
		EXPECT_EQ(5u, NamesIn(MAIL_IN_DIR_PATH).size());
		EXPECT_EQ(deleteFromServer ? 0u : 5u, server.Remaining().size());
	}
}

TEST_F(POPKill, KilledAtAnyMomentEachMessageIsFiledExactlyOnce)
{
	FakePOPServer server;
	const int kCount = 40;
	for (int i = 1; i <= kCount; i++) {
		std::string body;
		for (int line = 0; line < 100 * (i % 7 + 1); line++)
			body += "Text of message " + std::to_string(i) + "\r\n";
		server.Add("any-" + std::to_string(i), MakeMessage("k@example.org",
			"Any " + std::to_string(i), "Fri, 4 Dec 2026 08:00:00 +0000", body));
	}
	AccountOptions options;
	options.port = server.Port();
	MakeAccount("Home", options);
	std::string path = std::string(PREF_MAIL_ACCOUNT_PATH) + "/Home";

	// Killed again and again at other moments of the check.
	for (int delay : {15, 40, 5, 70, 25, 100}) {
		pid_t child = StartChild(path);
		ASSERT_GT(child, 0);
		snooze(delay * 1000);
		kill(child, SIGKILL);
		WaitForChild(child);
	}
	pid_t child = StartChild(path);
	int status = WaitForChild(child);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

	std::multiset<std::string> subjects;
	for (const entry_ref& ref : MessagesIn(MAIL_IN_DIR_PATH))
		subjects.insert(StringAttribute(ref, "MAIL:subject"));
	std::multiset<std::string> expected;
	for (int i = 1; i <= kCount; i++)
		expected.insert("Any " + std::to_string(i));
	EXPECT_TRUE(expected == subjects) << subjects.size() << " files for " << kCount
		<< " messages";
	EXPECT_EQ((size_t)kCount, NamesIn(MAIL_IN_DIR_PATH).size());
}

}  // namespace
