/*
 * Starts the same small program twice and checks that the second start passes its arguments and
 * folder to the first, then exits. Both processes write to one file named in the environment, and
 * the test reads the order of events from it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "OS.h"

extern char** environ;

namespace {

std::string
ReadFile(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The first argument is the program's own path, as usual. A null cwd leaves the child in the
// folder of the test.
pid_t
Start(const std::vector<std::string>& words, const char* cwd)
{
	std::vector<char*> argv;
	std::string tool = APP_INSTANCE_TOOL;
	argv.push_back(tool.data());
	for (const std::string& w : words)
		argv.push_back(const_cast<char*>(w.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (cwd)
		posix_spawn_file_actions_addchdir_np(&actions, cwd);
	pid_t pid = -1;
	posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

// Gives the exit code, or -1 if the process was ended by a signal or ran out of time. In the
// latter case it is killed and reaped, so none is left behind.
int
WaitExit(pid_t pid, bigtime_t timeout)
{
	bigtime_t end = system_time() + timeout;
	int status = 0;
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (system_time() > end) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			return -1;
		}
		snooze(2000);
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(BApplication, ASecondStartHandsItsArgumentsToTheRunningOne)
{
	char folder[] = "/tmp/qb-instance-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::string out = std::string(folder) + "/out";
	// Set before either start, because the children get a copy of the environment.
	setenv("QUILLBROOK_BOOT", folder, 1);
	setenv("INSTANCE_OUT", out.c_str(), 1);

	pid_t first = Start({"first"}, nullptr);
	ASSERT_GT(first, 0);
	// The second start must find the first one running, so wait until it has written "ready".
	bigtime_t end = system_time() + 5000000;
	while (ReadFile(out).find("ready") == std::string::npos && system_time() < end)
		snooze(2000);
	ASSERT_NE(ReadFile(out).find("ready"), std::string::npos);

	// "quit" makes the receiving program end, "two words" must arrive as one argument, and "/tmp"
	// shows whose folder was passed on.
	pid_t second = Start({"hello", "two words", "quit"}, "/tmp");
	EXPECT_EQ(WaitExit(second, 5000000), 0);
	EXPECT_EQ(WaitExit(first, 5000000), 0);
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	EXPECT_EQ(ReadFile(out), "argv|first|cwd=" + std::string(cwd) + "\nready\n"
		"argv|hello|two words|quit|cwd=/tmp\n");
	unlink(out.c_str());
	rmdir(folder);
}
