#pragma once

#include "View.h"

// A small bevelled toggle in a window's corner that asks the window to
// expand or collapse a pane: a click (pressed and released inside) flips its
// state and sends MSG_PANE_EXPANDED with bool "State" to the window.
class CResizeView : public BView {
public:
	CResizeView(BRect frame, const char* name);
	~CResizeView() override;

	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;

	// Neither redraws nor sends anything: the owner keeps the toggle in step
	// when it changes the pane by other means.
	void SetEnabled(bool enabled);
	void SetExpanded(bool expanded);

private:
	bool fState = true;
	bool fInside = false;
	bool fTracking = false;
	bool fEnabled = true;
};
