#pragma once

#include <string>

#include "View.h"

class BMenu;
class BMenuBar;
class BMenuItem;

// A label and a pop-up button that opens a menu. The button shows the
// menu's name, or, for a menu that takes its label from the marked item
// (a BPopUpMenu by default), the marked item's label; it is as wide as that
// label needs, within the field. Clicking it, or Space, Enter or the down
// arrow while the field has the focus, opens the menu below it.
class BMenuField : public BView {
public:
	// The field owns the menu. The divider (where the button starts) is 0
	// without a label, else half the width.
	BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BMenuField() override;

	// Takes the parent's view colour as view and low colour. Nothing else
	// depends on it: subclasses may do without it.
	void AttachedToWindow() override;
	// The label, aligned in the room left of the divider, and the focus
	// mark under the button.
	void Draw(BRect update) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void FrameResized(float newWidth, float newHeight) override;

	BMenu* Menu() const { return fMenu; }
	BMenuBar* MenuBar() const { return fMenuBar; }
	// The button's item, whose submenu is the menu.
	BMenuItem* MenuItem() const;

	virtual void SetLabel(const char* label);
	const char* Label() const { return fLabel.c_str(); }
	// A disabled field draws tinted and does not open.
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }
	virtual void SetAlignment(alignment label);
	alignment Alignment() const { return fAlignment; }
	virtual void SetDivider(float divider);
	float Divider() const { return fDivider; }

	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();

private:
	friend class BMenuBar;

	// Fits the button to its label and the field.
	void _LayoutButton();

	BMenu* fMenu;          // owned through the button's item
	BMenuBar* fMenuBar;    // a child view
	std::string fLabel;
	float fDivider;
	alignment fAlignment = B_ALIGN_LEFT;
	bool fEnabled = true;
};
