#pragma once

#include "View.h"

class BBitmap;

// A 16 x 16 button that rolls its window up or down: a click (pressed and
// released inside) sends MSG_WINDOW_SHADE to the window and turns its arrow
// around.
class CWindowShadeButton : public BView {
public:
	CWindowShadeButton(BRect frame, const char* name);
	~CWindowShadeButton() override;

	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;

	bool IsShaded() const { return fShaded; }

private:
	BBitmap* fUpIcon;    // owned
	BBitmap* fDownIcon;  // owned
	bool fShaded = false;
	bool fPressed = false;
};
