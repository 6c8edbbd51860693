#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include "SupportDefs.h"

// Limits of names and paths, in bytes, terminating NUL included.
#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 1024
#define B_ATTR_NAME_LENGTH 256
#define B_MIME_TYPE_LENGTH 256
#define B_MAX_SYMLINKS 16

// Node kinds, for BDirectory::Contains and the file panel.
enum node_flavor {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07,
};

// The volume root's path inside the program.
#define B_BOOT_PATH "/boot"
