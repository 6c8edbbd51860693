#pragma once

#include <string>

#include "SupportDefs.h"

class BMessage;
class BArchivable;

typedef BArchivable* (*instantiation_func)(BMessage* archive);

// An object that can be archived into a message and made again from it by
// the class name stored in its "class" field.
class BArchivable {
public:
	BArchivable() = default;
	BArchivable(BMessage* archive);
	virtual ~BArchivable() = default;

	// Adds "class" with this object's class name.
	virtual status_t Archive(BMessage* archive, bool deep = true) const;
	static BArchivable* Instantiate(BMessage* archive);
};

// The registry of archivable classes, filled at static initialisation by
// QB_REGISTER_ARCHIVABLE(ClassName).
void register_instantiation_func(const char* className, instantiation_func func);
instantiation_func find_instantiation_func(const char* className);
instantiation_func find_instantiation_func(BMessage* archive);
BArchivable* instantiate_object(BMessage* archive);
bool validate_instantiation(BMessage* archive, const char* className);

#define QB_REGISTER_ARCHIVABLE(ClassName)                                                      \
	static const bool _qb_registered_##ClassName = [] {                                          \
		register_instantiation_func(#ClassName, &ClassName::Instantiate);                      \
		return true;                                                                           \
	}()
