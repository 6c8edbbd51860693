#pragma once

#include "SupportDefs.h"

// A file named by its directory and its name: {device, directory inode, name}.
// It is a plain value, compared by value; the storage kit resolves it to a path.
struct entry_ref {
	int32 device = -1;
	int64 directory = -1;
	char* name = nullptr;  // owned, NUL-terminated, or null

	entry_ref();
	entry_ref(int32 dev, int64 dir, const char* leafName);
	entry_ref(const entry_ref& other);
	entry_ref(entry_ref&& other) noexcept;
	~entry_ref();

	status_t set_name(const char* leafName);

	entry_ref& operator=(const entry_ref& other);
	entry_ref& operator=(entry_ref&& other) noexcept;
	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }
	bool operator<(const entry_ref& other) const;
};
