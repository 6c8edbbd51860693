/*
 * Serves resources from one table shared by the whole process. register_resources appends entries
 * to it, and the BResources methods search it in registration order under a mutex; an object holds
 * nothing but its status, so all instances see the same resources. LoadResource gives out the
 * registered bytes themselves, while FindResource and ReadResource copy them.
 */
#include "Resources.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A function-local static is built on first use. Registration runs during static initialisation,
// where the order between source files is not fixed, so a plain global might not exist yet; the
// table is held the same way.
std::mutex&
_Lock()
{
	static std::mutex lock;
	return lock;
}

// Filled at static initialisation; read afterwards.
std::vector<resource_entry>&
_Table()
{
	static std::vector<resource_entry> table;
	return table;
}

// The first match wins when a type and id are registered twice. The result points into the vector
// and is used after the lock is released, so registration must be finished before lookups start:
// growing the vector would leave the pointer dangling.
const resource_entry*
_Find(type_code type, int32 id)
{
	std::lock_guard<std::mutex> lock(_Lock());
	for (const resource_entry& entry : _Table()) {
		if (entry.type == type && entry.id == id)
			return &entry;
	}
	return nullptr;
}

const resource_entry*
_Find(type_code type, const char* name)
{
	if (name == nullptr)
		return nullptr;
	std::lock_guard<std::mutex> lock(_Lock());
	for (const resource_entry& entry : _Table()) {
		// Entries without a name are skipped here, as strcmp cannot take null; they can be found
		// by id. Names are compared with case.
		if (entry.type == type && entry.name != nullptr && strcmp(entry.name, name) == 0)
			return &entry;
	}
	return nullptr;
}

void*
_Copy(const resource_entry* entry, size_t* length)
{
	if (entry == nullptr)
		return nullptr;
	// malloc(0) may return null, which callers would take for a missing resource, so an empty one
	// gets a single byte and still reports length 0.
	void* copy = malloc(entry->size > 0 ? entry->size : 1);
	if (copy == nullptr)
		return nullptr;
	memcpy(copy, entry->data, entry->size);
	if (length != nullptr)
		*length = entry->size;
	return copy;
}

}  // namespace

namespace BPrivate {

// The entries are copied but their name and data pointers are not followed, so what they point to
// must stay alive.
void
register_resources(const resource_entry* table, size_t count)
{
	std::lock_guard<std::mutex> lock(_Lock());
	for (size_t i = 0; i < count; i++)
		_Table().push_back(table[i]);
}

}  // namespace BPrivate

BResources::BResources()
	: fStatus(B_OK)
{
}

BResources::BResources(const BFile* file, bool clobber)
{
	SetTo(file, clobber);
}

BResources::~BResources() = default;

status_t
BResources::SetTo(const BFile*, bool)
{
	// The file is not read, so every object succeeds and shows the same table.
	return fStatus = B_OK;
}

const void*
BResources::LoadResource(type_code type, int32 id, size_t* size)
{
	const resource_entry* entry = _Find(type, id);
	if (entry == nullptr)
		return nullptr;
	if (size != nullptr)
		*size = entry->size;
	return entry->data;
}

const void*
BResources::LoadResource(type_code type, const char* name, size_t* size)
{
	const resource_entry* entry = _Find(type, name);
	if (entry == nullptr)
		return nullptr;
	if (size != nullptr)
		*size = entry->size;
	return entry->data;
}

bool
BResources::HasResource(type_code type, int32 id)
{
	return _Find(type, id) != nullptr;
}

bool
BResources::HasResource(type_code type, const char* name)
{
	return _Find(type, name) != nullptr;
}

bool
BResources::GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
	const char** nameFound, size_t* lengthFound)
{
	// The index runs over all types in registration order; a caller can list everything by
	// counting up from 0 until false.
	std::lock_guard<std::mutex> lock(_Lock());
	if (byIndex < 0 || (size_t)byIndex >= _Table().size())
		return false;
	const resource_entry& entry = _Table()[byIndex];
	if (typeFound != nullptr)
		*typeFound = entry.type;
	if (idFound != nullptr)
		*idFound = entry.id;
	if (nameFound != nullptr)
		*nameFound = entry.name;
	if (lengthFound != nullptr)
		*lengthFound = entry.size;
	return true;
}

bool
BResources::GetResourceInfo(type_code byType, int32 andIndex, int32* idFound,
	const char** nameFound, size_t* lengthFound)
{
	std::lock_guard<std::mutex> lock(_Lock());
	int32 index = 0;
	for (const resource_entry& entry : _Table()) {
		if (entry.type != byType)
			continue;
		// Only entries of the wanted type advance the count. With types A, B, A, asking for A at
		// index 1 gives the third entry. A negative index matches nothing.
		if (index++ != andIndex)
			continue;
		if (idFound != nullptr)
			*idFound = entry.id;
		if (nameFound != nullptr)
			*nameFound = entry.name;
		if (lengthFound != nullptr)
			*lengthFound = entry.size;
		return true;
	}
	return false;
}

// Here the number is an id, not a position; the lack of an idFound argument is what tells this
// overload from the one above.
bool
BResources::GetResourceInfo(type_code byType, int32 andId, const char** nameFound,
	size_t* lengthFound)
{
	const resource_entry* entry = _Find(byType, andId);
	if (entry == nullptr)
		return false;
	if (nameFound != nullptr)
		*nameFound = entry->name;
	if (lengthFound != nullptr)
		*lengthFound = entry->size;
	return true;
}

bool
BResources::GetResourceInfo(type_code byType, const char* andName, int32* idFound,
	size_t* lengthFound)
{
	const resource_entry* entry = _Find(byType, andName);
	if (entry == nullptr)
		return false;
	if (idFound != nullptr)
		*idFound = entry->id;
	if (lengthFound != nullptr)
		*lengthFound = entry->size;
	return true;
}

void*
BResources::FindResource(type_code type, int32 id, size_t* lengthFound)
{
	return _Copy(_Find(type, id), lengthFound);
}

void*
BResources::FindResource(type_code type, const char* name, size_t* lengthFound)
{
	return _Copy(_Find(type, name), lengthFound);
}

status_t
BResources::ReadResource(type_code type, int32 id, void* data, off_t offset, size_t length)
{
	const resource_entry* entry = _Find(type, id);
	if (entry == nullptr)
		return B_ENTRY_NOT_FOUND;
	if (data == nullptr || offset < 0)
		return B_BAD_VALUE;
	// Reading at or past the end succeeds and leaves data untouched. The check also keeps the
	// subtraction below from wrapping.
	if ((size_t)offset >= entry->size)
		return B_OK;
	// The copy is cut at the end of the resource: size 10, offset 8 and length 5 copy 2 bytes. The
	// number copied is not reported.
	size_t count = entry->size - offset < length ? entry->size - offset : length;
	memcpy(data, static_cast<const char*>(entry->data) + offset, count);
	return B_OK;
}
