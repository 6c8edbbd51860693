/*
 * Creates, removes and describes attribute indices by device number. Each call goes through
 * _Volume, which accepts only the boot volume's device and yields the shared Context, and then
 * leaves the work to that context's index.
 */
#include "fs_index.h"

#include <unistd.h>

#include "private/Context.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

static status_t
_Volume(int32 device, Context** c)
{
	// The volume's own status comes first, so an unusable volume reports its error and not
	// B_BAD_VALUE for the device.
	status_t status = volume_status();
	if (status != B_OK)
		return status;
	if (device != volume_device())
		return B_BAD_VALUE;
	*c = context();
	return *c != nullptr ? B_OK : B_NO_INIT;
}

status_t
fs_create_index(int32 device, const char* name, uint32 type, uint32 flags)
{
	Context* c;
	status_t status = _Volume(device, &c);
	if (status != B_OK)
		return status;
	return c->index.CreateIndex(name, type, flags);
}

status_t
fs_remove_index(int32 device, const char* name)
{
	Context* c;
	status_t status = _Volume(device, &c);
	if (status != B_OK)
		return status;
	return c->index.RemoveIndex(name);
}

status_t
fs_stat_index(int32 device, const char* name, index_info* info)
{
	if (info == nullptr)
		return B_BAD_VALUE;
	Context* c;
	status_t status = _Volume(device, &c);
	if (status != B_OK)
		return status;
	uint32 type;
	int64 entries;
	time_t created;
	status = c->index.StatIndex(name, &type, &entries, &created);
	if (status != B_OK)
		return status;
	info->type = type;
	info->size = entries;
	info->creation_time = created;
	// StatIndex yields one time only, so it serves as both; the owner is the real user and group
	// of the calling process.
	info->modification_time = created;
	info->uid = getuid();
	info->gid = getgid();
	return B_OK;
}
