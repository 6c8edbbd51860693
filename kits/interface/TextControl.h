#pragma once

#include "Control.h"

class BTextView;

namespace BPrivate {
class TextInput;
}

// A label and a one-line text field in a sunken white box, the box starting
// at the divider. The field is a real BTextView child (TextView()), so
// filters added to it see every key before it handles it. The control sends
// its message when Enter is pressed in the field and when the field loses
// the focus after its text changed; the modification message goes with
// every change the user makes. Its height follows the font.
class BTextControl : public BControl {
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
		BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;
	// A click beside the field gives it the focus.
	void MouseDown(BPoint where) override;
	void FrameResized(float newWidth, float newHeight) override;
	// The focus goes to the field.
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;
	// Disabled, the field cannot be typed into or selected and is grey.
	void SetEnabled(bool enabled) override;

	// Sends nothing.
	virtual void SetText(const char* text);
	const char* Text() const;
	BTextView* TextView() const;

	// Where the box starts, from the control's left; 0 leaves no room for
	// the label.
	void SetDivider(float position);
	float Divider() const { return fDivider; }
	void SetAlignment(alignment label, alignment text);
	void GetAlignment(alignment* label, alignment* text) const;

	void GetPreferredSize(float* width, float* height) override;

private:
	friend class BPrivate::TextInput;

	BRect _BoxFrame() const;
	void _LayoutField();
	void _UpdateFieldLook();

	BPrivate::TextInput* fField = nullptr;  // a child
	float fDivider;
	alignment fLabelAlignment = B_ALIGN_LEFT;
};
