/*
 * Loads and stores a single flattened message per settings file. Reading checks the file's size,
 * takes its bytes in one call and unflattens them. Writing flattens in memory before it touches
 * the disk, then creates a randomly named file in the target's folder and puts it in place last.
 * Both functions stop at the first failing step and return its status.
 */
#include "SettingsFile.h"

#include <cstdio>
#include <string>
#include <sys/random.h>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Path.h"

namespace BPrivate {

namespace {

// Bounds the buffer that reading allocates: a file above 16777216 bytes gives B_BAD_DATA before
// any allocation.
const off_t kMaxSettingsSize = 16 * 1024 * 1024;

}  // namespace

status_t
read_settings_file(const char* path, BMessage* settings)
{
	// Emptied first, so a failure before Unflatten cannot leave the caller's earlier contents
	// behind.
	settings->MakeEmpty();
	BFile file(path, B_READ_ONLY);
	status_t status = file.InitCheck();
	if (status != B_OK)
		return status;
	off_t size = 0;
	if ((status = file.GetSize(&size)) != B_OK)
		return status;
	if (size <= 0 || size > kMaxSettingsSize)
		return B_BAD_DATA;
	std::string data(size, '\0');
	ssize_t bytes = file.ReadAt(0, data.data(), size);
	if (bytes <= 0)
		return bytes < 0 ? (status_t)bytes : B_BAD_DATA;
	// Passes the count read, not size, since the file may have shrunk after GetSize.
	return settings->Unflatten(data.data(), bytes);
}

status_t
write_settings_file(const char* path, const BMessage& settings)
{
	ssize_t size = settings.FlattenedSize();
	if (size < 0)
		return (status_t)size;
	std::string data(size, '\0');
	status_t status = settings.Flatten(data.data(), size);
	if (status != B_OK)
		return status;

	BPath target(path);
	BPath folderPath;
	if ((status = target.InitCheck()) != B_OK || (status = target.GetParent(&folderPath)) != B_OK)
		return status;
	if ((status = create_directory(folderPath.Path(), 0755)) != B_OK)
		return status;
	BDirectory folder(folderPath.Path());
	if ((status = folder.InitCheck()) != B_OK)
		return status;

	uint32 random = 0;
	if (getrandom(&random, sizeof(random), 0) != sizeof(random))
		random = (uint32)(uintptr_t)&random;
	char name[B_FILE_NAME_LENGTH];
	// The leaf is cut to 200 bytes, so the name has at most 1 + 200 + 1 + 8 = 210 characters and
	// the random suffix is kept.
	snprintf(name, sizeof(name), ".%.200s.%08x", target.Leaf(), random);
	BFile file(&folder, name, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
	if ((status = file.InitCheck()) != B_OK)
		return status;
	BEntry temporary(&folder, name);
	ssize_t written = file.WriteAt(0, data.data(), data.size());
	if (written != (ssize_t)data.size())
		status = written < 0 ? (status_t)written : B_PARTIAL_WRITE;
	if (status == B_OK)
		status = file.Sync();
	file.Unset();
	if (status == B_OK)
		status = temporary.Rename(target.Leaf(), true);
	if (status != B_OK) {
		temporary.Remove();
		return status;
	}
	// Makes the rename itself durable. The result is ignored because the new file is already in
	// place.
	folder.Sync();
	return B_OK;
}

}  // namespace BPrivate
