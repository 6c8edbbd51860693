/*
 * Writes an object's class name into a message and finds the function that can make the object
 * again. Functions are registered by class name in one map guarded by a mutex. instantiate_object
 * looks through the archive's "class" strings for a registered name and calls its function with
 * the archive, after the mutex has been released.
 */
#include "Archivable.h"

#include <cxxabi.h>
#include <cstring>
#include <cstdlib>
#include <map>
#include <mutex>
#include <typeinfo>

#include "Message.h"

namespace {

struct Registry {
	std::mutex mutex;
	std::map<std::string, instantiation_func> funcs;
};

Registry&
_Registry()
{
	// Made on first use, so static initializers can register in whatever order they run. It is not
	// deleted, so it remains usable while static objects are destroyed at exit.
	static Registry* registry = new Registry;
	return *registry;
}

}  // namespace

BArchivable::BArchivable(BMessage*)
{
}

status_t
BArchivable::Archive(BMessage* archive, bool) const
{
	if (archive == nullptr)
		return B_BAD_VALUE;
	int status = 0;
	// typeid gives the object's dynamic type, so a derived object stores its own name. The
	// demangled string is allocated with malloc and must be freed; if demangling fails, the raw
	// name is stored.
	char* name = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
	status_t result = archive->AddString("class", status == 0 && name ? name : typeid(*this).name());
	free(name);
	return result;
}

BArchivable*
BArchivable::Instantiate(BMessage*)
{
	return nullptr;
}

void
register_instantiation_func(const char* className, instantiation_func func)
{
	if (className == nullptr || func == nullptr)
		return;
	Registry& r = _Registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	// Registering a name again replaces the earlier function.
	r.funcs[className] = func;
}

instantiation_func
find_instantiation_func(const char* className)
{
	if (className == nullptr)
		return nullptr;
	Registry& r = _Registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	auto it = r.funcs.find(className);
	return it == r.funcs.end() ? nullptr : it->second;
}

// An archive lists its classes from the base down; the most derived class
// that is registered makes the object.
instantiation_func
find_instantiation_func(BMessage* archive)
{
	if (archive == nullptr)
		return nullptr;
	type_code type;
	int32 count = 0;
	if (archive->GetInfo("class", &type, &count) != B_OK || type != B_STRING_TYPE)
		return nullptr;
	// With names A, B and C of which just A and B are registered, C is skipped and B's function is
	// returned.
	for (int32 i = count - 1; i >= 0; i--) {
		const char* name = nullptr;
		if (archive->FindString("class", i, &name) == B_OK) {
			if (instantiation_func func = find_instantiation_func(name))
				return func;
		}
	}
	return nullptr;
}

BArchivable*
instantiate_object(BMessage* archive)
{
	instantiation_func func = find_instantiation_func(archive);
	return func ? func(archive) : nullptr;
}

bool
validate_instantiation(BMessage* archive, const char* className)
{
	if (archive == nullptr || className == nullptr)
		return false;
	const char* name = nullptr;
	for (int32 i = 0; archive->FindString("class", i, &name) == B_OK; i++) {
		if (name && strcmp(name, className) == 0)
			return true;
	}
	return false;
}
