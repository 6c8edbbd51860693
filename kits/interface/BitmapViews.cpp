// The views of a bitmap: an off-screen window that draws into its pixels.

#include "Bitmap.h"

#include "View.h"
#include "Window.h"
#include "private/Painter.h"

namespace {

// Serves as the deleter of fWindow, because a running window is ended by Quit under its own lock
// and not by a plain delete.
void
_DeleteViewWindow(BWindow* window)
{
	// The window's thread ends and the views go with the window.
	if (window->Lock())
		window->Quit();
}

}  // namespace

// Makes the window on first use and returns the same one afterwards. The result is null for a
// bitmap without B_BITMAP_ACCEPTS_VIEWS or without a valid pixel buffer, so callers must test it.
BWindow*
BBitmap::_ViewWindow()
{
	if (fWindow == nullptr && (fFlags & B_BITMAP_ACCEPTS_VIEWS) != 0
		&& BPrivate::PixelBuffer::ForBitmap(this).IsValid()) {
		BWindow* window = new BWindow(this);
		window->Run();
		fWindow = std::unique_ptr<BWindow, void (*)(BWindow*)>(window, &_DeleteViewWindow);
	}
	return fWindow.get();
}

void
BBitmap::AddChild(BView* view)
{
	BWindow* window = _ViewWindow();
	// Lock comes last in the test, so the early return never leaves the window locked.
	if (view == nullptr || window == nullptr || !window->Lock())
		return;
	window->AddChild(view);
	window->Unlock();
}

bool
BBitmap::RemoveChild(BView* view)
{
	// Reads fWindow directly: a removal has no reason to create the window.
	if (fWindow == nullptr || !fWindow->Lock())
		return false;
	bool removed = fWindow->RemoveChild(view);
	fWindow->Unlock();
	return removed;
}

int32
BBitmap::CountChildren() const
{
	return fWindow ? fWindow->CountChildren() : 0;
}

BView*
BBitmap::ChildAt(int32 index) const
{
	return fWindow ? fWindow->ChildAt(index) : nullptr;
}

BView*
BBitmap::FindView(const char* name) const
{
	return fWindow ? fWindow->FindView(name) : nullptr;
}

BView*
BBitmap::FindView(BPoint point) const
{
	return fWindow ? fWindow->FindView(point) : nullptr;
}

bool
BBitmap::Lock()
{
	// Can create the window, so locking works before a child is added.
	BWindow* window = _ViewWindow();
	return window != nullptr && window->Lock();
}

void
BBitmap::Unlock()
{
	if (fWindow != nullptr)
		fWindow->Unlock();
}

bool
BBitmap::IsLocked() const
{
	return fWindow != nullptr && fWindow->IsLocked();
}
