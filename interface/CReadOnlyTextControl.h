#pragma once

#include "TextControl.h"

// A text field that shows a value which cannot be edited, with its label
// drawn right-aligned against the divider.
class CReadOnlyTextControl : public BTextControl {
public:
	CReadOnlyTextControl(BRect frame, const char* name, const char* label, const char* text);
	~CReadOnlyTextControl() override;

	void AttachedToWindow() override;
};
