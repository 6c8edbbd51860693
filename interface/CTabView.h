#pragma once

#include "TabView.h"

// The platform's tab view with the usual tab width, following all four
// edges of its parent; the settings window's.
class CTabView : public BTabView {
public:
	CTabView(BRect frame, const char* name);
	~CTabView() override;
};
