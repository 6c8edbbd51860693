#include "private/TextInput.h"

#include <cmath>
#include <string>

#include "Message.h"
#include "TextControl.h"
#include "Window.h"

namespace BPrivate {

TextInput::TextInput(BRect frame, uint32 resizingMode, uint32 flags)
	: BTextView(frame, "_input_", frame.OffsetToCopy(0, 0), resizingMode,
		flags | B_WILL_DRAW | B_FRAME_EVENTS)
{
	SetWordWrap(false);
	FitTextRect();
}

BTextControl*
TextInput::_Control() const
{
	return dynamic_cast<BTextControl*>(Parent());
}

// The one line sits in the middle of the field, 2 pixels in from its sides.
void
TextInput::FitTextRect()
{
	BRect bounds = Bounds();
	float line = LineHeight(0);
	float top = floorf((bounds.Height() + 1 - line) / 2);
	SetTextRect(BRect(2, top, std::max(2.0f, bounds.Width() - 2), top + line - 1));
}

void
TextInput::FrameResized(float newWidth, float newHeight)
{
	BTextView::FrameResized(newWidth, newHeight);
	FitTextRect();
}

void
TextInput::KeyDown(const char* bytes, int32 numBytes)
{
	// The key as the filters left it in the message.
	uint8 key = numBytes > 0 ? (uint8)bytes[0] : 0;
	if (BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr) {
		int8 byte;
		if (message->what == B_KEY_DOWN && message->FindInt8("byte", 0, &byte) == B_OK)
			key = (uint8)byte;
	}
	if (key == B_ENTER) {
		if (BTextControl* control = _Control(); control != nullptr && control->IsEnabled()) {
			fChanged = false;
			control->Invoke();
			SelectAll();
		}
		return;
	}
	if (key == B_TAB) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	BTextView::KeyDown(bytes, numBytes);
}

void
TextInput::MakeFocus(bool focus)
{
	// The window hands the focus on before it tells the view that had it, so
	// IsFocus cannot say whether this view had it.
	bool had = fFocused;
	BTextView::MakeFocus(focus);
	fFocused = IsFocus();
	if (fFocused && !had) {
		fChanged = false;
		SelectAll();
	} else if (!fFocused && had) {
		// Leaving after a change commits the text.
		if (BTextControl* control = _Control(); control != nullptr && fChanged) {
			fChanged = false;
			control->Invoke();
		}
	}
	if (BView* parent = Parent())
		parent->Invalidate();
}

void
TextInput::WindowActivated(bool active)
{
	BTextView::WindowActivated(active);
	if (BView* parent = Parent(); parent != nullptr && IsFocus())
		parent->Invalidate();
}

void
TextInput::SetTextQuietly(const char* text)
{
	fQuiet = true;
	SetText(text);
	fQuiet = false;
}

void
TextInput::InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs)
{
	std::string line(text, (size_t)length);
	for (char& c : line) {
		if (c == '\n' || c == '\r')
			c = ' ';
	}
	BTextView::InsertText(line.data(), (int32)line.size(), offset, runs);
	_Changed();
}

void
TextInput::DeleteText(int32 fromOffset, int32 toOffset)
{
	BTextView::DeleteText(fromOffset, toOffset);
	_Changed();
}

void
TextInput::_Changed()
{
	if (fQuiet)
		return;
	fChanged = true;
	BTextControl* control = _Control();
	if (control != nullptr && control->ModificationMessage() != nullptr)
		control->Invoke(control->ModificationMessage());
}

}  // namespace BPrivate
