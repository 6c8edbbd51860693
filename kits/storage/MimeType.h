#pragma once

#include <string>

#include "Mime.h"
#include "StorageDefs.h"

class BMessage;

// A MIME type of the program's MIME database, which lives in the volume: one
// file per type (a folder per supertype) whose attributes hold what is known of
// it. Icons are raw B_CMAP8 bytes here; the interface kit adds BBitmap forms.
class BMimeType {
public:
	BMimeType();
	BMimeType(const char* type);
	virtual ~BMimeType();

	status_t SetTo(const char* type);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	const char* Type() const;
	bool IsValid() const;
	static bool IsValid(const char* type);
	bool IsSupertypeOnly() const;
	status_t GetSupertype(BMimeType* supertype) const;
	bool Contains(const BMimeType* type) const;

	bool IsInstalled() const;
	status_t Install();
	status_t Delete();

	// Setting anything installs the type first.
	status_t GetShortDescription(char* description) const;
	status_t SetShortDescription(const char* description);
	status_t GetLongDescription(char* description) const;
	status_t SetLongDescription(const char* description);
	// size * size bytes of B_CMAP8 pixels; null bits removes the icon.
	status_t GetIconData(void* bits, size_t length, icon_size size) const;
	status_t SetIconData(const void* bits, size_t length, icon_size size);
	// A signature, or the absolute path of a program.
	status_t GetPreferredApp(char* signature, app_verb verb = B_OPEN) const;
	status_t SetPreferredApp(const char* signature, app_verb verb = B_OPEN);
	// "attr:public_name", "attr:name", "attr:type", "attr:viewable",
	// "attr:editable", "attr:width", "attr:alignment", "attr:extra": one value
	// per attribute of the type, in order.
	status_t GetAttrInfo(BMessage* info) const;
	status_t SetAttrInfo(const BMessage* info);
	// "extensions": strings.
	status_t GetFileExtensions(BMessage* extensions) const;
	status_t SetFileExtensions(const BMessage* extensions);

	bool operator==(const BMimeType& type) const;
	bool operator==(const char* type) const;
	bool operator!=(const BMimeType& type) const { return !(*this == type); }

private:
	std::string _Path() const;
	status_t _ReadString(const char* attribute, char* buffer, size_t size) const;
	status_t _WriteString(const char* attribute, const char* value);
	status_t _ReadMessage(const char* attribute, BMessage* message) const;
	status_t _WriteMessage(const char* attribute, const BMessage* message);

	std::string fType;
	status_t fStatus = B_NO_INIT;
};
