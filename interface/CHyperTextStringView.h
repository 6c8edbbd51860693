#pragma once

#include "InterfaceConstants.h"
#include "String.h"
#include "StringView.h"

// A link label: blue text that opens its link on a click and can be dragged
// out as a bookmark (a web link) or a person file (a mail link). A click
// opens a web link with the desktop's "text/html" handler and a mail link as
// a new message to its contact. The mail contact's address is the link
// without a leading "mailto:", and its name the label's text.
class CHyperTextStringView : public BStringView {
public:
	CHyperTextStringView(BRect frame, const char* name, const char* text, const char* link,
		url_type kind);
	~CHyperTextStringView() override;

	// The drop target's B_COPY_TARGET reply: it made the file, which gets
	// the link's attributes and type.
	void MessageReceived(BMessage* message) override;
	void AttachedToWindow() override;
	// Blocks the window's thread until the button is released (a click) or
	// the pointer has moved 2 pixels (a drag).
	void MouseDown(BPoint where) override;

private:
	void _Open();
	void _StartDrag();
	void _WriteDroppedFile(BMessage* reply);
	BString _ContactAddress() const;

	BString fLink;
	url_type fKind;
};
