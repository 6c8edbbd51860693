/*
 * Opens the menus of a bar from a click or a key and invokes the item chosen. An opening runs on a
 * thread of its own: _Start launches it and keeps its messenger in fTracker, pointer events are
 * forwarded to it, and it reports highlights and its end by messages that MessageReceived handles
 * on the window's thread. A valid fTracker therefore means that an opening is running, and a
 * second one is refused. Shortcuts sit in the window as messages back to the bar, which looks the
 * item up when one arrives. With fWindowBar off the bar is just a menu field's button, without
 * shortcuts, F10 or window hooks.
 */
#include "MenuBar.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "MenuField.h"
#include "MenuItem.h"
#include "Message.h"
#include "MessageFilter.h"
#include "String.h"
#include "Window.h"
#include "private/MenuTracker.h"

using BPrivate::MenuTracker;

namespace {

// The modifiers that tell two shortcuts on the same key apart. Command is left out because every
// item shortcut implies it; masking with this also drops lock key bits.
const uint32 kShortcutModifiers = B_SHIFT_KEY | B_CONTROL_KEY | B_OPTION_KEY;
// How long a bar that goes waits for its opening to close the menus (it may
// be rebuilding a menu, waiting for the application).
const bigtime_t kAbandonTimeout = 2000000;

// F10 opens the window's menu bar, as on the desktop.
class MenuKeyFilter : public BMessageFilter {
public:
	explicit MenuKeyFilter(BMenuBar* bar)
		: BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, B_KEY_DOWN),
		  fBar(bar)
	{
	}

	filter_result Filter(BMessage* message, BHandler**) override
	{
		// Function keys share the byte B_FUNCTION_KEY, so the key code has to tell F10 from the
		// rest. F10 with Shift, Control, Option or Command is dispatched as usual.
		const char* bytes = message->FindString("bytes");
		uint32 mods = (uint32)message->GetInt32("modifiers", 0);
		if (bytes == nullptr || bytes[0] != B_FUNCTION_KEY
			|| message->GetInt32("key", 0) != B_F10_KEY
			|| (mods & (kShortcutModifiers | B_COMMAND_KEY)) != 0)
			return B_DISPATCH_MESSAGE;
		// A held F10 is swallowed, so repeats neither open the bar again nor reach the focus view.
		if (message->HasInt32("be:key_repeat"))
			return B_SKIP_MESSAGE;
		fBar->StartMenuBar(0);
		return B_SKIP_MESSAGE;
	}

private:
	// Not owned. The bar removes the filter in DetachedFromWindow, before it leaves the window.
	BMenuBar* fBar;
};

}  // namespace

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
	bool resizeToFit)
	: BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout),
	  fResizeToFit(resizeToFit)
{
}

BMenuBar::~BMenuBar() = default;

void
BMenuBar::AttachedToWindow()
{
	BMenu::AttachedToWindow();
	if (fResizeToFit) {
		float width;
		float height;
		GetPreferredSize(&width, &height);
		// A row keeps the width it was given and takes just the height; a column takes both.
		if (Layout() == B_ITEMS_IN_ROW)
			ResizeTo(Bounds().Width(), height);
		else
			ResizeTo(width, height);
	}
	if (fWindowBar) {
		fKeyFilter = new MenuKeyFilter(this);
		Window()->AddCommonFilter(fKeyFilter);
		_InstallShortcuts();
	}
}

void
BMenuBar::DetachedFromWindow()
{
	// The opening must be over before the bar and its menus go: it closes
	// them on its own thread.
	if (fTracker.IsValid()) {
		BMessage abandoned(BPrivate::kMenuAbandoned);
		// The timeout of 0 means that sending does not wait for room in the opening's queue; the
		// waiting is done on the semaphore below.
		fTracker.SendMessage(&abandoned, (BHandler*)nullptr, 0);
		if (fTrackerDone) {
			status_t status;
			do {
				// A signal can interrupt the wait, which then starts again with the full timeout.
				status = acquire_sem_etc(fTrackerDone->sem, 1, B_RELATIVE_TIMEOUT,
					kAbandonTimeout);
			} while (status == B_INTERRUPTED);
		}
		fTracker = BMessenger();
		fTrackerDone.reset();
		fOpenIndex = -1;
	}
	if (fKeyFilter != nullptr) {
		// Taken out before it is deleted, or the window would keep a pointer to a dead filter.
		Window()->RemoveCommonFilter(fKeyFilter);
		delete fKeyFilter;
		fKeyFilter = nullptr;
	}
	// Has to run while Window() still answers: without a window _RemoveShortcuts can only forget
	// its list.
	_RemoveShortcuts();
	BMenu::DetachedFromWindow();
}

void
BMenuBar::GetPreferredSize(float* width, float* height)
{
	BMenu::GetPreferredSize(width, height);
}

// #pragma mark - drawing

void
BMenuBar::Draw(BRect update)
{
	_Layout();
	if (!fWindowBar) {
		_DrawFieldButton();
		return;
	}
	BMenu::Draw(update);
	if (Layout() != B_ITEMS_IN_ROW)
		return;
	// A raised strip: light along the top, a shadow along the bottom.
	BRect bounds = Bounds();
	SetDrawingMode(B_OP_COPY);
	SetPenSize(1);
	SetHighColor(255, 255, 255);
	StrokeLine(bounds.LeftTop(), bounds.RightTop());
	SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_2_TINT));
	StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
}

void
BMenuBar::_DrawFieldButton()
{
	// A raised button with the item's label and an arrow pointing down.
	BRect bounds = Bounds();
	BMenuItem* item = ItemAt(0);
	bool enabled = IsEnabled() && (item == nullptr || item->IsEnabled());
	// A disabled button is never drawn as open, even if its index is still set.
	bool open = fOpenIndex == 0 && enabled;
	rgb_color face = ui_color(open ? B_MENU_SELECTION_BACKGROUND_COLOR : B_MENU_BACKGROUND_COLOR);
	rgb_color text = enabled ? ui_color(B_MENU_ITEM_TEXT_COLOR)
							 : tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT);
	SetDrawingMode(B_OP_COPY);
	SetPenSize(1);
	SetHighColor(face);
	FillRect(bounds);
	SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_2_TINT));
	StrokeRect(bounds);
	BRect inner = bounds.InsetByCopy(1, 1);
	// Bounds less than 2 wide or high leave no room for the bevel inside the border.
	if (inner.IsValid()) {
		SetHighColor(open ? tint_color(face, B_DARKEN_1_TINT) : make_color(255, 255, 255));
		StrokeLine(inner.LeftBottom(), inner.LeftTop());
		// The one-point StrokeLine goes on from where the last line ended. The light edge runs up
		// the left side and along the top; the shadow starts one pixel lower and leaves the corner
		// to it. An open button has its upper edge darkened too, so it looks pressed.
		StrokeLine(inner.RightTop());
		SetHighColor(tint_color(face, B_DARKEN_1_TINT));
		StrokeLine(BPoint(inner.right, inner.top + 1), inner.RightBottom());
		StrokeLine(BPoint(inner.left + 1, inner.bottom));
	}
	// With bounds of 100 by 20, middle is 10 and arrowRight 94: the arrow spans x 88 to 94 and y 9
	// to 12, and the label must end by x 84.
	float middle = floorf(bounds.top + bounds.Height() / 2);
	float arrowRight = bounds.right - 6;
	SetHighColor(text);
	FillTriangle(BPoint(arrowRight - 6, middle - 1), BPoint(arrowRight, middle - 1),
		BPoint(arrowRight - 3, middle + 2));
	if (item == nullptr)
		return;
	font_height metrics;
	GetFontHeight(&metrics);
	BPoint content = item->ContentLocation();
	// A copy, so that truncating it leaves the item's own label whole.
	BString label(item->Label());
	BFont font;
	GetFont(&font);
	font.TruncateString(&label, B_TRUNCATE_END, std::max(0.0f, arrowRight - 10 - content.x));
	SetLowColor(face);
	DrawString(label.String(), BPoint(content.x, content.y + ceilf(metrics.ascent)));
}

// Lets the field fit the button to its item again. Does nothing for a bar whose parent is not a
// BMenuField.
void
BMenuBar::_FieldChanged()
{
	if (BMenuField* field = dynamic_cast<BMenuField*>(Parent()))
		field->_LayoutButton();
}

// #pragma mark - opening

void
BMenuBar::MouseDown(BPoint where)
{
	if (Window() == nullptr || fTracker.IsValid() || !IsEnabled())
		return;
	int32 index = _ItemIndexAt(where);
	if (index < 0)
		return;
	// The release may happen anywhere in the window.
	SetMouseEventMask(B_POINTER_EVENTS);
	_Start(index, false);
}

void
BMenuBar::MouseUp(BPoint where)
{
	_Forward(B_MOUSE_UP, where);
}

void
BMenuBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
	_Forward(B_MOUSE_MOVED, where);
}

void
BMenuBar::StartMenuBar(int32 index)
{
	if (Window() == nullptr || fTracker.IsValid() || !IsEnabled() || ItemAt(index) == nullptr)
		return;
	_Start(index, true);
}

// Callers have checked that the bar is in a window and that no opening runs. MenusBeginning comes
// before the launch, so the window can prepare its menus, and a failed launch still gets its
// MenusEnded. The title is highlighted only after a launch that worked.
void
BMenuBar::_Start(int32 index, bool keyboard)
{
	if (fWindowBar)
		Window()->MenusBeginning();
	fTrackerDone = std::make_shared<BPrivate::MenuWaiter>();
	fTracker = MenuTracker::StartBar(this, index, keyboard, fTrackerDone);
	if (!fTracker.IsValid()) {
		fTrackerDone.reset();
		if (fWindowBar)
			Window()->MenusEnded();
		return;
	}
	_SetOpenIndex(index);
}

// Until a menu window holds the pointer the bar's window gets the events;
// they belong to the opening.
void
BMenuBar::_Forward(uint32 what, BPoint where)
{
	if (!fTracker.IsValid() || Window() == nullptr)
		return;
	BMessage* current = Window()->CurrentMessage();
	BMessage forward(BPrivate::kMenuPointer);
	forward.AddInt32("what", (int32)what);
	// Sent in screen coordinates, since the menus are in windows of their own where the bar's
	// coordinates mean nothing.
	forward.AddPoint("where", ConvertToScreen(where));
	forward.AddInt32("buttons", current != nullptr ? current->GetInt32("buttons", 0) : 0);
	fTracker.SendMessage(&forward, (BHandler*)nullptr, 0);
}

void
BMenuBar::_SetOpenIndex(int32 index)
{
	if (fOpenIndex == index)
		return;
	fOpenIndex = index;
	_Select(index);
}

void
BMenuBar::_Ended(BMenuItem* chosen)
{
	// The opening's state is cleared before any hook or item runs, so code called from MenusEnded
	// or by the invocation finds the bar closed and can open it again.
	fTracker = BMessenger();
	fTrackerDone.reset();
	_SetOpenIndex(-1);
	bool invoke = chosen != nullptr && _Contains(chosen) && chosen->IsEnabled();
	if (fWindowBar && Window() != nullptr) {
		Window()->MenusEnded();
		// Catches up with items that changed during the opening, when _ShortcutsChanged does not
		// install at once.
		_InstallShortcuts();
	}
	if (invoke) {
		// Marked before invoking, so the new mark is in place when the message goes out.
		if (chosen->Menu()->IsRadioMode())
			chosen->SetMarked(true);
		chosen->Invoke();
	}
}

// Climbs from the item's menu through the supermenus. For an item in a submenu of the first title
// it passes the submenu, then the title's menu, then reaches the bar: true. An item that is in no
// menu gives false.
bool
BMenuBar::_Contains(BMenuItem* item)
{
	for (BMenu* menu = item->Menu(); menu != nullptr; menu = menu->Supermenu()) {
		if (menu == this)
			return true;
	}
	return false;
}

void
BMenuBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case BPrivate::kMenuBarHighlight:
			// A highlight that arrives after the opening ended must not light a title again.
			if (fTracker.IsValid())
				_SetOpenIndex(message->GetInt32("index", -1));
			return;
		case BPrivate::kMenuBarEnded: {
			// Stays null when the message carries no item, which _Ended takes as nothing chosen.
			void* item = nullptr;
			message->FindPointer("item", &item);
			_Ended(static_cast<BMenuItem*>(item));
			return;
		}
		case BPrivate::kMenuBarSyncShortcuts:
			// Cleared before the items are read: a change that comes during the installation then
			// posts a new message instead of being lost.
			fSyncPosted = false;
			// An opening installs them again when it ends.
			if (!fTracker.IsValid())
				_InstallShortcuts();
			return;
		case BPrivate::kMenuShortcut:
			_InvokeShortcut((uint32)message->GetInt32("key", 0),
				(uint32)message->GetInt32("modifiers", 0));
			return;
	}
	BMenu::MessageReceived(message);
}

// #pragma mark - shortcuts

void
BMenuBar::_ShortcutsChanged()
{
	if (!fWindowBar || Window() == nullptr)
		return;
	// Menus rebuild themselves on the opening's thread: the window's own
	// thread installs the shortcuts.
	if (Window()->IsLocked() && !fTracker.IsValid()) {
		_InstallShortcuts();
		return;
	}
	// Only the caller that turns the flag on posts. Three changes in a row before the window gets
	// to the message cost one installation.
	if (!fSyncPosted.exchange(true)) {
		BMessage sync(BPrivate::kMenuBarSyncShortcuts);
		BMessenger(this).SendMessage(&sync, (BHandler*)nullptr, 0);
	}
}

namespace {

void
_CollectShortcuts(BMenu* menu, std::vector<std::pair<uint32, uint32>>* shortcuts)
{
	for (int32 i = 0; BMenuItem* item = menu->ItemAt(i); i++) {
		uint32 modifiers;
		char key = item->Shortcut(&modifiers);
		if (key != 0) {
			// Through uint8, as a char above 127 may be negative and would widen to a huge key. A
			// pair that is already listed is skipped, so the window gets it once.
			std::pair<uint32, uint32> shortcut((uint32)(uint8)key, modifiers & kShortcutModifiers);
			if (std::find(shortcuts->begin(), shortcuts->end(), shortcut) == shortcuts->end())
				shortcuts->push_back(shortcut);
		}
		if (item->Submenu() != nullptr)
			_CollectShortcuts(item->Submenu(), shortcuts);
	}
}

// Depth first, an item before its submenu, and the first match wins even if it is disabled. Case
// is ignored, so Shift counts only through the modifiers: 's' with Shift finds an item 'S' that
// has B_SHIFT_KEY, not a plain 'S'.
BMenuItem*
_FindShortcutItem(BMenu* menu, uint32 key, uint32 modifiers)
{
	for (int32 i = 0; BMenuItem* item = menu->ItemAt(i); i++) {
		uint32 itemModifiers;
		char itemKey = item->Shortcut(&itemModifiers);
		if (itemKey != 0 && tolower((uint8)itemKey) == tolower((int)key)
			&& (itemModifiers & kShortcutModifiers) == (modifiers & kShortcutModifiers))
			return item;
		if (item->Submenu() != nullptr) {
			if (BMenuItem* found = _FindShortcutItem(item->Submenu(), key, modifiers))
				return found;
		}
	}
	return nullptr;
}

}  // namespace

// Replaces the whole set rather than working out differences. The messages carry key and modifiers
// instead of an item pointer, so an item may be deleted while one is under way.
void
BMenuBar::_InstallShortcuts()
{
	BWindow* window = Window();
	if (!fWindowBar || window == nullptr)
		return;
	_RemoveShortcuts();
	std::vector<std::pair<uint32, uint32>> shortcuts;
	_CollectShortcuts(this, &shortcuts);
	for (const auto& [key, modifiers] : shortcuts) {
		BMessage* message = new BMessage(BPrivate::kMenuShortcut);
		message->AddInt32("key", (int32)key);
		message->AddInt32("modifiers", (int32)modifiers);
		window->AddShortcut(key, modifiers, message, this);
		fInstalled.push_back(std::make_pair(key, modifiers));
	}
}

void
BMenuBar::_RemoveShortcuts()
{
	BWindow* window = Window();
	if (window == nullptr) {
		fInstalled.clear();
		return;
	}
	BMessenger self(this);
	for (const auto& [key, modifiers] : fInstalled) {
		// Only ours: the window may have put its own in place since.
		BWindow::Shortcut* shortcut = window->_FindShortcut(key, modifiers);
		// Another menu bar's shortcut has the same message code, so the target is compared as
		// well.
		if (shortcut != nullptr && shortcut->message != nullptr
			&& shortcut->message->what == BPrivate::kMenuShortcut
			&& shortcut->kind == BWindow::Shortcut::kHandler && shortcut->target == self)
			window->RemoveShortcut(key, modifiers);
	}
	fInstalled.clear();
}

void
BMenuBar::_InvokeShortcut(uint32 key, uint32 modifiers)
{
	BMenuItem* item = _FindShortcutItem(this, key, modifiers);
	if (item == nullptr || !item->IsEnabled())
		return;
	// An item that merely opens a submenu has no message of its own to send.
	if (item->Submenu() != nullptr && item->Message() == nullptr)
		return;
	if (item->Menu()->IsRadioMode())
		item->SetMarked(true);
	item->Invoke();
}
