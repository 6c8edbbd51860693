#pragma once

#include <vector>

#include "Messenger.h"
#include "View.h"

class BList;
class BMenuBar;
class BMenuItem;

namespace BPrivate {
class MenuTracker;
class MenuWindow;
}

enum menu_layout {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN,
	B_ITEMS_IN_MATRIX,
};

// A list of items shown in a column (a menu of a menu bar, a submenu, a
// pop-up menu) or in a row (a menu bar). A menu is a view: while it is open
// it is attached to a window of its own that the kit makes and deletes, so
// AttachedToWindow and DetachedFromWindow run each time the menu (or the
// menu above it) opens and closes, on the thread of the menu's window; a
// menu may rebuild its items there, and may wait for the application.
//
// The menu owns its items; they and the menu are used on the thread of the
// window the menu is attached to (a closed submenu: its menu bar's window),
// or with that window locked.
class BMenu : public BView {
public:
	BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	// Deletes the items (and their submenus).
	~BMenu() override;

	// Adding fails for an item that is in a menu already. Indices count
	// separators; an index past the end appends.
	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	// Adds an item labelled with the submenu's name that owns the submenu.
	bool AddItem(BMenu* submenu);
	bool AddItem(BMenu* submenu, int32 index);
	// The list's BMenuItem pointers, from index on.
	bool AddList(BList* list, int32 index);
	bool AddSeparatorItem();
	// The removed items are the caller's, unless deleteItems says otherwise.
	bool RemoveItem(BMenuItem* item);
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItem(BMenu* submenu);
	bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

	BMenuItem* ItemAt(int32 index) const;
	BMenu* SubmenuAt(int32 index) const;
	int32 CountItems() const { return (int32)fItems.size(); }
	int32 IndexOf(BMenuItem* item) const;
	int32 IndexOf(BMenu* submenu) const;
	// Here, then in the submenus, depth first.
	BMenuItem* FindItem(const char* label) const;
	BMenuItem* FindItem(uint32 command) const;
	// The first marked item of this menu.
	BMenuItem* FindMarked();
	// The menu and item this menu hangs from, when it is a submenu.
	BMenu* Supermenu() const;
	BMenuItem* Superitem() const { return fSuperitem; }

	virtual status_t SetTargetForItems(BHandler* target);
	virtual status_t SetTargetForItems(BMessenger messenger);
	// A disabled menu disables all its items, and its superitem.
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	// In radio mode marking an item unmarks the others, and choosing an item
	// marks it.
	virtual void SetRadioMode(bool on);
	bool IsRadioMode() const { return fRadioMode; }
	// The superitem (a menu field's button) shows the marked item's label
	// instead of the menu's name. Implies radio mode.
	virtual void SetLabelFromMarked(bool on);
	bool IsLabelFromMarked() const { return fLabelFromMarked; }
	// The items are laid out again in the new font.
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);

	menu_layout Layout() const { return fLayout; }

	// The size (as Bounds() gives it) the items need.
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect update) override;

protected:
	// For menu bars.
	BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout);

private:
	friend class BMenuItem;
	friend class BMenuBar;
	friend class BPopUpMenu;
	friend class BPrivate::MenuTracker;

	void _Init();
	void _Layout();
	void _LayoutIfNeeded();
	// Items came, went or changed: lay out again, redraw, and tell the menu
	// bar above (its window's shortcuts).
	void _ItemsChanged();
	// The item at a point in the menu's coordinates (separators included).
	int32 _ItemIndexAt(BPoint where);
	void _DrawBorder();
	void _ItemMarked(BMenuItem* item);
	void _UpdateSuperitemLabel();
	void _SetSuperitem(BMenuItem* item) { fSuperitem = item; }
	// Highlights the item at index (-1: none).
	void _Select(int32 index);
	int32 _Selected() const { return fSelected; }
	BMenu* _Root();
	// The first menu bar above this menu (or this one).
	BMenuBar* _RootBar();

	std::vector<BMenuItem*> fItems;  // owned
	BMenuItem* fSuperitem = nullptr;
	menu_layout fLayout;
	bool fEnabled = true;
	bool fRadioMode = false;
	bool fLabelFromMarked = false;
	bool fLayoutValid = false;
	bool fDrawing = false;
	float fWidth = 0;   // the laid out size, as Bounds() gives it
	float fHeight = 0;
	int32 fSelected = -1;
};
