#include <gtest/gtest.h>

#include <cstdlib>

#include "LsanSuppressions.h"

// LeakSanitizer asks for these before main runs; the font libraries keep
// caches for the life of the process.
extern "C" const char*
__lsan_default_suppressions()
{
	return kLsanSuppressions;
}

int
main(int argc, char** argv)
{
	// Scratch folders of the tests go into the build tree unless told otherwise.
	setenv("QB_TEST_TMPDIR", QB_TEST_TMPDIR_DEFAULT, 0);
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
