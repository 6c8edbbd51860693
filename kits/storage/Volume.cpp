/*
 * Represents a volume as a device number with a status, and asks the system for sizes and flags
 * only when they are wanted. SetTo takes any non-negative number, mounted or not; whether it is
 * the boot volume is decided at each question by comparing it with volume_device(). The functions
 * at the end pass shutdown and path translation on to the storage namespace, with a null path
 * giving an empty string.
 */
#include "Volume.h"

#include <cstdio>
#include <cstring>
#include <sys/statvfs.h>

#include "Directory.h"
#include "private/Context.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

BVolume::BVolume() = default;

BVolume::BVolume(int32 device)
{
	SetTo(device);
}

BVolume::BVolume(const BVolume& volume)
	: fDevice(volume.fDevice), fStatus(volume.fStatus)
{
}

BVolume::~BVolume() = default;

BVolume&
BVolume::operator=(const BVolume& other)
{
	fDevice = other.fDevice;
	fStatus = other.fStatus;
	return *this;
}

status_t
BVolume::SetTo(int32 device)
{
	if (device < 0) {
		// Unset stores B_NO_INIT, so B_BAD_VALUE has to be stored after it. The device stays -1.
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	fDevice = device;
	return fStatus = B_OK;
}

void
BVolume::Unset()
{
	fDevice = -1;
	fStatus = B_NO_INIT;
}

bool
BVolume::IsBoot() const
{
	return fStatus == B_OK && fDevice == volume_device();
}

status_t
BVolume::GetRootDirectory(BDirectory* directory) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (directory == nullptr)
		return B_BAD_VALUE;
	return directory->SetTo(IsBoot() ? B_BOOT_PATH : "/");
}

status_t
BVolume::GetName(char* name) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (name == nullptr)
		return B_BAD_VALUE;
	snprintf(name, B_FILE_NAME_LENGTH, "%s", IsBoot() ? "boot" : "disk");
	return B_OK;
}

static bool
_VolumeStat(const BVolume& volume, struct statvfs* st)
{
	std::string path = volume.IsBoot() ? root_path() : std::string("/");
	// An empty root path counts as a failed stat, which the size methods report as B_ERROR.
	return !path.empty() && statvfs(path.c_str(), st) == 0;
}

off_t
BVolume::Capacity() const
{
	struct statvfs st;
	if (fStatus != B_OK || !_VolumeStat(*this, &st))
		return fStatus != B_OK ? fStatus : B_ERROR;
	// f_blocks counts units of f_frsize: 1000 blocks of 4096 bytes give 4096000. The cast comes
	// first so that the product is computed as off_t.
	return (off_t)st.f_blocks * st.f_frsize;
}

off_t
BVolume::FreeBytes() const
{
	struct statvfs st;
	if (fStatus != B_OK || !_VolumeStat(*this, &st))
		return fStatus != B_OK ? fStatus : B_ERROR;
	// f_bavail leaves out blocks reserved for privileged users, so this can be less than all the
	// free space.
	return (off_t)st.f_bavail * st.f_frsize;
}

bool
BVolume::IsReadOnly() const
{
	struct statvfs st;
	return fStatus == B_OK && _VolumeStat(*this, &st) && (st.f_flag & ST_RDONLY) != 0;
}

namespace BPrivate {

void
reset_storage_for_tests()
{
	storage::shutdown();
}

void
shutdown_storage()
{
	storage::shutdown();
}

std::string
desktop_path_for(const char* path)
{
	return path != nullptr ? storage::to_real(path) : std::string();
}

std::string
program_path_for(const char* desktopPath)
{
	return desktopPath != nullptr ? storage::to_boot(desktopPath) : std::string();
}

}  // namespace BPrivate
