#include "CIncomingMessage.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>

#include "Constants.h"
#include "Entry.h"
#include "MessageFileName.h"
#include "NodeInfo.h"
#include "OS.h"
#include "Utilities.h"

namespace {

const char* const kPrefix = ".incoming-";
const char* const kSuffix = ".part";
const size_t kWriteSize = 256 * 1024;
// A message up to this size is kept in memory until it is filed.
const size_t kMemoryLimit = 4 * 1024 * 1024;

std::atomic<uint32> sNextNumber{1};

// A lock of the whole folder, shared while a retrieval creates and locks its
// file, exclusive while the clean-up looks for leftovers, so that the
// clean-up never sees a file between its creation and its lock.
class FolderLock {
public:
	FolderLock(BDirectory* folder, int operation)
	{
		fFd = folder->Dup();
		if (fFd >= 0 && flock(fFd, operation) != 0) {
			close(fFd);
			fFd = -1;
		}
	}

	~FolderLock()
	{
		if (fFd >= 0) {
			// The folder's own descriptor shares the lock: release it by hand.
			flock(fFd, LOCK_UN);
			close(fFd);
		}
	}

private:
	int fFd = -1;
};

bool
LockFile(BFile* file, bool wait)
{
	int fd = file->Dup();
	if (fd < 0)
		return false;
	// The lock stays with the open file, which the BFile keeps.
	bool locked = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0;
	close(fd);
	return locked;
}

}  // namespace

CIncomingMessage::~CIncomingMessage()
{
	if (fCreated && !fKeep) {
		// Also on the way out of a killed thread: these calls must not unwind.
		BCheckpointDeferral deferral;
		Abandon();
	}
}

bool
CIncomingMessage::IsTemporaryName(const char* name)
{
	size_t length = strlen(name);
	size_t prefix = strlen(kPrefix);
	size_t suffix = strlen(kSuffix);
	return length > prefix + suffix && strncmp(name, kPrefix, prefix) == 0
		&& strcmp(name + length - suffix, kSuffix) == 0;
}

uint64
CIncomingMessage::HashUIDL(const std::string& uidl)
{
	// FNV-1a: the same in every run and every build.
	uint64 hash = 14695981039346656037ull;
	for (unsigned char c : uidl) {
		hash ^= c;
		hash *= 1099511628211ull;
	}
	return hash;
}

std::string
CIncomingMessage::Tag(int64 accountNode, const std::string& uidl)
{
	char tag[64];
	snprintf(tag, sizeof(tag), "%lld-%016llx", (long long)accountNode,
		uidl.empty() ? 0ull : (unsigned long long)HashUIDL(uidl));
	return tag;
}

status_t
CIncomingMessage::Create(BDirectory* folder, const std::string& tag, bool lazily)
{
	if (folder == nullptr || folder->InitCheck() != B_OK)
		return fStatus = B_BAD_VALUE;
	fFolder = folder;
	fTag = tag;
	fBuffer.reserve(kWriteSize);
	fSize = 0;
	fStatus = B_OK;
	return lazily ? B_OK : _MakeFile();
}

status_t
CIncomingMessage::_MakeFile()
{
	FolderLock lock(fFolder, LOCK_SH);
	for (;;) {
		char name[B_FILE_NAME_LENGTH];
		snprintf(name, sizeof(name), "%s%s-%ld-%lu%s", kPrefix, fTag.c_str(), (long)getpid(),
			(unsigned long)sNextNumber++, kSuffix);
		status_t status = fFolder->CreateFile(name, &fFile, true);
		if (status == B_FILE_EXISTS)
			continue;
		if (status != B_OK)
			return fStatus = status;
		BEntry entry(fFolder, name);
		entry.GetRef(&fRef);
		fCreated = true;
		break;
	}
	LockFile(&fFile, true);
	return B_OK;
}

status_t
CIncomingMessage::Write(const char* data, size_t length)
{
	if (fStatus != B_OK)
		return fStatus;
	if (fHead.size() < kHeadSize)
		fHead.append(data, std::min(length, kHeadSize - fHead.size()));
	fSize += length;
	if (!fCreated) {
		if (fBuffer.size() + length <= kMemoryLimit) {
			fBuffer.append(data, length);
			return B_OK;
		}
		status_t status = Flush();
		if (status != B_OK)
			return status;
	}
	if (fBuffer.size() + length > kWriteSize) {
		status_t status = Flush();
		if (status != B_OK)
			return status;
		if (length >= kWriteSize) {
			ssize_t written = fFile.Write(data, length);
			if (written != (ssize_t)length)
				return fStatus = written < 0 ? (status_t)written : B_DEVICE_FULL;
			return B_OK;
		}
	}
	fBuffer.append(data, length);
	return B_OK;
}

status_t
CIncomingMessage::Flush()
{
	if (fStatus != B_OK)
		return fStatus;
	if (!fCreated && _MakeFile() != B_OK)
		return fStatus;
	if (fBuffer.empty())
		return B_OK;
	ssize_t written = fFile.Write(fBuffer.data(), fBuffer.size());
	if (written != (ssize_t)fBuffer.size())
		return fStatus = written < 0 ? (status_t)written : B_DEVICE_FULL;
	fBuffer.clear();
	fBuffer.shrink_to_fit();
	return B_OK;
}

status_t
CIncomingMessage::Rename(const char* name, entry_ref* ref)
{
	if (!fCreated)
		return B_NO_INIT;
	BEntry entry(&fRef);
	status_t status = entry.Rename(name, false);
	while (status == B_FILE_EXISTS) {
		BDirectory folder;
		if (entry.GetParent(&folder) != B_OK)
			break;
		char* unique = GetNewUniqueName(folder, name);
		status = entry.Rename(unique, false);
		delete[] unique;
	}
	if (status != B_OK)
		return status;
	fKeep = true;
	entry.GetRef(&fRef);
	if (ref != nullptr)
		*ref = fRef;
	return B_OK;
}

void
CIncomingMessage::Abandon()
{
	if (!fCreated || fKeep)
		return;
	BEntry entry(&fRef);
	entry.Remove();
	fFile.Unset();
	fCreated = false;
}

namespace {

bool
IsTyped(BNode* node)
{
	BNodeInfo info(node);
	char type[B_MIME_TYPE_LENGTH] = "";
	return info.InitCheck() == B_OK && info.GetType(type) == B_OK
		&& strcmp(type, kEMail_MIME) == 0;
}

// The account node and UIDL hash of a temporary name.
bool
ParseTag(const char* name, int64* accountNode, uint64* hash)
{
	long long node;
	unsigned long long value;
	if (sscanf(name + strlen(kPrefix), "%lld-%16llx-", &node, &value) != 2)
		return false;
	*accountNode = node;
	*hash = value;
	return true;
}

// Calls visit for each temporary file no live retrieval holds, locked.
void
ForEachLeftover(BDirectory* folder, const std::function<void(const entry_ref&, BFile*)>& visit)
{
	if (folder == nullptr || folder->InitCheck() != B_OK)
		return;
	FolderLock lock(folder, LOCK_EX);
	BDirectory listing(*folder);
	listing.Rewind();
	entry_ref ref;
	while (listing.GetNextRef(&ref) == B_OK) {
		if (ref.name == nullptr || !CIncomingMessage::IsTemporaryName(ref.name))
			continue;
		BFile file(&ref, B_READ_ONLY);
		if (file.InitCheck() == B_OK && LockFile(&file, false))
			visit(ref, &file);
	}
}

}  // namespace

void
CIncomingMessage::RemoveLeftovers(BDirectory* folder)
{
	// A complete one waits for its account's check, which knows whether it
	// counts as taken.
	ForEachLeftover(folder, [](const entry_ref& ref, BFile* file) {
		if (!IsTyped(file))
			BEntry(&ref).Remove();
	});
}

int32
CIncomingMessage::RecoverLeftovers(BDirectory* folder, int64 accountNode,
	const std::function<bool(uint64 hash)>& isRecorded)
{
	int32 recovered = 0;
	ForEachLeftover(folder, [&](const entry_ref& ref, BFile* file) {
		int64 node;
		uint64 hash;
		if (!ParseTag(ref.name, &node, &hash) || node != accountNode)
			return;
		BEntry entry(&ref);
		if (hash == 0 || !IsTyped(file) || !isRecorded(hash)) {
			entry.Remove();
			return;
		}
		// Taken and complete: it only missed its name.
		BString displayName;
		file->ReadAttrString("MAIL:name", &displayName);
		int32 when = -1;
		if (file->ReadAttr("MAIL:when", B_INT32_TYPE, 0, &when, sizeof(when)) != sizeof(when)
			|| when == -1) {
			time_t modified = 0;
			file->GetModificationTime(&modified);
			when = (int32)modified;
		}
		BString name;
		MessageFileName(displayName.String(), (time_t)when, &name);
		status_t status = entry.Rename(name.String(), false);
		while (status == B_FILE_EXISTS) {
			char* unique = GetNewUniqueName(*folder, name.String());
			status = entry.Rename(unique, false);
			delete[] unique;
		}
		if (status == B_OK)
			recovered++;
	});
	return recovered;
}
