#pragma once

#include "MessageFilter.h"
#include "String.h"

class BTextControl;

// Sits on a password field's text view and keeps the typed text apart: every
// key edits the real text at the positions of the stars the text view shows,
// one star per character, and what reaches the text view is only stars.
// Pasting, dropping, cutting and undoing are refused, since they would change
// the stars without the real text. Enter never reaches the text view; Tab
// goes to the control.
class CPasswordFilter : public BMessageFilter {
public:
	// realText is the control's string, which this filter edits.
	CPasswordFilter(BTextControl* control, BString* realText);
	~CPasswordFilter() override;

	filter_result Filter(BMessage* message, BHandler** target) override;

private:
	filter_result _KeyDown(BMessage* message, BHandler** target);

	BTextControl* fControl;
	BString* fRealText;
};
