#pragma once

#include <cstddef>

#include "Message.h"
#include "SupportDefs.h"

namespace BPrivate {

// The settings message of the file, or an empty one when the file is missing
// or not a flattened message.
status_t read_settings_file(const char* path, BMessage* settings);

// Writes the message to a temporary file beside path, syncs it and renames it
// over the old file, so a reader never sees half a file; the folder is made
// when missing.
status_t write_settings_file(const char* path, const BMessage& settings);

}  // namespace BPrivate
