#pragma once

#include <string>

#include "SupportDefs.h"

class BDirectory;

// A mounted file system. The program's volume is the boot volume ("/boot");
// other devices are whatever holds a real path outside it.
class BVolume {
public:
	BVolume();
	BVolume(int32 device);
	BVolume(const BVolume& volume);
	~BVolume();

	status_t InitCheck() const { return fStatus; }
	status_t SetTo(int32 device);
	void Unset();

	int32 Device() const { return fDevice; }
	bool IsBoot() const;
	status_t GetRootDirectory(BDirectory* directory) const;
	status_t GetName(char* name) const;
	off_t Capacity() const;
	off_t FreeBytes() const;
	bool IsPersistent() const { return true; }
	bool IsRemovable() const { return false; }
	bool IsReadOnly() const;
	bool KnowsMime() const { return IsBoot(); }
	bool KnowsAttr() const { return true; }
	bool KnowsQuery() const { return IsBoot(); }

	bool operator==(const BVolume& other) const { return fDevice == other.fDevice; }
	bool operator!=(const BVolume& other) const { return fDevice != other.fDevice; }
	BVolume& operator=(const BVolume& other);

private:
	int32 fDevice = -1;
	status_t fStatus = B_NO_INIT;
};

namespace BPrivate {

// Forgets the volume and everything the kit keeps about it (watches, index
// connection, live queries, registry). The next storage call sets the volume
// up again from $QUILLBROOK_BOOT, so tests can run one volume each.
void reset_storage_for_tests();

// The same, for the end of a program or of a simulated run: nothing of the
// kit runs afterwards until the next storage call.
void shutdown_storage();

// For the edges to the desktop (drag and drop, file choosers), which see
// real paths: "/boot/..." becomes the real path under the volume root, and
// back; other paths are real already and stay as they are.
std::string desktop_path_for(const char* path);
std::string program_path_for(const char* desktopPath);

}  // namespace BPrivate
