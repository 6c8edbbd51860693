/*
 * Drives menu bars, pop-up menus, menu fields and their items with simulated mouse and keyboard
 * input, then checks which windows open, which messages arrive, which hooks run and how the result
 * looks. Input comes from the test's own thread while windows work in theirs, so a test alternates
 * between sending input, waiting for a condition or for idleness, and reading a window's state
 * under that window's lock. MenuWindow records messages and hook calls, and MenuFixture builds the
 * bar that many of the tests share. A synchronous Go() blocks its caller, so GoRequest and
 * StartGo() run it in a separate thread while the test keeps sending input. Tests that show a
 * window create the HeadlessApp before it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Bitmap.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "Message.h"
#include "OS.h"
#include "PopUpMenu.h"
#include "QuillbrookTest.h"
#include "ReferenceImages.h"
#include "SeparatorItem.h"
#include "View.h"
#include "Window.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

// MenuWindow::MessageReceived() names each of these codes. A new code has to be added there too,
// or its messages go to BWindow and never show up in received.
const uint32 kNew = 'new ';
const uint32 kOpen = 'open';
const uint32 kSave = 'save';
const uint32 kSaveAs = 'svas';
const uint32 kRecent = 'rcnt';
const uint32 kCopy = 'copy';
const uint32 kPaste = 'past';
const uint32 kAdded = 'addd';
const uint32 kChoice = 'chos';

// Polls in the caller's thread and takes no lock itself, so the condition must read atomics or
// lock for itself, as Whats() does. Call it without holding the lock of a window whose progress is
// awaited. Times are in microseconds: the default timeout is 5 seconds.
bool
WaitUntil(const std::function<bool()>& condition, bigtime_t timeout = 5000000)
{
	bigtime_t deadline = system_time() + timeout;
	while (!condition()) {
		// The clock is checked only after the condition has failed, so the condition is tried at
		// least once, and a change during the last sleep still counts as success.
		if (system_time() > deadline)
			return false;
		snooze(2000);
	}
	return true;
}

// Keeps the menu messages that reach it and counts the menu hooks.
class MenuWindow : public BWindow {
public:
	// BRect edges are inclusive, so this frame is 300 by 200 pixels and the bar of MenuFixture, 0
	// to 299, spans its full width.
	explicit MenuWindow(BRect frame = BRect(100, 100, 399, 299))
		: BWindow(frame, "main", B_TITLED_WINDOW, 0)
	{
	}

	void MenusBeginning() override { beginnings++; }
	void MenusEnded() override { endings++; }

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kNew:
			case kOpen:
			case kSave:
			case kSaveAs:
			case kRecent:
			case kCopy:
			case kPaste:
			case kAdded:
			case kChoice:
				// Stored as a copy, because the looper deletes the message once it has been
				// dispatched. The window is locked during dispatch, which guards the vector
				// against a test reading it.
				received.push_back(*message);
				return;
		}
		BWindow::MessageReceived(message);
	}

	// Returns the codes in order of arrival, copied under the lock so that the caller can compare
	// them without holding it. A failed lock also gives an empty list.
	std::vector<uint32> Whats()
	{
		std::vector<uint32> whats;
		if (Lock()) {
			for (const BMessage& message : received)
				whats.push_back(message.what);
			Unlock();
		}
		return whats;
	}

	// Atomic, since the window's thread counts up while the test's thread reads without locking.
	std::atomic<int32> beginnings{0};
	std::atomic<int32> endings{0};
	// Touch this only with the window locked. A new message may move the vector's storage, so a
	// reference to an element is good only until the lock is released.
	std::vector<BMessage> received;
};

// A menu that rebuilds itself each time it opens, as the program's list
// menus do: it counts its openings and adds an item for each.
class CountingMenu : public BMenu {
public:
	explicit CountingMenu(const char* name) : BMenu(name) {}

	// The item is added before the base class runs, so BMenu::AttachedToWindow() already finds it
	// in the menu. Nothing removes earlier items: after the third opening the menu holds "Opening
	// 1" to "Opening 3" at indexes 0 to 2.
	void AttachedToWindow() override
	{
		attached++;
		std::string label = "Opening " + std::to_string(attached.load());
		BMessage* message = new BMessage(kAdded);
		// The number travels in the message, so a test can tell from which opening the chosen item
		// came.
		message->AddInt32("opening", attached.load());
		AddItem(new BMenuItem(label.c_str(), message));
		BMenu::AttachedToWindow();
	}

	void DetachedFromWindow() override
	{
		detached++;
		BMenu::DetachedFromWindow();
	}

	std::atomic<int32> attached{0};
	std::atomic<int32> detached{0};
};

// The window of the tests below: File, Edit and a counting menu.
struct MenuFixture {
	// These are null until Build() runs, and the fixture frees nothing: menus own their items, the
	// window owns the bar. Once the window has quit, the pointers must not be used again.
	MenuWindow* window = nullptr;
	BMenuBar* bar = nullptr;
	BMenu* file = nullptr;
	BMenu* recent = nullptr;
	BMenu* edit = nullptr;
	CountingMenu* counting = nullptr;
	BMenuItem* save = nullptr;

	// Tests address titles and items by index, so the order here matters. Titles are File 0, Edit
	// 1 and Lists 2; in File, New is 0, Open... 1, the separator 2, Save 3, Save As... 4 and
	// Recent 5. The tree is complete before Show() starts the window's thread.
	void Build()
	{
		window = new MenuWindow;
		bar = new BMenuBar(BRect(0, 0, 299, 19), "MenuBar");
		file = new BMenu("File");
		file->AddItem(new BMenuItem("New", new BMessage(kNew), 'N'));
		file->AddItem(new BMenuItem("Open...", new BMessage(kOpen), 'O'));
		file->AddSeparatorItem();
		save = new BMenuItem("Save", new BMessage(kSave), 'S');
		// Disabled from the start, so that shortcuts and arrow keys have an item to pass over. The
		// shortcut test enables it later through the save pointer.
		save->SetEnabled(false);
		file->AddItem(save);
		// Shares its key with Save and differs by Shift alone, so a shortcut match that ignored
		// modifiers would show up.
		file->AddItem(new BMenuItem("Save As...", new BMessage(kSaveAs), 'S', B_SHIFT_KEY));
		recent = new BMenu("Recent");
		recent->AddItem(new BMenuItem("First", new BMessage(kRecent), 'R'));
		file->AddItem(recent);
		bar->AddItem(file);
		edit = new BMenu("Edit");
		edit->AddItem(new BMenuItem("Copy", new BMessage(kCopy), 'C'));
		edit->AddItem(new BMenuItem("Paste", new BMessage(kPaste), 'V'));
		bar->AddItem(edit);
		// Stays empty until it is first opened, when AttachedToWindow() adds its first item.
		counting = new CountingMenu("Lists");
		bar->AddItem(counting);
		window->AddChild(bar);
		window->Show();
	}
};

// Rounds down to a whole pixel: edges at 0 and 19 give 9.5, which becomes 9. The result is in the
// same coordinates as the frame passed in.
BPoint
Middle(BRect frame)
{
	return BPoint(floorf((frame.left + frame.right) / 2), floorf((frame.top + frame.bottom) / 2));
}

// The middle of a title of the bar, in the bar's coordinates.
BPoint
TitleMiddle(BMenuBar* bar, int32 index)
{
	BPoint where;
	// The lock covers just the reading of the frame. It has to be free again before the caller
	// clicks, because the bar's window needs it to handle the click.
	if (bar->LockLooper()) {
		where = Middle(bar->ItemAt(index)->Frame());
		bar->UnlockLooper();
	}
	return where;
}

// The open menu's window (titled after the menu) and the menu in it.
BWindow*
OpenMenuWindow(HeadlessApp& app, const char* name)
{
	// Waits up to 3 seconds, given in microseconds. Callers check the result for null before using
	// it.
	return app.WaitForWindow(name, 3000000);
}

// The menu view carries the same name as its window, and the index counts separators too. Returns
// void because the ASSERT macros need that; a failed one leaves this helper but not the calling
// test, which then runs on to its next check.
void
ClickItem(HeadlessApp& app, BWindow* menuWindow, const char* menuName, int32 index)
{
	BView* view = app.FindView(menuWindow, menuName);
	ASSERT_NE(view, nullptr);
	BMenu* menu = dynamic_cast<BMenu*>(view);
	ASSERT_NE(menu, nullptr);
	BPoint where;
	ASSERT_TRUE(menuWindow->Lock());
	where = Middle(menu->ItemAt(index)->Frame());
	// Unlocked before the click, since the menu's window must take this lock itself to handle the
	// mouse.
	menuWindow->Unlock();
	app.Click(view, where);
}

// Function keys share the byte 0x10 and are told apart by their key code, so the code is passed
// along with the byte.
void
PressF10(HeadlessApp& app)
{
	app.Backend()->PressKey("\x10", 0, B_F10_KEY);
	app.Backend()->ReleaseKey("\x10", 0, B_F10_KEY);
}

}  // namespace

// #pragma mark - menu bars

TEST(BMenuBar, ClickOpensTheMenuAndAClickOnAnItemDeliversItsMessage)
{
	HeadlessApp app;
	MenuFixture f;
	f.Build();
	ASSERT_TRUE(app.WaitForIdle());

	app.Click(f.bar, TitleMiddle(f.bar, 0));
	BWindow* menuWindow = OpenMenuWindow(app, "File");
	ASSERT_NE(menuWindow, nullptr);
	// Read without waiting, so this also requires MenusBeginning() to have run by the time the
	// menu's window can be found.
	EXPECT_EQ(f.window->beginnings.load(), 1);
	EXPECT_EQ(f.window->endings.load(), 0);

	// The menu opens under its title.
	BRect titleFrame;
	ASSERT_TRUE(f.window->Lock());
	titleFrame = f.bar->ConvertToScreen(f.bar->ItemAt(0)->Frame());
	BRect barFrame = f.bar->ConvertToScreen(f.bar->Bounds());
	f.window->Unlock();
	// The two windows are locked one after the other, never both at once, so the test cannot
	// deadlock with their threads over the order of locks.
	ASSERT_TRUE(menuWindow->Lock());
	BRect menuFrame = menuWindow->Frame();
	menuWindow->Unlock();
	EXPECT_EQ(menuFrame.left, titleFrame.left);
	// Edges are inclusive, hence the + 1. With the window's content starting at y 100 and the bar
	// covering 0 to 19, the bar ends at 119 and the menu starts at 120, with neither gap nor
	// overlap.
	EXPECT_EQ(menuFrame.top, barFrame.bottom + 1);

	ClickItem(app, menuWindow, "File", 1);
	ASSERT_TRUE(app.WaitForIdle());
	// Waits for the hook and then for idleness, so that the message has been delivered and the
	// menu's window has gone before either is checked.
	ASSERT_TRUE(WaitUntil([&] { return f.window->endings.load() == 1; }));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.FindWindow("File"), nullptr);
	ASSERT_TRUE(f.window->Lock());
	ASSERT_EQ(f.window->received.size(), 1u);
	const BMessage& message = f.window->received[0];
	EXPECT_EQ(message.what, kOpen);
	void* source = nullptr;
	EXPECT_EQ(message.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, f.file->ItemAt(1));
	// An invoked item adds "when", "source" and "index" to its message. The defaults 0 and -1 are
	// values that fail these checks, so a missing field is noticed.
	EXPECT_GT(message.GetInt64("when", 0), 0);
	EXPECT_EQ(message.GetInt32("index", -1), 1);
	f.window->Unlock();
}

TEST(BMenuBar, PressDragReleaseChoosesAndMovingOverTitlesSwitchesMenus)
{
	HeadlessApp app;
	MenuFixture f;
	f.Build();
	BMenuItem* copy = f.edit->ItemAt(0);
	copy->SetTarget(f.window);
	ASSERT_TRUE(app.WaitForIdle());

	// Press() takes no position and acts where the pointer is, so the move has to come first.
	app.MoveTo(f.bar, TitleMiddle(f.bar, 0));
	app.Press();
	ASSERT_NE(OpenMenuWindow(app, "File"), nullptr);
	// Still held: over the next title its menu replaces the first.
	app.MoveTo(f.bar, TitleMiddle(f.bar, 1));
	BWindow* editWindow = OpenMenuWindow(app, "Edit");
	ASSERT_NE(editWindow, nullptr);
	// Checked without a further wait: the first menu must already be gone when the second one can
	// be found.
	EXPECT_EQ(app.FindWindow("File"), nullptr);

	BView* menuView = app.FindView(editWindow, "Edit");
	ASSERT_NE(menuView, nullptr);
	ASSERT_TRUE(editWindow->Lock());
	BPoint where = Middle(f.edit->ItemAt(0)->Frame());
	editWindow->Unlock();
	app.MoveTo(menuView, where);
	// Lets the menu handle the move, and so select the item under the pointer, before the button
	// goes up and makes the choice.
	ASSERT_TRUE(app.WaitForIdle());
	app.Release();
	ASSERT_TRUE(WaitUntil([&] { return f.window->Whats().size() == 1; }));
	EXPECT_EQ(f.window->Whats(), std::vector<uint32>{kCopy});
	// Two menus were shown, but sliding from one title to the next is a single session, so the
	// hook runs once.
	EXPECT_EQ(f.window->beginnings.load(), 1);
	ASSERT_TRUE(WaitUntil([&] { return f.window->endings.load() == 1; }));
}

TEST(BMenuBar, EachOpeningCallsTheHooksAndShowsWhatAttachedToWindowAdded)
{
	HeadlessApp app;
	MenuFixture f;
	f.Build();
	ASSERT_TRUE(app.WaitForIdle());

	for (int32 opening = 1; opening <= 3; opening++) {
		app.Click(f.bar, TitleMiddle(f.bar, 2));
		BWindow* menuWindow = OpenMenuWindow(app, "Lists");
		ASSERT_NE(menuWindow, nullptr) << "opening " << opening;
		EXPECT_EQ(f.window->beginnings.load(), opening);
		EXPECT_EQ(f.counting->attached.load(), opening);
		// The item made in this very opening is laid out and shown.
		ASSERT_TRUE(menuWindow->Lock());
		// One item per opening, none removed: in the second opening the count is 2 and the newest
		// item is at index 1.
		ASSERT_EQ(f.counting->CountItems(), opening);
		BRect itemFrame = f.counting->ItemAt(opening - 1)->Frame();
		BRect menuBounds = f.counting->Bounds();
		menuWindow->Unlock();
		// Fails if the layout was computed before AttachedToWindow() added the item, because its
		// frame would then not fit the menu's bounds.
		EXPECT_TRUE(menuBounds.Contains(itemFrame)) << "opening " << opening;
		// The third opening is left on screen so that its newest item can be clicked after the
		// loop.
		if (opening < 3) {
			app.PressKey(B_ESCAPE);
			ASSERT_TRUE(WaitUntil([&] { return f.window->endings.load() == opening; }));
			// The idle wait leaves room for a detach that comes after MenusEnded().
			ASSERT_TRUE(app.WaitForIdle());
			EXPECT_EQ(f.counting->detached.load(), opening);
		}
	}
	// The newest item carries the newest opening.
	BWindow* menuWindow = app.FindWindow("Lists");
	ASSERT_NE(menuWindow, nullptr);
	// Index 2 holds the item made in the third opening; its message carries 3, while its
	// neighbours carry 1 and 2.
	ClickItem(app, menuWindow, "Lists", 2);
	ASSERT_TRUE(WaitUntil([&] { return f.window->Whats().size() == 1; }));
	ASSERT_TRUE(f.window->Lock());
	EXPECT_EQ(f.window->received[0].what, kAdded);
	EXPECT_EQ(f.window->received[0].GetInt32("opening", 0), 3);
	f.window->Unlock();
}

TEST(BMenuBar, ShortcutsChooseEnabledItemsWithTheMenusClosed)
{
	HeadlessApp app;
	MenuFixture f;
	f.Build();
	ASSERT_TRUE(app.WaitForIdle());

	// One key press and the codes that must reach the window; an empty list means that nothing may
	// arrive. Keys are given as typed, lower case without Shift and upper case with it, although
	// the items declare their shortcuts in upper case.
	struct Case {
		uint32 key;
		uint32 modifiers;
		std::vector<uint32> expected;
	} cases[] = {
		{'n', B_COMMAND_KEY, {kNew}},
		// Save is disabled: its shortcut does nothing.
		{'s', B_COMMAND_KEY, {}},
		{'S', B_COMMAND_KEY | B_SHIFT_KEY, {kSaveAs}},
		// In a submenu.
		{'r', B_COMMAND_KEY, {kRecent}},
		// Without Command it is a key for the focus view.
		{'n', 0, {}},
	};
	for (const Case& c : cases) {
		ASSERT_TRUE(f.window->Lock());
		// Emptied for each case, so that the comparison sees the messages of this key alone.
		f.window->received.clear();
		f.window->Unlock();
		app.PressKey(c.key, c.modifiers);
		ASSERT_TRUE(app.WaitForIdle());
		EXPECT_EQ(f.window->Whats(), c.expected) << "key " << (char)c.key;
	}
	// A shortcut chooses its item without opening a menu, so the window's menu hooks stay silent.
	EXPECT_EQ(f.window->beginnings.load(), 0);

	// Enabled, and an item added later: both shortcuts work at once.
	ASSERT_TRUE(f.window->Lock());
	f.window->received.clear();
	f.save->SetEnabled(true);
	// Lands at index 2, after Copy and Paste; the RemoveItem(2) below depends on that.
	f.edit->AddItem(new BMenuItem("Again", new BMessage(kChoice), 'G'));
	f.window->Unlock();
	app.PressKey('s', B_COMMAND_KEY);
	app.PressKey('g', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	// Compares the order as well: the messages have to arrive in the order of the key presses.
	EXPECT_EQ(f.window->Whats(), (std::vector<uint32>{kSave, kChoice}));

	// A removed item's shortcut is gone.
	ASSERT_TRUE(f.window->Lock());
	f.window->received.clear();
	// RemoveItem() hands the item back to the caller, who must delete it.
	delete f.edit->RemoveItem(2);
	f.window->Unlock();
	app.PressKey('g', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(f.window->Whats().empty());
}

TEST(BMenuBar, KeyboardOpensWithF10AndWorksTheMenus)
{
	HeadlessApp app;
	MenuFixture f;
	f.Build();
	ASSERT_TRUE(app.WaitForIdle());

	PressF10(app);
	ASSERT_NE(OpenMenuWindow(app, "File"), nullptr);
	EXPECT_EQ(f.window->beginnings.load(), 1);
	// "New" is selected; Down goes to "Open...", and Down again skips the
	// separator and the disabled "Save".
	app.PressKey(B_DOWN_ARROW);
	app.PressKey(B_DOWN_ARROW);
	app.PressKey(B_ENTER);
	ASSERT_TRUE(WaitUntil([&] { return f.window->Whats().size() == 1; }));
	// By the indexes from Build() the selection goes from 0 to 1 to 4, which is "Save As...".
	EXPECT_EQ(f.window->Whats(), std::vector<uint32>{kSaveAs});
	ASSERT_TRUE(WaitUntil([&] { return f.window->endings.load() == 1; }));

	// Right moves to the next menu; Up wraps to its last item.
	ASSERT_TRUE(f.window->Lock());
	f.window->received.clear();
	f.window->Unlock();
	PressF10(app);
	ASSERT_NE(OpenMenuWindow(app, "File"), nullptr);
	// "New" has no submenu, so Right goes on to the next title. Further down, with "Recent"
	// selected, the same key opens the submenu instead.
	app.PressKey(B_RIGHT_ARROW);
	ASSERT_NE(OpenMenuWindow(app, "Edit"), nullptr);
	EXPECT_EQ(app.FindWindow("File"), nullptr);
	// "Copy" is selected when Edit opens, so Up leaves index 0 and wraps to "Paste" at index 1.
	app.PressKey(B_UP_ARROW);
	app.PressKey(B_ENTER);
	ASSERT_TRUE(WaitUntil([&] { return f.window->Whats().size() == 1; }));
	EXPECT_EQ(f.window->Whats(), std::vector<uint32>{kPaste});

	// Into a submenu with Right, a letter selects, Escape closes everything.
	ASSERT_TRUE(WaitUntil([&] { return f.window->endings.load() == 2; }));
	ASSERT_TRUE(f.window->Lock());
	f.window->received.clear();
	f.window->Unlock();
	PressF10(app);
	ASSERT_NE(OpenMenuWindow(app, "File"), nullptr);
	// "Recent" is the one item in File that begins with R. The letter just selects it; the submenu
	// opens with the Right key that follows.
	app.Type("r");
	app.PressKey(B_RIGHT_ARROW);
	ASSERT_NE(OpenMenuWindow(app, "Recent"), nullptr);
	// Left closes the submenu alone, so File must still be there for Escape to close.
	app.PressKey(B_LEFT_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.FindWindow("Recent"), nullptr);
	EXPECT_NE(app.FindWindow("File"), nullptr);
	app.PressKey(B_ESCAPE);
	// The hook counters are never reset, so this third session ends at 3.
	ASSERT_TRUE(WaitUntil([&] { return f.window->endings.load() == 3; }));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.FindWindow("File"), nullptr);
	EXPECT_TRUE(f.window->Whats().empty());
}

TEST(BMenuBar, ClickOutsideOrOnTheOpenTitleClosesWithoutChoosing)
{
	HeadlessApp app;
	MenuFixture f;
	f.Build();
	ASSERT_TRUE(app.WaitForIdle());

	app.Click(f.bar, TitleMiddle(f.bar, 0));
	ASSERT_NE(OpenMenuWindow(app, "File"), nullptr);
	// Well away from the main window, which covers 100 to 399 by 100 to 299, and from the menu
	// under its first title.
	app.ClickScreen(BPoint(700, 500));
	ASSERT_TRUE(WaitUntil([&] { return f.window->endings.load() == 1; }));

	app.Click(f.bar, TitleMiddle(f.bar, 0));
	ASSERT_NE(OpenMenuWindow(app, "File"), nullptr);
	// The second click on the same title has to close the menu and leave it closed. The check for
	// a "File" window below would catch one that closed and opened again at once.
	app.Click(f.bar, TitleMiddle(f.bar, 0));
	ASSERT_TRUE(WaitUntil([&] { return f.window->endings.load() == 2; }));
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.FindWindow("File"), nullptr);
	EXPECT_TRUE(f.window->Whats().empty());
}

TEST(BMenuBar, ClosingTheWindowClosesItsOpenMenu)
{
	HeadlessApp app;
	MenuFixture f;
	f.Build();
	ASSERT_TRUE(app.WaitForIdle());
	app.Click(f.bar, TitleMiddle(f.bar, 1));
	ASSERT_NE(OpenMenuWindow(app, "Edit"), nullptr);
	// The bar's own menus outlive their window until it goes: the window
	// is quit while one of them shows.
	ASSERT_TRUE(f.window->Lock());
	// Quit() must be called with the window locked and also disposes of the window, so no Unlock()
	// follows and nothing in f may be used from here on.
	f.window->Quit();
	ASSERT_TRUE(WaitUntil([&] { return app.FindWindow("Edit") == nullptr; }));
	ASSERT_TRUE(app.WaitForIdle());
	// A new opening can start.
	MenuFixture g;
	// A second window shows that no state of the interrupted menu session is left to block the
	// next one.
	g.Build();
	ASSERT_TRUE(app.WaitForIdle());
	app.Click(g.bar, TitleMiddle(g.bar, 0));
	EXPECT_NE(OpenMenuWindow(app, "File"), nullptr);
	app.PressKey(B_ESCAPE);
	ASSERT_TRUE(app.WaitForIdle());
}

TEST(BMenuBar, PreferredHeightFollowsThePlainFont)
{
	HeadlessApp app;
	MenuFixture f;
	f.Build();
	ASSERT_TRUE(f.window->Lock());
	float width;
	float height;
	f.bar->GetPreferredSize(&width, &height);
	// Height() is the distance between inclusive edges, so 19 stands for 20 rows of pixels, the
	// same as the bar's own frame of 0 to 19.
	EXPECT_EQ(height, 19.0f);
	EXPECT_EQ(f.bar->Bounds().Height(), 19.0f);
	EXPECT_GT(width, 0.0f);
	f.window->Unlock();
}

// #pragma mark - menus and items

TEST(BMenu, RadioModeMarksOneAndTheFieldShowsTheMarkedLabel)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	BPopUpMenu* menu = new BPopUpMenu("Pick");
	const char* labels[] = {"Alpha", "Beta", "Gamma"};
	for (const char* label : labels)
		menu->AddItem(new BMenuItem(label, new BMessage(kChoice)));
	BMenuField* field = new BMenuField(BRect(10, 40, 200, 59), "field", "", menu);
	window->AddChild(field);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	ASSERT_TRUE(window->Lock());
	EXPECT_TRUE(menu->IsRadioMode());
	EXPECT_TRUE(menu->IsLabelFromMarked());
	// With nothing marked yet, the field falls back to the menu's name.
	EXPECT_STREQ(field->MenuItem()->Label(), "Pick");
	menu->ItemAt(1)->SetMarked(true);
	EXPECT_STREQ(field->MenuItem()->Label(), "Beta");
	menu->ItemAt(0)->SetMarked(true);
	EXPECT_FALSE(menu->ItemAt(1)->IsMarked());
	EXPECT_EQ(menu->FindMarked(), menu->ItemAt(0));
	EXPECT_STREQ(field->MenuItem()->Label(), "Alpha");
	// The field's menu bar is a child of the field, so this frame is in the field's coordinates,
	// which is why the click below is aimed at the field.
	BRect button = field->MenuBar()->Frame();
	window->Unlock();

	// Chosen from the open field, an item is marked and its message (no
	// target) goes to the field's window.
	app.Click(field, Middle(button));
	BWindow* menuWindow = OpenMenuWindow(app, "Pick");
	ASSERT_NE(menuWindow, nullptr);
	ClickItem(app, menuWindow, "Pick", 2);
	ASSERT_TRUE(WaitUntil([&] { return window->Whats().size() == 1; }));
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(menu->FindMarked(), menu->ItemAt(2));
	EXPECT_FALSE(menu->ItemAt(0)->IsMarked());
	EXPECT_STREQ(field->MenuItem()->Label(), "Gamma");
	EXPECT_EQ(window->received[0].GetInt32("index", -1), 2);
	// MenusBeginning belongs to the window's menu bar only.
	EXPECT_EQ(window->beginnings.load(), 0);
	window->Unlock();

	// Without radio mode marks are independent.
	BMenu plain("plain");
	// These items need no message, as they are only marked and never chosen. The menu is on the
	// stack and deletes them at the end of the test.
	plain.AddItem(new BMenuItem("one", nullptr));
	plain.AddItem(new BMenuItem("two", nullptr));
	plain.ItemAt(0)->SetMarked(true);
	plain.ItemAt(1)->SetMarked(true);
	EXPECT_TRUE(plain.ItemAt(0)->IsMarked());
	EXPECT_TRUE(plain.ItemAt(1)->IsMarked());
}

TEST(BMenu, ItemsKeepTheirPlacesAndLookups)
{
	// Uses no application and no window: adding, finding and removing items must work on a menu
	// that was never shown. Being on the stack, the menu deletes whatever items it still holds at
	// the end.
	BMenu menu("menu");
	BMenuItem* a = new BMenuItem("a", new BMessage('aaaa'));
	BMenuItem* c = new BMenuItem("c", new BMessage('cccc'));
	EXPECT_TRUE(menu.AddItem(a));
	EXPECT_TRUE(menu.AddSeparatorItem());
	EXPECT_TRUE(menu.AddItem(c));
	BMenuItem* b = new BMenuItem("b", new BMessage('bbbb'));
	// Inserting at 1 pushes the separator to 2 and "c" to 3, so the submenu added afterwards lands
	// at 4.
	EXPECT_TRUE(menu.AddItem(b, 1));
	EXPECT_FALSE(menu.AddItem(b));  // already in a menu
	BMenu* sub = new BMenu("sub");
	BMenuItem* deep = new BMenuItem("deep", new BMessage('deep'));
	sub->AddItem(deep);
	// Adding a menu wraps it in an item that takes the menu's name as its label. That item is what
	// ItemAt(4) and Superitem() return.
	EXPECT_TRUE(menu.AddItem(sub));

	ASSERT_EQ(menu.CountItems(), 5);
	EXPECT_EQ(menu.ItemAt(0), a);
	EXPECT_EQ(menu.ItemAt(1), b);
	EXPECT_NE(dynamic_cast<BSeparatorItem*>(menu.ItemAt(2)), nullptr);
	EXPECT_EQ(menu.ItemAt(3), c);
	EXPECT_EQ(menu.SubmenuAt(4), sub);
	EXPECT_STREQ(menu.ItemAt(4)->Label(), "sub");
	EXPECT_EQ(sub->Supermenu(), &menu);
	EXPECT_EQ(sub->Superitem(), menu.ItemAt(4));
	EXPECT_EQ(menu.IndexOf(c), 3);
	EXPECT_EQ(menu.IndexOf(sub), 4);
	// The lookup starts at the outer menu and has to descend into the submenu to find this one.
	EXPECT_EQ(menu.FindItem("deep"), deep);
	EXPECT_EQ(menu.FindItem('cccc'), c);
	EXPECT_EQ(menu.FindItem("none"), nullptr);

	// A disabled menu disables its items and its superitem.
	sub->SetEnabled(false);
	EXPECT_FALSE(deep->IsEnabled());
	EXPECT_FALSE(menu.ItemAt(4)->IsEnabled());
	sub->SetEnabled(true);
	// Disabling the outer menu reaches through the still enabled submenu down to "deep". Enabling
	// it again brings "deep" back, so the state has to follow the chain of menus without
	// overwriting the item's own setting.
	menu.SetEnabled(false);
	EXPECT_FALSE(deep->IsEnabled());
	EXPECT_FALSE(a->IsEnabled());
	menu.SetEnabled(true);
	EXPECT_TRUE(deep->IsEnabled());

	EXPECT_TRUE(menu.RemoveItem(b));
	EXPECT_EQ(b->Menu(), nullptr);
	// A removed item belongs to the caller again.
	delete b;
	// With "b" gone the order is "a", separator, "c", submenu, so index 1 is the separator.
	EXPECT_EQ(menu.ItemAt(1)->Menu(), &menu);
	// Removes two items from index 0 and, because of the true, deletes them. Both "a" and the
	// separator are gone after this, and the pointer a must not be used.
	EXPECT_TRUE(menu.RemoveItems(0, 2, true));
	EXPECT_EQ(menu.CountItems(), 2);
	EXPECT_EQ(menu.ItemAt(0), c);
	// An item deleted on its own leaves its menu.
	delete c;
	// What remains is the item that holds the submenu.
	EXPECT_EQ(menu.CountItems(), 1);
}

namespace {

// An item with a 16 x 16 icon before its label, drawn as the program's icon
// items draw theirs.
class IconItem : public BMenuItem {
public:
	IconItem(const char* label, BMessage* message)
		: BMenuItem(label, message),
		  fIcon(BRect(0, 0, 15, 15), B_RGB32)
	{
		// Fills the bitmap as one run of 256 pixels, which holds as long as a row takes exactly 16
		// x 4 = 64 bytes with no padding.
		uint32* bits = static_cast<uint32*>(fIcon.Bits());
		for (int32 i = 0; i < 16 * 16; i++)
			bits[i] = 0xffff0000;  // opaque red
	}

	// Written while the menu's window draws, so tests read it with that window locked.
	BPoint drawnAt;

protected:
	// Keeps the width of the label and adds room for the icon, but replaces the height: the icon's
	// 16 pixels set it, whatever the font.
	void GetContentSize(float* width, float* height) override
	{
		BMenuItem::GetContentSize(width, height);
		*width += 20;
		*height = 16;
	}

	// An item has no drawing state of its own: it draws through its menu, so the modes and fonts
	// set here apply to the menu view. The drawing mode is put back to B_OP_COPY before the label
	// is drawn.
	void DrawContent() override
	{
		drawnAt = ContentLocation();
		Menu()->SetDrawingMode(B_OP_OVER);
		Menu()->DrawBitmap(&fIcon, ContentLocation());
		Menu()->SetDrawingMode(B_OP_COPY);
		// Relative to where the pen stood when the menu called this method. The icon takes columns
		// 0 to 15 and the label starts at 21, which leaves 5 free columns between them.
		Menu()->MovePenBy(21, 2);
		// Changes the font of the whole menu in the middle of its drawing. The test below gives
		// the menu a bold font, so that this is a real change and not a repeat of the current
		// font.
		Menu()->SetFont(be_plain_font);
		BMenuItem::DrawContent();
	}

private:
	BBitmap fIcon;
};

}  // namespace

TEST(BMenu, IconItemsDrawTheirIconBeforeTheLabel)
{
	HeadlessApp app;
	MenuFixture f;
	f.Build();
	IconItem* icon = new IconItem("Inbox", new BMessage(kChoice));
	ASSERT_TRUE(f.window->Lock());
	f.file->AddItem(icon, 0);
	// A bold menu: the items' plain font must not upset the layout.
	f.file->SetFont(be_bold_font);
	f.window->Unlock();
	app.Click(f.bar, TitleMiddle(f.bar, 0));
	BWindow* menuWindow = OpenMenuWindow(app, "File");
	ASSERT_NE(menuWindow, nullptr);
	// Drawing settles (no redraw loop) and the item has the icon's height.
	ASSERT_TRUE(app.WaitForIdle(3000000));
	ASSERT_TRUE(menuWindow->Lock());
	BRect frame = icon->Frame();
	BPoint content = icon->drawnAt;
	menuWindow->Unlock();
	// 2 rows above the icon, 16 for it and 2 below make 20 rows, which is a Height() of 19. The
	// content position checked next has the same 2 rows at the top.
	EXPECT_EQ(frame.Height(), 19.0f);
	EXPECT_EQ(content, BPoint(frame.left + 16, frame.top + 2));
	qbtest::Image pixels = app.Snapshot(menuWindow);
	// The rectangle is exactly the 16 x 16 icon, so 256 means that each of its pixels is red:
	// nothing shifted, scaled or drawn over.
	const rgb_color red = {255, 0, 0, 255};
	EXPECT_EQ(pixels.CountPixels(red, BRect(content.x, content.y, content.x + 15,
		content.y + 15)), 256);
	// The label is to the right of the icon, in black.
	const rgb_color black = {0, 0, 0, 255};
	// Starts at column 21, where DrawContent() moves the pen for the label. The next check
	// requires that no black lies to the left of the icon.
	EXPECT_GT(pixels.CountPixels(black, BRect(content.x + 21, frame.top, frame.right, frame.bottom),
		80), 10);
	EXPECT_EQ(pixels.CountPixels(black, BRect(frame.left, frame.top, content.x - 1, frame.bottom),
		80), 0);
	app.PressKey(B_ESCAPE);
	ASSERT_TRUE(app.WaitForIdle());
}

// #pragma mark - pop-up menus

namespace {

// Carries the arguments to the menu thread and the result back. It lives on the test's stack, so
// the test must wait for the thread before leaving the scope. The menu remains the test's to
// delete.
struct GoRequest {
	BPopUpMenu* menu;
	BPoint where;
	bool deliver;
	std::atomic<bool> done{false};
	BMenuItem* result = nullptr;
};

status_t
_GoThread(void* data)
{
	GoRequest* request = static_cast<GoRequest*>(data);
	// Go() without the async argument returns when the menu has closed, which is why it runs in
	// this thread. The true after deliver opens the menu even if no mouse button is down. The
	// rectangle reaches 5 pixels to each side of the point.
	request->result = request->menu->Go(request->where, request->deliver, true,
		BRect(request->where.x - 5, request->where.y - 5, request->where.x + 5,
			request->where.y + 5));
	// Set last: a test that sees done as true may then read result, although result itself is not
	// atomic.
	request->done = true;
	return B_OK;
}

// spawn_thread() leaves the new thread suspended until resume_thread(). The caller passes the
// returned id to wait_for_thread() before it gives up the request.
thread_id
StartGo(GoRequest* request)
{
	thread_id thread = spawn_thread(_GoThread, "menuThread", 5, request);
	resume_thread(thread);
	return thread;
}

// Items are First 0, Second 1, separator 2 and Third 3. The two false arguments turn off radio
// mode and the label taken from the marked item. The caller owns the menu.
BPopUpMenu*
MakePopUp(BHandler* target)
{
	BPopUpMenu* menu = new BPopUpMenu("popupMenu", false, false);
	menu->AddItem(new BMenuItem("First", new BMessage(kNew)));
	menu->AddItem(new BMenuItem("Second", new BMessage(kOpen)));
	menu->AddSeparatorItem();
	menu->AddItem(new BMenuItem("Third", new BMessage(kChoice)));
	// SetTargetForItems() reaches the items already in the menu, so it has to follow the AddItem()
	// calls.
	if (target != nullptr)
		menu->SetTargetForItems(target);
	return menu;
}

// Runs a pop-up menu from its MouseDown, as column headers do.
class PopUpView : public BView {
public:
	PopUpView(BRect frame) : BView(frame, "popper", B_FOLLOW_NONE, B_WILL_DRAW) {}

	// Runs in the window's thread and stays inside Go() until the menu closes. The false argument
	// means that the menu does not open regardless: with the button already up, the pointer has to
	// be inside the rectangle.
	void MouseDown(BPoint where) override
	{
		BPoint screen = ConvertToScreen(where);
		BPopUpMenu* menu = MakePopUp(nullptr);
		BMenuItem* item = menu->Go(screen, true, false,
			BRect(screen.x - 5, screen.y - 5, screen.x + 5, screen.y + 5));
		// The label is copied into a string before the menu is deleted, because the item goes with
		// the menu. Counting up runs comes last, so chosen is complete once a test sees the new
		// count.
		chosen = item != nullptr ? item->Label() : "(none)";
		delete menu;
		runs++;
	}

	std::string chosen;
	std::atomic<int32> runs{0};
};

}  // namespace

TEST(BPopUpMenu, GoFromAWorkerThreadReturnsTheClickedItem)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	GoRequest request;
	request.menu = MakePopUp(window);
	request.where = BPoint(250, 250);
	request.deliver = true;
	thread_id thread = StartGo(&request);
	BWindow* menuWindow = OpenMenuWindow(app, "popupMenu");
	ASSERT_NE(menuWindow, nullptr);
	ASSERT_TRUE(menuWindow->Lock());
	EXPECT_EQ(menuWindow->Frame().LeftTop(), request.where);
	menuWindow->Unlock();
	// The window keeps working while the menu is open.
	EXPECT_TRUE(app.WaitForIdle());
	// Go() has not returned although the menu has been on screen for a while: it blocks its own
	// thread, not the window's.
	EXPECT_FALSE(request.done.load());

	ClickItem(app, menuWindow, "popupMenu", 3);
	ASSERT_TRUE(WaitUntil([&] { return request.done.load(); }));
	status_t result;
	wait_for_thread(thread, &result);
	ASSERT_NE(request.result, nullptr);
	EXPECT_STREQ(request.result->Label(), "Third");
	ASSERT_TRUE(WaitUntil([&] { return window->Whats().size() == 1; }));
	EXPECT_EQ(window->Whats(), std::vector<uint32>{kChoice});
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.FindWindow("popupMenu"), nullptr);
	// The result points to an item of this menu, so the menu is deleted after the last look at it.
	delete request.menu;
}

TEST(BPopUpMenu, PressDragReleaseFromAWorkerThreadChooses)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	GoRequest request;
	request.menu = MakePopUp(window);
	request.where = BPoint(150, 150);
	request.deliver = false;
	app.MoveToScreen(request.where);
	// The button has to be down before Go() starts, so that the menu opens in the middle of a drag
	// and the release makes the choice.
	app.Press();
	thread_id thread = StartGo(&request);
	BWindow* menuWindow = OpenMenuWindow(app, "popupMenu");
	ASSERT_NE(menuWindow, nullptr);
	BView* menuView = app.FindView(menuWindow, "popupMenu");
	ASSERT_TRUE(menuWindow->Lock());
	BPoint second = Middle(request.menu->ItemAt(1)->Frame());
	menuWindow->Unlock();
	app.MoveTo(menuView, second);
	ASSERT_TRUE(app.WaitForIdle());
	app.Release();
	ASSERT_TRUE(WaitUntil([&] { return request.done.load(); }));
	status_t result;
	wait_for_thread(thread, &result);
	ASSERT_NE(request.result, nullptr);
	EXPECT_STREQ(request.result->Label(), "Second");
	// Not delivering: nothing was sent.
	ASSERT_TRUE(app.WaitForIdle());
	// The target window was set, but with deliver false the choice is known from the returned item
	// alone.
	EXPECT_TRUE(window->Whats().empty());
	delete request.menu;
}

TEST(BPopUpMenu, EscapeAndAClickOutsideReturnNull)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	// Round 0 closes with Escape and round 1 with a click at (20, 20), which is outside both the
	// menu at (250, 250) and the main window. Each round has its own request and menu, so done
	// starts out false again.
	for (int32 round = 0; round < 2; round++) {
		GoRequest request;
		request.menu = MakePopUp(window);
		request.where = BPoint(250, 250);
		request.deliver = true;
		thread_id thread = StartGo(&request);
		ASSERT_NE(OpenMenuWindow(app, "popupMenu"), nullptr);
		if (round == 0)
			app.PressKey(B_ESCAPE);
		else
			app.ClickScreen(BPoint(20, 20));
		ASSERT_TRUE(WaitUntil([&] { return request.done.load(); })) << "round " << round;
		status_t result;
		wait_for_thread(thread, &result);
		EXPECT_EQ(request.result, nullptr);
		ASSERT_TRUE(app.WaitForIdle());
		EXPECT_EQ(app.FindWindow("popupMenu"), nullptr);
		delete request.menu;
	}
	// Covers both rounds: delivery was asked for, yet closing without a choice sends nothing.
	EXPECT_TRUE(window->Whats().empty());
}

TEST(BPopUpMenu, KeyboardChoosesInAPopUp)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	GoRequest request;
	request.menu = MakePopUp(window);
	request.where = BPoint(250, 250);
	request.deliver = true;
	thread_id thread = StartGo(&request);
	ASSERT_NE(OpenMenuWindow(app, "popupMenu"), nullptr);
	// Nothing selected: Down takes the first, Up wraps past the separator.
	app.PressKey(B_DOWN_ARROW);
	app.PressKey(B_UP_ARROW);
	app.PressKey(B_ENTER);
	ASSERT_TRUE(WaitUntil([&] { return request.done.load(); }));
	status_t result;
	wait_for_thread(thread, &result);
	ASSERT_NE(request.result, nullptr);
	EXPECT_STREQ(request.result->Label(), "Third");
	delete request.menu;
}

TEST(BPopUpMenu, GoInsideMouseDownBlocksTheWindowUntilTheChoice)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	PopUpView* view = new PopUpView(BRect(10, 10, 109, 59));
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	app.Click(view, BPoint(20, 20));
	BWindow* menuWindow = OpenMenuWindow(app, "popupMenu");
	ASSERT_NE(menuWindow, nullptr);
	// Still 0 while the menu shows, because MouseDown() has not come back from Go(). Until the
	// count changes the test reads just this atomic, and it locks the window afterwards.
	EXPECT_EQ(view->runs.load(), 0);
	ClickItem(app, menuWindow, "popupMenu", 1);
	ASSERT_TRUE(WaitUntil([&] { return view->runs.load() == 1; }));
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(view->chosen, "Second");
	// No target: the message went to the window whose thread ran the menu.
	ASSERT_EQ(window->received.size(), 1u);
	EXPECT_EQ(window->received[0].what, kOpen);
	window->Unlock();
}

TEST(BPopUpMenu, ButtonsUpOutsideTheClickRectDoesNotOpen)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	app.MoveToScreen(BPoint(10, 10));
	BPopUpMenu* menu = MakePopUp(window);
	// Called directly from the test's thread, since it has to return at once. No button is down,
	// the pointer at (10, 10) is outside the rectangle of 195 to 205, and opening anyway is not
	// allowed. If the menu did open, the test would hang here, as nobody is left to send input.
	EXPECT_EQ(menu->Go(BPoint(200, 200), true, false, BRect(195, 195, 205, 205)), nullptr);
	EXPECT_EQ(app.FindWindow("popupMenu"), nullptr);
	delete menu;
}

namespace {

// Notes its own end.
class CountedPopUp : public BPopUpMenu {
public:
	// The count lives outside the menu, because it is read after the menu has gone; it must
	// outlive the menu.
	CountedPopUp(std::atomic<int32>* deleted) : BPopUpMenu("async", false, false), fDeleted(deleted) {}
	~CountedPopUp() override { (*fDeleted)++; }

private:
	std::atomic<int32>* fDeleted;
};

}  // namespace

TEST(BPopUpMenu, AsyncGoReturnsAtOnceDeliversAndDeletesItself)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	std::atomic<int32> deleted{0};
	CountedPopUp* menu = new CountedPopUp(&deleted);
	menu->AddItem(new BMenuItem("Only", new BMessage(kChoice)));
	menu->SetTargetForItems(window);
	// The menu deletes itself after the asynchronous run, so the test neither deletes it nor
	// touches it after the choice.
	menu->SetAsyncAutoDestruct(true);
	// The last true makes the call asynchronous. It returns before anything can be chosen, so the
	// result is null and the choice shows up as a message only.
	EXPECT_EQ(menu->Go(BPoint(300, 300), true, true, true), nullptr);
	BWindow* menuWindow = OpenMenuWindow(app, "async");
	ASSERT_NE(menuWindow, nullptr);
	ClickItem(app, menuWindow, "async", 0);
	ASSERT_TRUE(WaitUntil([&] { return window->Whats().size() == 1; }));
	EXPECT_EQ(window->Whats(), std::vector<uint32>{kChoice});
	ASSERT_TRUE(WaitUntil([&] { return deleted.load() == 1; }));
}

TEST(BMenuField, OpensFromTheKeyboardWhenFocused)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	BPopUpMenu* menu = new BPopUpMenu("Keys");
	menu->AddItem(new BMenuItem("One", new BMessage(kChoice)));
	menu->AddItem(new BMenuItem("Two", new BMessage(kChoice)));
	BMenuField* field = new BMenuField(BRect(10, 10, 200, 29), "field", "Pick:", menu);
	window->AddChild(field);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(window->Lock());
	field->MakeFocus(true);
	window->Unlock();

	app.PressKey(B_SPACE);
	ASSERT_NE(OpenMenuWindow(app, "Keys"), nullptr);
	// A single Down reaches "Two", so "One" is already selected when the field opens from the
	// keyboard. The pop-up menus run through Go() above start with no selection.
	app.PressKey(B_DOWN_ARROW);
	app.PressKey(B_ENTER);
	ASSERT_TRUE(WaitUntil([&] { return window->Whats().size() == 1; }));
	ASSERT_TRUE(window->Lock());
	EXPECT_STREQ(field->MenuItem()->Label(), "Two");
	field->SetEnabled(false);
	window->Unlock();
	// Disabled, it does not open.
	app.PressKey(B_SPACE);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(app.FindWindow("Keys"), nullptr);
}

TEST(BPopUpMenu, AMenuTallerThanTheScreenScrolls)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	GoRequest request;
	request.menu = new BPopUpMenu("tall", false, false);
	for (int32 i = 0; i < 100; i++) {
		std::string label = "Folder " + std::to_string(i);
		request.menu->AddItem(new BMenuItem(label.c_str(), new BMessage(kChoice)));
	}
	request.where = BPoint(100, 300);
	request.deliver = false;
	thread_id thread = StartGo(&request);
	BWindow* menuWindow = OpenMenuWindow(app, "tall");
	ASSERT_NE(menuWindow, nullptr);
	ASSERT_TRUE(menuWindow->Lock());
	BRect frame = menuWindow->Frame();
	// Adds 1 because of the inclusive edges: a Height() of 19 means 20 rows from one item to the
	// next.
	float itemHeight = request.menu->ItemAt(0)->Frame().Height() + 1;
	menuWindow->Unlock();
	// As tall as the screen, from its top.
	EXPECT_EQ(frame.top, 0.0f);
	// 768 rows, numbered 0 to 767. The requested point at y 300 does not limit the height; the
	// menu moves up to use the whole screen.
	EXPECT_EQ(frame.Height(), 767.0f);

	// The wheel brings later items up; a click takes the item now there.
	BView* menuView = app.FindView(menuWindow, "tall");
	app.Wheel(menuView, BPoint(40, 100), 0, 5);
	ASSERT_TRUE(app.WaitForIdle());
	BPoint screenPoint(frame.left + 40, frame.top + 100);
	ASSERT_TRUE(menuWindow->Lock());
	// Scrolling moves the origin of the view, so the top of its bounds is the distance scrolled.
	float scroll = request.menu->Bounds().top;
	menuWindow->Unlock();
	EXPECT_GT(scroll, 0.0f);
	// The click is 100 pixels below the window's top, thus at 100 + scroll in the menu; 2 is taken
	// off for the space above the first item, and the division drops the remainder. With a scroll
	// of 60 and items 18 high, 158 / 18 gives index 8, "Folder 8".
	int32 expected = (int32)((100 + scroll - 2) / itemHeight);
	app.ClickScreen(screenPoint);
	ASSERT_TRUE(WaitUntil([&] { return request.done.load(); }));
	status_t result;
	wait_for_thread(thread, &result);
	ASSERT_NE(request.result, nullptr);
	EXPECT_STREQ(request.result->Label(), ("Folder " + std::to_string(expected)).c_str());

	// From the keyboard: Up wraps to the last item, which scrolls into view.
	GoRequest again;
	// The same menu can be run again once the first Go() has returned. A new request is used
	// because done and result of the first are already set.
	again.menu = request.menu;
	again.where = BPoint(100, 300);
	again.deliver = false;
	thread = StartGo(&again);
	menuWindow = OpenMenuWindow(app, "tall");
	ASSERT_NE(menuWindow, nullptr);
	app.PressKey(B_UP_ARROW);
	ASSERT_TRUE(app.WaitForIdle());
	ASSERT_TRUE(menuWindow->Lock());
	BRect last = request.menu->ItemAt(99)->Frame();
	BRect visible = request.menu->Bounds();
	// Limits the bounds to the 768 rows that fit on the screen, so that an item below the visible
	// part cannot pass as visible.
	visible.bottom = visible.top + 767;
	menuWindow->Unlock();
	EXPECT_TRUE(visible.Contains(last));
	app.PressKey(B_ENTER);
	ASSERT_TRUE(WaitUntil([&] { return again.done.load(); }));
	wait_for_thread(thread, &result);
	ASSERT_NE(again.result, nullptr);
	EXPECT_STREQ(again.result->Label(), "Folder 99");
	delete request.menu;
}

// #pragma mark - looks

TEST(BMenu, OpenMenuLooksRight)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	BMenuBar* bar = new BMenuBar(BRect(0, 0, 299, 19), "MenuBar");
	BMenu* menu = new BMenu("Look");
	BMenuItem* marked = new BMenuItem("Marked", new BMessage(kNew));
	marked->SetMarked(true);
	// The items cover the looks one by one: marked, with a shortcut, separator, disabled and with
	// a submenu. Changing any of them changes the reference image.
	menu->AddItem(marked);
	menu->AddItem(new BMenuItem("Shortcut", new BMessage(kOpen), 'S', B_SHIFT_KEY));
	menu->AddSeparatorItem();
	BMenuItem* disabled = new BMenuItem("Disabled", new BMessage(kSave));
	disabled->SetEnabled(false);
	menu->AddItem(disabled);
	BMenu* sub = new BMenu("Submenu");
	sub->AddItem(new BMenuItem("Inside", nullptr));
	menu->AddItem(sub);
	bar->AddItem(menu);
	bar->AddItem(new BMenu("Other"));
	window->AddChild(bar);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	app.Click(bar, TitleMiddle(bar, 0));
	BWindow* menuWindow = OpenMenuWindow(app, "Look");
	ASSERT_NE(menuWindow, nullptr);
	// Highlight the shortcut item.
	BView* menuView = app.FindView(menuWindow, "Look");
	ASSERT_TRUE(menuWindow->Lock());
	BPoint second = Middle(menu->ItemAt(1)->Frame());
	BRect bounds = menuWindow->Bounds();
	menuWindow->Unlock();
	app.MoveTo(menuView, second);
	// The highlight has to be drawn before the picture is taken.
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, menuWindow, bounds, "menu-open.png"));
	// Taken while the menu is still open, so that the bar shows its first title in the open state.
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, window, BRect(0, 0, 299, 19), "menu-bar-open.png"));
	app.PressKey(B_ESCAPE);
	ASSERT_TRUE(app.WaitForIdle());
}

TEST(BMenuField, LooksRight)
{
	HeadlessApp app;
	MenuWindow* window = new MenuWindow;
	BPopUpMenu* menu = new BPopUpMenu("Account");
	menu->AddItem(new BMenuItem("home@example.org", nullptr));
	menu->AddItem(new BMenuItem("work@example.org", nullptr));
	// The marked item supplies the text of the field in place of the menu's name "Account", as in
	// the radio mode test.
	menu->ItemAt(1)->SetMarked(true);
	BMenuField* field = new BMenuField(BRect(10, 10, 229, 29), "from", "From:", menu);
	// Gives the label the first 50 units of the field's width; the menu part begins after that.
	field->SetDivider(50);
	window->AddChild(field);
	BMenuField* disabled = new BMenuField(BRect(10, 40, 229, 59), "to", "", new BMenu("To:"));
	disabled->SetEnabled(false);
	window->AddChild(disabled);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());
	// The area takes in both fields with a margin of 10 on each side: they end at 229 and 59, the
	// picture at 239 and 69.
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, window, BRect(0, 0, 239, 69), "menu-field.png"));
}
