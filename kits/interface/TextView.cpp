// BTextView: the text, the selection, editing and the edit commands.
#include "TextView.h"

#include <algorithm>
#include <cstring>

#include "Beep.h"
#include "Clipboard.h"
#include "Message.h"
#include "MessageRunner.h"
#include "TypeConstants.h"
#include "Window.h"
#include "private/TextStyle.h"

using BPrivate::is_continuation_byte;

namespace {

const char* const kTextMimeType = "text/plain";

bool
is_space(uint8 byte)
{
	return byte == ' ' || byte == '\t';
}

// Letters, digits, '_' and every non-ASCII character make up words.
int32
char_class(uint8 byte)
{
	// Single bytes are classified, not decoded characters. All bytes of a multi-byte character are
	// 0x80 or above and fall into class 0, so the word scans can step by bytes without stopping
	// inside one.
	if (byte >= 0x80 || byte == '_' || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z')
		|| (byte >= 'A' && byte <= 'Z'))
		return 0;
	if (is_space(byte))
		return 1;
	// The line feed has a class apart from blanks, so a run of spaces does not reach across lines.
	if (byte == '\n')
		return 3;
	return 2;
}

}  // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags)
{
	_Init(textRect, nullptr, nullptr);
}

BTextView::BTextView(BRect frame, const char* name, BRect textRect, const BFont* initialFont,
	const rgb_color* initialColor, uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags)
{
	_Init(textRect, initialFont, initialColor);
}

void
BTextView::_Init(BRect textRect, const BFont* font, const rgb_color* color)
{
	fTextRect = textRect;
	BFont initialFont = font != nullptr ? *font : *be_plain_font;
	rgb_color initialColor = color != nullptr ? *color : ui_color(B_DOCUMENT_TEXT_COLOR);
	// Style 0 and a run starting at offset 0 must exist before the first layout, so that even
	// empty text has a font to measure with.
	fStyles.push_back(std::make_unique<BPrivate::TextStyle>(initialFont, initialColor));
	fRuns.push_back(StyleRun{0, 0});
	SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	_LayoutAll();
}

BTextView::~BTextView()
{
	delete fBlinker;
	delete fAutoScroller;
}

// #pragma mark - characters

int32
BTextView::_CharLengthAt(int32 offset) const
{
	int32 length = TextLength();
	int32 end = offset + 1;
	// A character is its first byte and up to three continuation bytes. The length is at least 1
	// even for malformed text, so loops that step by it move on.
	while (end < length && end - offset < 4 && is_continuation_byte((uint8)fText[end]))
		end++;
	return end - offset;
}

int32
BTextView::_NextCharStart(int32 offset) const
{
	if (offset >= TextLength())
		return TextLength();
	return offset + _CharLengthAt(offset);
}

int32
BTextView::_PreviousCharStart(int32 offset) const
{
	if (offset <= 0)
		return 0;
	return _CharStartAtOrBefore(offset - 1);
}

int32
BTextView::_CharStartAtOrBefore(int32 offset) const
{
	int32 length = TextLength();
	if (offset >= length)
		return length;
	if (offset <= 0)
		return 0;
	// Steps back over continuation bytes, then checks that the character found really reaches
	// offset. In "aé", offset 2 is inside the second character: start becomes 1, its length is 2,
	// and 1 + 2 > 2 gives 1.
	int32 start = offset;
	while (start > 0 && offset - start < 3 && is_continuation_byte((uint8)fText[start]))
		start--;
	// A run of stray continuation bytes: each is a character of its own.
	return start + _CharLengthAt(start) > offset ? start : offset;
}

int32
BTextView::_PreviousWordStart(int32 offset) const
{
	// Skips what is not a word first, then the word itself. In "foo  bar", offset 5 goes back to 3
	// over the spaces and then to 0.
	while (offset > 0 && char_class((uint8)fText[offset - 1]) != 0)
		offset--;
	while (offset > 0 && char_class((uint8)fText[offset - 1]) == 0)
		offset--;
	return _CharStartAtOrBefore(offset);
}

int32
BTextView::_NextWordEnd(int32 offset) const
{
	int32 length = TextLength();
	// The mirror of _PreviousWordStart, stopping at the end of a word: in "foo  bar", offset 3
	// goes to 5 and then to 8.
	while (offset < length && char_class((uint8)fText[offset]) != 0)
		offset++;
	while (offset < length && char_class((uint8)fText[offset]) == 0)
		offset++;
	return offset;
}

// The word, the run of spaces or the one other character at offset (at the
// end of a line, the one before it).
void
BTextView::_WordRange(int32 offset, int32* start, int32* end) const
{
	int32 length = TextLength();
	if (offset >= length || fText[offset] == '\n') {
		if (offset > 0 && fText[offset - 1] != '\n')
			offset = _PreviousCharStart(offset);
		else {
			*start = *end = offset;
			// An empty line, or empty text, has nothing to pick and yields an empty range.
			return;
		}
	}
	int32 kind = char_class((uint8)fText[offset]);
	// Punctuation is taken one character at a time, so "((" is not selected as a unit.
	if (kind == 2) {
		*start = offset;
		*end = _NextCharStart(offset);
		return;
	}
	int32 from = offset;
	while (from > 0 && char_class((uint8)fText[from - 1]) == kind)
		from--;
	int32 to = offset;
	while (to < length && char_class((uint8)fText[to]) == kind)
		to++;
	*start = _CharStartAtOrBefore(from);
	*end = to;
}

void
BTextView::_LineRange(int32 offset, int32* start, int32* end) const
{
	int32 line = LineAt(offset);
	*start = fLines[line].offset;
	*end = _LineEnd(line);
}

// Where the next line starts (the text's end for the last).
int32
BTextView::_LineEnd(int32 line) const
{
	return line + 1 < CountLines() ? fLines[line + 1].offset : TextLength();
}

// Where End puts the caret: before the line feed, or before the space at
// which the line wrapped.
int32
BTextView::_CaretLineEnd(int32 line) const
{
	int32 end = _LineEnd(line);
	if (end > fLines[line].offset) {
		uint8 last = (uint8)fText[end - 1];
		// A blank ending the last line did not cause a wrap, so the caret may stand after it. For
		// "ab\ncd" the first line ends at 3, but its caret end is 2.
		if (last == '\n' || (line + 1 < CountLines() && is_space(last)))
			end--;
	}
	return end;
}

// #pragma mark - text

void
BTextView::SetText(const char* text, const text_run_array* runs)
{
	SetText(text, text != nullptr ? (int32)strlen(text) : 0, runs);
}

void
BTextView::SetText(const char* text, int32 length, const text_run_array* runs)
{
	// The record is dropped first because its offsets refer to the text being replaced. The work
	// then goes through DeleteText and InsertText, which keep runs, selection and layout in step.
	_ClearUndo();
	if (TextLength() > 0)
		DeleteText(0, TextLength());
	if (text != nullptr && length > 0)
		InsertText(text, length, 0, runs);
	_Select(0, 0);
	ScrollToOffset(0);
}

void
BTextView::Insert(const char* text, const text_run_array* runs)
{
	Insert(text, text != nullptr ? (int32)strlen(text) : 0, runs);
}

void
BTextView::Insert(const char* text, int32 length, const text_run_array* runs)
{
	// The text goes in at the start of the selection and does not replace it.
	Insert(fSelStart, text, length, runs);
}

void
BTextView::Insert(int32 offset, const char* text, int32 length, const text_run_array* runs)
{
	if (text == nullptr || length <= 0)
		return;
	// An edit made by the program would leave the undo record pointing at shifted offsets, so it
	// is dropped. Typing avoids this by calling InsertText directly after recording itself.
	_ClearUndo();
	InsertText(text, length, offset, runs);
}

void
BTextView::Delete()
{
	Delete(fSelStart, fSelEnd);
}

void
BTextView::Delete(int32 start, int32 end)
{
	_ClearUndo();
	DeleteText(start, end);
}

void
BTextView::InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs)
{
	if (text == nullptr || length <= 0)
		return;
	// The length is an upper limit: the insertion ends at the first null byte, so such a byte does
	// not enter the text here.
	length = (int32)strnlen(text, (size_t)length);
	if (length == 0)
		return;
	offset = _CharStartAtOrBefore(std::clamp(offset, 0, TextLength()));
	// A pending style applies to an insertion at the bare caret. Elsewhere, or with a selection,
	// the style comes from the surrounding text.
	int32 style = fNullStyle >= 0 && offset == fSelStart && fSelStart == fSelEnd
		? fNullStyle
		: _InsertStyleAt(offset);
	fText.insert((size_t)offset, text, (size_t)length);
	_InsertRuns(offset, length, runs, style);
	// An offset equal to the insertion point stays put, so callers that want the caret after the
	// text move it with _Select. Three bytes inserted at 2 turn a selection of 2 to 5 into 2 to 8.
	for (int32* value : {&fSelStart, &fSelEnd, &fAnchor, &fCaret}) {
		if (*value > offset)
			*value += length;
	}
	// Layout comes last, since it needs the text and the runs to agree already. The arguments are
	// the place, the bytes removed and the bytes added.
	_Reflow(offset, 0, length);
	_UpdateCaret();
}

void
BTextView::DeleteText(int32 fromOffset, int32 toOffset)
{
	int32 length = TextLength();
	int32 from = _CharStartAtOrBefore(std::clamp(fromOffset, 0, length));
	// The end is held at or above the start, so a reversed range deletes nothing. Both ends are
	// moved back to a character start, so no character is split.
	int32 to = _CharStartAtOrBefore(std::clamp(toOffset, from, length));
	if (from >= to)
		return;
	_DeleteRuns(from, to);
	fText.erase((size_t)from, (size_t)(to - from));
	_MergeRuns();
	// Offsets behind the gap move back by its size and those inside it fall to its start. Deleting
	// 3 to 7 turns 9 into 5 and 5 into 3, and leaves 2 alone.
	for (int32* value : {&fSelStart, &fSelEnd, &fAnchor, &fCaret}) {
		if (*value >= to)
			*value -= to - from;
		else if (*value > from)
			*value = from;
	}
	_Reflow(from, to - from, 0);
	_UpdateCaret();
}

void
BTextView::GetText(int32 offset, int32 length, char* buffer) const
{
	if (buffer == nullptr)
		return;
	int32 textLength = TextLength();
	offset = std::clamp(offset, 0, textLength);
	// The length is cut to what the text holds after offset. The buffer needs one byte more than
	// the length asked for, for the terminating null.
	length = std::clamp(length, 0, textLength - offset);
	memcpy(buffer, fText.data() + offset, (size_t)length);
	buffer[length] = '\0';
}

uchar
BTextView::ByteAt(int32 offset) const
{
	if (offset < 0 || offset >= TextLength())
		return 0;
	return (uchar)fText[offset];
}

uint32
BTextView::CharAt(int32 offset) const
{
	if (offset < 0 || offset >= TextLength())
		return 0;
	return BPrivate::utf8_decode(fText.data() + offset, TextLength() - offset);
}

void
BTextView::GoToLine(int32 lineNumber)
{
	int32 offset = OffsetAt(lineNumber);
	_Select(offset, offset);
}

// #pragma mark - selection

void
BTextView::Select(int32 startOffset, int32 endOffset)
{
	if (startOffset > endOffset)
		std::swap(startOffset, endOffset);
	_Select(startOffset, endOffset);
}

void
BTextView::SelectAll()
{
	Select(0, TextLength());
}

void
BTextView::GetSelection(int32* start, int32* end) const
{
	if (start != nullptr)
		*start = fSelStart;
	if (end != nullptr)
		*end = fSelEnd;
}

void
BTextView::_Select(int32 anchor, int32 caret, bool keepGoal)
{
	int32 length = TextLength();
	anchor = _CharStartAtOrBefore(std::clamp(anchor, 0, length));
	caret = _CharStartAtOrBefore(std::clamp(caret, 0, length));
	// The goal column survives just between vertical moves. Any other selection change resets it,
	// so the next Up or Down measures it again.
	if (!keepGoal)
		fGoalX = -1;
	// The anchor stays where the selection began and the caret is the end that moves, so the
	// anchor can be the larger of the two. fSelStart and fSelEnd hold the same pair in order.
	fAnchor = anchor;
	fCaret = caret;
	int32 start = std::min(anchor, caret);
	int32 end = std::max(anchor, caret);
	// The range can be the same while the caret has changed ends, so the caret is refreshed
	// without redrawing the text.
	if (start == fSelStart && end == fSelEnd) {
		_UpdateCaret();
		return;
	}
	int32 oldStart = fSelStart;
	int32 oldEnd = fSelEnd;
	fSelStart = start;
	fSelEnd = end;
	// A style waiting for the next typed character belongs to the old caret position and ends with
	// it.
	fNullStyle = -1;
	if (oldStart == oldEnd)
		_InvalidateCaret(oldStart);
	// Redraws only the parts that changed state: growing a selection from 2 to 5 into 2 to 9
	// touches just 5 to 9.
	if (_SelectionShown()) {
		if (oldStart != start)
			_InvalidateRange(std::min(oldStart, start), std::max(oldStart, start));
		if (oldEnd != end)
			_InvalidateRange(std::min(oldEnd, end), std::max(oldEnd, end));
	}
	if (start == end)
		fCaretOn = false;
	_UpdateCaret();
}

// #pragma mark - editing

std::string
BTextView::_KeyBytes(const char* bytes, int32 numBytes) const
{
	// A filter of the view may have rewritten the message's "byte" values;
	// those are what is typed.
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	if (message != nullptr && message->what == B_KEY_DOWN) {
		std::string fromMessage;
		int8 byte;
		for (int32 i = 0; message->FindInt8("byte", i, &byte) == B_OK; i++)
			fromMessage += (char)byte;
		if (!fromMessage.empty())
			return fromMessage;
	}
	if (bytes == nullptr || numBytes <= 0)
		return std::string();
	return std::string(bytes, (size_t)numBytes);
}

bool
BTextView::_IsDisallowed(const std::string& text) const
{
	if (fDisallowed.empty())
		return false;
	for (size_t i = 0; i < text.size();) {
		// The length is capped at the bytes left, so a character cut off at the end is not read
		// past the string.
		int32 length = std::min(BPrivate::utf8_char_length((uint8)text[i]),
			(int32)(text.size() - i));
		uint32 character = BPrivate::utf8_decode(text.data() + i, length);
		if (std::find(fDisallowed.begin(), fDisallowed.end(), character) != fDisallowed.end())
			return true;
		i += (size_t)length;
	}
	return false;
}

// How much of text fits under the byte limit when replacing bytes of the
// text; never splits a character.
int32
BTextView::_FitToMaxBytes(const char* text, int32 length, int32 replacing) const
{
	// With a limit of 10, a text of 8 and 3 bytes being replaced, 10 - 5 = 5 bytes are free.
	int64 available = (int64)fMaxBytes - (TextLength() - replacing);
	if (available <= 0)
		return 0;
	if (length <= available)
		return length;
	int32 cut = (int32)available;
	// If the first byte left out is a continuation byte, the cut is inside a character and moves
	// back to its start. Two free bytes for "aé" give a cut of 1.
	while (cut > 0 && is_continuation_byte((uint8)text[cut]))
		cut--;
	return cut;
}

void
BTextView::_Type(const std::string& text)
{
	if (!fEditable || text.empty())
		return;
	// Typed text goes in whole or not at all, unlike pasted text, which _ReplaceSelection shortens
	// to fit.
	if (_IsDisallowed(text)
		|| _FitToMaxBytes(text.data(), (int32)text.size(), fSelEnd - fSelStart)
			< (int32)text.size()) {
		beep();
		return;
	}
	int32 length = (int32)text.size();
	int32 start = fSelStart;
	// Recorded before the edit, while the bytes to be replaced are still in fText at these
	// offsets.
	_RecordTyping(start, fSelEnd - fSelStart, length);
	if (fSelStart < fSelEnd)
		DeleteText(fSelStart, fSelEnd);
	InsertText(text.data(), length, start, nullptr);
	_Select(start + length, start + length);
	ScrollToOffset(start + length);
}

void
BTextView::_Backspace()
{
	if (fSelStart < fSelEnd) {
		int32 start = fSelStart;
		_RecordTyping(start, fSelEnd - start, 0);
		DeleteText(start, fSelEnd);
		_Select(start, start);
	} else if (fSelStart > 0) {
		// Removes a whole character, which may be several bytes, and records it before it is gone.
		int32 previous = _PreviousCharStart(fSelStart);
		_RecordTyping(previous, fSelStart - previous, 0);
		DeleteText(previous, fSelStart);
		_Select(previous, previous);
	}
	ScrollToOffset(fSelStart);
}

void
BTextView::_ForwardDelete()
{
	if (fSelStart < fSelEnd) {
		int32 start = fSelStart;
		_RecordTyping(start, fSelEnd - start, 0);
		DeleteText(start, fSelEnd);
		_Select(start, start);
	} else if (fSelStart < TextLength()) {
		int32 next = _NextCharStart(fSelStart);
		_RecordTyping(fSelStart, next - fSelStart, 0);
		DeleteText(fSelStart, next);
		// DeleteText leaves the caret in place here, but this call is still needed to reset the
		// goal column.
		_Select(fSelStart, fSelStart);
	}
	ScrollToOffset(fSelStart);
}

void
BTextView::_ReplaceSelection(const char* text, int32 length, const text_run_array* runs,
	undo_state state)
{
	if (!fEditable)
		return;
	int32 replacing = fSelEnd - fSelStart;
	length = _FitToMaxBytes(text, length, replacing);
	// Going on with a length of 0 makes sense only if there is a selection to remove.
	if (length == 0 && replacing == 0)
		return;
	int32 start = fSelStart;
	_RecordUndo(state, start, replacing, length);
	if (replacing > 0)
		DeleteText(start, fSelEnd);
	if (length > 0)
		InsertText(text, length, start, runs);
	_Select(start + length, start + length);
	ScrollToOffset(start + length);
}

void
BTextView::KeyDown(const char* bytes, int32 numBytes)
{
	std::string key = _KeyBytes(bytes, numBytes);
	if (key.empty())
		return;
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	// The modifiers come from the key message when there is one, so they match the moment of the
	// key press and not the moment it is handled.
	uint32 mods = message != nullptr && message->what == B_KEY_DOWN
		? (uint32)message->GetInt32("modifiers", 0)
		: modifiers();
	uint8 first = (uint8)key[0];
	switch (first) {
		case B_BACKSPACE:
			if (fEditable)
				_Backspace();
			return;
		case B_DELETE:
			if (fEditable)
				_ForwardDelete();
			return;
		case B_LEFT_ARROW:
		case B_RIGHT_ARROW:
		case B_UP_ARROW:
		case B_DOWN_ARROW:
		case B_HOME:
		case B_END:
		case B_PAGE_UP:
		case B_PAGE_DOWN:
			if (fEditable)
				_HandleNavigation(first, mods);
			else
				_ScrollReadOnly(first);
			return;
		case B_ENTER:
			if (fEditable) {
				std::string text = "\n";
				if (fAutoindent) {
					// Copies the blanks that start the current line, but none past the caret. With
					// two leading tabs and the caret between them, the new line gets one.
					int32 start = fSelStart;
					while (start > 0 && fText[start - 1] != '\n')
						start--;
					int32 end = start;
					while (end < fSelStart && is_space((uint8)fText[end]))
						end++;
					text.append(fText, (size_t)start, (size_t)(end - start));
				}
				_Type(text);
				return;
			}
			// In a read-only view the key is left to BView, as are command shortcuts and control
			// characters below.
			break;
		case B_TAB:
			if (fEditable && (mods & (B_COMMAND_KEY | B_CONTROL_KEY)) == 0) {
				_Type("\t");
				return;
			}
			break;
		default:
			if (first >= 0x20 && (mods & B_COMMAND_KEY) == 0) {
				_Type(key);
				return;
			}
			break;
	}
	BView::KeyDown(bytes, numBytes);
}

void
BTextView::_HandleNavigation(uint8 key, uint32 mods)
{
	bool shift = (mods & B_SHIFT_KEY) != 0;
	bool command = (mods & B_COMMAND_KEY) != 0;
	bool collapsed = fSelStart == fSelEnd;
	int32 target = fCaret;
	bool vertical = false;
	switch (key) {
		case B_LEFT_ARROW:
			// Without Shift, Left and Right first collapse a selection to its near end and do not
			// step beyond it.
			if (!shift && !collapsed)
				target = fSelStart;
			else
				target = command ? _PreviousWordStart(fCaret) : _PreviousCharStart(fCaret);
			break;
		case B_RIGHT_ARROW:
			if (!shift && !collapsed)
				target = fSelEnd;
			else
				target = command ? _NextWordEnd(fCaret) : _NextCharStart(fCaret);
			break;
		case B_HOME:
			if (command)
				target = 0;
			else
				target = fLines[LineAt(shift || collapsed ? fCaret : fSelStart)].offset;
			break;
		case B_END:
			if (command)
				target = TextLength();
			else
				target = _CaretLineEnd(LineAt(shift || collapsed ? fCaret : fSelEnd));
			break;
		case B_UP_ARROW:
		case B_DOWN_ARROW:
		case B_PAGE_UP:
		case B_PAGE_DOWN: {
			bool up = key == B_UP_ARROW || key == B_PAGE_UP;
			if (command && key == B_UP_ARROW) {
				// Leaving the switch here keeps vertical false, so a jump to either end of the
				// text also forgets the goal column.
				target = 0;
				break;
			}
			if (command && key == B_DOWN_ARROW) {
				target = TextLength();
				break;
			}
			int32 from = shift || collapsed ? fCaret : (up ? fSelStart : fSelEnd);
			int32 line = LineAt(from);
			// The column is measured at the first vertical move and kept for those that follow, so
			// passing through a short line does not pull the caret left for good.
			if (fGoalX < 0)
				fGoalX = PointAt(from).x;
			int32 newLine = up ? line - 1 : line + 1;
			if (key == B_PAGE_UP || key == B_PAGE_DOWN) {
				// The text and the caret move by a viewful, so the caret keeps
				// its place in the view.
				float page = Bounds().Height() + 1;
				float maxTop = std::max(0.0f, _ContentHeight() - page);
				float top = std::clamp(Bounds().top + (up ? -page : page), 0.0f, maxTop);
				ScrollTo(BPoint(Bounds().left, top));
				// Aims from the middle of the caret's line, one page away. With a line top of 40,
				// a height of 16 and a page of 100, going down looks for the line at 148 within
				// the text.
				float y = fTextRect.top + fLines[line].top + fLines[line].height / 2
					+ (up ? -page : page);
				if (y < fTextRect.top)
					newLine = -1;
				else if (y >= fTextRect.top + _TextHeight())
					newLine = CountLines();
				else
					newLine = LineAt(BPoint(0, y));
			}
			// Moving off either end goes to the start or end of the text. Otherwise the goal,
			// which is in view coordinates, is made relative to the line's own left edge,
			// alignment included.
			if (newLine < 0)
				target = 0;
			else if (newLine >= CountLines())
				target = TextLength();
			else
				target = _OffsetInLine(newLine,
					fGoalX - fTextRect.left - _AlignOffset(fLines[newLine]));
			vertical = true;
			break;
		}
	}
	if (shift)
		_Select(fAnchor, target, vertical);
	else
		_Select(target, target, vertical);
	ScrollToOffset(target);
}

void
BTextView::_ScrollReadOnly(uint8 key)
{
	float line = LineHeight(0);
	float page = Bounds().Height() + 1;
	// The furthest scroll that still fills the view: 500 pixels of text in 200 rows give 300, and
	// text shorter than the view gives 0.
	float maxTop = std::max(0.0f, _ContentHeight() - page);
	float top = Bounds().top;
	switch (key) {
		case B_UP_ARROW:
			top -= line;
			break;
		case B_DOWN_ARROW:
			top += line;
			break;
		case B_PAGE_UP:
			top -= page;
			break;
		case B_PAGE_DOWN:
			top += page;
			break;
		case B_HOME:
			top = 0;
			break;
		case B_END:
			top = maxTop;
			break;
		default:
			return;
	}
	top = std::clamp(top, 0.0f, maxTop);
	if (top != Bounds().top)
		ScrollTo(BPoint(Bounds().left, top));
}

// #pragma mark - edit commands

void
BTextView::Cut(BClipboard* clipboard)
{
	// Copying comes before the editable test, so Cut in a read-only view still fills the
	// clipboard.
	Copy(clipboard);
	if (!fEditable || fSelStart == fSelEnd)
		return;
	int32 start = fSelStart;
	_RecordUndo(B_UNDO_CUT, start, fSelEnd - start, 0);
	DeleteText(start, fSelEnd);
	_Select(start, start);
	ScrollToOffset(start);
}

void
BTextView::Copy(BClipboard* clipboard)
{
	// An empty selection leaves the clipboard's content alone. Lock is tested last, so none of the
	// early returns leaves it locked.
	if (clipboard == nullptr || fSelStart == fSelEnd || !clipboard->Lock())
		return;
	clipboard->Clear();
	if (BMessage* data = clipboard->Data()) {
		data->AddData(kTextMimeType, B_MIME_TYPE, fText.data() + fSelStart,
			fSelEnd - fSelStart);
	}
	clipboard->Commit();
	clipboard->Unlock();
}

void
BTextView::Paste(BClipboard* clipboard)
{
	if (!fEditable || clipboard == nullptr || !clipboard->Lock())
		return;
	// The data found belongs to the clipboard's message, so it is copied into this string before
	// the lock is released.
	std::string text;
	if (BMessage* data = clipboard->Data()) {
		const void* bytes;
		ssize_t size;
		if (data->FindData(kTextMimeType, B_MIME_TYPE, &bytes, &size) == B_OK && size > 0)
			text.assign(static_cast<const char*>(bytes), (size_t)size);
	}
	clipboard->Unlock();
	// Cut at the first null byte now, so that the length recorded for undo matches what InsertText
	// will really insert.
	text.resize(strnlen(text.c_str(), text.size()));
	if (text.empty())
		return;
	_ReplaceSelection(text.data(), (int32)text.size(), nullptr, B_UNDO_PASTE);
}

void
BTextView::Clear()
{
	if (!fEditable || fSelStart == fSelEnd)
		return;
	int32 start = fSelStart;
	_RecordUndo(B_UNDO_CLEAR, start, fSelEnd - start, 0);
	DeleteText(start, fSelEnd);
	_Select(start, start);
}

bool
BTextView::AcceptsPaste(BClipboard* clipboard)
{
	if (!fEditable || clipboard == nullptr || !clipboard->Lock())
		return false;
	BMessage* data = clipboard->Data();
	bool hasText = data != nullptr && data->HasData(kTextMimeType, B_MIME_TYPE);
	clipboard->Unlock();
	return hasText;
}

bool
BTextView::AcceptsDrop(const BMessage* message)
{
	return fEditable && _HasDroppableText(message);
}

bool
BTextView::_HasDroppableText(const BMessage* message)
{
	return message != nullptr && message->HasData(kTextMimeType, B_MIME_TYPE);
}

void
BTextView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_CUT:
			Cut(be_clipboard);
			return;
		case B_COPY:
			Copy(be_clipboard);
			return;
		case B_PASTE:
			Paste(be_clipboard);
			return;
		case B_SELECT_ALL:
			SelectAll();
			return;
		case B_UNDO:
			Undo(be_clipboard);
			return;
		case B_REDO:
			// Redo is a second Undo of the same record, so it runs only when that record is marked
			// as a redo.
			if (fUndo.isRedo)
				Undo(be_clipboard);
			return;
		case '_TBL':
			_Blink();
			return;
		case '_TAS':
			_AutoScroll();
			return;
	}
	if (message->WasDropped() && _HasDroppableText(message)) {
		// The drop mark is cleared before the view decides, so a refused drop leaves none behind
		// and passes on to BView.
		_SetDropOffset(-1);
		if (AcceptsDrop(message)) {
			_HandleDrop(message);
			return;
		}
	}
	BView::MessageReceived(message);
}

void
BTextView::_HandleDrop(BMessage* message)
{
	const void* data;
	ssize_t size;
	if (message->FindData(kTextMimeType, B_MIME_TYPE, &data, &size) != B_OK)
		return;
	std::string text(static_cast<const char*>(data), (size_t)std::max<ssize_t>(size, 0));
	text.resize(strnlen(text.c_str(), text.size()));
	int32 offset = OffsetAt(ConvertFromScreen(message->DropPoint()));
	void* source = nullptr;
	message->FindPointer("_text_view_source", &source);
	// The sender's pointer is compared with this view and not followed, so a value from elsewhere
	// does no harm. The drag must also have begun here and the selection must still exist.
	bool own = source == this && fDraggingOut && fSelStart < fSelEnd;
	fDraggingOut = false;

	if (own) {
		// The selection moves within the view.
		if (offset >= fSelStart && offset <= fSelEnd)
			return;
		int32 start = fSelStart;
		int32 end = fSelEnd;
		int32 length = end - start;
		// One undo record covers the whole stretch between the old and the new place, whose length
		// the move does not change. Moving 2 to 5 to offset 9 records 7 bytes at 2.
		int32 spanStart = std::min(start, offset);
		int32 spanEnd = std::max(end, offset);
		_RecordUndo(B_UNDO_DROP, spanStart, spanEnd - spanStart, spanEnd - spanStart);
		// The bytes and their styles are copied out first, because DeleteText removes both.
		std::string moved = fText.substr((size_t)start, (size_t)length);
		text_run_array* runs = fStylable ? _MakeRunArray(_RunsOf(start, end)) : nullptr;
		DeleteText(start, end);
		// A target behind the selection shifts back once the selection is deleted: 9 becomes 9 - 3
		// = 6, and the moved text ends up selected from 6 to 9.
		int32 at = offset > end ? offset - length : offset;
		InsertText(moved.data(), length, at, runs);
		FreeRunArray(runs);
		_Select(at, at + length);
		return;
	}
	// Text from elsewhere is inserted at the drop point and replaces nothing, so the selection
	// does not count as space gained.
	int32 length = _FitToMaxBytes(text.data(), (int32)text.size(), 0);
	if (length == 0)
		return;
	_RecordUndo(B_UNDO_DROP, offset, 0, length);
	InsertText(text.data(), length, offset, nullptr);
	_Select(offset, offset + length);
}

// #pragma mark - options

void
BTextView::SetTextRect(BRect rect)
{
	if (rect == fTextRect)
		return;
	// Line breaks depend on the width alone. A rect that just moves or changes height is redrawn
	// without a new layout.
	bool relayout = rect.Width() != fTextRect.Width();
	fTextRect = rect;
	if (relayout)
		_LayoutAll();
	Invalidate();
	_UpdateScrollBars();
}

void
BTextView::SetTabWidth(float width)
{
	if (width == fTabWidth)
		return;
	fTabWidth = width;
	_LayoutAll();
	Invalidate();
	_UpdateScrollBars();
}

void
BTextView::MakeSelectable(bool selectable)
{
	if (selectable == fSelectable)
		return;
	fSelectable = selectable;
	// The selected range is redrawn because whether it is highlighted changes with this flag.
	if (fSelStart < fSelEnd)
		_InvalidateRange(fSelStart, fSelEnd);
	_UpdateCaret();
}

void
BTextView::MakeEditable(bool editable)
{
	if (editable == fEditable)
		return;
	fEditable = editable;
	_UpdateCaret();
}

void
BTextView::SetWordWrap(bool wrap)
{
	if (wrap == fWrap)
		return;
	fWrap = wrap;
	_LayoutAll();
	// Wrapped lines are fitted to the text rect, so a sideways scroll left over from long lines is
	// undone.
	if (wrap && Bounds().left != 0)
		ScrollTo(BPoint(0, Bounds().top));
	Invalidate();
	_UpdateScrollBars();
}

void
BTextView::SetMaxBytes(int32 max)
{
	// A negative limit means no limit. Text already over a new limit is cut back to a character
	// start, so "aé" with a limit of 2 keeps one byte.
	fMaxBytes = max < 0 ? INT32_MAX : max;
	if (TextLength() > fMaxBytes)
		DeleteText(_CharStartAtOrBefore(fMaxBytes), TextLength());
}

void
BTextView::DisallowChar(uint32 character)
{
	if (std::find(fDisallowed.begin(), fDisallowed.end(), character) == fDisallowed.end())
		fDisallowed.push_back(character);
}

void
BTextView::AllowChar(uint32 character)
{
	fDisallowed.erase(std::remove(fDisallowed.begin(), fDisallowed.end(), character),
		fDisallowed.end());
}

void
BTextView::SetAlignment(alignment flag)
{
	if (flag == fAlignment)
		return;
	fAlignment = flag;
	// Alignment shifts lines sideways but does not change where they break, so a redraw is enough
	// and no layout is needed.
	Invalidate();
}
