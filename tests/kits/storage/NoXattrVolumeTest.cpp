/*
 * Checks that a volume without user extended attributes is refused with B_NOT_SUPPORTED and a
 * readable message. The second test runs this program again in a child with a ramfs as its volume,
 * lets it run only the disabled first test, and judges its exit status and error output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Directory.h"
#include "File.h"
#include "Volume.h"

// Run in a child on a ramfs (no user extended attributes), mounted in a
// private user and mount namespace by the case below.
TEST(NoXattrVolume, DISABLED_EveryCallFailsAsNotSupported)
{
	EXPECT_EQ(create_directory("/boot/home/mail", 0777), B_NOT_SUPPORTED);
	BFile file("/boot/message", B_READ_WRITE | B_CREATE_FILE);
	EXPECT_EQ(file.InitCheck(), B_NOT_SUPPORTED);
	BDirectory folder("/boot");
	EXPECT_NE(folder.InitCheck(), B_OK);
}

TEST(NoXattrVolume, AVolumeWithoutUserAttributesIsRefusedClearly)
{
	char self[4096];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	ASSERT_GT(length, 0);
	// readlink adds no terminator, so one byte was kept free for it.
	self[length] = 0;
	char folder[] = "/tmp/qb-noxattr-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::string errors = std::string(folder) + ".err";
	// exec makes the test program's exit status the one that system reports. The error file lies
	// beside the folder, which leaves the folder empty for rmdir.
	std::string command = std::string("unshare -rm sh -c 'mount -t ramfs none ") + folder
		+ " && QUILLBROOK_BOOT=" + folder + " exec " + self
		+ " --gtest_also_run_disabled_tests"
		  " --gtest_filter=NoXattrVolume.DISABLED_EveryCallFailsAsNotSupported' >/dev/null 2>"
		+ errors;
	int status = system(command.c_str());
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << "the storage calls did not all fail as B_NOT_SUPPORTED";
	FILE* in = fopen(errors.c_str(), "r");
	ASSERT_NE(in, nullptr);
	char text[1024] = {};
	size_t got = fread(text, 1, sizeof(text) - 1, in);
	fclose(in);
	EXPECT_GT(got, 0u);
	EXPECT_NE(std::string(text).find("without user extended attributes"), std::string::npos)
		<< text;
	unlink(errors.c_str());
	rmdir(folder);
}
