// BTextView: the undo record.
#include "TextView.h"

#include <algorithm>

void
BTextView::SetDoesUndo(bool undo)
{
	fDoesUndo = undo;
	if (!undo)
		_ClearUndo();
}

undo_state
BTextView::UndoState(bool* isRedo) const
{
	if (isRedo != nullptr)
		*isRedo = fUndo.state != B_UNDO_UNAVAILABLE && fUndo.isRedo;
	return fUndo.state;
}

void
BTextView::_ClearUndo()
{
	fUndo = UndoRecord();
}

// Before an action replaces removedLength bytes at offset with
// insertedLength bytes: keeps what goes and the selection.
void
BTextView::_RecordUndo(undo_state state, int32 offset, int32 removedLength, int32 insertedLength)
{
	if (!fDoesUndo)
		return;
	fUndo.state = state;
	fUndo.isRedo = false;
	fUndo.typingOpen = state == B_UNDO_TYPING;
	fUndo.offset = offset;
	fUndo.removed = fText.substr((size_t)offset, (size_t)removedLength);
	fUndo.removedRuns = removedLength > 0 ? _RunsOf(offset, offset + removedLength)
										  : std::vector<StyleRun>();
	fUndo.insertedLength = insertedLength;
	fUndo.selStart = fSelStart;
	fUndo.selEnd = fSelEnd;
}

// Typing goes on in one record while it happens at the record's end:
// characters typed there, Backspace over what was typed (and on over the
// text before it) and Delete of what follows.
void
BTextView::_RecordTyping(int32 offset, int32 removedLength, int32 insertedLength)
{
	if (!fDoesUndo)
		return;
	UndoRecord& record = fUndo;
	if (record.state == B_UNDO_TYPING && record.typingOpen && !record.isRedo) {
		int32 end = record.offset + record.insertedLength;
		if (removedLength == 0 && offset == end) {
			record.insertedLength += insertedLength;
			return;
		}
		if (insertedLength == 0 && removedLength > 0 && offset + removedLength == end) {
			if (offset >= record.offset) {
				record.insertedLength -= removedLength;
				return;
			}
			// Past the start of the typing: the text before it joins what
			// the record gives back.
			int32 extra = record.offset - offset;
			std::vector<StyleRun> runs = _RunsOf(offset, record.offset);
			for (const StyleRun& run : record.removedRuns)
				runs.push_back(StyleRun{run.offset + extra, run.style});
			record.removed.insert(0, fText, (size_t)offset, (size_t)extra);
			record.removedRuns.swap(runs);
			record.offset = offset;
			record.insertedLength = 0;
			return;
		}
		if (insertedLength == 0 && removedLength > 0 && offset == end) {
			int32 shift = (int32)record.removed.size();
			for (const StyleRun& run : _RunsOf(offset, offset + removedLength))
				record.removedRuns.push_back(StyleRun{run.offset + shift, run.style});
			record.removed.append(fText, (size_t)offset, (size_t)removedLength);
			return;
		}
	}
	_RecordUndo(B_UNDO_TYPING, offset, removedLength, insertedLength);
}

void
BTextView::Undo(BClipboard*)
{
	if (!fDoesUndo || fUndo.state == B_UNDO_UNAVAILABLE)
		return;
	UndoRecord& record = fUndo;
	int32 offset = std::min(record.offset, TextLength());
	int32 insertedLength = std::clamp(record.insertedLength, 0, TextLength() - offset);
	std::string inserted = fText.substr((size_t)offset, (size_t)insertedLength);
	std::vector<StyleRun> insertedRuns = insertedLength > 0
		? _RunsOf(offset, offset + insertedLength)
		: std::vector<StyleRun>();
	std::string removed = std::move(record.removed);
	std::vector<StyleRun> removedRuns = std::move(record.removedRuns);
	int32 selStart = fSelStart;
	int32 selEnd = fSelEnd;

	if (insertedLength > 0)
		DeleteText(offset, offset + insertedLength);
	if (!removed.empty()) {
		text_run_array* runs = fStylable && !removedRuns.empty() ? _MakeRunArray(removedRuns)
																: nullptr;
		InsertText(removed.data(), (int32)removed.size(), offset, runs);
		FreeRunArray(runs);
	}

	// The record now holds what undoing it again (redoing) needs.
	record.removed = std::move(inserted);
	record.removedRuns = std::move(insertedRuns);
	record.insertedLength = (int32)removed.size();
	record.offset = offset;
	record.isRedo = !record.isRedo;
	record.typingOpen = false;
	int32 restoreStart = record.selStart;
	int32 restoreEnd = record.selEnd;
	record.selStart = selStart;
	record.selEnd = selEnd;
	_Select(restoreStart, restoreEnd);
	ScrollToSelection();
}
