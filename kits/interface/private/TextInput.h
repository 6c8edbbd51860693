#pragma once

#include "TextView.h"

class BTextControl;

namespace BPrivate {

// The field of a BTextControl: one line without wrap. Enter invokes the
// control and Tab moves the focus instead of going into the text; line
// feeds that come in (pasted, dropped) become spaces.
class TextInput : public BTextView {
public:
	TextInput(BRect frame, uint32 resizingMode, uint32 flags);

	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;
	void FrameResized(float newWidth, float newHeight) override;

	// Without telling the control.
	void SetTextQuietly(const char* text);
	void FitTextRect();

protected:
	void InsertText(const char* text, int32 length, int32 offset,
		const text_run_array* runs) override;
	void DeleteText(int32 fromOffset, int32 toOffset) override;

private:
	BTextControl* _Control() const;
	void _Changed();

	bool fChanged = false;  // since it took the focus or invoked
	bool fFocused = false;
	bool fQuiet = false;
};

}  // namespace BPrivate
