#pragma once

#include "MenuItem.h"

// A line between groups of items. It counts as an item (in ItemAt and
// IndexOf) but can never be highlighted or chosen.
class BSeparatorItem : public BMenuItem {
public:
	BSeparatorItem();
	~BSeparatorItem() override;

	// Stays disabled.
	void SetEnabled(bool enabled) override;

protected:
	void GetContentSize(float* width, float* height) override;
	void Draw() override;
};
