/*
 * Keeps a program's signature, flags and supported types as attributes of the node that BNodeInfo
 * manages, and finds its icons there or in the program's resources. The attribute methods first
 * check the inherited fStatus and then go straight to fNode, so nothing is cached here.
 * app_stand_in_ref builds on the class: it maps a signature to a file in a hidden folder and
 * labels that file with the signature.
 */
#include "AppFileInfo.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Message.h"
#include "Resources.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

static const char* const kSignatureAttribute = "BEOS:APP_SIG";
static const char* const kFlagsAttribute = "BEOS:APP_FLAGS";
static const char* const kTypesAttribute = "BEOS:FILE_TYPES";
static const type_code kAppFlagsType = 'APPF';

BAppFileInfo::BAppFileInfo() = default;

BAppFileInfo::BAppFileInfo(BFile* file)
{
	SetTo(file);
}

BAppFileInfo::~BAppFileInfo() = default;

status_t
BAppFileInfo::SetTo(BFile* file)
{
	return BNodeInfo::SetTo(file);
}

status_t
BAppFileInfo::GetSignature(char* signature) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (signature == nullptr)
		return B_BAD_VALUE;
	attr_info info;
	status_t status = fNode->GetAttrInfo(kSignatureAttribute, &info);
	if (status != B_OK)
		return status;
	// The size is checked before the read, so an overlong signature is refused and not cut short.
	// The limit includes the NUL that SetSignature stores.
	if (info.size <= 0 || info.size > B_MIME_TYPE_LENGTH)
		return B_BAD_DATA;
	// Asks with the type the attribute really has and leaves one byte of the caller's buffer for
	// the NUL.
	ssize_t read = fNode->ReadAttr(kSignatureAttribute, info.type, 0, signature,
		B_MIME_TYPE_LENGTH - 1);
	if (read < 0)
		return (status_t)read;
	// Needed when the attribute was stored without a NUL; after one that has it, this only adds a
	// second.
	signature[read] = '\0';
	return B_OK;
}

status_t
BAppFileInfo::SetSignature(const char* signature)
{
	if (fStatus != B_OK)
		return fStatus;
	if (signature == nullptr) {
		status_t status = fNode->RemoveAttr(kSignatureAttribute);
		// Removing a signature that is not there counts as success, so clearing can be repeated.
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	// Together with its NUL the signature then fits the size that GetSignature accepts.
	if (strlen(signature) >= B_MIME_TYPE_LENGTH)
		return B_BAD_VALUE;
	ssize_t written = fNode->WriteAttr(kSignatureAttribute, B_MIME_STRING_TYPE, 0, signature,
		strlen(signature) + 1);
	return written < 0 ? (status_t)written : B_OK;
}

status_t
BAppFileInfo::GetAppFlags(uint32* flags) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (flags == nullptr)
		return B_BAD_VALUE;
	ssize_t read = fNode->ReadAttr(kFlagsAttribute, kAppFlagsType, 0, flags, sizeof(*flags));
	if (read < 0)
		return (status_t)read;
	// An attribute shorter than a uint32 is bad data, though flags may have been partly written by
	// then.
	return read == sizeof(*flags) ? B_OK : B_BAD_DATA;
}

status_t
BAppFileInfo::SetAppFlags(uint32 flags)
{
	if (fStatus != B_OK)
		return fStatus;
	ssize_t written = fNode->WriteAttr(kFlagsAttribute, kAppFlagsType, 0, &flags, sizeof(flags));
	return written < 0 ? (status_t)written : B_OK;
}

status_t
BAppFileInfo::GetSupportedTypes(BMessage* types) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (types == nullptr)
		return B_BAD_VALUE;
	attr_info info;
	status_t status = fNode->GetAttrInfo(kTypesAttribute, &info);
	if (status != B_OK)
		return status;
	std::vector<char> buffer(info.size);
	ssize_t read = fNode->ReadAttr(kTypesAttribute, B_MESSAGE_TYPE, 0, buffer.data(), buffer.size());
	// Fewer bytes than GetAttrInfo announced means the attribute changed in between, and a partial
	// message is not unflattened.
	if (read != info.size)
		return read < 0 ? (status_t)read : B_BAD_DATA;
	return types->Unflatten(buffer.data(), (ssize_t)buffer.size());
}

status_t
BAppFileInfo::SetSupportedTypes(const BMessage* types)
{
	if (fStatus != B_OK)
		return fStatus;
	if (types == nullptr) {
		status_t status = fNode->RemoveAttr(kTypesAttribute);
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	// Only the types, in order.
	BMessage stored;
	const char* type;
	// Stops at the first missing index and leaves the message's other fields out. Without any
	// types an empty message is still stored; only a null pointer removes the attribute.
	for (int32 i = 0; types->FindString("types", i, &type) == B_OK; i++)
		stored.AddString("types", type);
	ssize_t size = stored.FlattenedSize();
	if (size < 0)
		return (status_t)size;
	std::vector<char> buffer(size);
	status_t status = stored.Flatten(buffer.data(), size);
	if (status != B_OK)
		return status;
	ssize_t written = fNode->WriteAttr(kTypesAttribute, B_MESSAGE_TYPE, 0, buffer.data(),
		buffer.size());
	return written < 0 ? (status_t)written : B_OK;
}

bool
BAppFileInfo::IsSupportedType(const char* type) const
{
	BMessage types;
	// A file without the attribute supports nothing, and read errors look the same to the caller.
	if (type == nullptr || GetSupportedTypes(&types) != B_OK)
		return false;
	const char* supported;
	for (int32 i = 0; types.FindString("types", i, &supported) == B_OK; i++) {
		// Types compare without regard to case. An entry "application/octet-stream" accepts every
		// type, so a list with just that one also answers true for "text/plain".
		if (strcasecmp(supported, type) == 0 || strcmp(supported, "application/octet-stream") == 0)
			return true;
	}
	return false;
}

status_t
BAppFileInfo::GetIconData(void* bits, size_t length, icon_size size) const
{
	status_t status = BNodeInfo::GetIconData(bits, length, size);
	// Only a missing icon leads on to the resources; success and other errors go back as they are.
	if (status != B_ENTRY_NOT_FOUND)
		return status;
	// The icon compiled into the program.
	BResources resources;
	size_t found = 0;
	const void* data = resources.LoadResource(size == B_LARGE_ICON ? B_LARGE_ICON_TYPE
		: B_MINI_ICON_TYPE, size == B_LARGE_ICON ? "BEOS:L:STD_ICON" : "BEOS:M:STD_ICON", &found);
	// The enum value is the side in pixels, at one byte each: 32 gives 1024 bytes and 16 gives
	// 256.
	size_t needed = (size_t)size * size;
	if (data == nullptr)
		return B_ENTRY_NOT_FOUND;
	// A resource of the wrong size is refused too, since the copy takes exactly needed bytes from
	// it.
	if (found != needed || bits == nullptr || length < needed)
		return B_BAD_VALUE;
	memcpy(bits, data, needed);
	return B_OK;
}

status_t
BAppFileInfo::SetIconData(const void* bits, size_t length, icon_size size)
{
	return BNodeInfo::SetIconData(bits, length, size);
}

namespace BPrivate {

status_t
app_stand_in_ref(const char* signature, entry_ref* ref)
{
	if (signature == nullptr || signature[0] == '\0' || ref == nullptr)
		return B_BAD_VALUE;
	status_t status = volume_status();
	if (status != B_OK)
		return status;
	std::string name;
	for (const char* p = signature; *p != '\0'; p++) {
		// Makes one flat file name: "application/x-vnd.Demo" becomes "application_x-vnd.demo".
		// Signatures that differ only in case therefore share a file. The cast is needed because
		// tolower is undefined for negative char values.
		char c = (char)tolower((unsigned char)*p);
		name += c == '/' ? '_' : c;
	}
	// Checked before anything is created, so a refused name leaves no trace.
	if (check_leaf(name.c_str()) != B_OK)
		return B_BAD_VALUE;
	std::string folder = hidden_path() + "/apps";
	status = create_directory(folder.c_str(), 0755);
	if (status != B_OK)
		return status;
	std::string path = folder + "/" + name;
	BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	BAppFileInfo info(&file);
	char existing[B_MIME_TYPE_LENGTH];
	// Written only when no signature can be read, so the spelling from the first call stays. A
	// failed write does not stop the ref from being returned.
	if (info.GetSignature(existing) != B_OK)
		info.SetSignature(signature);
	return get_ref_for_path(path.c_str(), ref);
}

}  // namespace BPrivate
