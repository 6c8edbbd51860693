#include "CPasswordFilter.h"

#include <string>

#include "AppDefs.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "TextControl.h"
#include "TextView.h"

namespace {

// The byte offset of the index-th character of UTF-8 text (its length when
// there are fewer characters).
int32
ByteOffset(const BString& text, int32 index)
{
	const char* bytes = text.String();
	int32 length = text.Length();
	int32 offset = 0;
	for (int32 i = 0; i < index && offset < length; i++) {
		offset++;
		while (offset < length && ((uint8)bytes[offset] & 0xC0) == 0x80)
			offset++;
	}
	return offset;
}

int32
CountCharacters(const BString& text)
{
	int32 count = 0;
	for (int32 i = 0; i < text.Length(); i++) {
		if (((uint8)text.String()[i] & 0xC0) != 0x80)
			count++;
	}
	return count;
}

// Removes the characters from..to - 1.
void
RemoveCharacters(BString* text, int32 from, int32 to)
{
	int32 start = ByteOffset(*text, from);
	int32 end = ByteOffset(*text, to);
	if (end > start)
		text->Remove(start, end - start);
}

}  // namespace

CPasswordFilter::CPasswordFilter(BTextControl* control, BString* realText)
	: BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE),
	  fControl(control),
	  fRealText(realText)
{
}

CPasswordFilter::~CPasswordFilter() = default;

filter_result
CPasswordFilter::Filter(BMessage* message, BHandler** target)
{
	switch (message->what) {
		// Each would change the stars and not the password.
		case B_MIME_DATA:
		case B_PASTE:
		case B_CUT:
		case B_UNDO:
		case B_REDO:
			return B_SKIP_MESSAGE;
	}
	if (message->WasDropped())
		return B_SKIP_MESSAGE;
	if (message->what != B_KEY_DOWN)
		return B_DISPATCH_MESSAGE;
	return _KeyDown(message, target);
}

filter_result
CPasswordFilter::_KeyDown(BMessage* message, BHandler** target)
{
	// The key's bytes as the window hands them on: "byte" values, else the
	// "bytes" text.
	std::string typed;
	int8 byte;
	for (int32 i = 0; message->FindInt8("byte", i, &byte) == B_OK; i++)
		typed += (char)byte;
	if (typed.empty()) {
		if (const char* bytes = message->FindString("bytes"))
			typed = bytes;
	}
	if (typed.empty())
		return B_DISPATCH_MESSAGE;
	uint8 key = (uint8)typed[0];

	BTextView* textView = fControl->TextView();
	int32 start, end;
	textView->GetSelection(&start, &end);
	int32 length = CountCharacters(*fRealText);

	// The text view deletes with or without modifiers, so the password
	// follows it whatever keys are held.
	if (key == B_BACKSPACE || key == B_DELETE) {
		if (start < end)
			RemoveCharacters(fRealText, start, end);
		else if (key == B_BACKSPACE && start > 0)
			RemoveCharacters(fRealText, start - 1, start);
		else if (key == B_DELETE && start < length)
			RemoveCharacters(fRealText, start, start + 1);
		return B_DISPATCH_MESSAGE;
	}

	// Shortcuts.
	if ((message->GetInt32("modifiers", 0) & B_COMMAND_KEY) != 0)
		return B_DISPATCH_MESSAGE;

	if (key == B_TAB) {
		*target = fControl;
		return B_DISPATCH_MESSAGE;
	}
	if (key == B_ENTER)
		return B_SKIP_MESSAGE;
	if (key < 0x20)
		return B_DISPATCH_MESSAGE;

	int32 from = ByteOffset(*fRealText, start);
	int32 to = ByteOffset(*fRealText, end);
	fRealText->Remove(from, to - from);
	fRealText->Insert(typed.c_str(), from);

	// What the text view gets is one star.
	message->RemoveName("byte");
	message->AddInt8("byte", '*');
	message->RemoveName("bytes");
	message->AddString("bytes", "*");
	if (message->HasInt32("raw_char"))
		message->ReplaceInt32("raw_char", '*');
	return B_DISPATCH_MESSAGE;
}
