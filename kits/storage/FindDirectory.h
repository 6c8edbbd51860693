#pragma once

#include "SupportDefs.h"

class BPath;
class BVolume;

// Well-known folders of the volume.
enum directory_which {
	B_BEOS_DIRECTORY = 1000,           // /boot/beos
	B_PREFERENCES_DIRECTORY,           // /boot/beos/preferences
	B_APPS_DIRECTORY,                  // /boot/apps
	B_COMMON_DIRECTORY,                // /boot/home/config
	B_COMMON_SETTINGS_DIRECTORY,       // /boot/home/config/settings
	B_COMMON_TEMP_DIRECTORY,           // /boot/var/tmp
	B_SYSTEM_TEMP_DIRECTORY,           // /boot/var/tmp
	B_USER_DIRECTORY,                  // /boot/home
	B_USER_CONFIG_DIRECTORY,           // /boot/home/config
	B_USER_SETTINGS_DIRECTORY,         // /boot/home/config/settings
	B_DESKTOP_DIRECTORY,               // /boot/home/Desktop
	B_TRASH_DIRECTORY,                 // /boot/home/Desktop/Trash
};

// The folder's path in path (length bytes); with createIt it is made when
// missing. The volume argument is ignored: every folder is on the boot volume.
status_t find_directory(directory_which which, int32 volume, bool createIt, char* path,
	int32 length);
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
	BVolume* volume = nullptr);
