#pragma once

#include <string>

#include "Invoker.h"
#include "View.h"

enum {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

// A view with a label and a value that sends its message to its target when
// the user works it. Without a target set, the target is the window it is
// attached to.
class BControl : public BView, public BInvoker {
public:
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode, uint32 flags);
	~BControl() override;

	// Takes the parent's view colour (the panel grey at the top of a window)
	// and, without a target, aims at the window.
	void AttachedToWindow() override;
	void WindowActivated(bool active) override;
	// Space and Enter toggle the value and invoke.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;

	virtual void SetLabel(const char* label);
	const char* Label() const { return fLabel.c_str(); }
	// A change redraws the control.
	virtual void SetValue(int32 value);
	int32 Value() const { return fValue; }
	// A disabled control draws tinted, ignores input and is not navigable.
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }

	// Sends a copy of the message (the model message when null) with "when"
	// (int64, system_time), "source" (pointer, this control) and "be:value"
	// (int32, the value) added.
	status_t Invoke(BMessage* message = nullptr) override;

	// Sent (through Invoke) by controls that report changes while they are
	// worked; owned.
	void SetModificationMessage(BMessage* message);
	BMessage* ModificationMessage() const { return fModificationMessage; }

	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();

protected:
	// Whether the mouse is held down in the control.
	void SetTracking(bool state) { fTracking = state; }
	bool IsTracking() const { return fTracking; }
	// The press of a control that acts when released inside it: begun by a
	// click on an enabled control, redrawn as the pointer leaves and comes
	// back. EndPress is true when the press ends inside.
	void BeginPress();
	void PressMoved(BPoint where);
	bool EndPress(BPoint where);
	bool IsPressedInside() const { return fTracking && fPressedInside; }
	// Sets the value without redrawing.
	void SetValueNoUpdate(int32 value) { fValue = value; }
	// Focus is shown only in the active window.
	bool IsFocusShown() const;

private:
	std::string fLabel;
	int32 fValue = B_CONTROL_OFF;
	bool fEnabled = true;
	bool fTracking = false;
	bool fPressedInside = false;
	bool fWasNavigable = false;
	BMessage* fModificationMessage = nullptr;  // owned
};
