#pragma once

#include "EntryRef.h"
#include "NodeInfo.h"

class BFile;
class BMessage;

// What the program's file says of the program: its signature, flags,
// supported types and icons, kept in the attributes of the program's
// stand-in file in the volume (the installed binary is read-only). Icons are
// raw B_CMAP8 bytes, from the stand-in or else from the program's resources.
class BAppFileInfo : public BNodeInfo {
public:
	BAppFileInfo();
	BAppFileInfo(BFile* file);
	~BAppFileInfo() override;

	status_t SetTo(BFile* file);

	status_t GetSignature(char* signature) const;
	status_t SetSignature(const char* signature);
	status_t GetAppFlags(uint32* flags) const;
	status_t SetAppFlags(uint32 flags);
	// "types": strings, in order.
	status_t GetSupportedTypes(BMessage* types) const;
	status_t SetSupportedTypes(const BMessage* types);
	bool IsSupportedType(const char* type) const;

	status_t GetIconData(void* bits, size_t length, icon_size size) const;
	status_t SetIconData(const void* bits, size_t length, icon_size size);
};

namespace BPrivate {

// The ref of the stand-in file of the program with that signature, made when
// missing; BApplication::GetAppInfo gives it as the program's ref.
status_t app_stand_in_ref(const char* signature, entry_ref* ref);

}  // namespace BPrivate
