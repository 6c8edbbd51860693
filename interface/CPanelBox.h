#pragma once

#include "Box.h"

// A box drawn on the panel grey, whatever its parent's colour.
class CPanelBox : public BBox {
public:
	CPanelBox(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP);
	~CPanelBox() override;

	void AttachedToWindow() override;
};
