/*
 * Maps the well-known folder constants to fixed paths on the boot volume. The buffer form makes
 * its checks before it creates a folder or writes the path, and the BPath form is a wrapper around
 * it.
 */
#include "FindDirectory.h"

#include <cstdio>
#include <cstring>

#include "Directory.h"
#include "Path.h"
#include "private/StorageRoot.h"

static const char*
_PathOf(directory_which which)
{
	switch (which) {
		case B_BEOS_DIRECTORY: return "/boot/beos";
		case B_PREFERENCES_DIRECTORY: return "/boot/beos/preferences";
		case B_APPS_DIRECTORY: return "/boot/apps";
		case B_COMMON_DIRECTORY: return "/boot/home/config";
		case B_COMMON_SETTINGS_DIRECTORY: return "/boot/home/config/settings";
		case B_COMMON_TEMP_DIRECTORY: return "/boot/var/tmp";
		case B_SYSTEM_TEMP_DIRECTORY: return "/boot/var/tmp";
		case B_USER_DIRECTORY: return "/boot/home";
		case B_USER_CONFIG_DIRECTORY: return "/boot/home/config";
		case B_USER_SETTINGS_DIRECTORY: return "/boot/home/config/settings";
		case B_DESKTOP_DIRECTORY: return "/boot/home/Desktop";
		case B_TRASH_DIRECTORY: return "/boot/home/Desktop/Trash";
	}
	// Reached by a number outside the enum, which find_directory turns into B_BAD_VALUE.
	return nullptr;
}

status_t
find_directory(directory_which which, int32, bool createIt, char* path, int32 length)
{
	if (path == nullptr || length <= 0)
		return B_BAD_VALUE;
	const char* found = _PathOf(which);
	if (found == nullptr)
		return B_BAD_VALUE;
	status_t status = BPrivate::storage::volume_status();
	if (status != B_OK)
		return status;
	// The null byte must fit too: /boot/home has 10 characters and needs a length of 11. Checked
	// before creating, so a short buffer leaves no new folder behind.
	if ((int32)strlen(found) >= length)
		return B_NAME_TOO_LONG;
	if (createIt) {
		status = create_directory(found, 0755);
		if (status != B_OK)
			return status;
	}
	snprintf(path, length, "%s", found);
	return B_OK;
}

status_t
find_directory(directory_which which, BPath* path, bool createIt, BVolume*)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	char buffer[B_PATH_NAME_LENGTH];
	// -1 only fills the place of the ignored volume.
	status_t status = find_directory(which, -1, createIt, buffer, sizeof(buffer));
	if (status != B_OK)
		return status;
	return path->SetTo(buffer);
}
