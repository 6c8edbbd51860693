/*
 * Runs one menu session, from the opening to the choice, in an off-screen window with a thread of
 * its own. StartBar and StartPopUp claim the program's single session, build the tracker and send
 * it a first message; after that DispatchMessage feeds pointer, key and timer messages into the
 * state machine on that thread. The open menus form a stack, fLevels, in which a menu bar is entry
 * 0 and has no window. _Open pushes a level, _CloseFrom pops levels, and _Finish closes them,
 * gives up the claim and reports the result.
 */
#include "private/MenuTracker.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "Menu.h"
#include "MessageRunner.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Screen.h"
#include "SeparatorItem.h"
#include "private/DisplayBackend.h"
#include "private/MenuWindow.h"
#include "private/WindowAccess.h"

namespace BPrivate {

namespace {

// Sent by the start methods, so that the menus open on the tracker's own thread and not on the
// caller's.
const uint32 kBegin = '_MBG';
const uint32 kScrollTick = '_MST';

// Tall menus: the pointer this close to an edge scrolls them, this far at
// each tick; a wheel step scrolls three items.
const float kScrollZone = 12.0f;
const float kScrollStep = 8.0f;
// In microseconds: 25 ticks a second at 8 pixels each scroll 200 pixels a second.
const bigtime_t kScrollInterval = 40000;
const float kWheelStep = 48.0f;
// A bar's window that is quitting takes no more messages.
const bigtime_t kEndedTimeout = 1000000;

// One opening at a time, in the whole program.
std::mutex sClaimLock;
bool sClaimed = false;

// Refuses instead of waiting. Each success has to be matched by an _Unclaim(), which _Finish()
// makes.
bool
_Claim()
{
	std::lock_guard<std::mutex> guard(sClaimLock);
	if (sClaimed)
		return false;
	sClaimed = true;
	return true;
}

void
_Unclaim()
{
	std::lock_guard<std::mutex> guard(sClaimLock);
	sClaimed = false;
}

// The native window is reached under the window's lock. If there is no window, or it cannot be
// locked, nothing happens.
void
_SetGrab(BWindow* window, bool grab)
{
	if (window == nullptr || !window->Lock())
		return;
	if (NativeWindow* native = WindowAccess::Native(window))
		native->SetPointerGrab(grab);
	window->Unlock();
}

}  // namespace

// B_AVOID_FOCUS keeps the tracker from taking the focus from the user's window; keys arrive
// through the key grab instead. The start time serves the click test in _Release().
MenuTracker::MenuTracker()
	: BWindow(BRect(-100, -100, -91, -91), "menu tracker", B_NO_BORDER_WINDOW_LOOK,
		  B_NORMAL_WINDOW_FEEL, B_AVOID_FOCUS | B_NOT_CLOSABLE)
{
	fStart = system_time();
}

// Passes false because the window is already being destroyed and must not be told to quit again.
MenuTracker::~MenuTracker()
{
	// Quit from outside while a menu was open: tell whoever waits.
	if (!fFinished)
		_Finish(nullptr, false);
	delete fScrollRunner;
}

BMessenger
MenuTracker::StartBar(BMenuBar* bar, int32 index, bool keyboard, std::shared_ptr<MenuWaiter> done)
{
	// The claim is tried last, so a bar without a window does not leave it taken. A refusal
	// returns an invalid messenger.
	if (bar->Window() == nullptr || !BPrivate::_Claim())
		return BMessenger();
	MenuTracker* tracker = new MenuTracker;
	tracker->fBar = bar;
	tracker->fBarMessenger = BMessenger(bar);
	tracker->fKeyboard = keyboard;
	tracker->fWaiter = std::move(done);
	// A bar opened with the mouse starts as if the button were down, so the end of the opening
	// click is not taken for a second click.
	tracker->fPressed = !keyboard;
	tracker->fInitialPress = !keyboard;
	bar->_Layout();
	Level level;
	level.menu = bar;
	level.frame = bar->ConvertToScreen(bar->Bounds());
	tracker->fLevels.push_back(level);
	// Copies the title frames in screen coordinates, so that hit tests need no lock on the bar's
	// window. This follows _Layout(), which settles the frames.
	for (int32 i = 0; BMenuItem* item = bar->ItemAt(i); i++)
		tracker->fBarItems.push_back(bar->ConvertToScreen(item->Frame()));
	// Made before the thread runs: once it has its first message the tracker may finish and delete
	// itself, so the raw pointer is not used after that.
	BMessenger messenger(tracker);
	tracker->Run();
	BMessage begin(kBegin);
	begin.AddInt32("index", index);
	messenger.SendMessage(&begin);
	return messenger;
}

BMessenger
MenuTracker::StartPopUp(BPopUpMenu* menu, BPoint where, bool deliversMessage, bool openAnyway,
	const BRect* clickToOpen, bool async, std::shared_ptr<MenuWaiter> waiter)
{
	InputState input = display_backend()->CurrentInput();
	bool insideClick = clickToOpen != nullptr && clickToOpen->Contains(input.where);
	// With no button down, the menu opens if the caller insists or if the pointer is inside the
	// click rectangle.
	if (input.buttons == 0 && !openAnyway && !insideClick)
		return BMessenger();
	// A menu that has a window is already open somewhere. As in StartBar(), the claim comes last.
	if (menu->Window() != nullptr || !BPrivate::_Claim())
		return BMessenger();
	MenuTracker* tracker = new MenuTracker;
	tracker->fPopUp = menu;
	tracker->fWhere = where;
	tracker->fDeliver = deliversMessage;
	tracker->fAsync = async;
	tracker->fWaiter = std::move(waiter);
	// Copied, because the rectangle belongs to the caller and the session goes on after this call
	// returns.
	if (clickToOpen != nullptr) {
		tracker->fClickToOpen = *clickToOpen;
		tracker->fHasClickToOpen = true;
	}
	tracker->fPressed = input.buttons != 0;
	tracker->fInitialPress = input.buttons != 0;
	BMessenger messenger(tracker);
	tracker->Run();
	BMessage begin(kBegin);
	messenger.SendMessage(&begin);
	return messenger;
}

void
MenuTracker::DispatchMessage(BMessage* message, BHandler* handler)
{
	switch (message->what) {
		case kBegin:
			if (fBar != nullptr)
				fStartIndex = message->GetInt32("index", 0);
			_Begin();
			return;
		case kMenuPointer: {
			if (fFinished)
				return;
			uint32 what = (uint32)message->GetInt32("what", 0);
			BPoint where = message->FindPoint("where");
			if (what == B_MOUSE_WHEEL_CHANGED) {
				int32 level;
				int32 index;
				_HitTest(where, &level, &index);
				// A wheel delta of 1 moves 48 pixels. Another item may lie under the pointer
				// afterwards, so the hit test is repeated.
				if (level >= 0 && _Scroll(level, message->GetFloat("delta", 0) * kWheelStep)) {
					_HitTest(where, &level, &index);
					_Hover(level, index);
				}
				return;
			}
			_Pointer(what, where, (uint32)message->GetInt32("buttons", 0));
			return;
		}
		case kScrollTick: {
			if (fFinished)
				return;
			// A resting pointer sends no moves, so each tick asks where it is, updates the
			// highlight and scrolls another step.
			BPoint where = display_backend()->CurrentInput().where;
			int32 level;
			int32 index;
			_HitTest(where, &level, &index);
			_Hover(level, index);
			_EdgeScroll(where);
			return;
		}
		case kMenuAbandoned:
			_Finish(nullptr);
			return;
		case B_KEY_DOWN:
			if (!fFinished)
				_Key(message);
			return;
		case B_KEY_UP:
		case B_MODIFIERS_CHANGED:
			return;
	}
	BWindow::DispatchMessage(message, handler);
}

// #pragma mark - the state machine

void
MenuTracker::_Begin()
{
	// Taken before anything opens, so that keys typed from now on reach this window.
	set_key_grab(BMessenger(this));
	if (fBar != nullptr) {
		_SwitchBarItem(fStartIndex, fKeyboard);
	} else {
		_Open(fPopUp, BRect(fWhere, fWhere), false);
		// A pop-up has no bar level, so an empty stack means that _Open() refused. Finishing wakes
		// whoever waits.
		if (fLevels.empty()) {
			_Finish(nullptr);
			return;
		}
	}
	_CheckButtons();
}

// The release of the opening press may have come before a menu window held
// the pointer, and gone to a window that is busy (a pop-up run from its
// MouseDown): what the buttons are now tells.
void
MenuTracker::_CheckButtons()
{
	if (!fPressed || fFinished)
		return;
	InputState input = display_backend()->CurrentInput();
	if (input.buttons == 0)
		_Pointer(B_MOUSE_UP, input.where, 0);
}

void
MenuTracker::_Pointer(uint32 what, BPoint where, uint32 buttons)
{
	int32 level;
	int32 index;
	_HitTest(where, &level, &index);
	switch (what) {
		case B_MOUSE_MOVED:
			if (fPressed && buttons == 0) {
				// A release we did not hear of.
				_Release(level, index, where);
				return;
			}
			// After opening by key, a pointer that moves elsewhere on the screen must not clear
			// the keyboard's highlight.
			if (fKeyboard && fPressed == false && level < 0)
				return;
			_Hover(level, index);
			_EdgeScroll(where);
			return;

		case B_MOUSE_DOWN:
			// A second button pressed while one is down does not count.
			if (fPressed)
				return;
			fPressed = true;
			fKeyboard = false;
			if (level < 0) {
				// A click outside every menu closes them all.
				_Finish(nullptr);
				return;
			}
			if (fBar != nullptr && level == 0 && index >= 0 && index == fLevels[0].selected
				&& fLevels.size() > 1) {
				// Another click on the open title closes it.
				_Finish(nullptr);
				return;
			}
			_Hover(level, index);
			return;

		case B_MOUSE_UP:
			// The release counts when the last button goes up.
			if (buttons == 0 && fPressed)
				_Release(level, index, where);
			return;
	}
}

// Serves both ways of using a menu: press, drag and release on an item, or click to open and click
// again to choose. fInitialPress tells the first release from later ones.
void
MenuTracker::_Release(int32 level, int32 index, BPoint where)
{
	fPressed = false;
	BMenuItem* item = _ItemAt(level, index);
	bool choosable = item != nullptr && _IsChoosable(item);
	if (fInitialPress) {
		fInitialPress = false;
		if (choosable) {
			_Finish(item);
			return;
		}
		// The opening click: the menu stays for another one.
		bool stays = level >= 0 || (fHasClickToOpen && fClickToOpen.Contains(where));
		// A pop-up without a click rectangle goes by time: with a click speed of 500000, a release
		// after 200000 keeps it open even off the menu, one after 900000 off the menu closes it.
		if (!fHasClickToOpen && fPopUp != nullptr) {
			bigtime_t speed;
			get_click_speed(&speed);
			stays = stays || system_time() - fStart < speed;
		}
		if (!stays)
			_Finish(nullptr);
		return;
	}
	// A later release on a separator, a disabled item or a gap leaves the menus open.
	if (choosable)
		_Finish(item);
	else if (level < 0)
		_Finish(nullptr);
}

// Gives level -1 off every menu, and index -1 when the pointer is on a menu but on no item.
void
MenuTracker::_HitTest(BPoint where, int32* level, int32* index)
{
	*level = -1;
	*index = -1;
	// The deepest menu is tried first, since a submenu can overlap its parent.
	for (int32 i = (int32)fLevels.size() - 1; i >= 0; i--) {
		Level& candidate = fLevels[(size_t)i];
		if (!candidate.frame.Contains(where))
			continue;
		*level = i;
		// The bar is tested against the copied frames. A menu's point is converted to its scrolled
		// content: with the frame's top at 100 and scroll 40, y 110 becomes 50.
		if (candidate.window == nullptr) {
			for (size_t item = 0; item < fBarItems.size(); item++) {
				if (fBarItems[item].Contains(where))
					*index = (int32)item;
			}
		} else if (candidate.window->Lock()) {
			*index = candidate.menu->_ItemIndexAt(
				where - candidate.frame.LeftTop() + BPoint(0, candidate.scroll));
			candidate.window->Unlock();
		}
		return;
	}
}

BMenuItem*
MenuTracker::_ItemAt(int32 level, int32 index) const
{
	if (level < 0 || level >= (int32)fLevels.size())
		return nullptr;
	return fLevels[(size_t)level].menu->ItemAt(index);
}

// An item with a submenu can be chosen if it also carries a message; without one it just leads on.
bool
MenuTracker::_IsChoosable(BMenuItem* item) const
{
	if (item == nullptr || !item->IsEnabled() || dynamic_cast<BSeparatorItem*>(item) != nullptr)
		return false;
	return item->Submenu() == nullptr || item->Message() != nullptr;
}

// Wider than _IsChoosable(): an item that merely opens a submenu must be highlighted too.
bool
MenuTracker::_CanHighlight(BMenuItem* item) const
{
	return item != nullptr && item->IsEnabled() && dynamic_cast<BSeparatorItem*>(item) == nullptr;
}

void
MenuTracker::_Hover(int32 level, int32 index)
{
	int32 first = _FirstMenuLevel();
	if (level < 0) {
		// Off the menus: the deepest one loses its highlight, unless it
		// leads to an open submenu.
		int32 last = (int32)fLevels.size() - 1;
		if (last >= first && fLevels[(size_t)last].selected >= 0)
			_Select(last, -1);
		return;
	}
	bool bar = fLevels[(size_t)level].window == nullptr;
	if (bar) {
		// Between titles what is open stays open.
		if (index >= 0 && index != fLevels[0].selected)
			_SwitchBarItem(index, false);
		return;
	}
	BMenuItem* item = _ItemAt(level, index);
	// Separators and disabled items count as no item, so they clear the highlight and close an
	// open submenu.
	if (!_CanHighlight(item)) {
		item = nullptr;
		index = -1;
	}
	// Moving back to the item whose submenu is open keeps that submenu but closes what hangs from
	// it and clears its highlight. Any other item closes it.
	if ((int32)fLevels.size() > level + 1) {
		if (item == nullptr || item->Submenu() != fLevels[(size_t)level + 1].menu)
			_CloseFrom(level + 1);
		else {
			_CloseFrom(level + 2);
			_Select(level + 1, -1);
		}
	}
	_Select(level, index);
	if (item != nullptr && item->Submenu() != nullptr && (int32)fLevels.size() == level + 1) {
		// With the parent's top at 100 and scroll 40, an item at 60 lies at 120 on the screen. The
		// anchor is as wide as the menu, so the submenu opens at its edge. _Open() may move the
		// storage of fLevels, so parent must not be used after it.
		const Level& parent = fLevels[(size_t)level];
		BRect itemFrame
			= item->Frame().OffsetByCopy(parent.frame.left, parent.frame.top - parent.scroll);
		_Open(item->Submenu(),
			BRect(parent.frame.left, itemFrame.top, parent.frame.right, itemFrame.bottom), false);
	}
}

void
MenuTracker::_SwitchBarItem(int32 index, bool keyboard)
{
	int32 count = (int32)fBarItems.size();
	if (count == 0)
		return;
	// Wraps at both ends: with 5 titles, -1 becomes 4 and 5 becomes 0.
	index = (index % count + count) % count;
	_CloseFrom(1);
	BMenuItem* item = fBar->ItemAt(index);
	// The title is highlighted even if it is disabled or has no submenu, so the arrow keys can
	// pass over it.
	_Select(0, index);
	if (item == nullptr || !item->IsEnabled() || item->Submenu() == nullptr)
		return;
	if (_Open(item->Submenu(), fBarItems[(size_t)index], true) && keyboard)
		_MoveSelection(1, 1);
}

// #pragma mark - keyboard

int32
MenuTracker::_KeyboardLevel() const
{
	// Keys go to the deepest menu with a highlight. A submenu that the pointer opened has none
	// yet, so its parent keeps them. Without a highlight the deepest menu gets them; -1 means that
	// none is open.
	int32 first = _FirstMenuLevel();
	for (int32 i = (int32)fLevels.size() - 1; i >= first; i--) {
		if (fLevels[(size_t)i].selected >= 0)
			return i;
	}
	return (int32)fLevels.size() > first ? (int32)fLevels.size() - 1 : -1;
}

void
MenuTracker::_MoveSelection(int32 level, int32 direction)
{
	if (level < 0 || level >= (int32)fLevels.size())
		return;
	BMenu* menu = fLevels[(size_t)level].menu;
	int32 count = menu->CountItems();
	int32 start = fLevels[(size_t)level].selected;
	// Starts just outside the list, so that the first step down lands on item 0 and the first step
	// up on the last one.
	if (start < 0)
		start = direction > 0 ? -1 : count;
	for (int32 step = 1; step <= count; step++) {
		// Wraps round and tries each item once, ending at the current one, so a menu with nothing
		// to highlight ends the loop without a change.
		int32 index = ((start + direction * step) % count + count) % count;
		if (_CanHighlight(menu->ItemAt(index))) {
			_CloseFrom(level + 1);
			_Select(level, index);
			_ScrollIntoView(level, index);
			return;
		}
	}
}

void
MenuTracker::_Key(BMessage* message)
{
	const char* bytes = message->FindString("bytes");
	uint32 mods = (uint32)message->GetInt32("modifiers", 0);
	// Shortcuts wait until the menus are closed.
	if (bytes == nullptr || bytes[0] == '\0' || (mods & B_COMMAND_KEY) != 0)
		return;
	// From here on a pointer off the menus leaves the highlight alone, until the next mouse press.
	fKeyboard = true;
	int32 level = _KeyboardLevel();
	int32 first = _FirstMenuLevel();
	BMenuItem* selected = level >= 0 ? _ItemAt(level, fLevels[(size_t)level].selected) : nullptr;
	switch ((uint8)bytes[0]) {
		case B_ESCAPE:
			_Finish(nullptr);
			return;
		case B_UP_ARROW:
		case B_DOWN_ARROW:
			_MoveSelection(level, bytes[0] == B_DOWN_ARROW ? 1 : -1);
			return;
		case B_RIGHT_ARROW:
			// _Hover() opens the submenu if it is not open yet; then its first usable item is
			// selected. On a plain item the key goes to the next title.
			if (selected != nullptr && selected->Submenu() != nullptr && selected->IsEnabled()) {
				if ((int32)fLevels.size() == level + 1)
					_Hover(level, fLevels[(size_t)level].selected);
				_MoveSelection(level + 1, 1);
			} else if (fBar != nullptr) {
				_SwitchBarItem(fLevels[0].selected + 1, true);
			}
			return;
		case B_LEFT_ARROW:
			// Closing a submenu leaves the highlight on the item that led to it. In the first menu
			// the key goes to the previous title.
			if (level > first)
				_CloseFrom(level);
			else if (fBar != nullptr)
				_SwitchBarItem(fLevels[0].selected - 1, true);
			return;
		case B_ENTER:
		case B_SPACE:
			// With no menu open, Enter and Space apply to the highlighted title itself.
			if (level < 0 && fBar != nullptr)
				selected = fBar->ItemAt(fLevels[0].selected);
			if (_IsChoosable(selected)) {
				_Finish(selected);
			} else if (selected != nullptr && selected->Submenu() != nullptr && level >= 0) {
				if ((int32)fLevels.size() == level + 1)
					_Hover(level, fLevels[(size_t)level].selected);
				_MoveSelection(level + 1, 1);
			}
			return;
	}
	// A letter moves to the next item that starts with it.
	if (level < 0 || bytes[1] != '\0' || !isprint((uint8)bytes[0]))
		return;
	BMenu* menu = fLevels[(size_t)level].menu;
	int32 count = menu->CountItems();
	int32 start = fLevels[(size_t)level].selected;
	// Starts after the current item, so pressing the letter again walks through the matches: from
	// item 2 of 4 the order is 3, 0, 1, 2.
	for (int32 step = 1; step <= count; step++) {
		int32 index = ((start + step) % count + count) % count;
		BMenuItem* item = menu->ItemAt(index);
		if (_CanHighlight(item)
			&& tolower((uint8)item->Label()[0]) == tolower((uint8)bytes[0])) {
			_CloseFrom(level + 1);
			_Select(level, index);
			_ScrollIntoView(level, index);
			return;
		}
	}
}

// #pragma mark - menus

void
MenuTracker::_Select(int32 level, int32 index)
{
	Level& target = fLevels[(size_t)level];
	if (target.selected == index)
		return;
	target.selected = index;
	if (target.window == nullptr) {
		// The bar lives in another window, so it is told by message. The zero timeout keeps the
		// tracker from waiting on a full queue.
		BMessage highlight(kMenuBarHighlight);
		highlight.AddInt32("index", index);
		fBarMessenger.SendMessage(&highlight, (BHandler*)nullptr, 0);
		return;
	}
	if (target.window->Lock()) {
		target.menu->_Select(index);
		target.window->Unlock();
	}
}

bool
MenuTracker::_Open(BMenu* menu, BRect anchor, bool below)
{
	// A menu that already has a window cannot be added to a second one. On false, nothing was
	// pushed.
	if (menu == nullptr || menu->Window() != nullptr)
		return false;
	MenuWindow* window = new MenuWindow(menu->Name(), BMessenger(this));
	// The menu may rebuild itself here, on this thread.
	window->AddChild(menu);
	menu->_LayoutIfNeeded();
	float width = menu->fWidth;
	float height = menu->fHeight;
	menu->MoveTo(0, 0);
	menu->ResizeTo(width, height);
	menu->ScrollTo(0, 0);

	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	// Taller than the screen: the window shows part of the menu, which
	// scrolls in it.
	float contentHeight = height;
	// The full height stays in contentHeight, and the difference is what _Scroll() can move
	// through.
	height = std::min(height, screen.Height());
	BPoint leftTop;
	if (below) {
		// Under a title, from its left edge.
		leftTop = BPoint(anchor.left, anchor.bottom + 1);
	} else if (anchor.Width() == 0 && anchor.Height() == 0) {
		// A pop-up menu at its point.
		leftTop = anchor.LeftTop();
	} else {
		// A submenu beside its item, its first item level with it; on the
		// other side when there is no room.
		leftTop = BPoint(anchor.right + 1, anchor.top - 2);
		// With the screen's right edge at 1023, a menu 200 wide beside an anchor from 700 to 900
		// would end at 1101, so it goes to 499 instead.
		if (leftTop.x + width > screen.right)
			leftTop.x = anchor.left - width - 1;
	}
	// Keeps the menu on the screen. The left and top limits are applied last, so they win if the
	// menu is too large.
	leftTop.x = std::max(screen.left, std::min(leftTop.x, screen.right - width));
	leftTop.y = std::max(screen.top, std::min(leftTop.y, screen.bottom - height));
	window->MoveTo(leftTop);
	window->ResizeTo(width, height);

	Level level;
	level.menu = menu;
	level.window = window;
	// The computed frame is kept here so that hit tests can read it without locking the window.
	level.frame = BRect(leftTop.x, leftTop.y, leftTop.x + width, leftTop.y + height);
	level.contentHeight = contentHeight;
	fLevels.push_back(level);
	window->Show();
	// The first menu holds the pointer, so that clicks outside close it.
	if ((int32)fLevels.size() - 1 == _FirstMenuLevel())
		_SetGrab(window, true);
	return true;
}

// True means that the position really changed. _EdgeScroll() relies on this to stop its timer at
// either end.
bool
MenuTracker::_Scroll(int32 level, float dy)
{
	Level& target = fLevels[(size_t)level];
	if (target.window == nullptr)
		return false;
	// A content height of 1200 in a frame of 767 can scroll by at most 433; a menu that fits gives
	// 0.
	float most = std::max(0.0f, target.contentHeight - target.frame.Height());
	float scroll = std::max(0.0f, std::min(most, target.scroll + dy));
	if (scroll == target.scroll)
		return false;
	target.scroll = scroll;
	if (target.window->Lock()) {
		target.menu->ScrollTo(0, scroll);
		target.window->Unlock();
	}
	// What hangs from it no longer sits beside its item.
	_CloseFrom(level + 1);
	return true;
}

void
MenuTracker::_ScrollIntoView(int32 level, int32 index)
{
	BMenuItem* item = _ItemAt(level, index);
	if (item == nullptr)
		return;
	const Level& target = fLevels[(size_t)level];
	BRect frame = item->Frame();
	float visible = target.frame.Height();
	// Moves no further than needed: with scroll 100 and 300 visible, an item that ends at 410
	// scrolls by 10.
	if (frame.top < target.scroll)
		_Scroll(level, frame.top - target.scroll);
	else if (frame.bottom > target.scroll + visible)
		_Scroll(level, frame.bottom - (target.scroll + visible));
}

// Takes one step if the pointer is near the top or bottom edge of a menu taller than its window,
// and starts or stops the timer to match.
void
MenuTracker::_EdgeScroll(BPoint where)
{
	float dy = 0;
	int32 level = -1;
	for (int32 i = (int32)fLevels.size() - 1; i >= 0; i--) {
		const Level& candidate = fLevels[(size_t)i];
		if (candidate.window == nullptr || !candidate.frame.Contains(where)
			|| candidate.contentHeight <= candidate.frame.Height())
			continue;
		if (where.y < candidate.frame.top + kScrollZone)
			dy = -kScrollStep;
		else if (where.y > candidate.frame.bottom - kScrollZone)
			dy = kScrollStep;
		level = i;
		break;
	}
	// The runner is created at the first step and kept while steps succeed. Leaving the zone or
	// reaching the end deletes it below.
	if (level >= 0 && dy != 0 && _Scroll(level, dy)) {
		if (fScrollRunner == nullptr) {
			BMessage tick(kScrollTick);
			fScrollRunner = new BMessageRunner(BMessenger(this), &tick, kScrollInterval);
		}
		return;
	}
	delete fScrollRunner;
	fScrollRunner = nullptr;
}

void
MenuTracker::_CloseFrom(int32 level)
{
	// The bar's own level is not a menu window and must stay while titles are switched.
	level = std::max(level, _FirstMenuLevel());
	while ((int32)fLevels.size() > level) {
		// A copy, since the entry is gone after pop_back().
		Level closing = fLevels.back();
		fLevels.pop_back();
		if (closing.window == nullptr)
			continue;
		if (!closing.window->Lock())
			continue;
		// The count after popping equals the index of the closed level, so this finds the menu
		// that _Open() gave the pointer.
		if ((int32)fLevels.size() == _FirstMenuLevel()) {
			if (NativeWindow* native = WindowAccess::Native(closing.window))
				native->SetPointerGrab(false);
		}
		closing.menu->_Select(-1);
		// A window deletes its remaining views when it quits, so the menu has to be taken out
		// first to survive for its next opening.
		closing.window->RemoveChild(closing.menu);
		// Quit() is called with the window locked and ends that lock too, so no Unlock() follows.
		closing.window->Quit();
	}
}

void
MenuTracker::_Finish(BMenuItem* chosen, bool quit)
{
	if (fFinished)
		return;
	// Set first, so that a later call, such as the one from the destructor, does nothing.
	fFinished = true;
	delete fScrollRunner;
	fScrollRunner = nullptr;
	set_key_grab(BMessenger());
	// This detaches the menus without deleting them, so chosen stays valid for the steps below.
	_CloseFrom(_FirstMenuLevel());
	fLevels.clear();
	// Free for the next opening before anyone hears of the end: an opening
	// asked for at once (F10 again) would otherwise be refused.
	_Unclaim();
	if (fBar != nullptr) {
		if (fWaiter) {
			release_sem(fWaiter->sem);
			fWaiter.reset();
		}
		BMessage ended(kMenuBarEnded);
		if (chosen != nullptr)
			ended.AddPointer("item", chosen);
		fBarMessenger.SendMessage(&ended, (BHandler*)nullptr, kEndedTimeout);
	} else if (fPopUp != nullptr) {
		// Nobody waits for an asynchronous pop-up, so the item is marked and invoked here, on the
		// tracker's thread. Otherwise the waiter gets the choice and acts on it.
		if (fAsync) {
			if (chosen != nullptr) {
				if (fPopUp->IsRadioMode())
					chosen->SetMarked(true);
				if (fDeliver)
					chosen->Invoke();
			}
			// Comes after Invoke(), because deleting the menu deletes its items, chosen among
			// them.
			if (fPopUp->AsyncAutoDestruct())
				delete fPopUp;
			fPopUp = nullptr;
		} else if (fWaiter) {
			// Written before the semaphore is released, so the waiting thread finds the result
			// when it wakes.
			fWaiter->result = chosen;
			leave_modal_wait(fWaiter->modalToken);
			release_sem(fWaiter->sem);
			fWaiter.reset();
		}
	}
	// Must stay last: called from the window's own thread, Quit() deletes the tracker and does not
	// return.
	if (quit)
		Quit();
}

}  // namespace BPrivate
