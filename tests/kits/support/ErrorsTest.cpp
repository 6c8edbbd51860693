/*
 * Checks the mapping from errno values to status codes, and that a selection of failure codes are
 * negative and have a non-empty message.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "Errors.h"

TEST(Errors, ErrnoMapsToStatusCodes)
{
	struct {
		int error;
		int32_t status;
	} cases[] = {
		{0, B_OK},
		{ENOENT, B_ENTRY_NOT_FOUND},
		{EEXIST, B_FILE_EXISTS},
		{EACCES, B_PERMISSION_DENIED},
		{ENOSPC, B_DEVICE_FULL},
		{ENOTDIR, B_NOT_A_DIRECTORY},
		{EISDIR, B_IS_A_DIRECTORY},
		{ENOTEMPTY, B_DIRECTORY_NOT_EMPTY},
		{ENOMEM, B_NO_MEMORY},
		{ECONNREFUSED, B_CONNECTION_REFUSED},
		{EXDEV, B_CROSS_DEVICE_LINK},
	};
	// The errno value is streamed into the failure message, since all rows share this one
	// expectation.
	for (const auto& c : cases)
		EXPECT_EQ(errno_to_status(c.error), c.status) << c.error;
}

TEST(Errors, EveryFailureIsNegative)
{
	for (int32_t status : {B_NO_MEMORY, B_ERROR, B_BAD_SEM_ID, B_BAD_REPLY, B_FILE_EXISTS,
			 B_CONNECTION_RESET, B_DEV_NOT_READY}) {
		EXPECT_LT(status, 0);
		EXPECT_STRNE(strerror_status(status), "");
	}
	EXPECT_EQ(B_ERROR, -1);
}
