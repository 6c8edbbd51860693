/*
 * Drives BTextView inside a headless application and checks its text, selection, layout, styles,
 * undo, scrolling and drawing. Tests that need input or a window create a HeadlessApp first, then
 * usually a TextWindow, whose helpers take the window lock around each call to the view. Simulated
 * keys and pointer moves are handled asynchronously, so a test calls WaitForIdle after sending
 * input and only then reads the result. Two layout and style tests use a view that is never
 * attached to a window and so need neither step. Offsets are byte positions in UTF-8 text, which
 * is why many expected numbers depend on character widths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Clipboard.h"
#include "Message.h"
#include "QuillbrookTest.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TextView.h"
#include "TypeConstants.h"
#include "View.h"
#include "Window.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

// The style tests expect unstyled text to be black, and they apply blue to mark a run. The blink
// test also counts black pixels to find the caret.
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kBlue = {0, 0, 255, 255};

// A window holding one text view with a 3-pixel text inset, focused.
struct TextWindow {
	BWindow* window = nullptr;
	BTextView* view = nullptr;

	// BRect edges are inclusive, so a width of 200 spans 0 to 199, and the text rect runs from 3
	// to 196. Passing show as false leaves the window hidden, so a test can add child views first;
	// that test must then call Show and WaitForIdle itself.
	TextWindow(HeadlessApp& app, float width = 200, float height = 100, bool show = true)
	{
		window = new BWindow(BRect(100, 100, 100 + width - 1, 100 + height - 1), "text",
			B_TITLED_WINDOW, 0);
		BRect frame(0, 0, width - 1, height - 1);
		view = new BTextView(frame, "text", BRect(3, 3, width - 4, height - 4), B_FOLLOW_ALL,
			B_WILL_DRAW | B_NAVIGABLE);
		window->AddChild(view);
		view->MakeFocus(true);
		if (show) {
			window->Show();
			EXPECT_TRUE(app.WaitForIdle());
		}
	}

	// Runs f with the window locked.
	template<typename F>
	auto Locked(F f)
	{
		// This has to be EXPECT and not ASSERT: a failed ASSERT does a plain return, which does
		// not compile in a function that returns a value.
		EXPECT_TRUE(window->Lock());
		// The destructor runs after the return value has been built, so f and its result are both
		// evaluated under the lock. It also unlocks when f leaves early through a failed ASSERT,
		// which returns from the lambda only and lets the calling test carry on.
		struct Unlock {
			BWindow* window;
			~Unlock() { window->Unlock(); }
		} unlock{window};
		return f();
	}

	std::string Text()
	{
		// The string is copied while the lock is held. Returning the raw pointer would let the
		// caller read the view's buffer after the window thread was free to change it.
		return Locked([&] { return std::string(view->Text()); });
	}

	std::pair<int32, int32> Selection()
	{
		return Locked([&] {
			int32 start, end;
			view->GetSelection(&start, &end);
			return std::make_pair(start, end);
		});
	}

	void Select(int32 start, int32 end)
	{
		Locked([&] { view->Select(start, end); });
	}

	void SetText(const char* text)
	{
		Locked([&] { view->SetText(text); });
	}

	// The middle of the character at offset, in view coordinates.
	BPoint PointOf(int32 offset)
	{
		return Locked([&] {
			float height;
			BPoint point = view->PointAt(offset, &height);
			// The point is one pixel right of the character's left edge and halfway down the line.
			// Staying near the left edge makes hit testing give this offset; a point further right
			// could round to the next one.
			return BPoint(point.x + 1, point.y + height / 2);
		});
	}
};

int32
CountLines(TextWindow& text)
{
	return text.Locked([&] { return text.view->CountLines(); });
}

}  // namespace

// #pragma mark - typing

TEST(BTextView, TypingEditsAtTheCaret)
{
	HeadlessApp app;
	TextWindow text(app);
	app.Type("helo");
	// The caret steps from 4 to 3, so the second "l" lands before the "o". End then moves to 5,
	// and Enter, Tab and "x" are appended to give the eight bytes checked below.
	app.PressKey(B_LEFT_ARROW);
	app.Type("l");
	app.PressKey(B_END);
	app.PressKey(B_ENTER);
	app.PressKey(B_TAB);
	app.Type("x");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "hello\n\tx");

	// Backspace deletes backwards, Delete forwards; other control keys and
	// Command letters insert nothing.
	app.PressKey(B_BACKSPACE);
	// Backspace has removed the "x". Home goes to offset 6, the start of the second line, so
	// Delete takes the tab after it. Escape and Command+J change nothing, and the final line feed
	// still counts as opening an empty second line.
	app.PressKey(B_HOME);
	app.PressKey(B_DELETE);
	app.PressKey(B_ESCAPE);
	app.PressKey('j', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "hello\n");
	EXPECT_EQ(text.Selection(), std::make_pair(6, 6));
	EXPECT_EQ(CountLines(text), 2);
}

TEST(BTextView, TypingReplacesTheSelectionAndMovesOnlyLaterOffsets)
{
	HeadlessApp app;
	TextWindow text(app);
	text.SetText("one two three");
	// Bytes 4 to 7 are "two". The typed "2" replaces them and the caret ends behind it, at 5.
	text.Select(4, 7);
	app.Type("2");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "one 2 three");
	EXPECT_EQ(text.Selection(), std::make_pair(5, 5));

	// Insert leaves a caret at the insertion point before the new text.
	text.Locked([&] {
		text.view->Select(3, 3);
		text.view->Insert("\n");
		int32 start, end;
		text.view->GetSelection(&start, &end);
		EXPECT_EQ(start, 3);
		EXPECT_EQ(end, 3);
		EXPECT_STREQ(text.view->Text(), "one\n 2 three");
		// The range covers "one" and the line feed, with the caret at 3 inside it. A caret within
		// deleted text falls back to the start of the deletion, here 0.
		text.view->Delete(0, 4);
		EXPECT_STREQ(text.view->Text(), " 2 three");
		text.view->GetSelection(&start, &end);
		EXPECT_EQ(start, 0);
	});
}

TEST(BTextView, MultiByteCharactersAreNeverSplit)
{
	HeadlessApp app;
	TextWindow text(app);
	// a, é (2 bytes), 日 and 本 (3 each), an emoji (4), b.
	const std::string sample = "a\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80" "b";
	text.SetText(sample.c_str());
	text.Select((int32)sample.size(), (int32)sample.size());
	// The characters start at bytes 0, 1, 3, 6, 9 and 13, and the text ends at 14. The repeated 0
	// checks that Left at the start stays put; the repeated 14 in the list below does the same for
	// Right at the end.
	const std::vector<int32> leftStops = {13, 9, 6, 3, 1, 0, 0};
	for (int32 expected : leftStops) {
		app.PressKey(B_LEFT_ARROW);
		ASSERT_TRUE(app.WaitForIdle());
		EXPECT_EQ(text.Selection().first, expected);
	}
	const std::vector<int32> rightStops = {1, 3, 6, 9, 13, 14, 14};
	for (int32 expected : rightStops) {
		app.PressKey(B_RIGHT_ARROW);
		ASSERT_TRUE(app.WaitForIdle());
		EXPECT_EQ(text.Selection().first, expected);
	}
	// Shift+Left selects whole characters too.
	app.PressKey(B_LEFT_ARROW);
	// The plain Left goes from 14 to 13, which becomes the anchor. Shift+Left then crosses the
	// whole four-byte emoji to 9.
	app.PressKey(B_LEFT_ARROW, B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(9, 13));

	// Offsets inside a character snap to its start.
	text.Select(5, 11);
	// Byte 5 lies in the character spanning 3 to 6, and byte 11 in the one spanning 9 to 13, so
	// both ends move back to 3 and 9.
	EXPECT_EQ(text.Selection(), std::make_pair(3, 9));

	text.Select(9, 9);
	// Backspace removes the three-byte character before 9 and leaves the caret at 6. The emoji now
	// starts there, so the Delete that follows removes its four bytes.
	app.PressKey(B_BACKSPACE);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80" "b");
	app.PressKey(B_DELETE);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "a\xc3\xa9\xe6\x97\xa5" "b");
	// Composed characters arrive as their UTF-8 bytes and go in whole.
	app.Type("\xc3\xbc");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "a\xc3\xa9\xe6\x97\xa5\xc3\xbc" "b");
	text.Locked([&] {
		// CharAt decodes the whole character starting at the offset into its code point, while
		// ByteAt gives the single raw byte. At offset 1 that is 0xe9 against 0xc3, the first byte
		// of its encoding.
		EXPECT_EQ(text.view->CharAt(1), 0xe9u);
		EXPECT_EQ(text.view->CharAt(3), 0x65e5u);
		EXPECT_EQ(text.view->ByteAt(1), 0xc3);
	});
}

TEST(BTextView, ShiftArrowsAndShiftEndExtendFromTheAnchor)
{
	HeadlessApp app;
	TextWindow text(app);
	// The first line covers 0 to 10 with its line feed at 10. The second starts at 11, its last
	// word at 18, and the text ends at 22. The expected offsets below come from these.
	text.SetText("first line\nsecond line");
	text.Select(6, 6);
	app.PressKey(B_RIGHT_ARROW, B_SHIFT_KEY);
	app.PressKey(B_RIGHT_ARROW, B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(6, 8));
	app.PressKey(B_END, B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(6, 10));
	app.PressKey(B_DOWN_ARROW, B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection().first, 6);
	// Only a lower bound is checked, because Down lands by horizontal position and the exact
	// offset depends on glyph widths.
	EXPECT_GT(text.Selection().second, 11);
	// Back over the anchor: the selection flips to its other side.
	app.PressKey(B_HOME, B_SHIFT_KEY);
	// Home moves the active end to 11, the start of the second line, and Up takes it to 0. The
	// anchor stays at 6, so the selection is now 0 to 6.
	app.PressKey(B_UP_ARROW, B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(0, 6));
	// Without Shift a move collapses it.
	app.PressKey(B_RIGHT_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(6, 6));
	// Command+arrows go by words and to the ends of the text.
	app.PressKey(B_RIGHT_ARROW, B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection().first, 10);
	app.PressKey(B_DOWN_ARROW, B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection().first, 22);
	app.PressKey(B_LEFT_ARROW, B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection().first, 18);
}

TEST(BTextView, UpAndDownKeepTheColumn)
{
	HeadlessApp app;
	TextWindow text(app);
	// The lines start at 0, 9 and 12. Caret 6 is in column 6, which the middle line lacks, so Down
	// stops at its end, 11. The next Down reaches 12 + 6 = 18 because the original column is
	// remembered; a move based on the short line alone would give 14.
	text.SetText("abcdefgh\nab\nabcdefgh");
	text.Select(6, 6);
	app.PressKey(B_DOWN_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection().first, 11);  // the end of the short line
	app.PressKey(B_DOWN_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection().first, 18);  // back in the first column
	app.PressKey(B_UP_ARROW);
	app.PressKey(B_UP_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection().first, 6);
}

TEST(BTextView, PageKeysMoveByAViewfulAndScroll)
{
	HeadlessApp app;
	TextWindow text(app, 200, 60);
	std::string many;
	for (int i = 0; i < 40; i++)
		many += "line " + std::to_string(i) + "\n";
	text.SetText(many.c_str());
	app.PressKey(B_PAGE_DOWN);
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		int32 start, end;
		text.view->GetSelection(&start, &end);
		float height = text.view->LineHeight(0);
		// The caret starts in the line at the top inset, y = 3, and moves down by the view height
		// of 60. Adding half a line height keeps the probe inside a line and off the border
		// between two. The view scrolls by the same 60 pixels.
		EXPECT_EQ(text.view->LineAt(start), text.view->LineAt(BPoint(0, 3 + 60 + height / 2)));
		EXPECT_EQ(text.view->Bounds().top, 60);
	});
	app.PressKey(B_PAGE_UP);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection().first, 0);
	EXPECT_EQ(text.Locked([&] { return text.view->Bounds().top; }), 0);

	// A read-only view scrolls instead.
	text.Locked([&] { text.view->MakeEditable(false); });
	app.PressKey(B_PAGE_DOWN);
	app.PressKey(B_DOWN_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		EXPECT_EQ(text.view->Bounds().top, 60 + text.view->LineHeight(0));
		int32 start, end;
		text.view->GetSelection(&start, &end);
		EXPECT_EQ(start, 0);
	});
}

TEST(BTextView, AutoindentCopiesTheLeadingSpaceOfTheLine)
{
	HeadlessApp app;
	TextWindow text(app);
	// The text is 11 bytes long: one tab, two spaces and eight letters. The Enter below therefore
	// adds its line feed at the end of the text.
	text.SetText("\t  indented");
	text.Select(12, 12);
	app.PressKey(B_ENTER);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "\t  indented\n");
	text.Locked([&] { text.view->SetAutoindent(true); });
	// Backspace removes the line feed from the first Enter, so the second Enter starts from the
	// same line. With autoindent on, it also inserts the tab and two spaces that begin that line.
	app.PressKey(B_BACKSPACE);
	app.PressKey(B_ENTER);
	app.Type("x");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "\t  indented\n\t  x");
}

// #pragma mark - mouse

TEST(BTextView, DraggingSelectsAndClicksSelectWordsAndLines)
{
	HeadlessApp app;
	TextWindow text(app, 300, 100);
	// The words of the first line start at 0, 6 and 11. The second line runs from 17 to 33, which
	// is what the triple click must select.
	text.SetText("alpha beta gamma\nsecond line here");

	app.Drag(text.view, text.PointOf(2), text.view, text.PointOf(8));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(2, 8));

	// A drag to the left selects back to the anchor.
	app.Drag(text.view, text.PointOf(12), text.view, text.PointOf(6));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(6, 12));

	app.DoubleClick(text.view, text.PointOf(8));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(6, 10));

	BPoint where = text.PointOf(20);
	// The pointer is placed once and stays still through the three presses, so they count as one
	// triple click.
	app.MoveTo(text.view, where);
	for (int i = 0; i < 3; i++) {
		app.Press();
		app.Release();
	}
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(17, 33));

	// A click places the caret; Shift+click extends from it.
	app.Click(text.view, text.PointOf(3));
	ASSERT_TRUE(app.WaitForIdle());
	app.MoveTo(text.view, BPoint(200, 5));  // far enough not to be a double click
	app.Click(text.view, text.PointOf(14), B_SHIFT_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Selection(), std::make_pair(3, 14));
}

TEST(BTextView, DraggingBelowTheViewScrollsAndSelectsOn)
{
	HeadlessApp app;
	TextWindow text(app, 200, 60);
	std::string many;
	for (int i = 0; i < 40; i++)
		many += "line " + std::to_string(i) + "\n";
	text.SetText(many.c_str());
	// The press sets the anchor at offset 1. It has to be handled before the pointer moves to y =
	// 90, which is 30 pixels below the 60-pixel view.
	app.MoveTo(text.view, text.PointOf(1));
	app.Press();
	ASSERT_TRUE(app.WaitForIdle());
	app.MoveTo(text.view, BPoint(50, 90));
	// The auto-scroll ticks while the pointer stays below.
	bigtime_t deadline = system_time() + 3000000;
	// The loop polls for up to three seconds, as system_time counts in microseconds. Each pass
	// holds the lock only long enough to read the scroll position, so the window thread can run
	// the scroll ticks in between. The button must stay down until the loop ends, or the selection
	// would stop growing.
	while (system_time() < deadline && text.Locked([&] { return text.view->Bounds().top; }) < 40)
		snooze(20000);
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_GE(text.Locked([&] { return text.view->Bounds().top; }), 40);
	std::pair<int32, int32> selection = text.Selection();
	EXPECT_EQ(selection.first, 1);
	EXPECT_GT(selection.second, 30);
}

// #pragma mark - layout

TEST(BTextView, WordWrapBreaksAtSpacesWithinTheTextRect)
{
	HeadlessApp app;
	TextWindow text(app);
	text.Locked([&] {
		float word = be_plain_font->StringWidth("word ");
		// Room for two words and a bit.
		text.view->SetTextRect(BRect(3, 3, 3 + word * 2 + 4, 50));
		text.view->SetText("word word word word word");
		EXPECT_EQ(text.view->CountLines(), 3);
		// Each "word " is five bytes and two fit on a line, so the lines start at 0, 10 and 20.
		// The space at a break belongs to the line before it.
		EXPECT_EQ(text.view->OffsetAt(1), 10);
		EXPECT_EQ(text.view->OffsetAt(2), 20);
		for (int32 line = 0; line < text.view->CountLines(); line++)
			EXPECT_LE(text.view->LineWidth(line), text.view->TextRect().Width());

		// A word longer than the line is broken anywhere.
		text.view->SetText("abcdefghijklmnopqrstuvwxyzabcdefghijklmnop");
		EXPECT_GT(text.view->CountLines(), 1);
		EXPECT_GT(text.view->OffsetAt(1), 0);
		EXPECT_LE(text.view->LineWidth(0), text.view->TextRect().Width());

		// Without wrap only line feeds break.
		text.view->SetWordWrap(false);
		EXPECT_EQ(text.view->CountLines(), 1);
		text.view->SetText("a\nb\n");
		EXPECT_EQ(text.view->CountLines(), 3);
		EXPECT_EQ(text.view->OffsetAt(2), 4);
		EXPECT_EQ(text.view->OffsetAt(3), 4);
	});
}

TEST(BTextView, EditingReflowsOnlyTheChangedParagraph)
{
	HeadlessApp app;
	TextWindow text(app);
	text.Locked([&] {
		float word = be_plain_font->StringWidth("word ");
		text.view->SetTextRect(BRect(3, 3, 3 + word * 2 + 4, 50));
		text.view->SetText("word word word\nword word word word");
		// The first paragraph wraps at 10 and the second starts at 15 and wraps at 25, which makes
		// four lines.
		EXPECT_EQ(text.view->CountLines(), 4);
		// A long word at the start pushes the rest down and wraps again.
		text.view->Insert(0, "wordwordwordword ", 17);
		std::vector<int32> starts;
		for (int32 line = 0; line < text.view->CountLines(); line++)
			starts.push_back(text.view->OffsetAt(line));
		// The same breaks as a fresh layout of the same text.
		std::string copy = text.view->Text();
		// The text was copied first because SetText replaces the buffer that Text points into.
		text.view->SetText(copy.c_str());
		std::vector<int32> fresh;
		for (int32 line = 0; line < text.view->CountLines(); line++)
			fresh.push_back(text.view->OffsetAt(line));
		EXPECT_EQ(starts, fresh);
		// Deleting it joins the lines back.
		text.view->Delete(0, 17);
		EXPECT_EQ(text.view->CountLines(), 4);
		EXPECT_EQ(text.view->OffsetAt(2), 15);
	});
}

// Random edits of wrapped, styled text: after each, the lines kept up to
// date piece by piece equal a fresh layout of the same text and runs.
TEST(BTextView, IncrementalLayoutMatchesAFreshLayout)
{
	const BRect textRect(3, 3, 120, 200);
	// Neither this view nor the fresh one below is attached to a window, so their calls need no
	// lock.
	BTextView view(BRect(0, 0, 123, 203), "edited", textRect, B_FOLLOW_NONE, 0);
	view.SetStylable(true);
	view.SetText("The first paragraph has several words.\nA second one, longer than the "
				 "first, wraps over more lines.\n\nAfter an empty line, the last.");
	BFont big(be_plain_font);
	big.SetSize(15);
	const char* const pieces[] = {"x", " ", "word ", "\n", "longwordwithoutanyspaces",
		"\xc3\xa9", "\t", "two words"};
	// A fixed seed repeats the same edits on every run, so the step number in a failure is enough
	// to reproduce it.
	uint32 seed = 7;
	auto next = [&](uint32 range) {
		seed = seed * 1103515245 + 12345;
		// The low bits of this kind of generator repeat with short periods, so the upper 16 are
		// used. The result lies in 0 to range - 1, and range must not be zero.
		return (int32)((seed >> 16) % range);
	};
	for (int32 step = 0; step < 400; step++) {
		int32 length = view.TextLength();
		int32 choice = next(10);
		// Half the steps insert, three in ten delete and two in ten change the font size. Text
		// shorter than 10 bytes always gets an insert, so the other branches never call next with
		// a length of 0.
		if (choice < 5 || length < 10) {
			const char* piece = pieces[next(8)];
			view.Insert(next((uint32)length + 1), piece, (int32)strlen(piece));
		} else if (choice < 8) {
			int32 start = next((uint32)length);
			// The length is 1 to 12 bytes, so a deletion is never empty but may reach past the end
			// of the text. Offsets are random bytes, so edits can also begin inside a two-byte
			// character.
			view.Delete(start, start + 1 + next(12));
		} else {
			int32 start = next((uint32)length);
			view.SetFontAndColor(start, start + next(20), &big, B_FONT_SIZE);
		}

		int32 size;
		// The caller owns the returned array. It is freed once the fresh view has been given the
		// text and its runs.
		text_run_array* runs = view.RunArray(0, view.TextLength(), &size);
		BTextView fresh(BRect(0, 0, 123, 203), "fresh", textRect, B_FOLLOW_NONE, 0);
		fresh.SetStylable(true);
		fresh.SetText(view.Text(), runs);
		BTextView::FreeRunArray(runs);
		ASSERT_EQ(view.CountLines(), fresh.CountLines()) << "step " << step;
		for (int32 line = 0; line < view.CountLines(); line++) {
			ASSERT_EQ(view.OffsetAt(line), fresh.OffsetAt(line)) << "step " << step;
			ASSERT_EQ(view.LineHeight(line), fresh.LineHeight(line)) << "step " << step;
			// Comparing the point of each line start also checks the summed height of the lines
			// above, so a stale position shows even when the offsets and heights agree.
			ASSERT_EQ(view.PointAt(view.OffsetAt(line)), fresh.PointAt(fresh.OffsetAt(line)))
				<< "step " << step;
		}
	}
}

TEST(BTextView, OffsetAtAndPointAtRoundTrip)
{
	HeadlessApp app;
	TextWindow text(app, 200, 100);
	text.Locked([&] {
		text.view->SetText("Hello world\n\tTabbed \xc3\xa9t\xc3\xa9\nlast");
		float height;
		BPoint first = text.view->PointAt(0, &height);
		EXPECT_EQ(first, BPoint(3, 3));
		EXPECT_EQ(height, text.view->LineHeight(0));
		// Offsets 21 and 24 are left out because they fall inside the two-byte characters at 20
		// and 23, where a round trip could not return them.
		const std::vector<int32> offsets = {0, 1, 5, 6, 11, 12, 13, 19, 20, 22, 23, 25, 26, 29, 30};
		for (int32 offset : offsets) {
			BPoint point = text.view->PointAt(offset, &height);
			// The probe is half a pixel right of the character's left edge and half a line down,
			// so it clearly belongs to this offset.
			EXPECT_EQ(text.view->OffsetAt(point + BPoint(0.5f, height / 2)), offset)
				<< "offset " << offset;
			EXPECT_EQ(text.view->LineAt(point + BPoint(0, 1)), text.view->LineAt(offset));
		}
		// The tab reaches the first tab stop.
		EXPECT_EQ(text.view->PointAt(13).x, 3 + text.view->TabWidth());
		// Points beyond a line's end give the end before its line feed;
		// below the text, the end of the text.
		EXPECT_EQ(text.view->OffsetAt(BPoint(190, first.y + 2)), 11);
		EXPECT_EQ(text.view->OffsetAt(BPoint(10, 95)), text.view->TextLength());
		EXPECT_EQ(text.view->OffsetAt(BPoint(-5, -5)), 0);
		// Both line numbers are inclusive, so 0 to 2 covers three lines, all equally tall as the
		// text has one font.
		EXPECT_EQ(text.view->TextHeight(0, 2), text.view->LineHeight(0) * 3);
		text.view->GoToLine(1);
		EXPECT_EQ(text.view->CurrentLine(), 1);
		text.view->GoToLine(5);
		int32 start, end;
		text.view->GetSelection(&start, &end);
		EXPECT_EQ(start, text.view->TextLength());
	});
}

TEST(BTextView, AlignmentMovesLinesWithinTheTextRect)
{
	HeadlessApp app;
	TextWindow text(app, 200, 100);
	text.Locked([&] {
		text.view->SetText("abc");
		float width = text.view->LineWidth(0);
		float room = text.view->TextRect().Width() - width;
		text.view->SetAlignment(B_ALIGN_RIGHT);
		EXPECT_FLOAT_EQ(text.view->PointAt(0).x, 3 + room);
		text.view->SetAlignment(B_ALIGN_CENTER);
		// Centring rounds the left margin down to a whole pixel, while right alignment uses the
		// full spare width unrounded.
		EXPECT_FLOAT_EQ(text.view->PointAt(0).x, 3 + floorf(room / 2));
	});
}

// #pragma mark - undo

TEST(BTextView, UndoStatesThroughTypingCutPasteClearAndDrop)
{
	HeadlessApp app;
	TextWindow text(app);
	text.Locked([&] {
		text.view->SetDoesUndo(true);
		// The flag is set to true beforehand so that the check for false proves UndoState wrote to
		// it.
		bool redo = true;
		EXPECT_EQ(text.view->UndoState(&redo), B_UNDO_UNAVAILABLE);
		EXPECT_FALSE(redo);
	});
	app.Type("hello world");
	app.PressKey(B_BACKSPACE);
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		bool redo = true;
		EXPECT_EQ(text.view->UndoState(&redo), B_UNDO_TYPING);
		EXPECT_FALSE(redo);
		text.view->Undo(be_clipboard);
		EXPECT_STREQ(text.view->Text(), "");
		EXPECT_EQ(text.view->UndoState(&redo), B_UNDO_TYPING);
		EXPECT_TRUE(redo);
		// There is a single undo step, so a second Undo redoes the first. The typing and its
		// Backspace form one step, which is why the text goes straight from empty to "hello worl".
		text.view->Undo(be_clipboard);
		EXPECT_STREQ(text.view->Text(), "hello worl");
		EXPECT_EQ(text.view->UndoState(&redo), B_UNDO_TYPING);
		EXPECT_FALSE(redo);
		// This selects "hello " with its space, so the cut leaves "worl" and the paste at offset 4
		// gives "worlhello ".
		text.view->Select(0, 6);
	});

	// Command+X, through the window's shortcut and the view's edit commands.
	app.PressKey('x', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		EXPECT_STREQ(text.view->Text(), "worl");
		EXPECT_EQ(text.view->UndoState(nullptr), B_UNDO_CUT);
		text.view->Select(4, 4);
	});
	app.PressKey('v', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		EXPECT_STREQ(text.view->Text(), "worlhello ");
		EXPECT_EQ(text.view->UndoState(nullptr), B_UNDO_PASTE);
	});
	app.PressKey('z', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		EXPECT_STREQ(text.view->Text(), "worl");
		text.view->Select(1, 3);
		text.view->Clear();
		EXPECT_STREQ(text.view->Text(), "wl");
		EXPECT_EQ(text.view->UndoState(nullptr), B_UNDO_CLEAR);
		text.view->Undo(be_clipboard);
		EXPECT_STREQ(text.view->Text(), "worl");
		int32 start, end;
		text.view->GetSelection(&start, &end);
		// Undoing Clear brings back the selection as well as the removed "or".
		EXPECT_EQ(start, 1);
		EXPECT_EQ(end, 3);
	});

	BMessage drop(B_MIME_DATA);
	drop.AddData("text/plain", B_MIME_TYPE, "XY", 2);
	app.DropFromOutside(text.view, text.PointOf(2), drop);
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		EXPECT_STREQ(text.view->Text(), "woXYrl");
		EXPECT_EQ(text.view->UndoState(nullptr), B_UNDO_DROP);
		text.view->Undo(be_clipboard);
		EXPECT_STREQ(text.view->Text(), "worl");
		// A programmatic change leaves nothing to undo.
		text.view->SetText("new");
		EXPECT_EQ(text.view->UndoState(nullptr), B_UNDO_UNAVAILABLE);
	});
}

TEST(BTextView, TypingAfterACaretMoveIsANewUndoStep)
{
	HeadlessApp app;
	TextWindow text(app);
	text.Locked([&] { text.view->SetDoesUndo(true); });
	app.Type("abc");
	// Two steps left put the caret at 1. The move closes the typing step, so undoing "X" leaves
	// "abc" and does not empty the view.
	app.PressKey(B_LEFT_ARROW);
	app.PressKey(B_LEFT_ARROW);
	app.Type("X");
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		EXPECT_STREQ(text.view->Text(), "aXbc");
		text.view->Undo(be_clipboard);
		EXPECT_STREQ(text.view->Text(), "abc");
	});
}

TEST(BTextView, UndoOfTypingTakesBackspaceAndDeleteAlong)
{
	HeadlessApp app;
	TextWindow text(app);
	text.Locked([&] { text.view->SetDoesUndo(true); });
	text.SetText("abcdef");
	text.Select(3, 3);
	app.Type("XY");
	// Over the typed text and one character before it, then Delete after.
	for (int i = 0; i < 3; i++)
		app.PressKey(B_BACKSPACE);
	// The caret was at 5 in "abcXYdef". Three Backspaces took "Y", "X" and the original "c",
	// leaving it at 2, and this Delete takes "d". One Undo must restore both original characters
	// and put the caret back at 3.
	app.PressKey(B_DELETE);
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		EXPECT_STREQ(text.view->Text(), "abef");
		EXPECT_EQ(text.view->UndoState(nullptr), B_UNDO_TYPING);
		text.view->Undo(be_clipboard);
		EXPECT_STREQ(text.view->Text(), "abcdef");
		int32 start, end;
		text.view->GetSelection(&start, &end);
		EXPECT_EQ(start, 3);
		text.view->Undo(be_clipboard);
		EXPECT_STREQ(text.view->Text(), "abef");
	});
}

// #pragma mark - clipboard and drops

TEST(BTextView, CopyAndPasteGoThroughTheClipboardAsPlainText)
{
	HeadlessApp app;
	TextWindow text(app);
	text.SetText("copy me");
	text.Select(0, 4);
	app.PressKey('c', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(be_clipboard->Lock());
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size), B_OK);
	// The data is raw bytes with a separate size, so the string is built from the length and not
	// from a terminator. It is copied before Clear empties the message that holds it.
	EXPECT_EQ(std::string(static_cast<const char*>(data), (size_t)size), "copy");
	// What another program put there pastes too.
	be_clipboard->Clear();
	be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, "pasted ", 7);
	// Commit publishes what was added since Clear. The clipboard is unlocked before Command+V is
	// sent, because the view's own paste has to lock it from the window thread.
	be_clipboard->Commit();
	be_clipboard->Unlock();

	text.Select(0, 0);
	EXPECT_TRUE(text.Locked([&] { return text.view->AcceptsPaste(be_clipboard); }));
	app.PressKey('v', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "pasted copy me");
	EXPECT_EQ(text.Selection(), std::make_pair(7, 7));

	// A read-only view copies but does not paste.
	text.Locked([&] { text.view->MakeEditable(false); });
	EXPECT_FALSE(text.Locked([&] { return text.view->AcceptsPaste(be_clipboard); }));
	app.PressKey('v', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "pasted copy me");
}

// Takes drops only when it is told to.
class GatedTextView : public BTextView {
public:
	// The text rect is in the view's own coordinates, so the frame is moved to the origin before
	// it is inset by 3 pixels. A frame of 0 to 199 gives a text rect of 3 to 196.
	GatedTextView(BRect frame)
		: BTextView(frame, "gated", frame.OffsetToCopy(0, 0).InsetByCopy(3, 3), B_FOLLOW_ALL,
			B_WILL_DRAW)
	{
	}

	bool AcceptsDrop(const BMessage* message) override
	{
		// The count goes up even when the drop is refused, so a test can tell that the view was
		// asked. With accept false the base class is not consulted.
		asked++;
		return accept && BTextView::AcceptsDrop(message);
	}

	// The window thread reads this field and updates the counter below while handling a drop, so a
	// test must hold the window lock to touch either once the window is shown.
	bool accept = false;
	int32 asked = 0;
};

TEST(BTextView, AcceptsDropGatesDroppedText)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 299, 199), "drop", B_TITLED_WINDOW, 0);
	GatedTextView* view = new GatedTextView(BRect(0, 0, 199, 99));
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// This drop uses B_SIMPLE_DATA while the undo test sends B_MIME_DATA; the text view takes
	// plain text from both.
	BMessage drop(B_SIMPLE_DATA);
	drop.AddData("text/plain", B_MIME_TYPE, "dropped", 7);
	app.DropFromOutside(view, BPoint(20, 10), drop);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_STREQ(view->Text(), "");
	// Only a minimum is checked, so the view may ask more than once for a single drop.
	EXPECT_GE(view->asked, 1);
	view->accept = true;
	window->Unlock();
	app.DropFromOutside(view, BPoint(20, 10), drop);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_STREQ(view->Text(), "dropped");
	int32 start, end;
	view->GetSelection(&start, &end);
	EXPECT_EQ(start, 0);
	// Text that was dropped in stays selected, here all seven bytes.
	EXPECT_EQ(end, 7);
	window->Unlock();
}

TEST(BTextView, DraggingTheSelectionMovesItWithinTheView)
{
	HeadlessApp app;
	TextWindow text(app, 300, 100);
	text.Locked([&] { text.view->SetDoesUndo(true); });
	text.SetText("move this word");
	text.Select(5, 10);
	// Offset 6 lies inside the selected "this ", so the press drags that text instead of starting
	// a new selection.
	app.Drag(text.view, text.PointOf(6), text.view, text.PointOf(14), 0, 6);
	ASSERT_TRUE(app.WaitForIdle());
	BMessage dragged;
	ASSERT_TRUE(app.Backend()->LastDrag(&dragged, nullptr));
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(dragged.FindData("text/plain", B_MIME_TYPE, &data, &size), B_OK);
	EXPECT_EQ(std::string(static_cast<const char*>(data), (size_t)size), "this ");
	EXPECT_EQ(text.Text(), "move wordthis ");
	// Removing the five dragged bytes shifts the drop position from 14 to 9. The text is inserted
	// there and stays selected up to 14.
	EXPECT_EQ(text.Selection(), std::make_pair(9, 14));
	text.Locked([&] {
		EXPECT_EQ(text.view->UndoState(nullptr), B_UNDO_DROP);
		// One Undo reverts both the removal and the insertion, so a move within the view is a
		// single step.
		text.view->Undo(be_clipboard);
		EXPECT_STREQ(text.view->Text(), "move this word");
	});
}

TEST(BTextView, TextDraggedToAnotherViewIsCopiedThere)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 399, 199), "two", B_TITLED_WINDOW, 0);
	BTextView* from = new BTextView(BRect(0, 0, 149, 99), "from", BRect(3, 3, 146, 96),
		B_FOLLOW_NONE, B_WILL_DRAW);
	BTextView* to = new BTextView(BRect(150, 0, 299, 99), "to", BRect(3, 3, 146, 96),
		B_FOLLOW_NONE, B_WILL_DRAW);
	window->AddChild(from);
	window->AddChild(to);
	from->SetText("drag me");
	to->SetText("here: ");
	from->MakeFocus(true);
	from->Select(0, 4);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	// Each point is in the coordinates of its own view. The first lies inside the selected "drag",
	// the second at the end of the six bytes "here: ".
	BPoint start = from->PointAt(1) + BPoint(1, 5);
	BPoint end = to->PointAt(6) + BPoint(1, 5);
	window->Unlock();
	app.Drag(from, start, to, end, 0, 6);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_STREQ(from->Text(), "drag me");
	EXPECT_STREQ(to->Text(), "here: drag");
	window->Unlock();
}

// #pragma mark - styles

TEST(BTextView, StyledRunsSurviveInsertsBeforeAndInsideThem)
{
	HeadlessApp app;
	TextWindow text(app);
	text.Locked([&] {
		BTextView* view = text.view;
		view->SetStylable(true);
		view->SetText("plain link plain");
		BFont big(be_plain_font);
		big.SetSize(14);
		// With no font given, only the colour of "link" changes. The next call gives a font but no
		// colour, so its first two letters grow to 14 and stay blue.
		view->SetFontAndColor(6, 10, nullptr, B_FONT_ALL, &kBlue);
		view->SetFontAndColor(6, 8, &big, B_FONT_SIZE);

		auto colorAt = [&](int32 offset) {
			rgb_color color;
			view->GetFontAndColor(offset, nullptr, &color);
			return color;
		};
		auto sizeAt = [&](int32 offset) {
			BFont font;
			view->GetFontAndColor(offset, &font);
			return font.Size();
		};
		EXPECT_EQ(colorAt(5), kBlack);
		EXPECT_EQ(colorAt(6), kBlue);
		EXPECT_EQ(colorAt(9), kBlue);
		EXPECT_EQ(colorAt(10), kBlack);
		EXPECT_EQ(sizeAt(7), 14);
		EXPECT_EQ(sizeAt(8), 10);
		// The larger run makes its line taller.
		EXPECT_GT(view->LineHeight(0), be_plain_font->Size());

		// The insert moves the coloured word from 6 to 8. The next one, at 9, falls inside the
		// large run of 8 to 10, so the new letters take its style and extend it to 12.
		view->Insert(0, "AB", 2);          // before the runs
		view->Insert(9, "xy", 2);          // inside the large blue run
		EXPECT_STREQ(view->Text(), "ABplain lxyink plain");
		EXPECT_EQ(colorAt(7), kBlack);
		EXPECT_EQ(colorAt(8), kBlue);
		EXPECT_EQ(sizeAt(9), 14);
		EXPECT_EQ(sizeAt(11), 14);
		EXPECT_EQ(colorAt(12), kBlue);
		EXPECT_EQ(sizeAt(12), 10);
		EXPECT_EQ(colorAt(14), kBlack);

		int32 size = 0;
		text_run_array* runs = view->RunArray(0, view->TextLength(), &size);
		ASSERT_NE(runs, nullptr);
		EXPECT_GT(size, 0);
		// The runs are black from 0, large blue from 8, small blue from 12 and black from 14.
		ASSERT_EQ(runs->count, 4);
		EXPECT_EQ(runs->runs[1].offset, 8);
		EXPECT_EQ(runs->runs[1].font.Size(), 14);
		EXPECT_EQ(runs->runs[2].offset, 12);
		EXPECT_EQ(runs->runs[3].offset, 14);

		// The runs go with the text into another view.
		BTextView copy(BRect(0, 0, 99, 99), "copy", BRect(0, 0, 99, 99), B_FOLLOW_NONE, 0);
		// Styling is enabled before the text is set, because a view that is not stylable keeps one
		// look for all its text.
		copy.SetStylable(true);
		copy.SetText(view->Text(), runs);
		rgb_color color;
		copy.GetFontAndColor(13, nullptr, &color);
		EXPECT_EQ(color, kBlue);
		BTextView::FreeRunArray(runs);

		// Deleting across a run boundary keeps what follows as it was.
		view->Delete(6, 12);
		EXPECT_STREQ(view->Text(), "ABplaink plain");
		EXPECT_EQ(colorAt(5), kBlack);
		EXPECT_EQ(colorAt(6), kBlue);
		EXPECT_EQ(colorAt(8), kBlack);

		// A whole-range font change keeps each run's colour.
		view->SetFontAndColor(0, view->TextLength(), be_bold_font, B_FONT_ALL);
		EXPECT_EQ(colorAt(6), kBlue);
		EXPECT_EQ(sizeAt(0), be_bold_font->Size());
	});
}

TEST(BTextView, SetRunArrayRestylesARange)
{
	BTextView view(BRect(0, 0, 199, 99), "runs", BRect(3, 3, 196, 96), B_FOLLOW_NONE, 0);
	view.SetStylable(true);
	view.SetText("0123456789");
	text_run_array* runs = BTextView::AllocRunArray(2);
	// Run offsets count from the start of the range given to SetRunArray. With a range of 2 to 8,
	// the bold run starts at 2 and the plain one at 2 + 3 = 5, while text outside the range keeps
	// its style.
	runs->runs[0].offset = 0;
	runs->runs[0].font = *be_bold_font;
	runs->runs[0].color = kBlue;
	runs->runs[1].offset = 3;
	runs->runs[1].font = *be_plain_font;
	runs->runs[1].color = kBlack;
	view.SetRunArray(2, 8, runs);
	BTextView::FreeRunArray(runs);
	std::vector<std::pair<int32, float>> expected
		= {{1, 10}, {2, be_bold_font->Size()}, {4, be_bold_font->Size()}, {5, 10}, {9, 10}};
	for (auto [offset, size] : expected) {
		BFont font;
		view.GetFontAndColor(offset, &font);
		EXPECT_EQ(font.Size(), size) << "offset " << offset;
	}
	view.Select(0, 10);
	BFont font;
	uint32 mode;
	bool sameColor;
	view.GetFontAndColor(&font, &mode, nullptr, &sameColor);
	EXPECT_FALSE(sameColor);
	// The mode reports which font attributes are the same across the selection. The size bit is
	// clear because the selection mixes two sizes.
	EXPECT_EQ(mode & B_FONT_SIZE, 0u);
}

TEST(BTextView, ANonStylableViewHasOneLookForAllItsText)
{
	HeadlessApp app;
	TextWindow text(app);
	text.Locked([&] {
		BTextView* view = text.view;
		view->SetText("all the same");
		// The range covers only the first three bytes, yet the new look must apply to the whole
		// text. Offsets 5 and 11 below lie outside it.
		view->SetFontAndColor(0, 3, be_bold_font, B_FONT_ALL, &kBlue);
		for (int32 offset : {0, 5, 11}) {
			BFont font;
			rgb_color color;
			view->GetFontAndColor(offset, &font, &color);
			EXPECT_EQ(color, kBlue);
			EXPECT_EQ(font.Size(), be_bold_font->Size());
		}
		int32 size;
		text_run_array* runs = view->RunArray(0, view->TextLength(), &size);
		EXPECT_EQ(runs->count, 1);
		BTextView::FreeRunArray(runs);
	});
}

TEST(BTextView, TextTypedAtACaretTakesTheStyleSetThere)
{
	HeadlessApp app;
	TextWindow text(app);
	text.Locked([&] {
		text.view->SetStylable(true);
		text.view->SetText("ab");
		text.view->Select(2, 2);
		// With an empty selection this changes no existing text. It sets the style for what is
		// typed next at the caret, so "b" stays black and "c" comes out blue.
		text.view->SetFontAndColor(nullptr, 0, &kBlue);
	});
	app.Type("c");
	ASSERT_TRUE(app.WaitForIdle());
	text.Locked([&] {
		rgb_color color;
		text.view->GetFontAndColor(1, nullptr, &color);
		EXPECT_EQ(color, kBlack);
		text.view->GetFontAndColor(2, nullptr, &color);
		EXPECT_EQ(color, kBlue);
	});
}

// #pragma mark - limits

TEST(BTextView, MaxBytesAndDisallowedCharacters)
{
	HeadlessApp app;
	TextWindow text(app);
	text.Locked([&] {
		text.view->DisallowChar('/');
		text.view->SetMaxBytes(6);
	});
	// The count is read before typing so that the check covers only the one beep caused by the
	// refused slash.
	int32 beeps = app.Backend()->BeepCount();
	app.Type("a/b");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "ab");
	EXPECT_EQ(app.Backend()->BeepCount(), beeps + 1);

	// Pasting may bring the character; the limit cuts at a whole character.
	ASSERT_TRUE(be_clipboard->Lock());
	be_clipboard->Clear();
	// The view holds two bytes and may hold six, which leaves room for four of these five. The
	// slash and the first accented letter use three, and the second letter needs two more, so it
	// is dropped whole. One byte stays free for the "c" typed below.
	be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, "/\xc3\xa9\xc3\xa9", 5);
	be_clipboard->Commit();
	be_clipboard->Unlock();
	app.PressKey('v', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "ab/\xc3\xa9");
	app.Type("c");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "ab/\xc3\xa9" "c");
	app.Type("d");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(text.Text(), "ab/\xc3\xa9" "c");

	text.Locked([&] {
		text.view->AllowChar('/');
		text.view->SetMaxBytes(3);
		// Lowering the limit also shortens text already present. The first three bytes end at a
		// character boundary, so exactly those remain.
		EXPECT_STREQ(text.view->Text(), "ab/");
	});
}

// #pragma mark - scrolling

TEST(BTextView, ChildViewsScrollWithTheText)
{
	HeadlessApp app;
	// The window stays hidden so that the child view is attached before the first Show.
	TextWindow text(app, 200, 60, false);
	BView* stub = new BView(BRect(5, 0, 60, 20), "stub", B_FOLLOW_NONE, B_WILL_DRAW);
	text.view->AddChild(stub);
	text.window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	std::string many;
	for (int i = 0; i < 30; i++)
		many += "line\n";
	text.SetText(many.c_str());
	BPoint before = text.Locked([&] { return stub->ConvertToScreen(BPoint(0, 0)); });
	text.Locked([&] { text.view->ScrollToOffset(text.view->TextLength()); });
	ASSERT_TRUE(app.WaitForIdle());
	BPoint after = text.Locked([&] { return stub->ConvertToScreen(BPoint(0, 0)); });
	float scrolled = text.Locked([&] { return text.view->Bounds().top; });
	EXPECT_GT(scrolled, 0);
	// Scrolling down moves the contents up, so the child's screen position drops by exactly the
	// scroll distance.
	EXPECT_EQ(after.y, before.y - scrolled);
	EXPECT_EQ(after.x, before.x);
}

TEST(BTextView, ScrollBarsFollowTheTextHeight)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(100, 100, 299, 199), "scroll", B_TITLED_WINDOW, 0);
	BRect frame(0, 0, 199 - B_V_SCROLL_BAR_WIDTH - 2, 97);
	BTextView* view = new BTextView(frame, "text", frame.InsetByCopy(3, 3), B_FOLLOW_ALL,
		B_WILL_DRAW | B_FRAME_EVENTS);
	BScrollView* scroll = new BScrollView("scroller", view, B_FOLLOW_ALL, 0, false, true);
	window->AddChild(scroll);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	BScrollBar* bar = view->ScrollBar(B_VERTICAL);
	ASSERT_NE(bar, nullptr);
	float min, max;
	bar->GetRange(&min, &max);
	// An empty text fits in the view, so the bar has nothing to scroll.
	EXPECT_EQ(max, 0);

	std::string many;
	for (int i = 0; i < 50; i++)
		many += "line " + std::to_string(i) + "\n";
	view->SetText(many.c_str());
	float line = view->LineHeight(0);
	// Height is bottom minus top, so one is added to get the number of pixel rows.
	float viewHeight = view->Bounds().Height() + 1;
	// The text height includes the empty line after the last line feed, and the 3-pixel inset
	// counts above and below the text. The bar's maximum is what does not fit in the view, rounded
	// up to a whole pixel.
	float content = 3 + view->TextHeight(0, view->CountLines() - 1) + 3;
	bar->GetRange(&min, &max);
	EXPECT_EQ(min, 0);
	EXPECT_FLOAT_EQ(max, ceilf(content - viewHeight));
	EXPECT_FLOAT_EQ(bar->Proportion(), viewHeight / content);
	float small, big;
	bar->GetSteps(&small, &big);
	EXPECT_EQ(small, line);
	EXPECT_EQ(big, viewHeight);

	// Moving the bar scrolls the text; shorter text pulls it back.
	bar->SetValue(100);
	EXPECT_EQ(view->Bounds().top, 100);
	view->SetText("short");
	bar->GetRange(&min, &max);
	EXPECT_EQ(max, 0);
	EXPECT_EQ(view->Bounds().top, 0);
	window->Unlock();
}

// #pragma mark - looks

TEST(BTextView, TheSelectionShowsOnlyInTheActiveFocusedView)
{
	HeadlessApp app;
	TextWindow text(app);
	text.SetText("highlight");
	text.Select(0, 9);
	ASSERT_TRUE(app.WaitForIdle());
	rgb_color highlight = tint_color(make_color(255, 255, 255), B_HIGHLIGHT_BACKGROUND_TINT);
	BRect area(3, 3, 30, 10);
	// The area holds 28 by 8 pixels, 224 in all. The letters cover part of it, so the check asks
	// only for more than 50 in the highlight colour, but for none at all once focus is gone.
	int32 shown = app.Snapshot(text.window).CountPixels(highlight, area);
	EXPECT_GT(shown, 50);
	text.Locked([&] { text.view->MakeFocus(false); });
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.Snapshot(text.window).CountPixels(highlight, area), 0);
}

TEST(BTextView, TheCaretBlinks)
{
	HeadlessApp app;
	TextWindow text(app);
	ASSERT_TRUE(app.WaitForIdle());
	// The caret is a black line at the text's left; it comes and goes.
	BRect caret(2, 3, 4, 12);
	bool seenOn = false;
	bool seenOff = false;
	bigtime_t deadline = system_time() + 3000000;
	while (system_time() < deadline && !(seenOn && seenOff)) {
		ASSERT_TRUE(app.WaitForIdle());
		// The view is empty, so no letters can darken this area of 3 by 10 pixels and only the
		// caret can. Five or more black pixels count as on, fewer as off, and the flag chosen by
		// the condition is set.
		int32 black = app.Snapshot(text.window).CountPixels(kBlack, caret, 40);
		(black >= 5 ? seenOn : seenOff) = true;
		// Sampling every 50 milliseconds for up to three seconds catches both phases without
		// relying on the exact blink time, and the loop ends as soon as both have been seen.
		snooze(50000);
	}
	EXPECT_TRUE(seenOn);
	EXPECT_TRUE(seenOff);
}
