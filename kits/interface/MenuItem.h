#pragma once

#include <string>

#include "Invoker.h"
#include "Rect.h"

class BMenu;
class BMenuBar;
class BPopUpMenu;

namespace BPrivate {
class MenuTracker;
}

// One entry of a menu: a label with a message, an optional keyboard
// shortcut (the Command key plus the character and the item's modifiers), a
// check mark, or a submenu. Chosen, it sends a copy of its message with
// "when" (int64), "source" (pointer, the item) and "index" (int32, its place
// in its menu) to its target; without a target the message goes to the
// window that holds the menu (the menu bar's or menu field's window, or the
// window whose thread ran the pop-up menu).
//
// An item is used with its menu: on the thread of the window the menu is
// attached to, or with that window locked.
class BMenuItem : public BInvoker {
public:
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	// Labelled with the submenu's name; the item owns the submenu. A message
	// makes the item itself choosable too.
	BMenuItem(BMenu* submenu, BMessage* message = nullptr);
	// Deletes the submenu.
	~BMenuItem() override;

	virtual void SetLabel(const char* label);
	const char* Label() const { return fLabel.c_str(); }
	// A disabled item is drawn tinted and cannot be chosen, by the pointer,
	// the keyboard or its shortcut. An item is also disabled while its menu
	// (or a menu above it) is, and a submenu item while its submenu is.
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	// In a radio-mode menu marking one item unmarks the others.
	virtual void SetMarked(bool marked);
	bool IsMarked() const { return fMarked; }
	virtual void SetShortcut(char shortcut, uint32 modifiers);
	char Shortcut(uint32* modifiers = nullptr) const;

	BMenu* Submenu() const { return fSubmenu; }
	BMenu* Menu() const { return fMenu; }
	// In its menu's coordinates; valid once the menu laid out its items.
	BRect Frame() const { return fFrame; }

	// Nothing is sent while the item is disabled.
	status_t Invoke(BMessage* message = nullptr) override;

protected:
	// The room the content needs: the label's width and the font's height.
	// Items that draw an icon add to it.
	virtual void GetContentSize(float* width, float* height);
	// Draws the label at the pen, which the menu has put on the label's
	// baseline at the content location; subclasses draw an icon there first
	// and move the pen past it.
	virtual void DrawContent();
	// The whole item: background, check mark, content, shortcut or
	// submenu arrow.
	virtual void Draw();
	// The item became (un)highlighted; the default redraws it.
	virtual void Highlight(bool on);
	bool IsSelected() const { return fSelected; }
	// The content's left-top in the menu's coordinates.
	BPoint ContentLocation() const;

private:
	friend class BMenu;
	friend class BMenuBar;
	friend class BPopUpMenu;
	friend class BPrivate::MenuTracker;

	void _Changed(bool geometry);
	void _Select(bool selected);
	BMessenger _DefaultTarget() const;
	// "Ctrl+Shift+S": the shortcut as this desktop names its keys.
	std::string _ShortcutLabel() const;

	std::string fLabel;
	BMenu* fSubmenu = nullptr;  // owned
	BMenu* fMenu = nullptr;     // the menu holding the item
	BRect fFrame;
	char fShortcut = 0;
	uint32 fModifiers = 0;
	bool fEnabled = true;
	bool fMarked = false;
	bool fSelected = false;     // highlighted in an open menu
};
