#pragma once

#include "Control.h"

// A round button left of its label. Of the radio buttons that share a parent
// one is on: turning one on (by a click, by Space or Enter, or by SetValue)
// turns its sibling radio buttons off. A click invokes.
class BRadioButton : public BControl {
public:
	BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BRadioButton() override;

	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;

	void SetValue(int32 value) override;
	void GetPreferredSize(float* width, float* height) override;

private:
	void _TurnOffSiblings();
};
