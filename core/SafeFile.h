#pragma once

#include <cstddef>

#include "SupportDefs.h"

// Replaces the file at path by data without ever leaving a half-written file
// there: the bytes go to a temporary file in the same folder, which is synced
// and then renamed over the old one. The old file's attributes are kept.
status_t WriteFileSafely(const char* path, const void* data, size_t size);
