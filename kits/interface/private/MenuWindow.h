#pragma once

#include "Messenger.h"
#include "Window.h"

class BMenu;

namespace BPrivate {

// The window an open menu shows in: no border, never focused. It hands the
// pointer events it gets (it holds the pointer while it is the first menu
// of an opening) to the opening's tracker, in screen coordinates.
class MenuWindow : public BWindow {
public:
	MenuWindow(const char* title, const BMessenger& tracker);
	// The menu is taken out first: its superitem, not the window, owns it.
	~MenuWindow() override;

	void DispatchMessage(BMessage* message, BHandler* handler) override;

private:
	BMessenger fTracker;
};

}  // namespace BPrivate
