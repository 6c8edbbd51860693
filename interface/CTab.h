#pragma once

#include "Tab.h"

// The platform's tab, made without a view; the settings window's tabs.
class CTab : public BTab {
public:
	CTab();
	~CTab() override;

	void Select(BView* owner) override;
	void Deselect() override;
	void DrawTab(BView* owner, BRect frame, tab_position position, bool full = true) override;
};
