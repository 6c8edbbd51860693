#pragma once

#include <cstddef>

#include "SupportDefs.h"

class BFile;

// One resource compiled into the program.
struct resource_entry {
	type_code type;
	int32 id;
	const char* name;
	const void* data;
	size_t size;
};

namespace BPrivate {

// Adds the program's resources; a generated source of the program calls it at
// static initialisation. The table must live as long as the program.
void register_resources(const resource_entry* table, size_t count);

}  // namespace BPrivate

// The running program's resources (registered with register_resources),
// looked up by type and id or by type and name. The file given stands for the
// program; its own resources are the program's.
class BResources {
public:
	BResources();
	BResources(const BFile* file, bool clobber = false);
	virtual ~BResources();

	status_t SetTo(const BFile* file, bool clobber = false);
	status_t InitCheck() const { return fStatus; }

	// The bytes in place (owned by the program), or null when missing.
	const void* LoadResource(type_code type, int32 id, size_t* size);
	const void* LoadResource(type_code type, const char* name, size_t* size);
	bool HasResource(type_code type, int32 id);
	bool HasResource(type_code type, const char* name);
	bool GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
		const char** nameFound, size_t* lengthFound);
	bool GetResourceInfo(type_code byType, int32 andIndex, int32* idFound,
		const char** nameFound, size_t* lengthFound);
	bool GetResourceInfo(type_code byType, int32 andId, const char** nameFound,
		size_t* lengthFound);
	bool GetResourceInfo(type_code byType, const char* andName, int32* idFound,
		size_t* lengthFound);
	// A copy the caller frees with free(), or null.
	void* FindResource(type_code type, int32 id, size_t* lengthFound);
	void* FindResource(type_code type, const char* name, size_t* lengthFound);
	status_t ReadResource(type_code type, int32 id, void* data, off_t offset, size_t length);

private:
	status_t fStatus = B_NO_INIT;
};
