/*
 * Holds clipboard content in two messages, a working one that callers edit through Data and the
 * last committed one. The outermost Lock pulls in new desktop text, Commit copies the working
 * message to the committed one and hands its text to the backend, and Revert copies back. The
 * editing calls fail with B_NOT_ALLOWED unless the lock is held. The text last exchanged with the
 * desktop is remembered, so our own commit is not read back as a change.
 */
#include "Clipboard.h"

#include "Message.h"

namespace {

BPrivate::ClipboardBackend* sBackend = nullptr;
const char* kTextType = "text/plain";

}  // namespace

BClipboard* be_clipboard = new BClipboard("system");

namespace BPrivate {

void
set_clipboard_backend(ClipboardBackend* backend)
{
	sBackend = backend;
}

}  // namespace BPrivate

BClipboard::BClipboard(const char* name, bool)
	: fName(name ? name : "system"),
	  fLock("clipboard"),
	  fData(new BMessage),
	  fCommitted(new BMessage)
{
}

BClipboard::~BClipboard()
{
	delete fData;
	delete fCommitted;
}

bool
BClipboard::Lock()
{
	if (!fLock.Lock())
		return false;
	// Only the outermost lock refreshes. At a nested lock the count is already 2 or more, and a
	// refresh there would overwrite edits not yet committed.
	if (fLock.CountLocks() == 1)
		_Refresh();
	return true;
}

void
BClipboard::Unlock()
{
	fLock.Unlock();
}

bool
BClipboard::IsLocked() const
{
	return fLock.IsLocked();
}

// Another program may have put text on the desktop's clipboard since our
// last commit; it replaces what we hold.
void
BClipboard::_Refresh()
{
	if (sBackend == nullptr)
		return;
	std::string text;
	if (!sBackend->GetText(&text) || text == fLastDesktopText)
		return;
	fLastDesktopText = text;
	fData->MakeEmpty();
	fData->AddData(kTextType, B_MIME_TYPE, text.data(), (ssize_t)text.size());
	*fCommitted = *fData;
	fCount++;
}

status_t
BClipboard::Clear()
{
	if (!fLock.IsLocked())
		return B_NOT_ALLOWED;
	fData->MakeEmpty();
	return B_OK;
}

status_t
BClipboard::Commit()
{
	return Commit(false);
}

status_t
BClipboard::Commit(bool)
{
	if (!fLock.IsLocked())
		return B_NOT_ALLOWED;
	*fCommitted = *fData;
	fCount++;
	const void* data = nullptr;
	ssize_t size = 0;
	if (fData->FindData(kTextType, B_MIME_TYPE, &data, &size) == B_OK) {
		fLastDesktopText.assign(static_cast<const char*>(data), (size_t)size);
		if (sBackend)
			sBackend->SetText(fLastDesktopText);
	}
	return B_OK;
}

status_t
BClipboard::Revert()
{
	if (!fLock.IsLocked())
		return B_NOT_ALLOWED;
	*fData = *fCommitted;
	return B_OK;
}

BMessage*
BClipboard::Data() const
{
	return fLock.IsLocked() ? fData : nullptr;
}
