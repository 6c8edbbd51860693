/*
 * Keeps a file reference whose name is a private heap copy, made by strdup and released by free.
 * Copying goes through set_name, so two refs never share a buffer, while moving hands the pointer
 * over and clears the source. Equality and ordering read the same three fields and treat a null
 * name as empty, so they agree with each other.
 */
#include "EntryRef.h"

#include <cstdlib>
#include <cstring>

static const char*
_NameOrEmpty(const char* name)
{
	return name ? name : "";
}

entry_ref::entry_ref() = default;

entry_ref::entry_ref(int32 dev, int64 dir, const char* leafName)
	: device(dev), directory(dir)
{
	set_name(leafName);
}

entry_ref::entry_ref(const entry_ref& other)
	: device(other.device), directory(other.directory)
{
	set_name(other.name);
}

entry_ref::entry_ref(entry_ref&& other) noexcept
	: device(other.device), directory(other.directory), name(other.name)
{
	// Without this, both destructors would free the same string.
	other.name = nullptr;
}

entry_ref::~entry_ref()
{
	free(name);
}

status_t
entry_ref::set_name(const char* leafName)
{
	free(name);
	name = nullptr;
	if (leafName == nullptr)
		return B_OK;
	name = strdup(leafName);
	return name ? B_OK : B_NO_MEMORY;
}

entry_ref&
entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		device = other.device;
		directory = other.directory;
		set_name(other.name);
	}
	return *this;
}

entry_ref&
entry_ref::operator=(entry_ref&& other) noexcept
{
	// Moving a ref onto itself would otherwise free the name it is about to keep.
	if (this != &other) {
		free(name);
		device = other.device;
		directory = other.directory;
		name = other.name;
		other.name = nullptr;
	}
	return *this;
}

// A null name and an empty name both mean "no name".
bool
entry_ref::operator==(const entry_ref& other) const
{
	return device == other.device && directory == other.directory
		&& strcmp(_NameOrEmpty(name), _NameOrEmpty(other.name)) == 0;
}

bool
entry_ref::operator<(const entry_ref& other) const
{
	// Device decides first, then directory, then the name bytewise: {1, 9, "a"} sorts before {2,
	// 3, "a"}.
	if (device != other.device)
		return device < other.device;
	if (directory != other.directory)
		return directory < other.directory;
	return strcmp(_NameOrEmpty(name), _NameOrEmpty(other.name)) < 0;
}
