/*
 * Keeps records of MIME types in a file tree: the name, checked by IsValid and lower-cased by
 * _Path, picks a file or folder under the hidden folder, and attributes of that node hold the
 * properties. Most getters and setters are thin fronts for the private read and write helpers,
 * while icons go through BNodeInfo and SetPreferredApp writes by itself. The object holds just the
 * name and its status, so a getter reads what another object has stored. Access to the database
 * needs fStatus at B_OK, which SetTo gives for a valid name.
 */
#include "MimeType.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Message.h"
#include "Node.h"
#include "NodeInfo.h"
#include "private/StorageRoot.h"

using namespace BPrivate::storage;

static const char* const kTypeAttribute = "META:TYPE";
static const char* const kShortDescription = "META:S:DESC";
static const char* const kLongDescription = "META:L:DESC";
static const char* const kPreferredApp = "META:PREF_APP";
static const char* const kAttrInfo = "META:ATTR_INFO";
static const char* const kExtensions = "META:EXTENS";
// Counts the closing NUL: a description of 255 bytes fits, one of 256 is refused.
static const size_t kDescriptionLength = 256;

BMimeType::BMimeType() = default;

BMimeType::BMimeType(const char* type)
{
	SetTo(type);
}

BMimeType::~BMimeType() = default;

// A lone supertype such as "text" is as valid as "text/plain". Spaces, control bytes, non-ASCII
// bytes and the punctuation listed below are refused.
bool
BMimeType::IsValid(const char* type)
{
	if (type == nullptr || type[0] == '\0' || strlen(type) >= B_MIME_TYPE_LENGTH)
		return false;
	int slashes = 0;
	size_t length = strlen(type);
	for (size_t i = 0; i < length; i++) {
		unsigned char c = (unsigned char)type[i];
		// A slash may occur once and needs text on both sides, so "/plain", "text/" and "a/b/c"
		// fail. A type is thus at most one folder and one file deep.
		if (c == '/') {
			if (++slashes > 1 || i == 0 || i + 1 == length)
				return false;
			continue;
		}
		if (c <= ' ' || c >= 0x7f || strchr("()<>@,;:\\\"[]?=", c) != nullptr)
			return false;
	}
	return true;
}

status_t
BMimeType::SetTo(const char* type)
{
	if (!IsValid(type)) {
		// Unset leaves B_NO_INIT, so B_BAD_VALUE has to be assigned after it for callers to learn
		// that the name was bad.
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	fType = type;
	return fStatus = B_OK;
}

void
BMimeType::Unset()
{
	fType.clear();
	fStatus = B_NO_INIT;
}

const char*
BMimeType::Type() const
{
	return fStatus == B_OK ? fType.c_str() : nullptr;
}

bool
BMimeType::IsValid() const
{
	return fStatus == B_OK;
}

bool
BMimeType::IsSupertypeOnly() const
{
	return fStatus == B_OK && fType.find('/') == std::string::npos;
}

// The prefix is copied out before SetTo runs, so supertype may be this very object. A type without
// a slash gives B_BAD_VALUE and leaves the argument as it was.
status_t
BMimeType::GetSupertype(BMimeType* supertype) const
{
	if (supertype == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	size_t slash = fType.find('/');
	if (slash == std::string::npos)
		return B_BAD_VALUE;
	return supertype->SetTo(fType.substr(0, slash).c_str());
}

// "text" contains "text" and "text/plain", while "text/plain" contains only itself. An unset type
// on either side gives false.
bool
BMimeType::Contains(const BMimeType* type) const
{
	if (type == nullptr || fStatus != B_OK || type->fStatus != B_OK)
		return false;
	if (*this == *type)
		return true;
	BMimeType super;
	return IsSupertypeOnly() && type->GetSupertype(&super) == B_OK && super == *this;
}

// Types are case-insensitive: their files are named in lower case.
std::string
BMimeType::_Path() const
{
	// "Text/HTML" ends in mime_db/text/html, while fType keeps its spelling, which Install stores
	// in the type attribute.
	std::string lower = fType;
	for (char& c : lower)
		c = (char)tolower((unsigned char)c);
	return hidden_path() + "/mime_db/" + lower;
}

bool
BMimeType::IsInstalled() const
{
	if (fStatus != B_OK)
		return false;
	return BEntry(_Path().c_str()).Exists();
}

// Creates the node, then records the name through _WriteString. That method calls Install for a
// missing type, but by then the node exists, so the two do not call each other endlessly.
status_t
BMimeType::Install()
{
	if (fStatus != B_OK)
		return fStatus;
	if (IsInstalled())
		return B_FILE_EXISTS;
	std::string path = _Path();
	status_t status;
	if (IsSupertypeOnly()) {
		status = create_directory(path.c_str(), 0755);
		if (status != B_OK)
			return status;
	} else {
		std::string parent = path.substr(0, path.rfind('/'));
		status = create_directory(parent.c_str(), 0755);
		if (status != B_OK)
			return status;
		BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
		if (file.InitCheck() != B_OK)
			return file.InitCheck();
	}
	return _WriteString(kTypeAttribute, fType.c_str());
}

status_t
BMimeType::Delete()
{
	if (fStatus != B_OK)
		return fStatus;
	BEntry entry(_Path().c_str());
	if (!entry.Exists())
		return B_ENTRY_NOT_FOUND;
	return entry.Remove();
}

status_t
BMimeType::_ReadString(const char* attribute, char* buffer, size_t size) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (buffer == nullptr)
		return B_BAD_VALUE;
	BNode node(_Path().c_str());
	if (node.InitCheck() != B_OK)
		return B_ENTRY_NOT_FOUND;
	attr_info info;
	status_t status = node.GetAttrInfo(attribute, &info);
	if (status != B_OK)
		return status;
	// The stored size includes the NUL that the writers add, so a size equal to the buffer's
	// passes. With 256 for both, 255 bytes are read and the NUL set below takes the last place; it
	// also ends values stored without one.
	if (info.size <= 0 || (size_t)info.size > size)
		return B_BAD_DATA;
	ssize_t read = node.ReadAttr(attribute, info.type, 0, buffer, size - 1);
	if (read < 0)
		return (status_t)read;
	buffer[read] = '\0';
	return B_OK;
}

// Null removes the attribute, and removing an absent one counts as success. The type is installed
// first even for a removal.
status_t
BMimeType::_WriteString(const char* attribute, const char* value)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsInstalled()) {
		// B_FILE_EXISTS means that the type appeared after the IsInstalled check, which serves
		// just as well.
		status_t status = Install();
		if (status != B_OK && status != B_FILE_EXISTS)
			return status;
	}
	BNode node(_Path().c_str());
	if (node.InitCheck() != B_OK)
		return node.InitCheck();
	if (value == nullptr) {
		status_t status = node.RemoveAttr(attribute);
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	// The type name is exempt because IsValid has already held it below B_MIME_TYPE_LENGTH.
	if (strlen(value) >= kDescriptionLength && strcmp(attribute, kTypeAttribute) != 0)
		return B_BAD_VALUE;
	ssize_t written = node.WriteAttr(attribute, B_MIME_STRING_TYPE, 0, value, strlen(value) + 1);
	return written < 0 ? (status_t)written : B_OK;
}

status_t
BMimeType::_ReadMessage(const char* attribute, BMessage* message) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (message == nullptr)
		return B_BAD_VALUE;
	BNode node(_Path().c_str());
	if (node.InitCheck() != B_OK)
		return B_ENTRY_NOT_FOUND;
	attr_info info;
	status_t status = node.GetAttrInfo(attribute, &info);
	if (status != B_OK)
		return status;
	// The size and the bytes come from two separate reads. If the value shrinks in between, the
	// counts differ and B_BAD_DATA is returned instead of unflattening a partial message.
	std::vector<char> buffer(info.size);
	ssize_t read = node.ReadAttr(attribute, B_MESSAGE_TYPE, 0, buffer.data(), buffer.size());
	if (read != info.size)
		return read < 0 ? (status_t)read : B_BAD_DATA;
	return message->Unflatten(buffer.data(), (ssize_t)buffer.size());
}

status_t
BMimeType::_WriteMessage(const char* attribute, const BMessage* message)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsInstalled()) {
		status_t status = Install();
		if (status != B_OK && status != B_FILE_EXISTS)
			return status;
	}
	BNode node(_Path().c_str());
	if (node.InitCheck() != B_OK)
		return node.InitCheck();
	if (message == nullptr) {
		status_t status = node.RemoveAttr(attribute);
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	ssize_t size = message->FlattenedSize();
	if (size < 0)
		return (status_t)size;
	std::vector<char> buffer(size);
	status_t status = message->Flatten(buffer.data(), size);
	if (status != B_OK)
		return status;
	ssize_t written = node.WriteAttr(attribute, B_MESSAGE_TYPE, 0, buffer.data(), buffer.size());
	return written < 0 ? (status_t)written : B_OK;
}

status_t
BMimeType::GetShortDescription(char* description) const
{
	return _ReadString(kShortDescription, description, kDescriptionLength);
}

status_t
BMimeType::SetShortDescription(const char* description)
{
	return _WriteString(kShortDescription, description);
}

status_t
BMimeType::GetLongDescription(char* description) const
{
	return _ReadString(kLongDescription, description, kDescriptionLength);
}

status_t
BMimeType::SetLongDescription(const char* description)
{
	return _WriteString(kLongDescription, description);
}

status_t
BMimeType::GetPreferredApp(char* signature, app_verb) const
{
	return _ReadString(kPreferredApp, signature, B_PATH_NAME_LENGTH);
}

// Does not use _WriteString, whose limit of 256 bytes is too short for long paths. The verb is
// ignored, and null removes the setting.
status_t
BMimeType::SetPreferredApp(const char* signature, app_verb)
{
	if (signature != nullptr && strlen(signature) >= B_PATH_NAME_LENGTH)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (!IsInstalled()) {
		status_t status = Install();
		if (status != B_OK && status != B_FILE_EXISTS)
			return status;
	}
	BNode node(_Path().c_str());
	if (signature == nullptr) {
		status_t status = node.RemoveAttr(kPreferredApp);
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	ssize_t written = node.WriteAttr(kPreferredApp, B_MIME_STRING_TYPE, 0, signature,
		strlen(signature) + 1);
	return written < 0 ? (status_t)written : B_OK;
}

status_t
BMimeType::GetIconData(void* bits, size_t length, icon_size size) const
{
	if (fStatus != B_OK)
		return fStatus;
	BNode node(_Path().c_str());
	if (node.InitCheck() != B_OK)
		return B_ENTRY_NOT_FOUND;
	// BNodeInfo borrows node by pointer, so node has to live until the call returns.
	return BNodeInfo(&node).GetIconData(bits, length, size);
}

status_t
BMimeType::SetIconData(const void* bits, size_t length, icon_size size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsInstalled()) {
		status_t status = Install();
		if (status != B_OK && status != B_FILE_EXISTS)
			return status;
	}
	BNode node(_Path().c_str());
	if (node.InitCheck() != B_OK)
		return node.InitCheck();
	return BNodeInfo(&node).SetIconData(bits, length, size);
}

status_t
BMimeType::GetAttrInfo(BMessage* info) const
{
	return _ReadMessage(kAttrInfo, info);
}

status_t
BMimeType::SetAttrInfo(const BMessage* info)
{
	return _WriteMessage(kAttrInfo, info);
}

status_t
BMimeType::GetFileExtensions(BMessage* extensions) const
{
	return _ReadMessage(kExtensions, extensions);
}

status_t
BMimeType::SetFileExtensions(const BMessage* extensions)
{
	return _WriteMessage(kExtensions, extensions);
}

// Two types that are not set are equal when their statuses match, so B_NO_INIT differs from
// B_BAD_VALUE.
bool
BMimeType::operator==(const BMimeType& type) const
{
	if (fStatus != B_OK || type.fStatus != B_OK)
		return fStatus == type.fStatus;
	return strcasecmp(fType.c_str(), type.fType.c_str()) == 0;
}

bool
BMimeType::operator==(const char* type) const
{
	return fStatus == B_OK && type != nullptr && strcasecmp(fType.c_str(), type) == 0;
}
