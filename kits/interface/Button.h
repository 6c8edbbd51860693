#pragma once

#include "Control.h"

// A push button. It looks pressed (and its value is B_CONTROL_ON) while the
// mouse is held down inside it, and invokes when released inside. Space and
// Enter push it when it has the focus; as its window's default button it
// takes Enter from the window and wears a dark ring.
class BButton : public BControl {
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BButton() override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;

	// Makes this button the window's default button, or stops it being that.
	// Before the button has a window it takes effect on attachment.
	virtual void MakeDefault(bool state);
	bool IsDefault() const;

	// The label's width plus margins; 24 pixels high with the plain font.
	void GetPreferredSize(float* width, float* height) override;

private:
	bool fWantsDefault = false;
};
