#pragma once

#include "Menu.h"

// A menu shown on its own at a point, or as a menu field's menu.
class BPopUpMenu : public BMenu {
public:
	BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
		menu_layout layout = B_ITEMS_IN_COLUMN);
	~BPopUpMenu() override;

	// Shows the menu with its left-top at where (screen coordinates, kept on
	// the screen) and waits until an item is chosen or the menu goes away;
	// returns the chosen item, or null (Escape, a click outside). Any thread
	// may call it: a window's thread, whose window then waits (its pending
	// drawing is shown first), or any other thread that holds no window's
	// lock. With deliversMessage the item's message is sent as well; items
	// without a target send to the window of the thread that called Go.
	//
	// Held down when the menu opens, the button chooses the item it is
	// released on; released inside clickToOpen (screen coordinates) it leaves
	// the menu open for a click. With every button up the menu opens only
	// when openAnyway is set or the pointer is inside clickToOpen. With async
	// Go returns null at once and the menu runs by itself.
	BMenuItem* Go(BPoint where, bool deliversMessage = false, bool openAnyway = false,
		bool async = false);
	BMenuItem* Go(BPoint where, bool deliversMessage, bool openAnyway, BRect clickToOpen,
		bool async = false);

	// An asynchronous Go deletes the menu when it closes.
	void SetAsyncAutoDestruct(bool on) { fAutoDestruct = on; }
	bool AsyncAutoDestruct() const { return fAutoDestruct; }

private:
	friend class BMenuItem;
	friend class BPrivate::MenuTracker;

	BMenuItem* _Go(BPoint where, bool deliversMessage, bool openAnyway, const BRect* clickToOpen,
		bool async);

	BMessenger fDefaultTarget;  // the window of the thread that called Go
	bool fAutoDestruct = false;
};
