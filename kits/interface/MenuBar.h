#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "Menu.h"

class BMenuField;
class BMessageFilter;

namespace BPrivate {
struct MenuWaiter;
}

// The row of menus at the top of a window. A click on a title opens its menu
// (keep the button down and release on an item, or click again on the item);
// while one is open, moving over the other titles opens theirs. F10 opens
// the first menu from the keyboard; the arrows, Enter and Escape work the
// open menus. Each opening calls the window's MenusBeginning first and its
// MenusEnded after.
//
// The shortcuts of all its items, submenus included, are the window's while
// the bar is in it: Command plus the item's character and modifiers chooses
// an enabled item with every menu closed.
class BMenuBar : public BMenu {
public:
	BMenuBar(BRect frame, const char* name,
		uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
	~BMenuBar() override;

	// With resizeToFit the bar takes its preferred height (and in a column
	// layout its preferred width) on attachment.
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MessageReceived(BMessage* message) override;

	// The titles' width and the font's height plus margins: 19 with the
	// plain font.
	void GetPreferredSize(float* width, float* height) override;

	// Opens the menu of the item at index as F10 does: highlighted from the
	// keyboard, its first item selected.
	void StartMenuBar(int32 index = 0);

private:
	friend class BMenu;
	friend class BMenuField;
	friend class BPrivate::MenuTracker;

	void _Start(int32 index, bool keyboard);
	void _Forward(uint32 what, BPoint where);
	void _SetOpenIndex(int32 index);
	void _Ended(BMenuItem* chosen);
	// The shortcuts of the items went out of date.
	void _ShortcutsChanged();
	void _InstallShortcuts();
	void _RemoveShortcuts();
	void _InvokeShortcut(uint32 key, uint32 modifiers);
	bool _Contains(BMenuItem* item);
	// A menu field's button.
	void _DrawFieldButton();
	void _FieldChanged();

	bool fResizeToFit;
	// A window's menu bar (not a menu field's button): it runs the window's
	// MenusBeginning and MenusEnded and owns the window's item shortcuts.
	bool fWindowBar = true;
	// All guarded by the window's lock.
	BMessenger fTracker;    // the opening running now
	std::shared_ptr<BPrivate::MenuWaiter> fTrackerDone;  // released when it has closed the menus
	int32 fOpenIndex = -1;  // its highlighted title
	std::vector<std::pair<uint32, uint32>> fInstalled;  // key, modifiers
	std::atomic<bool> fSyncPosted{false};  // any thread
	BMessageFilter* fKeyFilter = nullptr;  // F10 in the window; owned by the window
};
