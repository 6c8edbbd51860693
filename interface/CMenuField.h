#pragma once

#include "MenuField.h"

class BMenu;

// A pop-up menu field without a label on the panel grey; it draws the
// platform's focus mark only while it has the focus.
class CMenuField : public BMenuField {
public:
	CMenuField(BRect frame, const char* name, BMenu* menu);
	~CMenuField() override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;
};
