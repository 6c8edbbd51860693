/*
 * Checks the layout, the text and the moving pole of a status line inside a small window. The
 * tests set the text directly or post MSG_STATUS_BUSY and MSG_STATUS_DONE to the view through its
 * window, then wait for the application to be idle. Child views are found by name and read with
 * the window locked, while snapshots show what was really drawn.
 */
#include <gtest/gtest.h>

#include "Box.h"
#include "CBarberPole.h"
#include "CStatusView.h"
#include "Constants.h"
#include "InterfaceTestSupport.h"
#include "ReferenceImages.h"
#include "StringView.h"

using qbtest::HeadlessApp;

namespace {

// A window with a status line along its bottom.
struct StatusWindow {
	explicit StatusWindow(bool hasPole)
	{
		window = new RecordingWindow(BRect(100, 100, 399, 199), "status");
		BRect bounds = window->Bounds();
		// Rectangles include their right and bottom edges: the window's bounds are 0, 0, 299, 99,
		// so the line runs from 82 to 99 and is 18 pixels high.
		status = new CStatusView(BRect(0, bounds.bottom - 17, bounds.right, bounds.bottom),
			"fStatusView", hasPole);
		window->Add(status);
		window->Show();
	}

	// Call it with the window locked. It gives null if there is no child of that name.
	BStringView* Text()
	{
		return static_cast<BStringView*>(status->FindView("fStringView"));
	}

	RecordingWindow* window;
	CStatusView* status;
};

}  // namespace

TEST(CStatusView, WithoutAPoleTheTextSpansTheLineAndFollowsTheWindow)
{
	HeadlessApp app;
	StatusWindow line(false);
	ASSERT_NE(app.WaitForWindow("status"), nullptr);
	Locked(line.window, [&] {
		EXPECT_EQ(line.status->FindView("fBarberBox"), nullptr);
		BStringView* text = line.Text();
		ASSERT_NE(text, nullptr);
		BRect bounds = line.status->Bounds();
		// With bounds of 0, 0, 299, 17 the text is expected at 5, 2, 294, 18, one pixel past the
		// line's own bottom.
		EXPECT_EQ(text->Frame(), BRect(5, 2, bounds.right - 5, bounds.bottom + 1));
		EXPECT_EQ(text->ViewColor(), make_color(232, 232, 232));
		EXPECT_STREQ(text->Text(), "");
		EXPECT_EQ(line.status->ResizingMode(), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
		line.status->SetStatusText("3 messages");
		EXPECT_STREQ(text->Text(), "3 messages");
	});
	// The window grows from 299 by 99 to 400 by 150. The line must stretch with the right edge and
	// move down with the bottom one.
	app.ResizeWindow(line.window, 400, 150);
	ASSERT_TRUE(app.WaitForIdle());
	Locked(line.window, [&] {
		EXPECT_EQ(line.status->Frame().right, 400);
		EXPECT_EQ(line.status->Frame().bottom, 150);
	});
}

TEST(CStatusView, BusyAndDoneTakeTheStatusTextAndLeaveItWithoutOne)
{
	HeadlessApp app;
	StatusWindow line(false);
	ASSERT_NE(app.WaitForWindow("status"), nullptr);
	Locked(line.window, [&] { line.status->SetStatusText("Ready"); });
	ASSERT_TRUE(app.WaitForIdle());
	qbtest::Image before = app.Snapshot(line.window);

	// This message has no "Status" string, so the old text must stay; comparing whole pictures
	// also shows that nothing else was redrawn differently.
	line.window->PostMessage(MSG_STATUS_BUSY, line.status);
	ASSERT_TRUE(app.WaitForIdle());
	EXPECT_EQ(before.CountDifferences(app.Snapshot(line.window)), 0);

	BMessage busy(MSG_STATUS_BUSY);
	busy.AddString("Status", "Working");
	line.window->PostMessage(&busy, line.status);
	ASSERT_TRUE(app.WaitForIdle());
	Locked(line.window, [&] { EXPECT_STREQ(line.Text()->Text(), "Working"); });
	BMessage done(MSG_STATUS_DONE);
	done.AddString("Status", "Done");
	line.window->PostMessage(&done, line.status);
	ASSERT_TRUE(app.WaitForIdle());
	Locked(line.window, [&] { EXPECT_STREQ(line.Text()->Text(), "Done"); });
}

TEST(CStatusView, APoleStartsOnBusyAndStopsOnDone)
{
	HeadlessApp app;
	StatusWindow line(true);
	ASSERT_NE(app.WaitForWindow("status"), nullptr);
	// Kept for the checks further down, which use it only while the window is locked.
	CBarberPole* pole = nullptr;
	Locked(line.window, [&] {
		BView* box = line.status->FindView("fBarberBox");
		ASSERT_NE(box, nullptr);
		BRect bounds = line.status->Bounds();
		EXPECT_EQ(box->Frame(), BRect(20, bounds.top + 4, 95, bounds.bottom - 2));
		EXPECT_EQ(line.Text()->Frame().left, 100);
		EXPECT_EQ(line.Text()->Frame().right, bounds.right - 100);
		pole = dynamic_cast<CBarberPole*>(line.status->FindView("fBarberPole"));
		ASSERT_NE(pole, nullptr);
		// The pole's frame is in the coordinates of the box, so it is compared with the box's
		// bounds, one pixel in on each side.
		EXPECT_EQ(pole->Frame(), box->Bounds().InsetByCopy(1, 1));
		EXPECT_FALSE(pole->IsRunning());
	});

	BMessage busy(MSG_STATUS_BUSY);
	busy.AddString("Status", "Checking");
	line.window->PostMessage(&busy, line.status);
	ASSERT_TRUE(app.WaitForIdle());
	Locked(line.window, [&] { EXPECT_TRUE(pole->IsRunning()); });
	// The stripes move.
	qbtest::Image first = app.Snapshot(line.window);
	// Allows up to two seconds for the picture to change, and stops waiting at the first
	// difference.
	bigtime_t deadline = system_time() + 2000000;
	while (first.CountDifferences(app.Snapshot(line.window)) == 0 && system_time() < deadline)
		snooze(10000);
	EXPECT_NE(first.CountDifferences(app.Snapshot(line.window)), 0);

	// A second busy only changes the text.
	busy.ReplaceString("Status", "Still checking");
	// The message is copied when posted, so the same object can be changed and sent again.
	line.window->PostMessage(&busy, line.status);
	ASSERT_TRUE(app.WaitForIdle());
	Locked(line.window, [&] {
		EXPECT_TRUE(pole->IsRunning());
		EXPECT_STREQ(line.Text()->Text(), "Still checking");
	});
	// Without a "Status" string the pole stops but the last text stays.
	line.window->PostMessage(MSG_STATUS_DONE, line.status);
	ASSERT_TRUE(app.WaitForIdle());
	Locked(line.window, [&] {
		EXPECT_FALSE(pole->IsRunning());
		EXPECT_STREQ(line.Text()->Text(), "Still checking");
	});
}

// The line has no pole, so nothing moves while its picture is compared, and only the area of the
// line itself counts.
TEST(CStatusView, LooksLikeItsReference)
{
	HeadlessApp app;
	StatusWindow line(false);
	ASSERT_NE(app.WaitForWindow("status"), nullptr);
	Locked(line.window, [&] { line.status->SetStatusText("Total Messages: 3   Mailbox Size: 4096"); });
	ASSERT_TRUE(app.WaitForIdle());
	BRect area;
	Locked(line.window, [&] { area = line.status->Frame(); });
	EXPECT_TRUE(qbtest::MatchesReferenceImage(app, line.window, area, "status_line.png"));
}
