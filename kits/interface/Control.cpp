/*
 * Keeps the label, value, enabled state and press state that controls share, and sends their
 * message. The setters request a redraw only when something changes, and the drawing is left to
 * subclasses. A press runs through BeginPress, PressMoved and EndPress; without tracking the last
 * two do nothing. Invoke adds the current value, so a subclass sets the value first.
 */
#include "Control.h"

#include <cmath>

#include "Message.h"
#include "OS.h"
#include "Window.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags),
	  BInvoker(message, nullptr),
	  fLabel(label ? label : ""),
	  fWasNavigable((flags & B_NAVIGABLE) != 0)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}

BControl::~BControl()
{
	delete fModificationMessage;
}

void
BControl::AttachedToWindow()
{
	rgb_color color = Parent() != nullptr ? Parent()->ViewColor()
										  : ui_color(B_PANEL_BACKGROUND_COLOR);
	if (color == B_TRANSPARENT_COLOR)
		color = ui_color(B_PANEL_BACKGROUND_COLOR);
	SetViewColor(color);
	SetLowColor(color);
	// A target set before attachment is kept.
	if (!Messenger().IsValid())
		SetTarget(Window());
}

void
BControl::WindowActivated(bool)
{
	// IsFocusShown depends on the window being active, so the focus mark must be redrawn here.
	if (IsFocus())
		Invalidate();
}

void
BControl::BeginPress()
{
	if (!IsEnabled())
		return;
	SetTracking(true);
	fPressedInside = true;
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
	Invalidate();
}

void
BControl::PressMoved(BPoint where)
{
	if (!IsTracking())
		return;
	bool inside = Bounds().Contains(where);
	// Redraws only when the pointer crosses the edge, not on each move.
	if (inside != fPressedInside) {
		fPressedInside = inside;
		Invalidate();
	}
}

bool
BControl::EndPress(BPoint where)
{
	if (!IsTracking())
		return false;
	// The press is cleared before the result is decided, so a release outside or on a disabled
	// control ends it too.
	SetTracking(false);
	fPressedInside = false;
	Invalidate();
	return IsEnabled() && Bounds().Contains(where);
}

void
BControl::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		if (IsEnabled()) {
			SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
			Invoke();
		}
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void
BControl::MakeFocus(bool focus)
{
	if (focus == IsFocus())
		return;
	BView::MakeFocus(focus);
	Invalidate();
}

bool
BControl::IsFocusShown() const
{
	return IsFocus() && Window() != nullptr && Window()->IsActive() && !IsPrinting();
}

void
BControl::SetLabel(const char* label)
{
	std::string text = label ? label : "";
	if (text == fLabel)
		return;
	fLabel = text;
	Invalidate();
}

void
BControl::SetValue(int32 value)
{
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

void
BControl::SetEnabled(bool enabled)
{
	// Besides saving a redraw, this keeps a second SetEnabled(false) from recording the already
	// cleared B_NAVIGABLE in fWasNavigable. Enabling would then not bring the flag back.
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	if (!enabled) {
		fWasNavigable = (Flags() & B_NAVIGABLE) != 0;
		SetFlags(Flags() & ~B_NAVIGABLE);
		if (IsFocus())
			MakeFocus(false);
	} else if (fWasNavigable) {
		SetFlags(Flags() | B_NAVIGABLE);
	}
	Invalidate();
}

status_t
BControl::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = Message();
	if (message == nullptr)
		return B_BAD_VALUE;
	// Working on a copy leaves the model message unchanged for the next call. The names are
	// removed first because adding to an existing name appends, and a reader would still find the
	// old value at index 0.
	BMessage copy(*message);
	copy.RemoveName("when");
	copy.RemoveName("source");
	copy.RemoveName("be:value");
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	copy.AddInt32("be:value", fValue);
	return BInvoker::Invoke(&copy);
}

void
BControl::SetModificationMessage(BMessage* message)
{
	// Setting the same message again must not delete it.
	if (message == fModificationMessage)
		return;
	delete fModificationMessage;
	fModificationMessage = message;
}

void
BControl::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	if (width != nullptr)
		*width = ceilf(StringWidth(fLabel.c_str()));
	if (height != nullptr)
		*height = ceilf(fh.ascent + fh.descent + fh.leading);
}

void
BControl::ResizeToPreferred()
{
	float width, height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}
