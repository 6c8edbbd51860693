#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Window.h"

class BInvoker;
class BView;

namespace BPrivate {
struct AlertWaiter;
class PanelButton;
}

enum alert_type {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT,
	B_IDEA_ALERT,
	B_WARNING_ALERT,
	B_STOP_ALERT,
};

enum button_width {
	B_WIDTH_AS_USUAL,
	B_WIDTH_FROM_WIDEST,
	B_WIDTH_FROM_LABEL,
};

enum button_spacing {
	B_EVEN_SPACING = 0,
	// The first button stands apart at the left.
	B_OFFSET_SPACING,
};

// A small modal window with a text, an icon for its type and up to three
// buttons, laid out left to right; the last one is the default (Enter) and
// a button labelled "Cancel" (or the only one) answers Escape. The alert
// deletes itself once a button is chosen.
class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button0,
		const char* button1 = nullptr, const char* button2 = nullptr,
		button_width width = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
	BAlert(const char* title, const char* text, const char* button0, const char* button1,
		const char* button2, button_width width, button_spacing spacing,
		alert_type type = B_INFO_ALERT);
	~BAlert() override;

	// The key that chooses the button, without Command.
	void SetShortcut(int32 index, char key);
	char Shortcut(int32 index) const;

	// Shows the alert and blocks the calling thread, whichever it is, until a
	// button is chosen; returns its index (-1 if the alert went away without
	// an answer). On a window's thread, that window draws what it had to draw
	// first and then waits with the rest of its messages.
	int32 Go();
	// Shows the alert and returns at once; the choice goes to the invoker
	// (its message with "which" = the index), which the alert deletes. A null
	// invoker: nobody hears of the choice.
	status_t Go(BInvoker* invoker);

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	int32 CountButtons() const { return (int32)fButtons.size(); }
	BView* ButtonAt(int32 index) const;
	alert_type Type() const { return fType; }

	// Where an alert of that size goes: centred, in the upper part of the screen.
	static BPoint AlertPosition(float width, float height);

private:
	void _Init(const char* text, const char* button0, const char* button1, const char* button2,
		button_width width, button_spacing spacing, alert_type type);
	void _Choose(int32 index);

	alert_type fType = B_INFO_ALERT;
	std::vector<BPrivate::PanelButton*> fButtons;  // owned by the window
	std::vector<char> fKeys;
	std::shared_ptr<BPrivate::AlertWaiter> fWaiter;  // while Go() waits
	BInvoker* fInvoker = nullptr;                    // owned
	bool fChosen = false;
};
