#pragma once

#include "Mime.h"
#include "SupportDefs.h"

class BNode;

// A node's MIME type ("BEOS:TYPE"), preferred application and icons, all kept
// in its attributes. The interface kit draws icons; here they are raw bytes.
class BNodeInfo {
public:
	BNodeInfo();
	BNodeInfo(BNode* node);
	virtual ~BNodeInfo();

	status_t SetTo(BNode* node);
	status_t InitCheck() const { return fStatus; }

	// type holds B_MIME_TYPE_LENGTH bytes; fails when no type is set.
	status_t GetType(char* type) const;
	// Null or "" removes the type.
	status_t SetType(const char* type);

	status_t GetPreferredApp(char* signature, app_verb verb = B_OPEN) const;
	status_t SetPreferredApp(const char* signature, app_verb verb = B_OPEN);

	// size * size bytes of B_CMAP8 pixels.
	status_t GetIconData(void* bits, size_t length, icon_size size) const;
	status_t SetIconData(const void* bits, size_t length, icon_size size);

protected:
	BNode* fNode = nullptr;
	status_t fStatus = B_NO_INIT;
};
