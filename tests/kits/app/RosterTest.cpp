/*
 * Launches links for text/html through be_roster and checks what reaches the handler, a program
 * found through PATH. The first test puts its own recording script at the front of PATH, launches
 * one link full of shell syntax and reads back the argument count and text. PATH belongs to the
 * whole process, so each test sets the value it needs before launching.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "OS.h"
#include "Roster.h"

namespace {

std::string
ReadFile(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

bool
Exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(BRoster, ALinkWithShellCharactersReachesTheHandlerAsOneArgument)
{
	char folder[] = "/tmp/qb-roster-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::string dir = folder;
	std::string out = dir + "/args";
	// A stand-in for the desktop's handler that records its arguments.
	std::string handler = dir + "/xdg-open";
	{
		std::ofstream script(handler);
		// The arguments go to a .tmp file that is then renamed, so the polling loop below can't
		// see the output half written.
		script << "#!/bin/sh\n"
			   << "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
			   << out << ".tmp'\n"
			   << "mv '" << out << ".tmp' '" << out << "'\n";
	}
	chmod(handler.c_str(), 0755);
	std::string path = dir + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
	setenv("PATH", path.c_str(), 1);

	std::string marker = dir + "/ran";
	std::string link = "http://example.org/?q=$(touch " + marker + "1)`touch " + marker
		+ "2`;touch " + marker + "3|touch " + marker + "4 && touch " + marker + "5 'x' \"y\" * ~";
	const char* args[] = {link.c_str()};
	ASSERT_EQ(be_roster->Launch("text/html", 1, args), B_OK);

	// Times are in microseconds: the handler gets up to 5 seconds, polled every 2 ms.
	bigtime_t end = system_time() + 5000000;
	while (!Exists(out) && system_time() < end)
		snooze(2000);
	EXPECT_EQ(ReadFile(out), "1\n" + link + "\n");
	// Leaves another 20 ms for a wrongly started touch to create its marker.
	snooze(20000);
	for (int i = 1; i <= 5; i++)
		EXPECT_FALSE(Exists(marker + std::to_string(i))) << "the link ran a command";
	std::string cleanup = "rm -rf '" + dir + "'";
	(void)!system(cleanup.c_str());
}

TEST(BRoster, LaunchingWithoutAHandlerFails)
{
	setenv("PATH", "/nonexistent", 1);
	const char* args[] = {"http://example.org/"};
	EXPECT_NE(be_roster->Launch("text/html", 1, args), B_OK);
	EXPECT_NE(be_roster->Launch("text/html", 0, nullptr), B_OK);
}
