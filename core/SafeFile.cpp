/*
 * Saves a file by building a complete replacement beside it and swapping it in with one rename.
 * WriteFileSafely writes the bytes under a random dotted name in the target's folder, has
 * copy_attributes bring over the old file's attributes, and renames only after a sync. One status
 * runs through these steps: the first failure skips the rest, and the temporary file is removed
 * while the target stays as it was.
 */
#include "SafeFile.h"

#include <cstdio>
#include <string>
#include <sys/random.h>
#include <vector>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Path.h"

namespace {

status_t
copy_attributes(BNode* from, BNode* to)
{
	char name[B_ATTR_NAME_LENGTH];
	from->RewindAttrs();
	while (from->GetNextAttrName(name) == B_OK) {
		attr_info info;
		// An attribute whose info cannot be had is skipped, but a failed read or write ends the
		// copy and with it the save.
		if (from->GetAttrInfo(name, &info) != B_OK)
			continue;
		std::vector<char> value(info.size);
		ssize_t bytes = from->ReadAttr(name, info.type, 0, value.data(), value.size());
		if (bytes < 0)
			return (status_t)bytes;
		bytes = to->WriteAttr(name, info.type, 0, value.data(), bytes);
		if (bytes < 0)
			return (status_t)bytes;
	}
	return B_OK;
}

}  // namespace

status_t
WriteFileSafely(const char* path, const void* data, size_t size)
{
	BPath target(path);
	BPath folderPath;
	status_t status = target.InitCheck();
	if (status == B_OK)
		status = target.GetParent(&folderPath);
	if (status != B_OK)
		return status;
	BDirectory folder(folderPath.Path());
	if ((status = folder.InitCheck()) != B_OK)
		return status;

	uint32 random = 0;
	if (getrandom(&random, sizeof(random), 0) != sizeof(random))
		random = (uint32)(uintptr_t)&random;
	char suffix[16];
	snprintf(suffix, sizeof(suffix), ".%08x", random);
	std::string temporaryName = std::string(".") + target.Leaf() + suffix;
	// The dots and digits add ten characters, which can make a long leaf too long for a file name.
	if (temporaryName.size() >= B_FILE_NAME_LENGTH)
		temporaryName = std::string(".settings") + suffix;

	// Should the random name be taken, this fails instead of writing into someone else's file.
	BFile file(&folder, temporaryName.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
	if ((status = file.InitCheck()) != B_OK)
		return status;
	BEntry temporary(&folder, temporaryName.c_str());

	const char* bytes = static_cast<const char*>(data);
	size_t written = 0;
	while (written < size) {
		ssize_t result = file.WriteAt(written, bytes + written, size - written);
		// A write of 0 bytes counts as an error, or the loop would never end.
		if (result <= 0) {
			status = result < 0 ? (status_t)result : B_IO_ERROR;
			break;
		}
		written += result;
	}
	if (status == B_OK) {
		// On a first save there is no old file, which is no error.
		BNode old(path);
		if (old.InitCheck() == B_OK)
			status = copy_attributes(&old, &file);
	}
	// The data has to be on disk before the rename, or a crash could leave the target's name on an
	// incomplete file.
	if (status == B_OK)
		status = file.Sync();
	file.Unset();
	if (status == B_OK)
		status = temporary.Rename(target.Leaf(), true);
	if (status != B_OK) {
		temporary.Remove();
		return status;
	}
	folder.Sync();
	return B_OK;
}
