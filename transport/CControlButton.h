#pragma once

#include "Button.h"

// The pause and stop buttons of a job row: a label-less button, 22 x 18,
// with a pause glyph (two bars) or a stop glyph (a square) drawn over it.
class CControlButton : public BButton {
public:
	CControlButton(BRect frame, const char* name, uint32 what, bool pauseGlyph);
	~CControlButton() override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;

private:
	bool fPauseGlyph;
};
