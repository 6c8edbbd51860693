#pragma once

#include "SupportDefs.h"

class BVolume;

// The volumes the program knows: the boot volume ("/boot") only.
class BVolumeRoster {
public:
	BVolumeRoster();
	~BVolumeRoster();

	status_t GetBootVolume(BVolume* volume);
	// The boot volume first, then B_BAD_VALUE.
	status_t GetNextVolume(BVolume* volume);
	void Rewind();

private:
	int32 fNext = 0;
};
