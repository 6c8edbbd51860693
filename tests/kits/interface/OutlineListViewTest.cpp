/*
 * Drives BOutlineListView with synthetic clicks and keys as well as direct calls, and checks the
 * rows it shows against the full list, which also holds the hidden ones. All tests but the last
 * start from one eight-row tree in a shown window; recording subclasses keep the selection changes
 * and invocation messages that come back. Input is sent with the window unlocked and followed by a
 * wait for idle, and rows are compared with the window locked. The tests own the rows, so each one
 * removes and deletes them at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Application.h"
#include "Message.h"
#include "OutlineListView.h"
#include "QuillbrookTest.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "Window.h"

using qbtest::HeadlessApp;

namespace {

const uint32 kOpen = 'open';
// Row forces this height, so RowPoint can turn a row index into a y coordinate without knowing the
// font.
const float kRowHeight = 18.0f;

class RecordingWindow : public BWindow {
public:
	RecordingWindow() : BWindow(BRect(100, 100, 339, 339), "outline", B_TITLED_WINDOW, 0) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kOpen) {
			// Stores a copy, because the looper deletes the message once it has been dispatched.
			received.push_back(*message);
			return;
		}
		BWindow::MessageReceived(message);
	}

	std::vector<BMessage> received;
};

class Row : public BStringItem {
public:
	Row(const char* text, uint32 level, bool expanded) : BStringItem(text, level, expanded) {}

	void Update(BView* owner, const BFont* font) override
	{
		BStringItem::Update(owner, font);
		// Has to follow the base call, which sets the height from the font and would overwrite
		// this one.
		SetHeight(kRowHeight);
	}
};

class RecordingOutline : public BOutlineListView {
public:
	RecordingOutline()
		: BOutlineListView(BRect(0, 0, 199, 219), "tree", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL)
	{
	}

	// Logs the first selected index, or -1 when nothing is selected. The index counts shown rows,
	// not full-list ones.
	void SelectionChanged() override { changes.push_back(CurrentSelection(0)); }

	std::vector<int32> changes;
};

using Names = std::vector<std::string>;

// The folder pane's shape: headers at level 0, expanded; folders collapsed.
//   Mail (header)
//     in
//       sub
//     out
//     drafts
//   Virtual (header)
//     v2
//     v1
struct Tree {
	RecordingWindow* window;
	RecordingOutline* tree;
};

// Fills the tree before it is attached to a window, so no lock is needed, and returns with the
// window shown and unlocked. Callers lock it before they touch the rows.
Tree
MakeTree(HeadlessApp& app)
{
	Tree result;
	result.window = new RecordingWindow;
	result.tree = new RecordingOutline;
	// In full-list order. A row's superitem is the nearest row above it with a lower level: "sub"
	// at 2 belongs to "in" at 1.
	struct {
		const char* name;
		uint32 level;
		bool expanded;
	} rows[] = {
		{"Mail", 0, true}, {"in", 1, false}, {"sub", 2, false}, {"out", 1, false},
		{"drafts", 1, false}, {"Virtual", 0, true}, {"v2", 1, false}, {"v1", 1, false},
	};
	for (const auto& row : rows)
		result.tree->AddItem(new Row(row.name, row.level, row.expanded));
	// The headers are addressed by full-list index. "Virtual" is row 5 there but row 4 among the
	// shown rows, since "sub" is hidden.
	result.tree->FullListItemAt(0)->SetEnabled(false);
	result.tree->FullListItemAt(5)->SetEnabled(false);
	result.tree->SetInvocationMessage(new BMessage(kOpen));
	result.window->AddChild(
		new BScrollView("scroller", result.tree, B_FOLLOW_ALL, 0, false, true, B_PLAIN_BORDER));
	result.window->Show();
	// EXPECT rather than ASSERT, because the ASSERT macros only work in functions that return
	// void.
	EXPECT_TRUE(app.WaitForIdle());
	return result;
}

// The cast holds because the rows in these tests are BStringItems. Null gives a printable name, so
// a failed lookup becomes a failed comparison and not a crash.
const char*
NameOf(BListItem* item)
{
	return item != nullptr ? static_cast<BStringItem*>(item)->Text() : "(none)";
}

Names
Shown(BOutlineListView* tree)
{
	Names names;
	for (int32 i = 0; i < tree->CountItems(); i++)
		names.push_back(NameOf(tree->ItemAt(i)));
	return names;
}

Names
Full(BOutlineListView* tree)
{
	Names names;
	for (int32 i = 0; i < tree->FullListCountItems(); i++)
		names.push_back(NameOf(tree->FullListItemAt(i)));
	return names;
}

// Searches the full list, so it finds hidden rows too. The first match wins, and null means no
// such row.
BListItem*
Find(BOutlineListView* tree, const char* name)
{
	for (int32 i = 0; i < tree->FullListCountItems(); i++) {
		if (strcmp(NameOf(tree->FullListItemAt(i)), name) == 0)
			return tree->FullListItemAt(i);
	}
	return nullptr;
}

// RemoveItem takes a full-list index: for the fresh tree this starts at 7, although only seven
// rows are shown. Removed rows belong to the caller, hence the delete.
void
DeleteAll(BOutlineListView* tree)
{
	// From the bottom, so that no row goes with its superitem.
	for (int32 i = tree->FullListCountItems() - 1; i >= 0; i--)
		delete tree->RemoveItem(i);
}

int
CompareNames(const BListItem* a, const BListItem* b)
{
	return strcmp(NameOf(const_cast<BListItem*>(a)), NameOf(const_cast<BListItem*>(b)));
}

int
CompareNamesBackwards(const BListItem* a, const BListItem* b)
{
	return -CompareNames(a, b);
}

// The middle of a shown row, valid while the list is not scrolled: row 1 gives y 1 * 18 + 9 = 27.
BPoint
RowPoint(int32 index, float x)
{
	return BPoint(x, index * kRowHeight + kRowHeight / 2);
}

const Names kAllHeadersOpen = {"Mail", "in", "out", "drafts", "Virtual", "v2", "v1"};
const Names kHeadersClosed = {"Mail", "Virtual", "v2", "v1"};

}  // namespace

TEST(BOutlineListView, LatchOfALevelZeroRowIsItsFirstTenPixels)
{
	HeadlessApp app;
	Tree t = MakeTree(app);
	struct Case {
		float x;
		bool toggles;
	} cases[] = {{0, true}, {5, true}, {9, true}, {10, false}, {60, false}};
	// Each case has to start with all headers open, so a click that closed the header is followed
	// by a second one that opens it again.
	for (const Case& c : cases) {
		app.Click(t.tree, RowPoint(0, c.x));
		ASSERT_TRUE(app.WaitForIdle());
		ASSERT_TRUE(t.window->Lock());
		EXPECT_EQ(Shown(t.tree), c.toggles ? kHeadersClosed : kAllHeadersOpen) << "x " << c.x;
		// The header is disabled: a click beside the latch selects nothing.
		EXPECT_EQ(t.tree->CurrentSelection(0), -1);
		t.window->Unlock();
		if (c.toggles) {
			app.Click(t.tree, RowPoint(0, c.x));
			ASSERT_TRUE(app.WaitForIdle());
		}
	}
	// A level-1 row's latch is ten pixels further in; beside it a click
	// selects.
	app.Click(t.tree, RowPoint(1, 15));
	ASSERT_TRUE(app.WaitForIdle());
	// Opening "in" put "sub" at index 2, which pushes "drafts" from 3 to 4.
	app.Click(t.tree, RowPoint(4, 60));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(t.window->Lock());
	EXPECT_EQ(Shown(t.tree), (Names{"Mail", "in", "sub", "out", "drafts", "Virtual", "v2", "v1"}));
	EXPECT_STREQ(NameOf(t.tree->ItemAt(t.tree->CurrentSelection(0))), "drafts");
	// One entry in all: neither the latch clicks nor those on the disabled header changed the
	// selection.
	EXPECT_EQ(t.tree->changes, std::vector<int32>{4});
	DeleteAll(t.tree);
	t.window->Unlock();
}

TEST(BOutlineListView, CallsSeeTheShownRowsAndTheFullListIsSeparate)
{
	HeadlessApp app;
	Tree t = MakeTree(app);
	ASSERT_TRUE(t.window->Lock());
	BOutlineListView* tree = t.tree;
	BListItem* in = Find(tree, "in");
	BListItem* sub = Find(tree, "sub");
	BListItem* mail = Find(tree, "Mail");
	EXPECT_EQ(tree->CountItems(), 7);
	EXPECT_EQ(tree->FullListCountItems(), 8);
	EXPECT_EQ(tree->IndexOf(sub), -1);
	EXPECT_EQ(tree->FullListIndexOf(sub), 2);
	EXPECT_STREQ(NameOf(tree->ItemAt(2)), "out");
	EXPECT_TRUE(tree->FullListHasItem(sub));
	EXPECT_FALSE(tree->HasItem(sub));
	EXPECT_TRUE(in->HasSubitems());
	EXPECT_FALSE(tree->IsExpanded(1));

	tree->Expand(in);
	EXPECT_EQ(tree->IndexOf(sub), 2);
	EXPECT_EQ(tree->ItemFrame(3).top, 3 * kRowHeight);
	tree->Select(2);
	t.tree->changes.clear();
	// Hiding the selected row takes its selection away, and says so.
	tree->Collapse(in);
	EXPECT_EQ(t.tree->changes, std::vector<int32>{-1});
	EXPECT_FALSE(sub->IsSelected());
	EXPECT_EQ(Shown(tree), kAllHeadersOpen);

	// Rows under a collapsed row stay hidden when its superitem opens again.
	tree->Collapse(mail);
	EXPECT_EQ(Shown(tree), (Names{"Mail", "Virtual", "v2", "v1"}));
	tree->Expand(mail);
	EXPECT_EQ(Shown(tree), kAllHeadersOpen);
	EXPECT_EQ(Full(tree), (Names{"Mail", "in", "sub", "out", "drafts", "Virtual", "v2", "v1"}));
	DeleteAll(tree);
	EXPECT_EQ(tree->CountItems(), 0);
	t.window->Unlock();
}

TEST(BOutlineListView, SortItemsUnderOrdersALevelAndKeepsEachSubtree)
{
	HeadlessApp app;
	Tree t = MakeTree(app);
	ASSERT_TRUE(t.window->Lock());
	BOutlineListView* tree = t.tree;
	tree->Select(tree->IndexOf(Find(tree, "out")));
	tree->AddItem(new Row("b", 1, false), 2);  // under "in", before "sub"'s row
	EXPECT_EQ(Full(tree), (Names{"Mail", "in", "b", "sub", "out", "drafts", "Virtual", "v2", "v1"}));
	// A level-1 row placed right above a level-2 row becomes its superitem, so "sub" moves from
	// "in" to "b"; "b" is collapsed and keeps it hidden.
	EXPECT_EQ(tree->Superitem(Find(tree, "sub")), Find(tree, "b"));

	// The level-0 rows only, backwards: "Virtual" and its rows go first, as
	// one, and nothing below them moves.
	tree->SortItemsUnder(nullptr, true, &CompareNamesBackwards);
	EXPECT_EQ(Full(tree), (Names{"Virtual", "v2", "v1", "Mail", "in", "b", "sub", "out", "drafts"}));
	// Under one header, at every level; "b" keeps "sub".
	tree->SortItemsUnder(Find(tree, "Mail"), false, &CompareNames);
	EXPECT_EQ(Full(tree), (Names{"Virtual", "v2", "v1", "Mail", "b", "sub", "drafts", "in", "out"}));
	tree->FullListSortItems(&CompareNames);
	EXPECT_EQ(Full(tree), (Names{"Mail", "b", "sub", "drafts", "in", "out", "Virtual", "v1", "v2"}));
	// The shown rows follow, and the selection stays on its row.
	EXPECT_EQ(Shown(tree), (Names{"Mail", "b", "drafts", "in", "out", "Virtual", "v1", "v2"}));
	EXPECT_STREQ(NameOf(tree->ItemAt(tree->CurrentSelection(0))), "out");
	DeleteAll(tree);
	t.window->Unlock();
}

TEST(BOutlineListView, SuperitemsCountsAndRemovalWithSubitems)
{
	HeadlessApp app;
	Tree t = MakeTree(app);
	ASSERT_TRUE(t.window->Lock());
	BOutlineListView* tree = t.tree;
	BListItem* mail = Find(tree, "Mail");
	BListItem* in = Find(tree, "in");
	BListItem* out = Find(tree, "out");
	EXPECT_EQ(tree->Superitem(Find(tree, "sub")), in);
	EXPECT_EQ(tree->Superitem(in), mail);
	EXPECT_EQ(tree->Superitem(mail), nullptr);
	// True counts direct children only ("in", "out", "drafts"), false counts "sub" as well. A null
	// superitem stands for the whole list: two headers, eight rows.
	EXPECT_EQ(tree->CountItemsUnder(mail, true), 3);
	EXPECT_EQ(tree->CountItemsUnder(mail, false), 4);
	EXPECT_EQ(tree->CountItemsUnder(nullptr, true), 2);
	EXPECT_EQ(tree->CountItemsUnder(nullptr, false), 8);
	EXPECT_EQ(tree->ItemUnderAt(mail, true, 1), out);
	EXPECT_STREQ(NameOf(tree->ItemUnderAt(mail, false, 1)), "sub");
	EXPECT_EQ(tree->ItemUnderAt(mail, true, 3), nullptr);
	Names visited;
	BListItem* found = tree->EachItemUnder(mail, true,
		[](BListItem* item, void* data) -> BListItem* {
			// Returning an item ends the walk and becomes its result, so "drafts" is not visited.
			static_cast<Names*>(data)->push_back(NameOf(item));
			return strcmp(NameOf(item), "out") == 0 ? item : nullptr;
		},
		&visited);
	EXPECT_EQ(found, out);
	EXPECT_EQ(visited, (Names{"in", "out"}));

	BListItem* child = new Row("child", 0, false);
	EXPECT_TRUE(tree->AddUnder(child, out));
	// AddUnder replaces the level 0 given above with the superitem's level plus one.
	EXPECT_EQ(child->OutlineLevel(), 2u);
	EXPECT_TRUE(out->HasSubitems());
	EXPECT_EQ(tree->FullListIndexOf(child), 4);
	// "out" is collapsed: its new row is hidden.
	EXPECT_EQ(tree->IndexOf(child), -1);

	// A row goes with its subitems; the caller gets them back.
	tree->Select(tree->IndexOf(in));
	t.tree->changes.clear();
	// Fetched before the removal, since Find could not reach it in the list afterwards.
	BListItem* sub = Find(tree, "sub");
	EXPECT_TRUE(tree->RemoveItem(in));
	EXPECT_EQ(t.tree->changes, std::vector<int32>{-1});
	EXPECT_EQ(Full(tree), (Names{"Mail", "out", "child", "drafts", "Virtual", "v2", "v1"}));
	EXPECT_EQ(Shown(tree), (Names{"Mail", "out", "drafts", "Virtual", "v2", "v1"}));
	delete in;
	delete sub;
	EXPECT_TRUE(tree->RemoveItem(out));
	EXPECT_FALSE(tree->FullListHasItem(child));
	delete out;
	delete child;
	EXPECT_TRUE(mail->HasSubitems());
	DeleteAll(tree);
	EXPECT_EQ(tree->FullListCountItems(), 0);
	t.window->Unlock();
}

TEST(BOutlineListView, ArrowsOpenAndCloseAndEnterInvokes)
{
	HeadlessApp app;
	Tree t = MakeTree(app);
	app.Click(t.tree, RowPoint(1, 60));
	ASSERT_TRUE(app.WaitForIdle());
	app.PressKey(B_RIGHT_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(t.window->Lock());
	EXPECT_EQ(t.tree->CountItems(), 8);
	t.window->Unlock();
	// Both keys can be sent without a wait between them, as they are handled in order. Closing
	// "in" first makes "drafts" shown row 3 for the double click.
	app.PressKey(B_LEFT_ARROW);
	app.PressKey(B_ENTER);
	ASSERT_TRUE(app.WaitForIdle());
	app.DoubleClick(t.tree, RowPoint(3, 60));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(t.window->Lock());
	EXPECT_EQ(t.tree->CountItems(), 7);
	ASSERT_EQ(t.window->received.size(), 2u);
	EXPECT_EQ(t.window->received[0].GetInt32("index", -1), 1);
	// "drafts" is 4 in the full list, so the message carries the shown index.
	EXPECT_EQ(t.window->received[1].GetInt32("index", -1), 3);
	DeleteAll(t.tree);
	t.window->Unlock();
}

TEST(BOutlineListView, FlatListAddressesRowsAsAPlainList)
{
	HeadlessApp app;
	RecordingWindow* window = new RecordingWindow;
	BOutlineListView* list = new BOutlineListView(BRect(0, 0, 199, 199), "flat",
		B_MULTIPLE_SELECTION_LIST);
	window->AddChild(new BScrollView("scroller", list, B_FOLLOW_ALL, 0, false, true));
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	list->AddItem(new Row("c", 0, true));
	list->AddItem(new Row("a", 0, true), 0);
	list->AddItem(new Row("b", 0, true), 1);
	EXPECT_EQ(Shown(list), (Names{"a", "b", "c"}));
	EXPECT_EQ(Full(list), (Names{"a", "b", "c"}));
	list->Select(0, 2);
	delete list->RemoveItem(1);
	EXPECT_EQ(Shown(list), (Names{"a", "c"}));
	// Removing "b" moved "c" from 2 to 1, and its selection moved with it.
	EXPECT_EQ(list->CurrentSelection(1), 1);
	// SortItems hands over pointers to the list's slots, not items, so each argument is
	// dereferenced once more than in CompareNames.
	list->SortItems([](const void* a, const void* b) {
		return -strcmp(NameOf(*(BListItem* const*)a), NameOf(*(BListItem* const*)b));
	});
	EXPECT_EQ(Shown(list), (Names{"c", "a"}));
	DeleteAll(list);
	window->Unlock();
}
