/*
 * Keeps the password in fActualText and gives the text view only stars, with a filter editing both
 * in step.
 */
#include "CPasswordControl.h"

#include <string>

#include "CPasswordFilter.h"
#include "CredentialStore.h"
#include "TextView.h"

CPasswordControl::CPasswordControl(BRect frame, const char* name, const char* label,
	const char* text, BMessage* message)
	: CTransparentTextControl(frame, name, label, "", message)
{
	fFilter = new CPasswordFilter(this, &fActualText);
	TextView()->AddFilter(fFilter);
	SetText(text);
}

CPasswordControl::~CPasswordControl()
{
	// The filter comes off first, so the text view never holds a deleted one.
	TextView()->RemoveFilter(fFilter);
	delete fFilter;
	wipe_secret(&fActualText);
}

void
CPasswordControl::SetText(const char* text)
{
	fActualText = text != nullptr ? text : "";
	int32 characters = 0;
	for (int32 i = 0; i < fActualText.Length(); i++) {
		// UTF-8 continuation bytes are skipped: "é" is C3 A9, two bytes but one star.
		if (((uint8)fActualText.String()[i] & 0xC0) != 0x80)
			characters++;
	}
	CTransparentTextControl::SetText(std::string((size_t)characters, '*').c_str());
}

const char*
CPasswordControl::ActualText() const
{
	return fActualText.String();
}
