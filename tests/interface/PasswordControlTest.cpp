/*
 * Drives a password field in a headless application and compares the text it really holds with the
 * stars it shows. Each test creates the HeadlessApp first, then a PasswordWindow, and waits for
 * that window by its title before it uses the field. Typed text, keys and drops go in through the
 * app, and WaitForIdle stands between them and the checks so that the window has handled them.
 * Results are read back under the window's lock through Actual() and Stars().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppDefs.h"
#include "CPasswordControl.h"
#include "CTransparentTextControl.h"
#include "InterfaceTestSupport.h"
#include "TextView.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

// Lies between '0000' and '9999', the codes that RecordingWindow keeps, so a message sent by the
// field would turn up in Received().
const uint32 kEntered = '9011';

// A window with a password field, and a second field to take the focus.
struct PasswordWindow {
	explicit PasswordWindow(const char* title = "password")
	{
		window = new RecordingWindow(BRect(100, 100, 399, 199), title);
		control = new CPasswordControl(BRect(10, 10, 200, 28), "password", nullptr, "",
			new BMessage(kEntered));
		control->SetDivider(0);
		window->Add(control);
		other = new CTransparentTextControl(BRect(10, 40, 200, 58), "other", nullptr, "",
			nullptr);
		window->Add(other);
		// The focus is set before the window shows, so the tests can type straight away without a
		// click.
		control->MakeFocus(true);
		window->Show();
	}

	// If the window can't be locked, Locked records a failure and returns without running the
	// function, and the string comes back empty. Actual() works the same way.
	std::string Stars()
	{
		std::string text;
		Locked(window, [&] { text = control->TextView()->Text(); });
		return text;
	}

	std::string Actual()
	{
		std::string text;
		Locked(window, [&] { text = control->ActualText(); });
		return text;
	}

	RecordingWindow* window;
	CPasswordControl* control;
	CTransparentTextControl* other;
};

// One step of what the user does in the field.
struct Step {
	const char* typed;  // typed text, or null for a key
	uint32 key;
	uint32 modifiers;
};

Step
Type(const char* text)
{
	return Step{text, 0, 0};
}

Step
Key(uint32 key, uint32 modifiers = 0)
{
	return Step{nullptr, key, modifiers};
}

// The steps start from an empty field, as each case opens its own window; actual is the text
// expected behind the stars after the last step.
struct EditCase {
	const char* name;
	std::vector<Step> steps;
	const char* actual;
};

}  // namespace

TEST(CPasswordControl, KeepsTheTypedTextBehindOneStarPerCharacter)
{
	// Typing leaves the caret behind the last character, and the keys start from there. In
	// "deleting a part" Home puts the caret at 0 and Right at 1, two shifted Rights select "bc",
	// and Delete leaves "ad". In the case with two-byte characters Left has to step over a whole
	// character, so that Backspace removes the "t" and not half of its neighbour.
	const EditCase cases[] = {
		{"typing", {Type("secret")}, "secret"},
		{"delete at the start", {Type("ab"), Key(B_HOME), Key(B_DELETE)}, "b"},
		{"delete at the end", {Type("abc"), Key(B_DELETE)}, "abc"},
		{"backspace at the end", {Type("abc"), Key(B_BACKSPACE)}, "ab"},
		{"backspace in the middle", {Type("abcd"), Key(B_LEFT_ARROW), Key(B_LEFT_ARROW),
			Key(B_BACKSPACE)}, "acd"},
		{"backspace at the start", {Type("ab"), Key(B_HOME), Key(B_BACKSPACE)}, "ab"},
		{"typing in the middle", {Type("ad"), Key(B_LEFT_ARROW), Type("bc")}, "abcd"},
		{"typing over everything", {Type("abc"), Key('a', B_COMMAND_KEY), Type("x")}, "x"},
		{"typing over a part", {Type("abcd"), Key(B_LEFT_ARROW, B_SHIFT_KEY),
			Key(B_LEFT_ARROW, B_SHIFT_KEY), Type("Z")}, "abZ"},
		{"deleting a part", {Type("abcd"), Key(B_HOME), Key(B_RIGHT_ARROW),
			Key(B_RIGHT_ARROW, B_SHIFT_KEY), Key(B_RIGHT_ARROW, B_SHIFT_KEY), Key(B_DELETE)},
			"ad"},
		{"characters of several bytes", {Type("\xc3\xa9t\xc3\xa9"), Key(B_LEFT_ARROW),
			Key(B_BACKSPACE)}, "\xc3\xa9\xc3\xa9"},
		{"Command+Backspace", {Type("abc"), Key(B_BACKSPACE, B_COMMAND_KEY)}, "ab"},
	};
	HeadlessApp app;
	for (const EditCase& c : cases) {
		SCOPED_TRACE(c.name);
		PasswordWindow field;
		ASSERT_NE(app.WaitForWindow("password"), nullptr);
		for (const Step& step : c.steps) {
			if (step.typed != nullptr)
				app.Type(step.typed);
			else
				app.PressKey(step.key, step.modifiers);
			// The next step depends on the caret and selection this one leaves.
			ASSERT_TRUE(app.WaitForIdle());
		}
		std::string actual = field.Actual();
		EXPECT_EQ(actual, c.actual);
		// Counts characters, not bytes, by passing over UTF-8 continuation bytes (binary
		// 10xxxxxx). The four bytes "\xc3\xa9\xc3\xa9" count as 2, so two stars are expected.
		int32 characters = 0;
		for (char byte : actual)
			characters += ((uint8)byte & 0xC0) != 0x80;
		EXPECT_EQ(field.Stars(), std::string((size_t)characters, '*'));
		// Quit needs the window locked. The window has to be gone before the next case, which
		// waits for a window of the same title.
		ASSERT_TRUE(field.window->Lock());
		field.window->Quit();
		ASSERT_TRUE(app.WaitForIdle());
	}
}

// The stages build on each other: the text and selection left by one are the start of the next.
TEST(CPasswordControl, RefusesPasteCutUndoAndDrops)
{
	HeadlessApp app;
	PasswordWindow field;
	ASSERT_NE(app.WaitForWindow("password"), nullptr);
	app.Type("abc");
	ASSERT_TRUE(app.WaitForIdle());

	app.Backend()->SetClipboardText("pasted");
	app.PressKey('v', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(field.Actual(), "abc");
	EXPECT_EQ(field.Stars(), "***");

	// Everything is selected first, so that a cut would have something to take.
	app.PressKey('a', B_COMMAND_KEY);
	app.PressKey('x', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(field.Actual(), "abc");
	EXPECT_EQ(field.Stars(), "***");
	// Nothing of the password went to the clipboard.
	std::string clipboard;
	app.Backend()->GetClipboardText(&clipboard);
	EXPECT_EQ(clipboard.find("abc"), std::string::npos);

	// End drops the selection left by Command+A; otherwise the "d" would replace the whole text
	// instead of making "abcd".
	app.PressKey(B_END);
	app.Type("d");
	app.PressKey('z', B_COMMAND_KEY);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(field.Actual(), "abcd");
	EXPECT_EQ(field.Stars(), "****");

	// The same two bytes are dropped under both message codes, and neither may put "XY" into the
	// text.
	BMessage drop(B_MIME_DATA);
	drop.AddData("text/plain", B_MIME_TYPE, "XY", 2);
	app.DropFromOutside(field.control->TextView(), BPoint(5, 5), drop);
	BMessage simple(B_SIMPLE_DATA);
	simple.AddData("text/plain", B_MIME_TYPE, "XY", 2);
	app.DropFromOutside(field.control->TextView(), BPoint(5, 5), simple);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(field.Actual(), "abcd");
	EXPECT_EQ(field.Stars(), "****");
}

TEST(CPasswordControl, EnterNeverReachesTheFieldAndTabMovesTheFocus)
{
	HeadlessApp app;
	PasswordWindow field;
	ASSERT_NE(app.WaitForWindow("password"), nullptr);
	app.Type("ab");
	app.PressKey(B_ENTER);
	ASSERT_TRUE(app.WaitForIdle());
	// The field would have sent its message for an Enter.
	EXPECT_TRUE(field.window->Received(kEntered).empty());
	EXPECT_EQ(field.Actual(), "ab");
	EXPECT_EQ(field.Stars(), "**");

	// The text is checked again to show that the Tab was not inserted as a character.
	app.PressKey(B_TAB);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(field.Actual(), "ab");
	EXPECT_EQ(field.Stars(), "**");
	Locked(field.window, [&] {
		// The focus is held by the text view inside the control, not by the control itself.
		EXPECT_EQ(field.window->CurrentFocus(), field.other->TextView());
	});
}

TEST(CPasswordControl, SetTextKeepsThePasswordAndShowsStars)
{
	HeadlessApp app;
	PasswordWindow field;
	ASSERT_NE(app.WaitForWindow("password"), nullptr);
	Locked(field.window, [&] {
		EXPECT_STREQ(field.control->ActualText(), "");
		// Seven bytes but six characters, so six stars. Text() gives what is shown and
		// ActualText() what was set; null empties both.
		field.control->SetText("s\xc3\xa9same");
		EXPECT_STREQ(field.control->ActualText(), "s\xc3\xa9same");
		EXPECT_STREQ(field.control->Text(), "******");
		field.control->SetText(nullptr);
		EXPECT_STREQ(field.control->ActualText(), "");
		EXPECT_STREQ(field.control->Text(), "");
	});
}

// Both passwords have seven characters, so the pictures of the two fields must match pixel for
// pixel.
TEST(CPasswordControl, TwoPasswordsOfOneLengthLookTheSame)
{
	HeadlessApp app;
	PasswordWindow first("first");
	ASSERT_NE(app.WaitForWindow("first"), nullptr);
	app.Type("hunter2");
	ASSERT_TRUE(app.WaitForIdle());
	PasswordWindow second("second");
	ASSERT_NE(app.WaitForWindow("second"), nullptr);
	app.Type("XXXXXXX");
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(first.Actual(), "hunter2");
	EXPECT_EQ(second.Actual(), "XXXXXXX");
	// Each is taken while its window is inactive, so that no caret shows.
	BRect area;
	Locked(first.window, [&] { area = first.control->Frame(); });
	qbtest::Image one = app.Snapshot(first.window).Crop(area);
	// Activating the first window makes the second inactive for its own picture. The area taken
	// from the first fits both, as PasswordWindow lays out each window alike.
	app.ActivateWindow(first.window);
	ASSERT_TRUE(app.WaitForIdle());
	qbtest::Image two = app.Snapshot(second.window).Crop(area);
	EXPECT_EQ(one.CountDifferences(two), 0);
}
