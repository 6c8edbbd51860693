#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Font.h"
#include "View.h"

class BClipboard;
class BMessageRunner;

namespace BPrivate {
struct TextStyle;
}

enum undo_state {
	B_UNDO_UNAVAILABLE,
	B_UNDO_TYPING,
	B_UNDO_CUT,
	B_UNDO_PASTE,
	B_UNDO_CLEAR,
	B_UNDO_DROP,
};

// The look of the text from offset on (up to the next run's offset).
struct text_run {
	int32 offset;
	BFont font;
	rgb_color color;
};

// Runs in offset order; allocate with BTextView::AllocRunArray.
struct text_run_array {
	int32 count;
	text_run runs[1];
};

// Editable, selectable text with styled runs. Offsets are byte offsets into
// the UTF-8 text; the caret and deletions always step over whole
// characters. Lines are display lines: with word wrap the text breaks at
// spaces (a word longer than the text rectangle anywhere) to the text
// rectangle's width, without it only after line feeds. The text rectangle
// is in view coordinates; its height does not limit the text.
//
// The selection's highlight and the blinking caret show while the window is
// active and the view has the focus. Scroll bars that target the view have
// their range, proportion and steps kept to the text. Children of the view
// scroll with the text.
class BTextView : public BView {
public:
	BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
	BTextView(BRect frame, const char* name, BRect textRect, const BFont* initialFont,
		const rgb_color* initialColor, uint32 resizingMode, uint32 flags);
	~BTextView() override;

	// Hooks
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect update) override;
	// A click places the caret (with Shift it extends the selection), a
	// second selects a word and a third a line; dragging extends, scrolling
	// when the pointer leaves the view. A drag that starts in the selection
	// drags its text out.
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	// Types the key's "byte" values (as the view's filters left them);
	// Backspace and Delete delete, Enter and Tab insert themselves, the
	// arrows, Home, End and the page keys move the caret (Shift extends,
	// Command goes by words or to the ends of the text). A read-only view
	// scrolls with them instead.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void FrameResized(float newWidth, float newHeight) override;
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;
	void TargetedByScrollView(BScrollView* scrollView) override;
	// B_CUT, B_COPY, B_PASTE, B_SELECT_ALL, B_UNDO and B_REDO through
	// be_clipboard, and dropped text ("text/plain" B_MIME_TYPE data) where
	// AcceptsDrop allows it; anything else goes to BView.
	void MessageReceived(BMessage* message) override;

	// Text. The public editing calls clear the undo record.
	void SetText(const char* text, const text_run_array* runs = nullptr);
	void SetText(const char* text, int32 length, const text_run_array* runs = nullptr);
	// At the selection's start; offsets after it move, so a caret there
	// stays before the new text.
	void Insert(const char* text, const text_run_array* runs = nullptr);
	void Insert(const char* text, int32 length, const text_run_array* runs = nullptr);
	void Insert(int32 offset, const char* text, int32 length,
		const text_run_array* runs = nullptr);
	// The selection, or the bytes from start to end.
	void Delete();
	void Delete(int32 start, int32 end);
	const char* Text() const { return fText.c_str(); }
	int32 TextLength() const { return (int32)fText.size(); }
	// length bytes from offset into buffer, NUL-terminated (length + 1 bytes).
	void GetText(int32 offset, int32 length, char* buffer) const;
	uchar ByteAt(int32 offset) const;
	// The code point of the character that starts at offset (0 outside).
	uint32 CharAt(int32 offset) const;

	// Lines
	int32 CountLines() const { return (int32)fLines.size(); }
	int32 CurrentLine() const { return LineAt(fSelStart); }
	// Puts the caret at the line's start (past the last line: the end).
	void GoToLine(int32 lineNumber);
	int32 LineAt(int32 offset) const;
	int32 LineAt(BPoint point) const;
	// The top-left of the character at offset in view coordinates, and the
	// line's height.
	BPoint PointAt(int32 offset, float* height = nullptr) const;
	// The offset nearest to a point; below the text, the end.
	int32 OffsetAt(BPoint point) const;
	// The first offset of a line; past the last line, the end.
	int32 OffsetAt(int32 line) const;
	float LineWidth(int32 lineNumber = 0) const;
	float LineHeight(int32 lineNumber = 0) const;
	// From the top of startLine to the bottom of endLine.
	float TextHeight(int32 startLine, int32 endLine) const;

	// Selection, snapped to whole characters.
	virtual void Select(int32 startOffset, int32 endOffset);
	virtual void SelectAll();
	void GetSelection(int32* start, int32* end) const;

	void ScrollToOffset(int32 offset);
	void ScrollToSelection();

	// Editing through a clipboard ("text/plain" B_MIME_TYPE data).
	virtual void Cut(BClipboard* clipboard);
	virtual void Copy(BClipboard* clipboard);
	virtual void Paste(BClipboard* clipboard);
	// Deletes the selection (undone as B_UNDO_CLEAR).
	virtual void Clear();
	virtual bool AcceptsPaste(BClipboard* clipboard);
	// Whether a dragged message may drop here: text on an editable view.
	virtual bool AcceptsDrop(const BMessage* message);
	// Undoes the last typing, cut, paste, clear or drop; again, redoes it.
	virtual void Undo(BClipboard* clipboard);
	undo_state UndoState(bool* isRedo) const;
	void SetDoesUndo(bool undo);
	bool DoesUndo() const { return fDoesUndo; }

	// Styles. A view that is not stylable has one font and colour for all
	// its text: setting them for a range sets them for everything.
	void SetStylable(bool stylable);
	bool IsStylable() const { return fStylable; }
	// The attributes of font that mode names, and the colour unless it is
	// null, for the selection (for text typed at an empty selection).
	void SetFontAndColor(const BFont* font, uint32 mode = B_FONT_ALL,
		const rgb_color* color = nullptr);
	void SetFontAndColor(int32 startOffset, int32 endOffset, const BFont* font,
		uint32 mode = B_FONT_ALL, const rgb_color* color = nullptr);
	void GetFontAndColor(int32 offset, BFont* font, rgb_color* color = nullptr) const;
	// Of the selection: the font at its start, the attributes (mode) and
	// whether the colour (sameColor) are the same all through.
	void GetFontAndColor(BFont* font, uint32* mode, rgb_color* color = nullptr,
		bool* sameColor = nullptr) const;
	// Run offsets are from startOffset.
	void SetRunArray(int32 startOffset, int32 endOffset, const text_run_array* runs);
	// The runs of the range with offsets from startOffset; free it with
	// FreeRunArray. length receives its size in bytes.
	text_run_array* RunArray(int32 startOffset, int32 endOffset, int32* length = nullptr) const;
	static text_run_array* AllocRunArray(int32 entryCount, int32* outSize = nullptr);
	static void FreeRunArray(text_run_array* array);

	// Layout and behaviour
	void SetTextRect(BRect rect);
	BRect TextRect() const { return fTextRect; }
	void SetTabWidth(float width);
	float TabWidth() const { return fTabWidth; }
	void MakeSelectable(bool selectable = true);
	bool IsSelectable() const { return fSelectable; }
	void MakeEditable(bool editable = true);
	bool IsEditable() const { return fEditable; }
	void SetWordWrap(bool wrap);
	bool DoesWordWrap() const { return fWrap; }
	// What the user may type, paste or drop in all; longer text is cut.
	void SetMaxBytes(int32 max);
	int32 MaxBytes() const { return fMaxBytes; }
	// A disallowed character cannot be typed (it beeps); pasting it can.
	void DisallowChar(uint32 character);
	void AllowChar(uint32 character);
	void SetAlignment(alignment flag);
	alignment Alignment() const { return fAlignment; }
	// A line feed typed copies the indentation of the line before.
	void SetAutoindent(bool state) { fAutoindent = state; }
	bool DoesAutoindent() const { return fAutoindent; }

protected:
	// Every change of the text goes through these two: they change the text
	// and its runs, lay out and redraw, and move the selection's offsets
	// that lie after the change. Overrides call them.
	virtual void InsertText(const char* text, int32 length, int32 offset,
		const text_run_array* runs);
	virtual void DeleteText(int32 fromOffset, int32 toOffset);

private:
	struct StyleRun {
		int32 offset;
		int32 style;  // index into fStyles
	};
	struct Line {
		int32 offset;     // of its first byte
		float top;        // from the text rectangle's top
		float height;
		float ascent;
		float width;      // without trailing spaces and the line feed
	};
	// What the last undoable action changed: at offset it replaced the
	// bytes removed with insertedLength bytes. Undoing swaps the two.
	struct UndoRecord {
		undo_state state = B_UNDO_UNAVAILABLE;
		bool isRedo = false;
		bool typingOpen = false;  // typing at its end extends it
		int32 offset = 0;
		std::string removed;
		std::vector<StyleRun> removedRuns;  // offsets from the record's offset
		int32 insertedLength = 0;
		int32 selStart = 0;  // the selection to go back to
		int32 selEnd = 0;
	};

	void _Init(BRect textRect, const BFont* font, const rgb_color* color);

	// Characters (TextView.cpp)
	int32 _NextCharStart(int32 offset) const;
	int32 _PreviousCharStart(int32 offset) const;
	int32 _CharStartAtOrBefore(int32 offset) const;
	int32 _CharLengthAt(int32 offset) const;
	int32 _PreviousWordStart(int32 offset) const;
	int32 _NextWordEnd(int32 offset) const;
	void _WordRange(int32 offset, int32* start, int32* end) const;
	void _LineRange(int32 offset, int32* start, int32* end) const;
	int32 _LineEnd(int32 line) const;
	int32 _CaretLineEnd(int32 line) const;

	// Editing (TextView.cpp)
	void _Select(int32 anchor, int32 caret, bool keepGoal = false);
	void _Type(const std::string& text);
	void _Backspace();
	void _ForwardDelete();
	void _ReplaceSelection(const char* text, int32 length, const text_run_array* runs,
		undo_state state);
	int32 _FitToMaxBytes(const char* text, int32 length, int32 replacing) const;
	bool _IsDisallowed(const std::string& text) const;
	std::string _KeyBytes(const char* bytes, int32 numBytes) const;
	void _HandleNavigation(uint8 key, uint32 modifiers);
	void _ScrollReadOnly(uint8 key);
	void _HandleDrop(BMessage* message);

	// Mouse (TextViewInput.cpp)
	void _TrackTo(BPoint where);
	void _AutoScroll();
	void _StartAutoScroll();
	void _StopAutoScroll();
	void _DragSelection();
	void _TrackDrop(BPoint where, uint32 transit, const BMessage* dragMessage);
	void _SetDropOffset(int32 offset);
	static bool _HasDroppableText(const BMessage* message);

	// Caret and focus (TextViewInput.cpp)
	void _UpdateActive();
	void _UpdateCaret();
	void _InvalidateCaret(int32 offset);
	void _Blink();

	// Styles and runs (TextViewStyles.cpp)
	int32 _StyleFor(const BFont& font, rgb_color color);
	int32 _RunIndexAt(int32 offset) const;
	int32 _StyleAt(int32 offset) const;
	int32 _InsertStyleAt(int32 offset) const;
	void _SplitRunAt(int32 offset);
	void _MergeRuns();
	void _InsertRuns(int32 offset, int32 length, const text_run_array* runs, int32 style);
	void _DeleteRuns(int32 from, int32 to);
	void _ApplyStyle(int32 start, int32 end, const BFont* font, uint32 mode,
		const rgb_color* color);
	std::vector<StyleRun> _RunsOf(int32 start, int32 end) const;
	text_run_array* _MakeRunArray(const std::vector<StyleRun>& runs) const;

	// Layout, metrics and drawing (TextViewLayout.cpp)
	int32 _BreakLine(int32 offset, Line* line) const;
	void _MeasureLine(Line* line, int32 end) const;
	void _LayoutAll();
	void _Reflow(int32 offset, int32 removedLength, int32 insertedLength);
	void _RecomputeMaxWidth();
	float _WrapWidth() const;
	float _AlignOffset(const Line& line) const;
	float _XInLine(int32 line, int32 offset) const;
	int32 _OffsetInLine(int32 line, float x) const;
	float _TextHeight() const;
	float _ContentHeight() const;
	void _InvalidateLines(int32 firstLine, int32 lastLine);
	void _InvalidateRange(int32 start, int32 end);
	void _UpdateScrollBars();
	void _DrawLine(int32 index, bool showSelection);
	bool _SelectionShown() const;

	// Undo (TextViewUndo.cpp)
	void _ClearUndo();
	void _RecordUndo(undo_state state, int32 offset, int32 removedLength, int32 insertedLength);
	void _RecordTyping(int32 offset, int32 removedLength, int32 insertedLength);

	std::string fText;
	std::vector<std::unique_ptr<BPrivate::TextStyle>> fStyles;  // never shrinks
	std::vector<StyleRun> fRuns;  // from offset 0, one at least
	std::vector<Line> fLines;     // one at least
	float fMaxLineWidth = 0;      // kept without word wrap only

	BRect fTextRect;
	float fTabWidth = 28.0f;
	alignment fAlignment = B_ALIGN_LEFT;
	bool fWrap = true;
	bool fStylable = false;
	bool fEditable = true;
	bool fSelectable = true;
	bool fAutoindent = false;
	bool fDoesUndo = false;
	int32 fMaxBytes = INT32_MAX;
	std::vector<uint32> fDisallowed;

	int32 fSelStart = 0;
	int32 fSelEnd = 0;
	int32 fAnchor = 0;         // the end of the selection that Shift keeps
	int32 fCaret = 0;          // the end that moves
	float fGoalX = -1;         // kept across up and down moves
	int32 fNullStyle = -1;     // for text typed at the caret, until it moves

	UndoRecord fUndo;

	bool fActive = false;      // focused in the active window
	bool fCaretOn = false;
	bigtime_t fCaretShownAt = 0;
	BMessageRunner* fBlinker = nullptr;     // owned

	bool fTracking = false;
	int32 fClickMode = 1;      // 1 characters, 2 words, 3 lines
	int32 fTrackStart = 0;     // what the press selected
	int32 fTrackEnd = 0;
	BPoint fClickPoint;
	bool fDragCandidate = false;
	bool fDraggingOut = false;
	BMessageRunner* fAutoScroller = nullptr;  // owned
	int32 fDropOffset = -1;
	bool fIBeam = false;
};
