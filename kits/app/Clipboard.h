#pragma once

#include <string>

#include "Locker.h"
#include "SupportDefs.h"

class BMessage;

// The clipboard. Its data message holds "text/plain" as B_MIME_TYPE data; a
// commit publishes the text on the desktop's clipboard and a lock reads the
// desktop's text back when another program changed it.
class BClipboard {
public:
	BClipboard(const char* name = "system", bool transient = false);
	BClipboard(const BClipboard&) = delete;
	BClipboard& operator=(const BClipboard&) = delete;
	~BClipboard();

	const char* Name() const { return fName.c_str(); }
	bool Lock();
	void Unlock();
	bool IsLocked() const;

	status_t Clear();
	status_t Commit();
	status_t Commit(bool failIfChanged);
	status_t Revert();
	BMessage* Data() const;  // valid while locked
	uint32 LocalCount() const { return fCount; }
	uint32 SystemCount() const { return fCount; }

private:
	void _Refresh();

	std::string fName;
	mutable BLocker fLock;
	BMessage* fData;          // guarded by fLock
	BMessage* fCommitted;     // the last committed data
	uint32 fCount = 0;
	std::string fLastDesktopText;
};

extern BClipboard* be_clipboard;

namespace BPrivate {

// The display backend installs this so the clipboard reaches the desktop.
struct ClipboardBackend {
	virtual ~ClipboardBackend() = default;
	virtual void SetText(const std::string& text) = 0;
	// False when the desktop has no text.
	virtual bool GetText(std::string* text) = 0;
};
void set_clipboard_backend(ClipboardBackend* backend);

}  // namespace BPrivate
