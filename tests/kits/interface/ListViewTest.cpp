/*
 * Drives list views by clicks, drags, keys and direct calls and checks selection, messages, scroll
 * range and drawing. MakeListWindow() puts a list in a scroll view in a shown window; the list
 * itself notes selection changes and drags, while invocation and selection messages go to the
 * window. Most tests use rows of one fixed height, so a click point or an expected scroll position
 * follows from a row index. The list does not own its items, so each test deletes them through
 * DeleteRows() while it holds the window lock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "ListView.h"
#include "Message.h"
#include "QuillbrookTest.h"
#include "ReferenceImages.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "Window.h"

using qbtest::HeadlessApp;

namespace {

const uint32 kInvoked = 'invk';
const uint32 kSelected = 'slct';
// Row positions, scroll ranges and the number of rows drawn per page are all worked out from this
// height, some of them as plain numbers in the tests.
const float kRowHeight = 16.0f;

// Keeps the list messages that reach it.
class RecordingWindow : public BWindow {
public:
	// 240 by 200 pixels, so a list 200 pixels wide leaves room for the scroll bar on its right.
	RecordingWindow(BRect frame = BRect(100, 100, 339, 299))
		: BWindow(frame, "lists", B_TITLED_WINDOW, 0)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kInvoked || message->what == kSelected) {
			received.push_back(*message);
			return;
		}
		BWindow::MessageReceived(message);
	}

	std::vector<BMessage> received;
};

// A row of a fixed height that counts how often it is drawn.
class Row : public BStringItem {
public:
	Row(const char* text) : BStringItem(text) {}

	// The base class sets a height from the font. The fixed height is set afterwards and replaces
	// it, which keeps row positions independent of the installed fonts.
	void Update(BView* owner, const BFont* font) override
	{
		BStringItem::Update(owner, font);
		SetHeight(kRowHeight);
	}

	void DrawItem(BView* owner, BRect frame, bool complete) override
	{
		draws++;
		BStringItem::DrawItem(owner, frame, complete);
	}

	// Goes up with each DrawItem() call and is never reset, so it covers everything since the row
	// was made.
	int32 draws = 0;
};

// Notes each SelectionChanged with the selection it saw, and each drag.
class RecordingList : public BListView {
public:
	RecordingList(BRect frame, list_view_type type)
		: BListView(frame, "list", type, B_FOLLOW_ALL)
	{
	}

	// Reads the selection during the call, which proves that the list has already been updated
	// when the hook runs. CurrentSelection() returns a negative index past the last selected row,
	// and that ends the loop.
	void SelectionChanged() override
	{
		std::vector<int32> selection;
		for (int32 i = 0; CurrentSelection(i) >= 0; i++)
			selection.push_back(CurrentSelection(i));
		changes.push_back(selection);
	}

	// Returning true tells the list that a drag has begun, although nothing is actually dragged
	// here.
	bool InitiateDrag(BPoint where, int32 index, bool wasSelected) override
	{
		drags.push_back({where, index, wasSelected});
		return true;
	}

	// The same walk as in SelectionChanged(), for use from the tests; once the window is shown,
	// the caller must hold its lock.
	std::vector<int32> Selection() const
	{
		std::vector<int32> selection;
		for (int32 i = 0; CurrentSelection(i) >= 0; i++)
			selection.push_back(CurrentSelection(i));
		return selection;
	}

	struct Drag {
		BPoint where;
		int32 index;
		bool wasSelected;
	};

	// One entry per call. An empty entry is a call that saw no selection, which is different from
	// no call at all.
	std::vector<std::vector<int32>> changes;
	std::vector<Drag> drags;
};

using Indices = std::vector<int32>;

// Plain pointers that own nothing: the window holds the scroll view, which holds the list.
struct ListWindow {
	RecordingWindow* window;
	RecordingList* list;
	BScrollView* scroller;
};

// A list of rows "row 0" ... in a scroll view with a vertical bar, 200
// pixels high (12.5 rows), in a shown window.
ListWindow
MakeListWindow(HeadlessApp& app, list_view_type type, int32 rows)
{
	ListWindow result;
	result.window = new RecordingWindow;
	result.list = new RecordingList(BRect(0, 0, 199, 199), type);
	for (int32 i = 0; i < rows; i++)
		result.list->AddItem(new Row(("row " + std::to_string(i)).c_str()));
	result.list->SetInvocationMessage(new BMessage(kInvoked));
	// The scroll view takes the list in as its child, so only the scroll view is added to the
	// window.
	result.scroller = new BScrollView("scroller", result.list, B_FOLLOW_ALL, 0, false, true);
	result.window->AddChild(result.scroller);
	result.window->Show();
	// A failed wait is only recorded here, because ASSERT_TRUE cannot be used in a function that
	// returns a value.
	EXPECT_TRUE(app.WaitForIdle());
	return result;
}

// The middle of a row in the list's own coordinates: row 2 gives y = 2 * 16 + 8 = 40.
BPoint
RowPoint(int32 index, float x = 50)
{
	return BPoint(x, index * kRowHeight + kRowHeight / 2);
}

Indices
SelectionOf(BWindow* window, RecordingList* list)
{
	EXPECT_TRUE(window->Lock());
	Indices selection = list->Selection();
	window->Unlock();
	return selection;
}

// Removes from the end, so the remaining rows keep their indices. On an empty list the index is
// -1, RemoveItem() returns null and the loop ends. Removing selected rows calls
// SelectionChanged(), so compare the recorded changes first.
void
DeleteRows(BListView* list)
{
	while (BListItem* item = list->RemoveItem(list->CountItems() - 1))
		delete item;
}

// The arguments point at the list's item pointers, not at the items, hence the extra dereference.
// It works only for lists made up of BStringItem rows.
int
CompareText(const void* a, const void* b)
{
	const BStringItem* first = *static_cast<BStringItem* const*>(a);
	const BStringItem* second = *static_cast<BStringItem* const*>(b);
	return strcmp(first->Text(), second->Text());
}

}  // namespace

// #pragma mark - selection by the user

TEST(BListView, ClickSelectsOneRowOfASingleList)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_SINGLE_SELECTION_LIST, 5);
	app.Click(w.list, RowPoint(2));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(SelectionOf(w.window, w.list), Indices{2});
	// Command does not extend a single list.
	app.Click(w.list, RowPoint(4), B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(SelectionOf(w.window, w.list), Indices{4});
	// Below the rows nothing is selected.
	app.Click(w.list, BPoint(50, 150));
	ASSERT_TRUE(app.WaitForIdle());
	// Five rows end at y 79, so the click at 150 hit none of them and cleared the selection.
	EXPECT_EQ(SelectionOf(w.window, w.list), Indices{});
	ASSERT_TRUE(w.window->Lock());
	EXPECT_TRUE(w.list->IsFocus());
	// One entry for each of the three clicks, with the last one empty.
	EXPECT_EQ(w.list->changes, (std::vector<Indices>{{2}, {4}, {}}));
	DeleteRows(w.list);
	w.window->Unlock();
}

TEST(BListView, CommandClickTogglesAndShiftClickSelectsARange)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_MULTIPLE_SELECTION_LIST, 10);
	// Each step starts from the result of the one before. Shift on row 6 starts at 3, although row
	// 1 was clicked last, because that click deselected it. Shift on row 9 replaces the selection
	// with the range from 8, while Shift with Command on row 1 adds rows 1 to 8 and keeps 9.
	struct Step {
		int32 row;
		uint32 modifiers;
		Indices expected;
	} steps[] = {
		{1, 0, {1}},
		{3, B_COMMAND_KEY, {1, 3}},
		{1, B_COMMAND_KEY, {3}},
		{6, B_SHIFT_KEY, {3, 4, 5, 6}},
		{8, B_COMMAND_KEY, {3, 4, 5, 6, 8}},
		{9, B_SHIFT_KEY, {8, 9}},
		{1, B_SHIFT_KEY | B_COMMAND_KEY, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
		// A plain click on a row of the selection keeps it until the release,
		// which leaves the row alone.
		{5, 0, {5}},
	};
	for (const Step& step : steps) {
		app.Click(w.list, RowPoint(step.row), step.modifiers);
		ASSERT_TRUE(app.WaitForIdle());
		EXPECT_EQ(SelectionOf(w.window, w.list), step.expected) << "click on row " << step.row;
	}
	ASSERT_TRUE(w.window->Lock());
	DeleteRows(w.list);
	w.window->Unlock();
}

TEST(BListView, DoubleClickAndEnterInvokeWithSourceAndIndices)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_MULTIPLE_SELECTION_LIST, 5);
	// Selects row 2 and invokes it. The Command click that follows adds row 4 without invoking, so
	// only Enter sends the second message.
	app.DoubleClick(w.list, RowPoint(2));
	ASSERT_TRUE(app.WaitForIdle());
	app.Click(w.list, RowPoint(4), B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	app.PressKey(B_ENTER);
	ASSERT_TRUE(app.WaitForIdle());

	ASSERT_TRUE(w.window->Lock());
	ASSERT_EQ(w.window->received.size(), 2u);
	const BMessage& doubleClick = w.window->received[0];
	void* source = nullptr;
	EXPECT_EQ(doubleClick.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, w.list);
	EXPECT_EQ(doubleClick.GetInt32("index", -1), 2);
	int64 when = 0;
	EXPECT_EQ(doubleClick.FindInt64("when", &when), B_OK);
	EXPECT_GT(when, 0);
	const BMessage& enter = w.window->received[1];
	// The message holds one "index" value per selected row in ascending order, here 2 and then 4.
	EXPECT_EQ(enter.GetInt32("index", -1), 2);
	int32 second = -1;
	EXPECT_EQ(enter.FindInt32("index", 1, &second), B_OK);
	EXPECT_EQ(second, 4);
	DeleteRows(w.list);
	w.window->Unlock();
}

TEST(BListView, KeysMoveTheSelectionAndScrollToIt)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_MULTIPLE_SELECTION_LIST, 40);
	ASSERT_TRUE(w.window->Lock());
	// Keys go to the focused view, and no click has given the list the focus yet.
	w.list->MakeFocus(true);
	w.window->Unlock();
	// With nothing selected, Down starts at row 0. Up from rows 1 and 2 goes to 0, so it counts
	// from the top of the selection. At either end the selection stays where it is.
	struct Step {
		uint32 key;
		uint32 modifiers;
		Indices expected;
	} steps[] = {
		{B_DOWN_ARROW, 0, {0}},
		{B_DOWN_ARROW, 0, {1}},
		{B_DOWN_ARROW, B_SHIFT_KEY, {1, 2}},
		{B_UP_ARROW, 0, {0}},
		{B_UP_ARROW, 0, {0}},
		{B_END, 0, {39}},
		{B_DOWN_ARROW, 0, {39}},
		{B_HOME, 0, {0}},
	};
	for (const Step& step : steps) {
		app.PressKey(step.key, step.modifiers);
		ASSERT_TRUE(app.WaitForIdle());
		EXPECT_EQ(SelectionOf(w.window, w.list), step.expected) << "key " << step.key;
		ASSERT_TRUE(w.window->Lock());
		// The first selected row must be fully visible after each key. After End, row 39 covers y
		// 624 to 639, so the view has to scroll down to show it.
		int32 row = w.list->CurrentSelection(0);
		BRect frame = w.list->ItemFrame(row);
		BRect bounds = w.list->Bounds();
		EXPECT_TRUE(bounds.Contains(frame)) << "row " << row << " out of view";
		w.window->Unlock();
	}
	app.PressKey(B_PAGE_DOWN);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(w.window->Lock());
	// Home left the view at the top, and one page is the view's height of 200. The 40 rows allow
	// scrolling to 640 - 200 = 440, so the step is not cut short.
	EXPECT_EQ(w.list->Bounds().top, 200.0f);
	EXPECT_EQ(w.list->ScrollBar(B_VERTICAL)->Value(), 200.0f);
	DeleteRows(w.list);
	w.window->Unlock();
}

TEST(BListView, MovingWithTheButtonHeldStartsADrag)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_MULTIPLE_SELECTION_LIST, 5);
	app.Drag(w.list, RowPoint(1), w.list, RowPoint(3), 0, 4, 200000);
	ASSERT_TRUE(app.WaitForIdle());
	// Starts on the row that the first drag selected, which is why wasSelected differs. The x of
	// 60 tells the two recorded points apart.
	app.Drag(w.list, RowPoint(1, 60), w.list, RowPoint(3), 0, 4, 200000);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(w.window->Lock());
	ASSERT_EQ(w.list->drags.size(), 2u);
	EXPECT_EQ(w.list->drags[0].index, 1);
	// The hook gets the point where the button went down, not where the movement was noticed.
	EXPECT_EQ(w.list->drags[0].where, RowPoint(1));
	EXPECT_FALSE(w.list->drags[0].wasSelected);
	EXPECT_TRUE(w.list->drags[1].wasSelected);
	EXPECT_EQ(w.list->drags[1].where, RowPoint(1, 60));
	// The drag does not move the selection.
	EXPECT_EQ(w.list->Selection(), Indices{1});
	DeleteRows(w.list);
	w.window->Unlock();
}

// #pragma mark - selection by calls

TEST(BListView, SelectionChangedIsCalledAtOnceForEveryChangeByACall)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_MULTIPLE_SELECTION_LIST, 6);
	ASSERT_TRUE(w.window->Lock());
	w.list->SetSelectionMessage(new BMessage(kSelected));
	// The steps build on each other. An expected {{}} means one call that saw an empty selection,
	// {} means no call. The two removals leave four rows, so selecting 1 to 3 reaches the last
	// one.
	struct Step {
		const char* what;
		std::function<void(BListView*)> call;
		std::vector<Indices> seen;  // by SelectionChanged, nothing when unchanged
	} steps[] = {
		{"select", [](BListView* l) { l->Select(2); }, {{2}}},
		{"select again", [](BListView* l) { l->Select(2); }, {}},
		{"extend", [](BListView* l) { l->Select(4, true); }, {{2, 4}}},
		{"range", [](BListView* l) { l->Select(0, 1, true); }, {{0, 1, 2, 4}}},
		{"deselect", [](BListView* l) { l->Deselect(1); }, {{0, 2, 4}}},
		{"deselect unselected", [](BListView* l) { l->Deselect(1); }, {}},
		{"except", [](BListView* l) { l->DeselectExcept(1, 3); }, {{2}}},
		{"remove unselected", [](BListView* l) { delete l->RemoveItem(5); }, {}},
		{"remove selected", [](BListView* l) { delete l->RemoveItem(2); }, {{}}},
		{"select by range", [](BListView* l) { l->Select(1, 3); }, {{1, 2, 3}}},
		{"deselect all", [](BListView* l) { l->DeselectAll(); }, {{}}},
		{"deselect none", [](BListView* l) { l->DeselectAll(); }, {}},
	};
	size_t messages = 0;
	for (const Step& step : steps) {
		w.list->changes.clear();
		// The hook runs inside this call, on this thread, so the result can be compared straight
		// away without a wait.
		step.call(w.list);
		EXPECT_EQ(w.list->changes, step.seen) << step.what;
		// Adds up the expected calls, 8 over the whole table; unchanged selections add nothing.
		messages += step.seen.size();
	}
	// Must be released before the wait, because the window needs its lock to handle the queued
	// selection messages.
	w.window->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(w.window->Lock());
	// The selection message follows each change.
	EXPECT_EQ(w.window->received.size(), messages);
	DeleteRows(w.list);
	w.window->Unlock();
}

TEST(BListView, SortingKeepsTheSelectionOnTheSameItems)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_MULTIPLE_SELECTION_LIST, 0);
	ASSERT_TRUE(w.window->Lock());
	for (const char* text : {"delta", "bravo", "echo", "alpha", "charlie"})
		w.list->AddItem(new BStringItem(text));
	// Selects "bravo" at 1 and "charlie" at 4. After sorting they are at 1 and 2, so the selection
	// follows the items and not the positions.
	w.list->Select(1);
	w.list->Select(4, true);
	w.list->changes.clear();
	w.list->SortItems(&CompareText);
	std::vector<std::string> order;
	for (int32 i = 0; i < w.list->CountItems(); i++)
		order.push_back(static_cast<BStringItem*>(w.list->ItemAt(i))->Text());
	EXPECT_EQ(order, (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo"}));
	EXPECT_EQ(w.list->Selection(), (Indices{1, 2}));
	// The selected items are the same, so the hook stays silent even though one index changed.
	EXPECT_TRUE(w.list->changes.empty());
	DeleteRows(w.list);
	w.window->Unlock();
}

// #pragma mark - layout

TEST(BListView, HeightsSetAfterInsertionAreKept)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_SINGLE_SELECTION_LIST, 0);
	ASSERT_TRUE(w.window->Lock());
	BStringItem* first = new BStringItem("first");
	BStringItem* second = new BStringItem("second");
	w.list->AddItem(first);
	// The list is already in a window, so adding the item gives it a height from the font at once.
	float fromFont = first->Height();
	EXPECT_GT(fromFont, 0.0f);
	w.list->AddItem(second);
	first->SetHeight(30);
	// Setting the height of the first item moves the second without any further call on the list.
	// The frame's bottom is inclusive, hence the - 1.
	EXPECT_EQ(w.list->ItemFrame(1), BRect(0, 30, 199, 30 + fromFont - 1));
	// Row 0 covers y 0 to 29, so these two points lie on either side of the border.
	EXPECT_EQ(w.list->IndexOf(BPoint(10, 29)), 0);
	EXPECT_EQ(w.list->IndexOf(BPoint(10, 30)), 1);
	// Neither a new font nor a new window brings the font's height back.
	w.list->SetFont(be_bold_font);
	BScrollView* scroller = w.scroller;
	// RemoveChild() only detaches the scroll view, so the same pointer can be added again. This
	// sends the list through attachment a second time.
	w.window->RemoveChild(scroller);
	w.window->AddChild(scroller);
	w.window->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(w.window->Lock());
	EXPECT_EQ(first->Height(), 30.0f);
	EXPECT_EQ(w.list->ItemFrame(1).top, 30.0f);
	DeleteRows(w.list);
	w.window->Unlock();
}

TEST(BListView, VerticalScrollBarFollowsTheRows)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_SINGLE_SELECTION_LIST, 50);
	ASSERT_TRUE(w.window->Lock());
	BScrollBar* bar = w.list->ScrollBar(B_VERTICAL);
	ASSERT_NE(bar, nullptr);
	// The minimum and maximum start at -1, which no expected range contains, so values left unset
	// by GetRange() would fail.
	auto expectRange = [&](float max, float proportion, const char* when) {
		float min = -1;
		float got = -1;
		bar->GetRange(&min, &got);
		EXPECT_EQ(min, 0.0f) << when;
		EXPECT_EQ(got, max) << when;
		EXPECT_FLOAT_EQ(bar->Proportion(), proportion) << when;
	};
	// 50 rows are 800 pixels, of which 200 are visible: the maximum is 600 and the proportion
	// 0.25.
	expectRange(50 * kRowHeight - 200, 200 / (50 * kRowHeight), "50 rows");
	bar->SetValue(600);
	EXPECT_EQ(w.list->Bounds().top, 600.0f);
	// Removes the first row each time, as the others move up. The cast picks the overload taking
	// an index, since a plain 0 could also be a null item pointer.
	for (int32 i = 0; i < 20; i++)
		delete w.list->RemoveItem((int32)0);
	expectRange(30 * kRowHeight - 200, 200 / (30 * kRowHeight), "30 rows");
	// The view scrolled back to the new end.
	EXPECT_EQ(w.list->Bounds().top, 30 * kRowHeight - 200);
	w.list->ItemAt(0)->SetHeight(kRowHeight + 100);
	// The rows now take 480 + 100 = 580 pixels, so the maximum is 380.
	expectRange(30 * kRowHeight + 100 - 200, 200 / (30 * kRowHeight + 100), "a taller row");
	DeleteRows(w.list);
	// An empty list cannot scroll: the range collapses to 0, the bar is full and the view returns
	// to the top.
	expectRange(0, 1, "no rows");
	EXPECT_EQ(w.list->Bounds().top, 0.0f);
	w.window->Unlock();
}

TEST(BListView, DrawsOnlyTheRowsInView)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_SINGLE_SELECTION_LIST, 2000);
	ASSERT_TRUE(w.window->Lock());
	w.list->ScrollTo(0, 1000 * kRowHeight);
	// Draws the newly exposed rows now, while the lock is held, instead of waiting for the
	// window's own update.
	w.window->UpdateIfNeeded();
	int32 drawn = 0;
	for (int32 i = 0; i < w.list->CountItems(); i++) {
		Row* row = static_cast<Row*>(w.list->ItemAt(i));
		// 200 pixels show 12.5 rows, so 13 are drawn per page: 0 to 12 after the window was shown
		// and 1000 to 1012 after the scroll.
		if (row->draws > 0 && ((i > 12 && i < 1000) || i > 1012))
			ADD_FAILURE() << "row " << i << " drawn";
		drawn += row->draws > 0;
	}
	EXPECT_EQ(drawn, 13 + 13);  // the first page, then the page at row 1000
	DeleteRows(w.list);
	w.window->Unlock();
}

TEST(BListView, LooksLikeAListWithASelection)
{
	HeadlessApp app;
	ListWindow w = MakeListWindow(app, B_MULTIPLE_SELECTION_LIST, 8);
	ASSERT_TRUE(w.window->Lock());
	// Rows 1 and 2 touch while row 5 stands alone, so the picture covers adjacent and separate
	// selected rows.
	w.list->Select(1);
	w.list->Select(2, true);
	w.list->Select(5, true);
	w.list->ItemAt(6)->SetEnabled(false);
	// Asks for row 6 to be redrawn, so that its disabled look is part of the picture.
	w.list->InvalidateItem(6);
	w.window->Unlock();
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, w.window, w.scroller->Frame(), "list-view.png"));
	ASSERT_TRUE(w.window->Lock());
	DeleteRows(w.list);
	w.window->Unlock();
}
