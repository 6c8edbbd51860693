/*
 * Hands out the boot volume, either directly or as a one-step iteration in which fNext records
 * that the step was taken.
 */
#include "VolumeRoster.h"

#include "Volume.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

BVolumeRoster::BVolumeRoster() = default;

BVolumeRoster::~BVolumeRoster() = default;

status_t
BVolumeRoster::GetBootVolume(BVolume* volume)
{
	if (volume == nullptr)
		return B_BAD_VALUE;
	status_t status = volume_status();
	if (status != B_OK)
		return status;
	return volume->SetTo(volume_device());
}

status_t
BVolumeRoster::GetNextVolume(BVolume* volume)
{
	if (fNext > 0)
		return B_BAD_VALUE;
	// The step counts even when GetBootVolume fails, so trying again needs Rewind first.
	fNext++;
	return GetBootVolume(volume);
}

void
BVolumeRoster::Rewind()
{
	fNext = 0;
}
