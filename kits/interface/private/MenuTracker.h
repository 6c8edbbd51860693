#pragma once

#include <memory>
#include <vector>

#include "Messenger.h"
#include "OS.h"
#include "Window.h"

class BMenu;
class BMenuBar;
class BMenuItem;
class BMessageRunner;
class BPopUpMenu;

namespace BPrivate {

class MenuWindow;

// Messages between the tracker and the views and windows it works with.
enum {
	// To the tracker: "what" int32 (B_MOUSE_DOWN, B_MOUSE_UP,
	// B_MOUSE_MOVED or B_MOUSE_WHEEL_CHANGED), "where" point (screen),
	// "buttons" int32, "delta" float (wheel steps, positive down).
	kMenuPointer = '_MPT',
	// To the tracker: what started the opening (a Go caller, a menu bar)
	// went away; the menus close.
	kMenuAbandoned = '_MAB',
	// To a menu bar: "index" int32, the title to highlight (-1: none).
	kMenuBarHighlight = '_MBH',
	// To a menu bar: the opening ended; "item" pointer, the chosen item
	// (missing when nothing was chosen).
	kMenuBarEnded = '_MBE',
	// To a menu bar: install its items' shortcuts in its window again.
	kMenuBarSyncShortcuts = '_MBS',
	// To a menu bar, from its window's shortcuts: "key", "modifiers" int32.
	kMenuShortcut = '_MSC',
};

// What a waiting BPopUpMenu::Go (or a menu bar that goes away) shares with
// the tracker; it outlives whichever of the two goes first.
struct MenuWaiter {
	MenuWaiter() : sem(create_sem(0, "pop-up menu")) {}
	~MenuWaiter() { delete_sem(sem); }

	sem_id sem;
	BMenuItem* result = nullptr;  // set before sem is released
	// The caller's modal wait, ended by whoever answers before it runs on.
	int32 modalToken = -1;
};

// One opening of a menu bar or a pop-up menu, from the first menu shown to
// the choice. It runs on a hidden window of its own, so that menus open and
// rebuild themselves (their AttachedToWindow may ask the application and
// wait for the answer) and close on a thread that holds no program window's
// lock, whichever thread started them. The open menus show in MenuWindows,
// which pass it the pointer events; keys come through the key grab. One
// opening runs at a time.
class MenuTracker : public BWindow {
public:
	// From the bar's window thread, with the window locked. The bar hears of
	// the highlighted title and the end through its messages.
	// done is released once the menus are closed.
	static BMessenger StartBar(BMenuBar* bar, int32 index, bool keyboard,
		std::shared_ptr<MenuWaiter> done);
	// From any thread.
	// Invalid when the menu cannot open now (another opening runs, or the
	// buttons are up and it need not open).
	static BMessenger StartPopUp(BPopUpMenu* menu, BPoint where, bool deliversMessage,
		bool openAnyway, const BRect* clickToOpen, bool async, std::shared_ptr<MenuWaiter> waiter);

	~MenuTracker() override;

	void DispatchMessage(BMessage* message, BHandler* handler) override;

private:
	struct Level {
		BMenu* menu = nullptr;
		MenuWindow* window = nullptr;  // null for the menu bar itself
		BRect frame;                   // the window's, screen coordinates
		int32 selected = -1;
		// A menu taller than the screen shows part of itself, from here.
		float scroll = 0;
		float contentHeight = 0;
	};

	MenuTracker();

	void _Begin();
	void _Pointer(uint32 what, BPoint where, uint32 buttons);
	void _Release(int32 level, int32 index, BPoint where);
	void _Key(BMessage* message);
	void _Hover(int32 level, int32 index);
	void _HitTest(BPoint where, int32* level, int32* index);
	BMenuItem* _ItemAt(int32 level, int32 index) const;
	bool _IsChoosable(BMenuItem* item) const;
	bool _CanHighlight(BMenuItem* item) const;
	int32 _FirstMenuLevel() const { return fBar != nullptr ? 1 : 0; }
	int32 _KeyboardLevel() const;
	void _MoveSelection(int32 level, int32 direction);
	void _SwitchBarItem(int32 index, bool keyboard);

	void _Select(int32 level, int32 index);
	// Scrolls a tall menu by dy (clamped); true when it moved.
	bool _Scroll(int32 level, float dy);
	void _ScrollIntoView(int32 level, int32 index);
	// Scrolls while the pointer rests on a tall menu's top or bottom edge.
	void _EdgeScroll(BPoint where);
	bool _Open(BMenu* menu, BRect anchor, bool below);
	void _CloseFrom(int32 level);
	void _CheckButtons();
	// Closes the menus and reports the choice (null: none); the tracker
	// quits unless it is being deleted already.
	void _Finish(BMenuItem* chosen, bool quit = true);

	std::vector<Level> fLevels;
	// A menu bar's opening.
	BMenuBar* fBar = nullptr;
	BMessenger fBarMessenger;
	std::vector<BRect> fBarItems;  // the titles' screen frames, at the start
	int32 fStartIndex = 0;
	bool fKeyboard = false;         // worked from the keyboard since the last click
	// A pop-up menu's.
	BPopUpMenu* fPopUp = nullptr;
	BPoint fWhere;
	bool fDeliver = false;
	bool fAsync = false;
	std::shared_ptr<MenuWaiter> fWaiter;  // released at the end (a bar's too)
	BRect fClickToOpen;
	bool fHasClickToOpen = false;

	BMessageRunner* fScrollRunner = nullptr;  // owned; ticks while edge scrolling

	bigtime_t fStart = 0;
	bool fPressed = false;       // a button is down as far as the events tell
	bool fInitialPress = false;  // the press that opened the menu is still held
	bool fFinished = false;
};

}  // namespace BPrivate
