// BTextView: line breaking, metrics, drawing and scrolling.
#include "TextView.h"

#include <algorithm>
#include <cmath>

#include "ScrollBar.h"
#include "private/TextStyle.h"

using BPrivate::TextStyle;

namespace {

// Characters the font engine lays out from its own advances; anything else
// it shapes, so a line is drawn in pieces that each take one path, at the
// places the measured widths give.
bool
is_simple(const char* text, int32 length)
{
	uint8 first = (uint8)text[0];
	if (first < 0x80)
		return true;
	// Malformed bytes decode to the lead byte's own value, below 0x100, so they count as simple. A
	// combining accent such as U+0301 does not, though its base letter may, and the two then land
	// in separate pieces.
	uint32 character = BPrivate::utf8_decode(text, length);
	return character < 0x0530 && !(character >= 0x0300 && character < 0x0370);
}

}  // namespace

float
BTextView::_WrapWidth() const
{
	return fTextRect.Width();
}

// Breaks the line that starts at offset: after a line feed, or with word
// wrap before the word that does not fit (inside a word only when it is
// the line's first). Spaces may hang past the width. Returns where the next
// line starts.
int32
BTextView::_BreakLine(int32 offset, Line* line) const
{
	// Spaces are added to x at once but to wordEnd only when a word follows, so trailing spaces
	// never count in the line's width. With 10 pixels a character and a width of 45, "ab cd"
	// reaches x 50 at the d; the line ends at byte 3, before the c, with width 20, where "ab"
	// stopped.
	const char* text = fText.data();
	int32 length = TextLength();
	// Without wrapping the limit is infinite, so x can never pass it and only a line feed or the
	// text's end closes the line.
	float maxWidth = fWrap ? _WrapWidth() : INFINITY;
	// The tab distance is a divisor below, so zero and negative settings count as 1.
	float tab = fTabWidth > 0 ? fTabWidth : 1;
	size_t run = (size_t)_RunIndexAt(offset);
	// INT32_MAX stands for "no further run", which lets the loop test one number instead of
	// checking the index for each character.
	int32 nextRun = run + 1 < fRuns.size() ? fRuns[run + 1].offset : INT32_MAX;
	const TextStyle* style = fStyles[fRuns[run].style].get();

	float x = 0;
	float wordEnd = 0;         // x after the last word
	float previousWordEnd = 0; // x after the word before the current one
	int32 wordStart = -1;      // where the current word started after spaces
	bool afterSpace = false;
	int32 end = length;
	// -1 means the loop ended without wrapping. Zero could not serve, since it is a real result: a
	// line that wraps right after its leading spaces has no word before the break.
	float width = -1;
	int32 i = offset;
	while (i < length) {
		while (i >= nextRun) {
			run++;
			nextRun = run + 1 < fRuns.size() ? fRuns[run + 1].offset : INT32_MAX;
			style = fStyles[fRuns[run].style].get();
		}
		uint8 c = (uint8)text[i];
		if (c == '\n') {
			end = i + 1;
			break;
		}
		int32 n = _CharLengthAt(i);
		if (c == ' ' || c == '\t') {
			// A tab goes to the next stop strictly beyond x. With stops 40 apart, x 35 moves to 40
			// and x 40 moves to 80. _XInLine, _OffsetInLine and _DrawLine repeat this formula and
			// must change together with it, or caret, clicks and drawing part ways.
			x = c == '\t' ? (floorf(x / tab) + 1) * tab : x + style->Width(text + i, n);
			afterSpace = true;
			i += n;
			continue;
		}
		float w = style->Width(text + i, n);
		// The first character after spaces opens a new word. wordEnd still holds the end of the
		// word before it, and is saved here because the new word's characters are about to
		// overwrite it.
		if (afterSpace) {
			wordStart = i;
			previousWordEnd = wordEnd;
			afterSpace = false;
		}
		// A line takes at least one character however narrow the view is. Without the i > offset
		// test a character wider than the limit would return its own offset, and the callers'
		// loops would not advance.
		if (x + w > maxWidth && i > offset) {
			// With no space on the line so far wordStart is still -1, and the break falls inside
			// the word, before the character that does not fit.
			if (wordStart > offset && wordStart <= i) {
				end = wordStart;
				width = previousWordEnd;
			} else {
				end = i;
				width = x;
			}
			break;
		}
		x += w;
		wordEnd = x;
		i += n;
	}
	line->offset = offset;
	line->width = width >= 0 ? width : wordEnd;
	_MeasureLine(line, end);
	return end;
}

// The line's height and ascent from the largest style on it.
void
BTextView::_MeasureLine(Line* line, int32 end) const
{
	float ascent = 0;
	float descent = 0;
	float leading = 0;
	// An empty line, in empty text or after a final line feed, has no characters to measure. It
	// takes the style that text inserted there would get, so it keeps a usable height for the
	// caret.
	if (end <= line->offset) {
		const TextStyle& style = *fStyles[_InsertStyleAt(line->offset)];
		ascent = style.ascent;
		descent = style.descent;
		leading = style.leading;
	} else {
		// Starts with the run that covers the line's first byte, which may have begun lines
		// earlier. The three maxima are taken apart, so the ascent can come from one style and the
		// descent from another, and the mixed text shares one baseline.
		for (size_t run = (size_t)_RunIndexAt(line->offset);
			 run < fRuns.size() && fRuns[run].offset < end; run++) {
			const TextStyle& style = *fStyles[fRuns[run].style];
			ascent = std::max(ascent, style.ascent);
			descent = std::max(descent, style.descent);
			leading = std::max(leading, style.leading);
		}
	}
	// Whole pixels, so lines and their text sit on the pixel grid.
	line->ascent = ceilf(ascent);
	// Ascent and the rest are rounded up separately: ascent 9.3, descent 2.4 and leading 0.8 give
	// 10 + 4 = 14.
	line->height = line->ascent + ceilf(descent + leading);
}

// Rebuilds fLines from nothing. The list ends up with at least one line even for empty text, a
// rule that _TextHeight, _Reflow and the clamps in _InvalidateLines depend on.
void
BTextView::_LayoutAll()
{
	fLines.clear();
	int32 length = TextLength();
	int32 offset = 0;
	float top = 0;
	for (;;) {
		Line line;
		int32 end = _BreakLine(offset, &line);
		line.top = top;
		top += line.height;
		fLines.push_back(line);
		if (end >= length) {
			// A line feed at the very end opens one more, empty line at offset length, so "a\n"
			// has two lines and the caret has somewhere to go after the feed.
			if (length > 0 && fText[length - 1] == '\n' && line.offset < length) {
				Line last;
				_BreakLine(length, &last);
				last.top = top;
				fLines.push_back(last);
			}
			break;
		}
		offset = end;
	}
	_RecomputeMaxWidth();
}

// After the text changed at offset (removedLength bytes gave way to
// insertedLength): breaks lines again from the line before the change until
// a break agrees with an old one, shifts the lines after it, and redraws
// what moved.
void
BTextView::_Reflow(int32 offset, int32 removedLength, int32 insertedLength)
{
	// fText and fRuns must already hold the new state, while fLines still describes the old one.
	// Offsets up to the change are the same in both, so the search below can use the old lines.
	int32 length = TextLength();
	int32 delta = insertedLength - removedLength;
	int32 oldCount = CountLines();
	float oldHeight = _TextHeight();

	auto after = std::upper_bound(fLines.begin(), fLines.end(), offset,
		[](int32 value, const Line& line) { return value < line.offset; });
	int32 changed = std::max(0, (int32)(after - fLines.begin()) - 1);
	// The line before may take in the start of the changed one.
	int32 first = std::max(0, changed - 1);

	std::vector<Line> fresh;
	int32 start = fLines[first].offset;
	int32 oldIndex = first + 1;
	int32 sync = oldCount;
	for (;;) {
		Line line;
		int32 end = _BreakLine(start, &line);
		fresh.push_back(line);
		if (end >= length) {
			if (length > 0 && fText[length - 1] == '\n' && line.offset < length) {
				Line last;
				_BreakLine(length, &last);
				fresh.push_back(last);
			}
			break;
		}
		// Past the inserted text, old and new offsets differ by delta: with 3 bytes inserted, a
		// new break at 20 matches an old line start at 17. Breaking depends only on where a line
		// starts and on what follows, so once one start agrees the later ones do too.
		if (end >= offset + insertedLength) {
			int32 oldOffset = end - delta;
			// oldIndex only moves forward, since the new breaks come in increasing order; the old
			// lines are walked once in all.
			while (oldIndex < oldCount && fLines[oldIndex].offset < oldOffset)
				oldIndex++;
			if (oldIndex < oldCount && fLines[oldIndex].offset == oldOffset) {
				sync = oldIndex;
				break;
			}
		}
		start = end;
	}

	// The line before is redrawn only when it changed.
	int32 redrawFrom = first;
	// Compared before the erase below, while fLines still has the old lines. The same following
	// break, height and width mean that the change left the line before as it was.
	if (first < changed && fresh.size() > 1 && fresh[1].offset == fLines[first + 1].offset
		&& fresh[0].height == fLines[first].height && fresh[0].width == fLines[first].width)
		redrawFrom = first + 1;

	// Also read before the erase. If no break agreed, the old tail was empty and its top is the
	// old text's bottom.
	float oldTailTop = sync < oldCount ? fLines[sync].top : oldHeight;
	fLines.erase(fLines.begin() + first, fLines.begin() + sync);
	fLines.insert(fLines.begin() + first, fresh.begin(), fresh.end());
	int32 tail = first + (int32)fresh.size();
	float top = first > 0 ? fLines[first - 1].top + fLines[first - 1].height : 0;
	for (int32 i = first; i < tail; i++) {
		fLines[i].top = top;
		top += fLines[i].height;
	}
	// top has now reached the place where the tail starts, so dy is how far the untouched lines
	// move.
	float dy = top - oldTailTop;
	if (delta != 0 || dy != 0) {
		for (size_t i = (size_t)tail; i < fLines.size(); i++) {
			fLines[i].offset += delta;
			fLines[i].top += dy;
		}
	}
	// With wrapping the maximum stays 0. Without it the full list is scanned, because the widest
	// line may be the one just replaced.
	if (!fWrap)
		_RecomputeMaxWidth();

	BRect bounds = Bounds();
	float fromY = fTextRect.top + fLines[redrawFrom].top;
	// If the tail stayed put, the redraw stops at the pixel row above it. Otherwise it runs to the
	// view's bottom, or to the old text's bottom if that is lower, so rows left by a shorter text
	// are cleared.
	float toY = dy == 0 ? fTextRect.top + top - 1 : std::max(bounds.bottom, fTextRect.top + oldHeight);
	if (toY >= fromY)
		Invalidate(BRect(bounds.left, fromY, bounds.right, toY));
	_UpdateScrollBars();
}

// The widest line matters only to the horizontal scroll bar of a view that does not wrap.
void
BTextView::_RecomputeMaxWidth()
{
	fMaxLineWidth = 0;
	if (fWrap)
		return;
	for (const Line& line : fLines)
		fMaxLineWidth = std::max(fMaxLineWidth, line.width);
}

float
BTextView::_AlignOffset(const Line& line) const
{
	// line.width leaves out trailing spaces, so they do not push centred or right-aligned text
	// aside. A line too wide for the rectangle starts at its left edge in each alignment. Centred,
	// a line of 151 in a width of 200 starts at 24.
	float room = fTextRect.Width() - line.width;
	if (room <= 0 || fAlignment == B_ALIGN_LEFT)
		return 0;
	if (fAlignment == B_ALIGN_CENTER)
		return floorf(room / 2);
	return room;
}

// The x of offset from the line's start (without alignment).
float
BTextView::_XInLine(int32 lineIndex, int32 offset) const
{
	const Line& line = fLines[lineIndex];
	const char* text = fText.data();
	float tab = fTabWidth > 0 ? fTabWidth : 1;
	// An offset past the line gives the x of the line's end. Hanging spaces are counted here, so
	// the result can exceed line.width.
	offset = std::min(offset, _LineEnd(lineIndex));
	size_t run = (size_t)_RunIndexAt(line.offset);
	int32 nextRun = run + 1 < fRuns.size() ? fRuns[run + 1].offset : INT32_MAX;
	const TextStyle* style = fStyles[fRuns[run].style].get();
	float x = 0;
	for (int32 i = line.offset; i < offset;) {
		while (i >= nextRun) {
			run++;
			nextRun = run + 1 < fRuns.size() ? fRuns[run + 1].offset : INT32_MAX;
			style = fStyles[fRuns[run].style].get();
		}
		uint8 c = (uint8)text[i];
		int32 n = _CharLengthAt(i);
		// A line feed has no width, so the offsets before and after it share one x.
		if (c == '\t')
			x = (floorf(x / tab) + 1) * tab;
		else if (c != '\n')
			x += style->Width(text + i, n);
		i += n;
	}
	return x;
}

// The offset in the line nearest to x (from the line's start).
int32
BTextView::_OffsetInLine(int32 lineIndex, float x) const
{
	const Line& line = fLines[lineIndex];
	const char* text = fText.data();
	float tab = fTabWidth > 0 ? fTabWidth : 1;
	int32 end = _CaretLineEnd(lineIndex);
	size_t run = (size_t)_RunIndexAt(line.offset);
	int32 nextRun = run + 1 < fRuns.size() ? fRuns[run + 1].offset : INT32_MAX;
	const TextStyle* style = fStyles[fRuns[run].style].get();
	float left = 0;
	for (int32 i = line.offset; i < end;) {
		while (i >= nextRun) {
			run++;
			nextRun = run + 1 < fRuns.size() ? fRuns[run + 1].offset : INT32_MAX;
			style = fStyles[fRuns[run].style].get();
		}
		uint8 c = (uint8)text[i];
		int32 n = _CharLengthAt(i);
		float right = c == '\t' ? (floorf(left / tab) + 1) * tab : left + style->Width(text + i, n);
		// The nearer edge wins: for a character from 10 to 20, x 14 gives its own offset and x 15
		// goes on to the next. A negative x gives the line's first offset.
		if (x < (left + right) / 2)
			return i;
		left = right;
		i += n;
	}
	return end;
}

float
BTextView::_TextHeight() const
{
	const Line& last = fLines.back();
	return last.top + last.height;
}

// The text's height with the margins above and below it.
float
BTextView::_ContentHeight() const
{
	// The left inset doubles as the margin under the text; a negative one counts as zero.
	return fTextRect.top + _TextHeight() + std::max(0.0f, fTextRect.left);
}

// #pragma mark - public metrics

int32
BTextView::LineAt(int32 offset) const
{
	auto after = std::upper_bound(fLines.begin(), fLines.end(), offset,
		[](int32 value, const Line& line) { return value < line.offset; });
	return std::max(0, (int32)(after - fLines.begin()) - 1);
}

int32
BTextView::LineAt(BPoint point) const
{
	// A point above the text gives the first line, one below it the last.
	float y = point.y - fTextRect.top;
	auto after = std::upper_bound(fLines.begin(), fLines.end(), y,
		[](float value, const Line& line) { return value < line.top; });
	return std::max(0, (int32)(after - fLines.begin()) - 1);
}

BPoint
BTextView::PointAt(int32 offset, float* height) const
{
	// Offsets outside the text are pulled in, and one inside a multi-byte character moves back to
	// its first byte, so measuring ends on a whole character.
	offset = _CharStartAtOrBefore(std::clamp(offset, 0, TextLength()));
	int32 lineIndex = LineAt(offset);
	const Line& line = fLines[lineIndex];
	if (height != nullptr)
		*height = line.height;
	return BPoint(fTextRect.left + _AlignOffset(line) + _XInLine(lineIndex, offset),
		fTextRect.top + line.top);
}

int32
BTextView::OffsetAt(BPoint point) const
{
	// Below the last line x is ignored and the text's end is returned, unlike a point above the
	// text, which is looked up by x in the first line.
	if (point.y >= fTextRect.top + _TextHeight())
		return TextLength();
	int32 lineIndex = LineAt(point);
	return _OffsetInLine(lineIndex,
		point.x - fTextRect.left - _AlignOffset(fLines[lineIndex]));
}

int32
BTextView::OffsetAt(int32 line) const
{
	if (line < 0)
		return 0;
	if (line >= CountLines())
		return TextLength();
	return fLines[line].offset;
}

float
BTextView::LineWidth(int32 lineNumber) const
{
	if (lineNumber < 0 || lineNumber >= CountLines())
		return 0;
	return fLines[lineNumber].width;
}

float
BTextView::LineHeight(int32 lineNumber) const
{
	if (lineNumber < 0 || lineNumber >= CountLines())
		return 0;
	return fLines[lineNumber].height;
}

// Both line numbers are inclusive, so 0 and 0 give the height of the first line. The difference of
// stored tops spares a loop over the lines.
float
BTextView::TextHeight(int32 startLine, int32 endLine) const
{
	startLine = std::max(0, startLine);
	endLine = std::min(endLine, CountLines() - 1);
	if (endLine < startLine)
		return 0;
	return fLines[endLine].top + fLines[endLine].height - fLines[startLine].top;
}

// #pragma mark - drawing

bool
BTextView::_SelectionShown() const
{
	return fActive && fSelectable && !IsPrinting();
}

void
BTextView::_InvalidateLines(int32 firstLine, int32 lastLine)
{
	// Either order is accepted, as a selection's moving end can lie before its fixed one. The full
	// view width is redrawn because a highlight may reach the right edge; the -1 is there because
	// a BRect includes its last row.
	if (firstLine > lastLine)
		std::swap(firstLine, lastLine);
	firstLine = std::clamp(firstLine, 0, CountLines() - 1);
	lastLine = std::clamp(lastLine, 0, CountLines() - 1);
	BRect bounds = Bounds();
	Invalidate(BRect(bounds.left, fTextRect.top + fLines[firstLine].top, bounds.right,
		fTextRect.top + fLines[lastLine].top + fLines[lastLine].height - 1));
}

void
BTextView::_InvalidateRange(int32 start, int32 end)
{
	_InvalidateLines(LineAt(start), LineAt(end));
}

void
BTextView::Draw(BRect update)
{
	// A transparent view colour means the system does not clear the background, so it is painted
	// here before the text.
	if (ViewColor() == B_TRANSPARENT_COLOR) {
		SetHighColor(LowColor());
		FillRect(update);
	}
	float top = update.top - fTextRect.top;
	// Finds the first line whose bottom lies below the update's top. Lines are in order from top
	// to bottom, so the loop can stop at the first one under the rectangle.
	auto after = std::upper_bound(fLines.begin(), fLines.end(), top,
		[](float value, const Line& line) { return value < line.top + line.height; });
	bool showSelection = _SelectionShown() && fSelStart < fSelEnd;
	for (size_t i = (size_t)(after - fLines.begin()); i < fLines.size(); i++) {
		if (fTextRect.top + fLines[i].top > update.bottom)
			break;
		_DrawLine((int32)i, showSelection);
	}
	// The caret comes after the lines so that it lies over text and highlight. It shows only for
	// an empty selection, while the drop mark below does not depend on the selection.
	if (fCaretOn && !IsPrinting() && fSelStart == fSelEnd) {
		float height;
		BPoint caret = PointAt(fSelStart, &height);
		SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
		StrokeLine(BPoint(floorf(caret.x), caret.y),
			BPoint(floorf(caret.x), caret.y + height - 1));
	}
	if (fDropOffset >= 0 && !IsPrinting()) {
		float height;
		BPoint caret = PointAt(fDropOffset, &height);
		SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
		StrokeLine(BPoint(floorf(caret.x), caret.y),
			BPoint(floorf(caret.x), caret.y + height - 1));
	}
}

void
BTextView::_DrawLine(int32 index, bool showSelection)
{
	const Line& line = fLines[index];
	const char* text = fText.data();
	int32 lineEnd = _LineEnd(index);
	int32 end = lineEnd;
	if (end > line.offset && text[end - 1] == '\n')
		end--;
	float left = fTextRect.left + _AlignOffset(line);
	float lineTop = fTextRect.top + line.top;
	float baseline = lineTop + line.ascent;

	// The part of the selection on this line, line feed included. It is filled before the text,
	// which is then drawn over it.
	int32 from = std::max(fSelStart, line.offset);
	int32 to = std::min(fSelEnd, lineEnd);
	if (showSelection && from < to) {
		// A selection that goes on past the line's text (its line feed, or
		// the next line) reaches the right edge.
		float x1 = left + _XInLine(index, from);
		float x2 = fSelEnd > end ? std::max(Bounds().right + 1, fTextRect.right + 1)
								 : left + _XInLine(index, to);
		if (x2 > x1) {
			SetHighColor(tint_color(LowColor(), B_HIGHLIGHT_BACKGROUND_TINT));
			FillRect(BRect(floorf(x1), lineTop, ceilf(x2) - 1, lineTop + line.height - 1));
		}
	}

	float tab = fTabWidth > 0 ? fTabWidth : 1;
	size_t run = (size_t)_RunIndexAt(line.offset);
	int32 nextRun = run + 1 < fRuns.size() ? fRuns[run + 1].offset : INT32_MAX;
	const TextStyle* style = fStyles[fRuns[run].style].get();
	// Null forces the first piece to set font and colour, since the highlight or the previous line
	// may have changed them.
	const TextStyle* current = nullptr;
	SetDrawingMode(B_OP_OVER);
	float x = 0;
	int32 pieceStart = line.offset;
	float pieceX = 0;
	bool pieceSimple = true;
	// Draws the bytes from pieceStart in the present style. It must run before style moves to the
	// next run, or the pending text would take the wrong font and colour.
	auto flush = [&](int32 pieceEnd) {
		if (pieceEnd > pieceStart) {
			if (current != style) {
				SetFont(&style->font);
				SetHighColor(style->color);
				current = style;
			}
			DrawString(text + pieceStart, pieceEnd - pieceStart, BPoint(left + pieceX, baseline));
		}
	};
	int32 i = line.offset;
	while (i < end) {
		if (i >= nextRun) {
			flush(i);
			while (i >= nextRun) {
				run++;
				nextRun = run + 1 < fRuns.size() ? fRuns[run + 1].offset : INT32_MAX;
				style = fStyles[fRuns[run].style].get();
			}
			pieceStart = i;
			// Each piece starts at the x summed from measured widths, not where the last
			// DrawString ended, so the glyphs stay in step with the caret and the highlight.
			pieceX = x;
		}
		uint8 c = (uint8)text[i];
		int32 n = _CharLengthAt(i);
		if (c < 0x20) {
			// A tab is never part of a drawn string: the text before it is flushed, and the next
			// piece starts at the tab stop.
			flush(i);
			if (c == '\t')
				x = (floorf(x / tab) + 1) * tab;
			i += n;
			pieceStart = i;
			pieceX = x;
			continue;
		}
		bool simple = is_simple(text + i, n);
		// The test on i skips the first character of a piece, which has nothing to flush and just
		// sets the kind.
		if (i > pieceStart && simple != pieceSimple) {
			flush(i);
			pieceStart = i;
			pieceX = x;
		}
		pieceSimple = simple;
		x += style->Width(text + i, n);
		i += n;
	}
	flush(end);
	SetDrawingMode(B_OP_COPY);
}

// #pragma mark - scrolling

void
BTextView::ScrollToOffset(int32 offset)
{
	BRect bounds = Bounds();
	float height;
	BPoint point = PointAt(offset, &height);
	float x = bounds.left;
	float y = bounds.top;
	// A BRect's height is bottom minus top, so a view from 0 to 99 has 100 rows.
	float viewHeight = bounds.Height() + 1;
	float viewWidth = bounds.Width() + 1;
	// Going up to the first line scrolls to 0 rather than to the line's top, so the margin above
	// shows as well.
	if (LineAt(offset) == 0 && point.y < bounds.top)
		y = 0;
	else if (point.y < bounds.top)
		y = point.y;
	else if (point.y + height > bounds.bottom + 1)
		y = point.y + height - viewHeight;
	float maxTop = std::max(0.0f, _ContentHeight() - viewHeight);
	// A view already scrolled beyond the content's end may stay there instead of jumping back. The
	// inner maximum with 0 keeps the upper bound from falling below the lower one, which
	// std::clamp requires.
	y = std::clamp(y, 0.0f, std::max(maxTop, bounds.top));
	// Sideways the view jumps so that the caret lands a third of the width from the edge it
	// crossed, which avoids a scroll for each typed character. With a width of 300 and the caret
	// at 350, x becomes 150 and the caret stands 200 in.
	if (point.x < bounds.left)
		x = std::max(0.0f, point.x - viewWidth / 3);
	else if (point.x > bounds.right)
		x = point.x - viewWidth * 2 / 3;
	x = std::max(0.0f, floorf(x));
	y = floorf(y);
	if (x != bounds.left || y != bounds.top)
		ScrollTo(BPoint(x, y));
}

void
BTextView::ScrollToSelection()
{
	// The end goes first and the start last, so when the two do not fit together the start is the
	// one left in view.
	ScrollToOffset(fSelEnd);
	ScrollToOffset(fSelStart);
}

void
BTextView::_UpdateScrollBars()
{
	BRect bounds = Bounds();
	if (BScrollBar* bar = ScrollBar(B_VERTICAL)) {
		float view = bounds.Height() + 1;
		float content = _ContentHeight();
		// The range is the hidden part: content of 400 in a view of 100 scrolls from 0 to 300,
		// with a proportion of 0.25. Content that fits gives the range 0 to 0.
		bar->SetRange(0, std::max(0.0f, ceilf(content - view)));
		bar->SetProportion(content > 0 ? std::min(1.0f, view / content) : 1.0f);
		float line = std::max(1.0f, LineHeight(0));
		bar->SetSteps(line, std::max(line, view));
	}
	if (BScrollBar* bar = ScrollBar(B_HORIZONTAL)) {
		float view = bounds.Width() + 1;
		// With wrapping the text rectangle sets the width, without it the widest line does; in
		// both cases the left inset is repeated on the right.
		float content = fWrap ? fTextRect.right + 1 + std::max(0.0f, fTextRect.left)
							  : fTextRect.left + fMaxLineWidth + 1 + std::max(0.0f, fTextRect.left);
		bar->SetRange(0, std::max(0.0f, ceilf(content - view)));
		bar->SetProportion(content > 0 ? std::min(1.0f, view / content) : 1.0f);
		float step = std::max(1.0f, LineHeight(0));
		bar->SetSteps(step, std::max(step, view));
	}
}
