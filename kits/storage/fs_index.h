#pragma once

#include <ctime>

#include "SupportDefs.h"
#include "TypeConstants.h"

struct index_info {
	uint32 type;
	off_t size;              // the number of values it holds
	time_t modification_time;
	time_t creation_time;
	uid_t uid;
	gid_t gid;
};

// Indexed attributes of a volume: queries find files by them quickly. The
// volume always indexes "name", "size", "last_modified" and "BEOS:TYPE".
// B_FILE_EXISTS for an index that exists already.
status_t fs_create_index(int32 device, const char* name, uint32 type = B_STRING_TYPE,
	uint32 flags = 0);
status_t fs_remove_index(int32 device, const char* name);
status_t fs_stat_index(int32 device, const char* name, index_info* info);
