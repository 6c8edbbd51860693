/*
 * Holds an absolute path together with the status of the last attempt to set it. The entry,
 * directory and Append routes each work out a starting string and hand it to another SetTo, so
 * joining, normalising and the length check live in the string version; an entry_ref is resolved
 * directly instead. A SetTo unsets the object first, so after a failure the path is empty and
 * InitCheck gives the reason.
 */
#include "Path.h"

#include <cstdlib>
#include <cstring>

#include "Directory.h"
#include "Entry.h"
#include "private/Context.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

BPath::BPath() = default;

BPath::BPath(const BPath& path)
	: fPath(path.fPath), fStatus(path.fStatus)
{
}

BPath::BPath(const entry_ref* ref)
{
	SetTo(ref);
}

BPath::BPath(const BEntry* entry)
{
	SetTo(entry);
}

BPath::BPath(const char* dir, const char* leaf, bool normalize)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize)
{
	SetTo(dir, leaf, normalize);
}

BPath::~BPath() = default;

void
BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t
BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path;
	status_t status = resolve_ref(*ref, &path);
	if (status != B_OK)
		return fStatus = status;
	fPath = path;
	return fStatus = B_OK;
}

status_t
BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(&ref);
}

status_t
BPath::SetTo(const char* dir, const char* leaf, bool normalize)
{
	Unset();
	if (dir == nullptr || dir[0] == '\0')
		return fStatus = B_BAD_VALUE;
	// An absolute leaf is refused rather than joined or allowed to replace dir: "/boot" with
	// "home" gives "/boot/home", but "/boot" with "/home" is B_BAD_VALUE.
	if (leaf != nullptr && leaf[0] == '/')
		return fStatus = B_BAD_VALUE;
	std::string joined = dir;
	if (leaf != nullptr && leaf[0] != '\0')
		joined += "/" + std::string(leaf);
	std::string path = normalize_path(joined.c_str());
	if (path.empty())
		return fStatus = B_BAD_VALUE;
	if (normalize) {
		// With a null buffer realpath allocates the result, hence the free below. It works on the
		// real file system, so the path is translated on the way in and back on the way out.
		char* resolved = realpath(to_real(path).c_str(), nullptr);
		if (resolved == nullptr)
			return fStatus = errno_status();
		path = to_boot(resolved);
		free(resolved);
	}
	// The comparison is >= because the terminating null needs a place within B_PATH_NAME_LENGTH
	// too.
	if (path.size() >= B_PATH_NAME_LENGTH)
		return fStatus = B_NAME_TOO_LONG;
	fPath = path;
	return fStatus = B_OK;
}

status_t
BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize)
{
	Unset();
	if (dir == nullptr)
		return fStatus = B_BAD_VALUE;
	BEntry entry;
	status_t status = dir->GetEntry(&entry);
	if (status != B_OK)
		return fStatus = status;
	BPath dirPath(&entry);
	if (dirPath.InitCheck() != B_OK)
		return fStatus = dirPath.InitCheck();
	return SetTo(dirPath.Path(), leaf, normalize);
}

status_t
BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	// The copy is needed: SetTo unsets fPath before it reads its dir argument. If the append
	// fails, the former path is lost.
	std::string base = fPath;
	return SetTo(base.c_str(), path, normalize);
}

const char*
BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char*
BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	// For "/boot/home" the last slash is at 5, so the result points at offset 6, "home"; for "/"
	// it is the empty string. The pointer is into fPath and lasts only until the path changes.
	size_t slash = fPath.rfind('/');
	return fPath.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

status_t
BPath::GetParent(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	std::string parent, leaf;
	split_path(fPath, &parent, &leaf);
	// The parent is a local string, so the caller may pass this same object.
	return path->SetTo(parent.c_str());
}

bool
BPath::operator==(const BPath& other) const
{
	// Failed paths are equal only when they failed with the same status.
	return fStatus == other.fStatus && fPath == other.fPath;
}

bool
BPath::operator==(const char* path) const
{
	if (fStatus != B_OK)
		return path == nullptr;
	return path != nullptr && fPath == path;
}

BPath&
BPath::operator=(const BPath& other)
{
	fPath = other.fPath;
	fStatus = other.fStatus;
	return *this;
}

BPath&
BPath::operator=(const char* path)
{
	if (path == nullptr)
		Unset();
	else
		SetTo(path);
	return *this;
}
