#pragma once

#include "Control.h"

// A box left of its label that a click (or Space and Enter with the focus)
// checks and unchecks; each change invokes. Value B_CONTROL_ON is checked.
class BCheckBox : public BControl {
public:
	BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BCheckBox() override;

	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;

	// The box, a gap and the label; at least 16 pixels high.
	void GetPreferredSize(float* width, float* height) override;

};
