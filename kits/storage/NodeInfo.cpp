/*
 * Reads and writes a node's type, preferred application and icons through a BNode that the caller
 * owns. SetTo keeps the pointer and the status the node had at that moment, so the node must
 * outlive its use here. Strings pass through _ReadString and _WriteString, whose limits agree:
 * what one stores fits the buffer of the other. Icons carry no header, so the attribute tells the
 * sizes apart and the length is the only check.
 */
#include "NodeInfo.h"

#include <cstring>

#include "Node.h"
#include "TypeConstants.h"

static const char* const kTypeAttribute = "BEOS:TYPE";
static const char* const kPreferredAppAttribute = "BEOS:PREF_APP";
static const char* const kMiniIconAttribute = "BEOS:M:STD_ICON";
static const char* const kLargeIconAttribute = "BEOS:L:STD_ICON";

BNodeInfo::BNodeInfo() = default;

BNodeInfo::BNodeInfo(BNode* node)
{
	SetTo(node);
}

BNodeInfo::~BNodeInfo() = default;

status_t
BNodeInfo::SetTo(BNode* node)
{
	// Cleared first so that a failed SetTo does not leave the earlier node in place.
	fNode = nullptr;
	if (node == nullptr)
		return fStatus = B_BAD_VALUE;
	if (node->InitCheck() != B_OK)
		return fStatus = node->InitCheck();
	fNode = node;
	return fStatus = B_OK;
}

static status_t
_ReadString(BNode* node, const char* attribute, char* buffer, size_t size)
{
	attr_info info;
	status_t status = node->GetAttrInfo(attribute, &info);
	if (status != B_OK)
		return status;
	// The stored size counts the NUL. With size 8, "abcdefg" and its NUL just fit: 7 bytes are
	// read and the NUL is set below.
	if (info.size <= 0 || (size_t)info.size > size)
		return B_BAD_DATA;
	ssize_t read = node->ReadAttr(attribute, info.type, 0, buffer, size - 1);
	if (read < 0)
		return (status_t)read;
	buffer[read] = '\0';
	return B_OK;
}

static status_t
_WriteString(BNode* node, const char* attribute, const char* value, size_t limit)
{
	// Removing an absent attribute counts as success, so a value can be cleared twice.
	if (value == nullptr || value[0] == '\0') {
		status_t status = node->RemoveAttr(attribute);
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	size_t length = strlen(value);
	// A length equal to limit would leave no room for the NUL in the reader's buffer.
	if (length >= limit)
		return B_BAD_VALUE;
	ssize_t written = node->WriteAttr(attribute, B_MIME_STRING_TYPE, 0, value, length + 1);
	return written < 0 ? (status_t)written : B_OK;
}

status_t
BNodeInfo::GetType(char* type) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (type == nullptr)
		return B_BAD_VALUE;
	return _ReadString(fNode, kTypeAttribute, type, B_MIME_TYPE_LENGTH);
}

status_t
BNodeInfo::SetType(const char* type)
{
	if (fStatus != B_OK)
		return fStatus;
	return _WriteString(fNode, kTypeAttribute, type, B_MIME_TYPE_LENGTH);
}

status_t
BNodeInfo::GetPreferredApp(char* signature, app_verb) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (signature == nullptr)
		return B_BAD_VALUE;
	return _ReadString(fNode, kPreferredAppAttribute, signature, B_MIME_TYPE_LENGTH);
}

status_t
BNodeInfo::SetPreferredApp(const char* signature, app_verb)
{
	if (fStatus != B_OK)
		return fStatus;
	return _WriteString(fNode, kPreferredAppAttribute, signature, B_MIME_TYPE_LENGTH);
}

status_t
BNodeInfo::GetIconData(void* bits, size_t length, icon_size size) const
{
	if (fStatus != B_OK)
		return fStatus;
	// One byte per pixel: a size of 32 needs 1024 bytes. The caller's buffer may be larger, but
	// the stored icon must match exactly.
	size_t needed = (size_t)size * size;
	if (bits == nullptr || length < needed)
		return B_BAD_VALUE;
	// A size other than B_LARGE_ICON selects the mini icon attribute.
	const char* attribute = size == B_LARGE_ICON ? kLargeIconAttribute : kMiniIconAttribute;
	attr_info info;
	status_t status = fNode->GetAttrInfo(attribute, &info);
	if (status != B_OK)
		return status;
	if ((size_t)info.size != needed)
		return B_BAD_DATA;
	ssize_t read = fNode->ReadAttr(attribute, info.type, 0, bits, needed);
	return read == (ssize_t)needed ? B_OK : (read < 0 ? (status_t)read : B_BAD_DATA);
}

status_t
BNodeInfo::SetIconData(const void* bits, size_t length, icon_size size)
{
	if (fStatus != B_OK)
		return fStatus;
	const char* attribute = size == B_LARGE_ICON ? kLargeIconAttribute : kMiniIconAttribute;
	if (bits == nullptr) {
		status_t status = fNode->RemoveAttr(attribute);
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;
	}
	// The length has to be exact because GetIconData refuses a stored icon of another length.
	if (length != (size_t)size * size)
		return B_BAD_VALUE;
	ssize_t written = fNode->WriteAttr(attribute,
		size == B_LARGE_ICON ? B_LARGE_ICON_TYPE : B_MINI_ICON_TYPE, 0, bits, length);
	return written < 0 ? (status_t)written : B_OK;
}
