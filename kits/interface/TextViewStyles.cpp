// The style table and the runs of BTextView.
#include "TextView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "private/TextStyle.h"

using BPrivate::TextStyle;

namespace BPrivate {

TextStyle::TextStyle(const BFont& font, rgb_color color)
	: font(font),
	  color(color)
{
	font_height height;
	font.GetHeight(&height);
	ascent = height.ascent;
	descent = height.descent;
	leading = height.leading;
	// Filled with -1, which no measured width takes, because 0 is a valid width.
	for (float& width : fAscii)
		width = -1;
}

float
TextStyle::_WideWidth(const char* text, int32 length) const
{
	// Packs the character's bytes into one number; UTF-8 needs at most four, so each character has
	// its own key. The bytes E2 82 AC become 0x00E282AC.
	uint32 key = 0;
	for (int32 i = 0; i < length && i < 4; i++)
		key = (key << 8) | (uint8)text[i];
	auto found = fWide.find(key);
	if (found != fWide.end())
		return found->second;
	// Characters are measured one at a time, so widths simply add up along a line. The result is
	// cached per style, as it holds for this font alone.
	float width = font.StringWidth(text, length);
	fWide.emplace(key, width);
	return width;
}

uint32
utf8_decode(const char* text, int32 length)
{
	// Needs at least one byte. A truncated or broken sequence gives the lead byte's value instead
	// of an error, so callers always get a number.
	uint8 lead = (uint8)text[0];
	int32 count = utf8_char_length(lead);
	if (count == 1 || count > length)
		return lead;
	// The mask keeps the payload bits of the lead byte, and each continuation byte adds six. For
	// E2 82 AC the value goes 0x2, 0x82, 0x20AC.
	uint32 value = lead & (0x7f >> count);
	for (int32 i = 1; i < count; i++) {
		uint8 byte = (uint8)text[i];
		if (!is_continuation_byte(byte))
			return lead;
		value = (value << 6) | (byte & 0x3f);
	}
	return value;
}

}  // namespace BPrivate

namespace {

// The attributes of source that mode names, put into target.
void
apply_font(BFont* target, const BFont& source, uint32 mode)
{
	// The full mask copies the font whole. With fewer bits the attributes not named keep target's
	// values, and a mode of 0 changes nothing.
	if ((mode & B_FONT_ALL) == B_FONT_ALL) {
		*target = source;
		return;
	}
	// Family and style come before the face, since both choose among a family's styles and the
	// later call has the last word.
	if (mode & B_FONT_FAMILY_AND_STYLE) {
		font_family family;
		font_style style;
		source.GetFamilyAndStyle(&family, &style);
		target->SetFamilyAndStyle(family, style);
	}
	if (mode & B_FONT_SIZE)
		target->SetSize(source.Size());
	if (mode & B_FONT_SHEAR)
		target->SetShear(source.Shear());
	if (mode & B_FONT_ROTATION)
		target->SetRotation(source.Rotation());
	if (mode & B_FONT_SPACING)
		target->SetSpacing(source.Spacing());
	if (mode & B_FONT_ENCODING)
		target->SetEncoding(source.Encoding());
	if (mode & B_FONT_FACE)
		target->SetFace(source.Face());
	if (mode & B_FONT_FLAGS)
		target->SetFlags(source.Flags());
}

}  // namespace

// Returns the index of an equal style, adding one if there is none. Runs and fNullStyle store
// these indexes, so entries must keep their places; new ones go at the end. Reusing equal entries
// also lets _MergeRuns compare runs by index and shares the cached widths.
int32
BTextView::_StyleFor(const BFont& font, rgb_color color)
{
	for (size_t i = 0; i < fStyles.size(); i++) {
		if (fStyles[i]->color == color && fStyles[i]->font == font)
			return (int32)i;
	}
	fStyles.push_back(std::make_unique<TextStyle>(font, color));
	return (int32)fStyles.size() - 1;
}

// Finds the last run that starts at or before offset. An offset at or past the text's end gives
// the last run, so callers can index fRuns with the result as long as it is not empty.
int32
BTextView::_RunIndexAt(int32 offset) const
{
	auto it = std::upper_bound(fRuns.begin(), fRuns.end(), offset,
		[](int32 value, const StyleRun& run) { return value < run.offset; });
	if (it == fRuns.begin())
		return 0;
	return (int32)(it - fRuns.begin()) - 1;
}

int32
BTextView::_StyleAt(int32 offset) const
{
	return fRuns[_RunIndexAt(offset)].style;
}

// Text inserted without runs takes the look of the character before it, at
// the start that of the first character.
int32
BTextView::_InsertStyleAt(int32 offset) const
{
	return _StyleAt(offset > 0 ? offset - 1 : 0);
}

// Makes a run start at offset, so that a change of style can stop there. The two halves have the
// same style, which breaks the rule that neighbours differ until _MergeRuns is called.
void
BTextView::_SplitRunAt(int32 offset)
{
	int32 index = _RunIndexAt(offset);
	if (fRuns[index].offset == offset)
		return;
	fRuns.insert(fRuns.begin() + index + 1, StyleRun{offset, fRuns[index].style});
}

void
BTextView::_MergeRuns()
{
	// Runs keep increasing offsets below the text's end, the first at 0, and
	// neighbours differ; of two runs at one offset the later counts.
	int32 length = TextLength();
	std::vector<StyleRun> merged;
	merged.reserve(fRuns.size());
	for (const StyleRun& run : fRuns) {
		// The first run is exempt, so empty text still keeps one run and with it the style for
		// what is typed next.
		if (!merged.empty() && run.offset >= length)
			break;
		if (!merged.empty() && merged.back().offset == run.offset)
			merged.back().style = run.style;
		else
			merged.push_back(run);
		// Replacing a style can make it equal to the run before. From A at 0, B at 5, A at 5 and C
		// at 9, the B becomes A, merges into the first run, and leaves A at 0 and C at 9.
		while (merged.size() >= 2 && merged[merged.size() - 2].style == merged.back().style)
			merged.pop_back();
	}
	// Style 0 is the fallback, so the style table must have an entry by the time the runs are
	// used.
	if (merged.empty())
		merged.push_back(StyleRun{0, 0});
	merged[0].offset = 0;
	fRuns.swap(merged);
}

// The runs make room for length bytes at offset; the text already holds them.
void
BTextView::_InsertRuns(int32 offset, int32 length, const text_run_array* runs, int32 style)
{
	// A view with a single style keeps one run whatever the inserted text brings along.
	if (!fStylable) {
		fRuns.resize(1);
		fRuns[0].offset = 0;
		return;
	}
	int32 oldLength = TextLength() - length;
	// Read before the runs are rebuilt: the style that continues after the insertion, or -1 when
	// the text was added at the end. Inserting 3 bytes of B at 2 into a run of A gives A at 0, B
	// at 2 and A at 5.
	int32 following = offset < oldLength ? _StyleAt(offset) : -1;
	std::vector<StyleRun> result;
	result.reserve(fRuns.size() + 2 + (runs ? (size_t)runs->count : 0));
	for (const StyleRun& run : fRuns) {
		if (run.offset < offset)
			result.push_back(run);
	}
	if (runs != nullptr && runs->count > 0) {
		for (int32 i = 0; i < runs->count; i++) {
			// The first entry is taken to start at 0, so the inserted bytes are covered from the
			// beginning. Entries that start at or past the inserted length are dropped.
			int32 at = i == 0 ? 0 : std::clamp(runs->runs[i].offset, 0, length);
			if (at >= length && i > 0)
				break;
			result.push_back(
				StyleRun{offset + at, _StyleFor(runs->runs[i].font, runs->runs[i].color)});
		}
	} else {
		result.push_back(StyleRun{offset, style});
	}
	if (following >= 0) {
		result.push_back(StyleRun{offset + length, following});
		for (const StyleRun& run : fRuns) {
			// A run that started exactly at offset is skipped, because the entry for following
			// already stands for it.
			if (run.offset > offset)
				result.push_back(StyleRun{run.offset + length, run.style});
		}
	}
	fRuns.swap(result);
	_MergeRuns();
}

// The runs lose the bytes from..to; the text still holds them. The caller
// merges once the text is shorter.
void
BTextView::_DeleteRuns(int32 from, int32 to)
{
	if (!fStylable || from >= to)
		return;
	int32 length = TextLength();
	// The style at the first byte kept after the gap. With A at 0, B at 4 and C at 8, deleting 2
	// to 6 leaves A at 0, B at 2 and C at 4.
	int32 following = to < length ? _StyleAt(to) : -1;
	int32 deleted = _StyleAt(from);
	std::vector<StyleRun> kept;
	kept.reserve(fRuns.size() + 1);
	for (const StyleRun& run : fRuns) {
		if (run.offset < from)
			kept.push_back(run);
	}
	if (following >= 0) {
		kept.push_back(StyleRun{from, following});
		for (const StyleRun& run : fRuns) {
			if (run.offset > to)
				kept.push_back(StyleRun{run.offset - (to - from), run.style});
		}
	}
	// Deleting the full text leaves no run, so the style of the first deleted byte stays for what
	// is typed next.
	if (kept.empty())
		kept.push_back(StyleRun{0, deleted});
	fRuns.swap(kept);
}

// Gives start..end the font attributes and colour; an empty range of a
// stylable view sets the style for text typed there.
void
BTextView::_ApplyStyle(int32 start, int32 end, const BFont* font, uint32 mode,
	const rgb_color* color)
{
	// Works from each run's own style and replaces only what was asked for, so setting a size over
	// mixed plain and bold text keeps the bold parts bold. Font and colour are copied before
	// _StyleFor may grow the table.
	auto restyle = [&](int32 style) {
		BFont newFont = fStyles[style]->font;
		rgb_color newColor = fStyles[style]->color;
		if (font != nullptr)
			apply_font(&newFont, *font, mode);
		if (color != nullptr)
			newColor = *color;
		return _StyleFor(newFont, newColor);
	};
	// Without separate styles the range is ignored and the change covers the full text.
	if (!fStylable) {
		int32 style = restyle(fRuns[0].style);
		fRuns.assign(1, StyleRun{0, style});
		return;
	}
	if (start >= end) {
		// Builds on a style already pending, so choosing a font and then a colour at the caret
		// keeps both. The runs stay untouched, as there is no text to carry the style yet.
		fNullStyle = restyle(fNullStyle >= 0 ? fNullStyle : _InsertStyleAt(start));
		return;
	}
	_SplitRunAt(start);
	// No split at the text's end, where a run would cover nothing. The lines are not laid out here
	// either; callers do that with _Reflow once their changes are finished.
	if (end < TextLength())
		_SplitRunAt(end);
	for (StyleRun& run : fRuns) {
		if (run.offset >= start && run.offset < end)
			run.style = restyle(run.style);
	}
	_MergeRuns();
}

std::vector<BTextView::StyleRun>
BTextView::_RunsOf(int32 start, int32 end) const
{
	// Offsets are counted from start, and the first run is put at 0 even if it began earlier. Of A
	// at 0 and B at 5, the range 3 to 8 gives A at 0 and B at 2; an empty range still gives one
	// run.
	std::vector<StyleRun> result;
	int32 index = _RunIndexAt(start);
	result.push_back(StyleRun{0, fRuns[index].style});
	for (size_t i = (size_t)index + 1; i < fRuns.size() && fRuns[i].offset < end; i++)
		result.push_back(StyleRun{fRuns[i].offset - start, fRuns[i].style});
	return result;
}

text_run_array*
BTextView::_MakeRunArray(const std::vector<StyleRun>& runs) const
{
	// The caller owns the array and releases it with FreeRunArray; null means that memory ran out.
	text_run_array* array = AllocRunArray((int32)runs.size());
	if (array == nullptr)
		return nullptr;
	for (size_t i = 0; i < runs.size(); i++) {
		array->runs[i].offset = runs[i].offset;
		array->runs[i].font = fStyles[runs[i].style]->font;
		array->runs[i].color = fStyles[runs[i].style]->color;
	}
	return array;
}

// #pragma mark - public

text_run_array*
BTextView::AllocRunArray(int32 entryCount, int32* outSize)
{
	if (entryCount < 1)
		entryCount = 1;
	// text_run_array already contains one text_run, so room is added for one fewer than the count;
	// that is why counts below 1 are raised to 1 first.
	size_t size = sizeof(text_run_array) + sizeof(text_run) * (size_t)(entryCount - 1);
	void* memory = malloc(size);
	if (memory == nullptr)
		return nullptr;
	text_run_array* array = static_cast<text_run_array*>(memory);
	array->count = entryCount;
	// malloc leaves raw bytes, and a BFont must be constructed before _MakeRunArray or another
	// caller can assign to it.
	for (int32 i = 0; i < entryCount; i++)
		new (&array->runs[i]) text_run{0, BFont(), {0, 0, 0, 255}};
	if (outSize != nullptr)
		*outSize = (int32)size;
	return array;
}

void
BTextView::FreeRunArray(text_run_array* array)
{
	// Header and runs are one block from malloc, so it takes free, not delete.
	free(array);
}

void
BTextView::SetStylable(bool stylable)
{
	fStylable = stylable;
	// The first run's style spreads over the full text, which can change widths and heights on
	// each line and so calls for a full layout. Turning styles on alters no run and needs none.
	if (!stylable && fRuns.size() > 1) {
		fRuns.erase(fRuns.begin() + 1, fRuns.end());
		_LayoutAll();
		Invalidate();
	}
}

void
BTextView::SetFontAndColor(const BFont* font, uint32 mode, const rgb_color* color)
{
	SetFontAndColor(fSelStart, fSelEnd, font, mode, color);
}

void
BTextView::SetFontAndColor(int32 startOffset, int32 endOffset, const BFont* font, uint32 mode,
	const rgb_color* color)
{
	int32 length = TextLength();
	// The start is settled first and bounds the end, so a reversed range becomes empty instead of
	// swapping its ends.
	startOffset = _CharStartAtOrBefore(std::clamp(startOffset, 0, length));
	endOffset = _CharStartAtOrBefore(std::clamp(endOffset, startOffset, length));
	_ApplyStyle(startOffset, endOffset, font, mode, color);
	// The text itself is unchanged, so the removed and inserted lengths are equal and offsets do
	// not shift; the lines are just measured and broken again. An empty range in a stylable view
	// changed only fNullStyle and needs no layout.
	if (!fStylable)
		_Reflow(0, length, length);
	else if (startOffset < endOffset)
		_Reflow(startOffset, endOffset - startOffset, endOffset - startOffset);
}

void
BTextView::GetFontAndColor(int32 offset, BFont* font, rgb_color* color) const
{
	int32 length = TextLength();
	offset = std::clamp(offset, 0, length);
	// At the text's end there is no character to ask, so a pending style counts if the caret is
	// there, and otherwise the last character's does.
	int32 style = offset == length && offset == fSelStart && fNullStyle >= 0
		? fNullStyle
		: _StyleAt(offset < length ? offset : std::max(0, length - 1));
	if (font != nullptr)
		*font = fStyles[style]->font;
	if (color != nullptr)
		*color = fStyles[style]->color;
}

void
BTextView::GetFontAndColor(BFont* font, uint32* mode, rgb_color* color, bool* sameColor) const
{
	// A pending style answers only for an empty selection. Otherwise the first selected run is the
	// base that the later ones are compared with.
	int32 first = fSelStart < fSelEnd || fNullStyle < 0 ? _StyleAt(fSelStart) : fNullStyle;
	const TextStyle& base = *fStyles[first];
	uint32 same = B_FONT_ALL;
	bool colorSame = true;
	if (fSelStart < fSelEnd) {
		for (size_t i = (size_t)_RunIndexAt(fSelStart) + 1;
			 i < fRuns.size() && fRuns[i].offset < fSelEnd; i++) {
			const TextStyle& other = *fStyles[fRuns[i].style];
			font_family family1, family2;
			font_style style1, style2;
			base.font.GetFamilyAndStyle(&family1, &style1);
			other.font.GetFamilyAndStyle(&family2, &style2);
			// Bits still set in same stand for what the selection has in common. Plain 12 point
			// followed by bold 12 point of one family loses the family-and-style bit but keeps the
			// size bit.
			if (strcmp(family1, family2) != 0 || strcmp(style1, style2) != 0)
				same &= ~B_FONT_FAMILY_AND_STYLE;
			if (base.font.Size() != other.font.Size())
				same &= ~B_FONT_SIZE;
			if (base.font.Shear() != other.font.Shear())
				same &= ~B_FONT_SHEAR;
			if (base.font.Face() != other.font.Face())
				same &= ~B_FONT_FACE;
			if (base.color != other.color)
				colorSame = false;
		}
	}
	if (font != nullptr)
		*font = base.font;
	if (mode != nullptr)
		*mode = same;
	if (color != nullptr)
		*color = base.color;
	if (sameColor != nullptr)
		*sameColor = colorSame;
}

void
BTextView::SetRunArray(int32 startOffset, int32 endOffset, const text_run_array* runs)
{
	if (runs == nullptr || runs->count < 1)
		return;
	int32 length = TextLength();
	startOffset = _CharStartAtOrBefore(std::clamp(startOffset, 0, length));
	endOffset = _CharStartAtOrBefore(std::clamp(endOffset, startOffset, length));
	if (!fStylable) {
		// One style is all such a view can hold, so the first run's is used for the full text,
		// whatever the range.
		_ApplyStyle(0, length, &runs->runs[0].font, B_FONT_ALL, &runs->runs[0].color);
		_Reflow(0, length, length);
		return;
	}
	for (int32 i = 0; i < runs->count; i++) {
		int32 from = startOffset + std::max(0, i == 0 ? 0 : runs->runs[i].offset);
		// A run lasts until the next one starts, the last until endOffset. For the range 10 to 30
		// and runs at 0 and 8 this gives 10 to 18 and 18 to 30.
		int32 to = i + 1 < runs->count ? startOffset + runs->runs[i + 1].offset : endOffset;
		from = std::min(from, endOffset);
		to = std::clamp(to, from, endOffset);
		// Empty pieces must be skipped: _ApplyStyle would take one as a request to set fNullStyle.
		if (from < to)
			_ApplyStyle(from, to, &runs->runs[i].font, B_FONT_ALL, &runs->runs[i].color);
	}
	// One layout after the last run, rather than one for each.
	if (startOffset < endOffset)
		_Reflow(startOffset, endOffset - startOffset, endOffset - startOffset);
}

text_run_array*
BTextView::RunArray(int32 startOffset, int32 endOffset, int32* length) const
{
	int32 textLength = TextLength();
	startOffset = std::clamp(startOffset, 0, textLength);
	endOffset = std::clamp(endOffset, startOffset, textLength);
	text_run_array* array = _MakeRunArray(_RunsOf(startOffset, endOffset));
	// The size in bytes, by the same sum as in AllocRunArray. If the allocation failed, length is
	// left as it was.
	if (array != nullptr && length != nullptr)
		*length = (int32)(sizeof(text_run_array) + sizeof(text_run) * (size_t)(array->count - 1));
	return array;
}
