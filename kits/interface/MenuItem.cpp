/*
 * Keeps one menu entry's state, sends its message and paints it with the drawing calls of the menu
 * that holds it. Setters return early when nothing changes; otherwise they go through _Changed,
 * which asks the menu for a new layout or only a redraw. IsEnabled gates both Invoke and the
 * highlight, so what looks disabled also sends nothing. Without a menu the state can still be set,
 * but nothing is drawn and no default target is found.
 */
#include "MenuItem.h"

#include <cctype>
#include <cmath>

#include "Menu.h"
#include "MenuBar.h"
#include "Message.h"
#include "PopUpMenu.h"
#include "Window.h"

namespace {

// Column geometry shared with BMenu's layout.
const float kCheckLeft = 4.0f;
const float kArrowWidth = 5.0f;

const rgb_color kText = {0, 0, 0, 255};

rgb_color
_Background(bool highlighted)
{
	return ui_color(highlighted ? B_MENU_SELECTION_BACKGROUND_COLOR : B_MENU_BACKGROUND_COLOR);
}

}  // namespace

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	: fLabel(label ? label : ""),
	  fShortcut(shortcut),
	  fModifiers(modifiers)
{
	SetMessage(message);
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
	: fSubmenu(submenu)
{
	SetMessage(message);
	if (submenu != nullptr) {
		fLabel = submenu->Name() ? submenu->Name() : "";
		// The back link lets the submenu reach this item. The name taken above is only a fallback:
		// a marked item's label replaces it when the submenu takes its label from the marked item.
		submenu->_SetSuperitem(this);
		if (submenu->IsLabelFromMarked()) {
			if (BMenuItem* marked = submenu->FindMarked())
				fLabel = marked->Label();
		}
	}
}

BMenuItem::~BMenuItem()
{
	// Leaves the menu first, so that it does not keep a pointer to a deleted item.
	if (fMenu != nullptr)
		fMenu->RemoveItem(this);
	delete fSubmenu;
}

// #pragma mark - state

void
BMenuItem::SetLabel(const char* label)
{
	std::string text = label ? label : "";
	if (text == fLabel)
		return;
	fLabel = text;
	_Changed(true);
}

void
BMenuItem::SetEnabled(bool enabled)
{
	if (fEnabled == enabled)
		return;
	fEnabled = enabled;
	_Changed(false);
}

bool
BMenuItem::IsEnabled() const
{
	if (!fEnabled)
		return false;
	// Reads the submenu's own flag only; the menus above are covered by the check of fMenu below.
	if (fSubmenu != nullptr && !fSubmenu->fEnabled)
		return false;
	return fMenu == nullptr || fMenu->IsEnabled();
}

void
BMenuItem::SetMarked(bool marked)
{
	if (fMarked == marked)
		return;
	// Set before the menu is told, which happens for unmarking as well as marking.
	fMarked = marked;
	_Changed(false);
	if (fMenu != nullptr)
		fMenu->_ItemMarked(this);
}

void
BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	if (fShortcut == shortcut && fModifiers == modifiers)
		return;
	fShortcut = shortcut;
	fModifiers = modifiers;
	_Changed(true);
}

char
BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

BPoint
BMenuItem::ContentLocation() const
{
	if (fMenu != nullptr && fMenu->Layout() == B_ITEMS_IN_ROW) {
		// Titles sit in the middle of the bar.
		font_height metrics;
		fMenu->GetFontHeight(&metrics);
		float text = ceilf(metrics.ascent + metrics.descent + metrics.leading);
		// With a frame height of 19 (20 pixel rows) and text 15 high, (19 + 1 - 15) / 2 = 2.5
		// rounds down, so the text starts 2 pixels below the top.
		return BPoint(fFrame.left + 8, fFrame.top + floorf((fFrame.Height() + 1 - text) / 2));
	}
	return BPoint(fFrame.left + 16, fFrame.top + 2);
}

void
BMenuItem::_Changed(bool geometry)
{
	if (fMenu == nullptr)
		return;
	if (geometry) {
		fMenu->_ItemsChanged();
	} else {
		fMenu->Invalidate(fFrame);
		// The shortcut's state counts when it is pressed; only its key is
		// installed.
	}
}

void
BMenuItem::_Select(bool selected)
{
	if (fSelected == selected)
		return;
	// Changed before Highlight runs, because Draw picks the background from it.
	fSelected = selected;
	Highlight(selected);
}

// #pragma mark - invoking

BMessenger
BMenuItem::_DefaultTarget() const
{
	// Climbs to the outermost menu, since a submenu's item reports to whatever holds the whole
	// chain. A pop-up's recorded target wins over the window the root is attached to; with
	// neither, the messenger returned is invalid.
	BMenu* root = fMenu;
	while (root != nullptr && root->Supermenu() != nullptr)
		root = root->Supermenu();
	if (root == nullptr)
		return BMessenger();
	if (BPopUpMenu* popUp = dynamic_cast<BPopUpMenu*>(root); popUp != nullptr
		&& popUp->fDefaultTarget.IsValid())
		return popUp->fDefaultTarget;
	if (BWindow* window = root->Window())
		return BMessenger(window);
	return BMessenger();
}

status_t
BMenuItem::Invoke(BMessage* message)
{
	if (!IsEnabled())
		return B_NOT_ALLOWED;
	if (message == nullptr)
		message = Message();
	if (message == nullptr)
		return B_BAD_VALUE;
	// The extra fields go into a copy, so the item's own message does not gather another "when",
	// "source" and "index" with each choice. A message passed by the caller is left unchanged too.
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	// An item outside a menu reports index -1.
	copy.AddInt32("index", fMenu != nullptr ? fMenu->IndexOf(this) : -1);
	BMessenger target = Messenger();
	if (!target.IsValid())
		target = _DefaultTarget();
	if (!target.IsValid())
		return B_BAD_HANDLER;
	return target.SendMessage(&copy, HandlerForReply(), Timeout());
}

// #pragma mark - drawing

void
BMenuItem::GetContentSize(float* width, float* height)
{
	BFont font(be_plain_font);
	if (fMenu != nullptr)
		fMenu->GetFont(&font);
	font_height metrics;
	font.GetHeight(&metrics);
	if (width != nullptr)
		*width = ceilf(font.StringWidth(fLabel.c_str()));
	if (height != nullptr)
		*height = ceilf(metrics.ascent + metrics.descent + metrics.leading);
}

void
BMenuItem::DrawContent()
{
	if (fMenu != nullptr)
		fMenu->DrawString(fLabel.c_str());
}

void
BMenuItem::Highlight(bool)
{
	if (fMenu != nullptr)
		fMenu->Invalidate(fFrame);
}

std::string
BMenuItem::_ShortcutLabel() const
{
	if (fShortcut == 0)
		return std::string();
	// The Command key is implied in every shortcut and shown as Ctrl, which is why B_CONTROL_KEY
	// appears as Alt. The character 's' with B_SHIFT_KEY gives "Ctrl+Shift+S".
	std::string label = "Ctrl+";
	if (fModifiers & B_CONTROL_KEY)
		label += "Alt+";
	if (fModifiers & B_OPTION_KEY)
		label += "Super+";
	if (fModifiers & B_SHIFT_KEY)
		label += "Shift+";
	switch ((uint8)fShortcut) {
		case B_UP_ARROW:
			return label + "Up";
		case B_DOWN_ARROW:
			return label + "Down";
		case B_LEFT_ARROW:
			return label + "Left";
		case B_RIGHT_ARROW:
			return label + "Right";
		case B_ENTER:
			return label + "Enter";
		case B_TAB:
			return label + "Tab";
		case B_SPACE:
			return label + "Space";
		case B_ESCAPE:
			return label + "Esc";
		case B_DELETE:
			return label + "Delete";
		case B_BACKSPACE:
			return label + "Backspace";
		case B_HOME:
			return label + "Home";
		case B_END:
			return label + "End";
		case B_PAGE_UP:
			return label + "Page Up";
		case B_PAGE_DOWN:
			return label + "Page Down";
	}
	// The cast keeps the argument valid for toupper where char is signed and the character is
	// above 127.
	label += (char)toupper((unsigned char)fShortcut);
	return label;
}

void
BMenuItem::Draw()
{
	BMenu* menu = fMenu;
	if (menu == nullptr)
		return;
	bool enabled = IsEnabled();
	// A disabled item may be selected, but it is never painted as highlighted.
	bool highlighted = fSelected && enabled;
	rgb_color background = _Background(highlighted);
	rgb_color text = enabled ? kText
							 : tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT);

	menu->SetDrawingMode(B_OP_COPY);
	menu->SetLowColor(background);
	if (highlighted) {
		menu->SetHighColor(background);
		menu->FillRect(fFrame);
	}
	menu->SetHighColor(text);

	font_height metrics;
	menu->GetFontHeight(&metrics);
	float ascent = ceilf(metrics.ascent);
	bool row = menu->Layout() == B_ITEMS_IN_ROW;

	if (fMarked && !row) {
		// A check mark in the margin, centred on the label's middle.
		float middle = floorf(fFrame.top + (fFrame.Height()) / 2);
		float left = fFrame.left + kCheckLeft;
		menu->SetPenSize(1);
		// Two passes one pixel apart make the mark thicker. With left 4 and middle 9 the first
		// runs (4, 8) to (6, 10) to (11, 5), which stays clear of the content at 16.
		for (int32 i = 0; i < 2; i++) {
			menu->StrokeLine(BPoint(left, middle - 1 + i), BPoint(left + 2, middle + 1 + i));
			menu->StrokeLine(BPoint(left + 2, middle + 1 + i), BPoint(left + 7, middle - 4 + i));
		}
	}

	BPoint content = ContentLocation();
	menu->MovePenTo(content.x, content.y + ascent);
	// Confines what an overridden DrawContent does to the drawing state, so it does not leak into
	// the arrow or shortcut drawn next.
	menu->PushState();
	DrawContent();
	menu->PopState();

	// Titles in a bar show neither arrow nor shortcut.
	if (row)
		return;
	menu->SetHighColor(text);
	menu->SetLowColor(background);
	float baseline = content.y + ascent;
	if (fSubmenu != nullptr) {
		// A small triangle pointing right.
		float middle = floorf(fFrame.top + fFrame.Height() / 2);
		// With a frame ending at 100 the tip is at 94 and the base at 90. A submenu's arrow takes
		// the place of any shortcut text.
		float right = fFrame.right - 6;
		menu->FillTriangle(BPoint(right - kArrowWidth + 1, middle - 4), BPoint(right, middle),
			BPoint(right - kArrowWidth + 1, middle + 4));
	} else if (fShortcut != 0) {
		std::string label = _ShortcutLabel();
		BFont font;
		menu->GetFont(&font);
		float width = font.StringWidth(label.c_str());
		menu->DrawString(label.c_str(), BPoint(fFrame.right - 8 - width, baseline));
	}
}
