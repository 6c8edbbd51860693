#pragma once

#include "StringView.h"

class BBitmap;

// A string view drawn through an off-screen bitmap, so that text changed
// many times a second does not flicker.
class CBufferedStringView : public BStringView {
public:
	CBufferedStringView(BRect frame, const char* name, const char* text);
	~CBufferedStringView() override;

	void Draw(BRect update) override;

private:
	BBitmap* fBitmap;  // owned; the size of the view's bounds
	BView* fView;      // the bitmap's view, which the bitmap owns
};
