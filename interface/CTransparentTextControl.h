#pragma once

#include "Rect.h"
#include "TextControl.h"

// A text field drawn on the panel grey, with undo: the field of every form.
// It follows its window's left, right and top edges.
class CTransparentTextControl : public BTextControl {
public:
	CTransparentTextControl(BRect frame, const char* name, const char* label, const char* text,
		BMessage* message);
	~CTransparentTextControl() override;

	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void FrameResized(float newWidth, float newHeight) override;

private:
	BRect fLastBounds{0, 0, -1, -1};
};
