#pragma once

#include "CTransparentTextControl.h"
#include "String.h"

class CPasswordFilter;

// A text field that shows one '*' per character typed and keeps the typed
// text apart, for passwords. The text view only ever holds stars, so the
// password is never drawn, copied or dragged out.
class CPasswordControl : public CTransparentTextControl {
public:
	CPasswordControl(BRect frame, const char* name, const char* label, const char* text,
		BMessage* message);
	// Takes the filter off the text view and wipes the password.
	~CPasswordControl() override;

	// Keeps text as the password and shows one star per character of it.
	void SetText(const char* text) override;
	// The password ("" when empty).
	const char* ActualText() const;

private:
	CPasswordFilter* fFilter;  // owned; on the text view while the control lives
	BString fActualText;       // edited by fFilter on the window's thread
};
