/*
 * Follows CHyperTextStringView along its two paths, the click and the drag. A click on a web link
 * starts the desktop's handler, here a script that records its arguments, and a click on a mail
 * link sends the application a message. A drag offers a bookmark, and the drop target's reply
 * makes the view write attributes into a file the target has created. Tests that watch for a
 * launch construct FakeDesktopHandler before HeadlessApp, so the changed PATH is in place first
 * and outlasts the application.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "AppDefs.h"
#include "CHyperTextStringView.h"
#include "Constants.h"
#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "InterfaceTestSupport.h"
#include "NodeInfo.h"
#include "TemporaryVolume.h"
#include "TypeConstants.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

// Holds characters a shell would act on, so its unchanged arrival shows that the link was passed
// as a plain argument.
const char* const kLink = "http://example.org/quillbrook?a=1&b=$(id)";

// A stand-in for the desktop's handler on PATH that writes its arguments,
// one a line after their count, into a file; undone by the destructor.
class FakeDesktopHandler {
public:
	FakeDesktopHandler()
	{
		char folder[] = "/tmp/qb-link-XXXXXX";
		EXPECT_NE(mkdtemp(folder), nullptr);
		fFolder = folder;
		std::string handler = fFolder + "/xdg-open";
		{
			// The inner block closes the stream, so the whole script is written before it is made
			// executable.
			std::ofstream script(handler);
			// The script writes to a temporary name and then renames it, so whoever sees the final
			// file finds it complete.
			script << "#!/bin/sh\n"
				   << "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
				   << Output() << ".tmp'\n"
				   << "mv '" << Output() << ".tmp' '" << Output() << "'\n";
		}
		chmod(handler.c_str(), 0755);
		const char* path = getenv("PATH");
		fOldPath = path != nullptr ? path : "/usr/bin:/bin";
		// Putting the folder first makes its handler win over an installed one; the old path stays
		// behind it because the script still needs mv.
		setenv("PATH", (fFolder + ":" + fOldPath).c_str(), 1);
	}

	~FakeDesktopHandler()
	{
		setenv("PATH", fOldPath.c_str(), 1);
		std::string cleanup = "rm -rf '" + fFolder + "'";
		(void)!system(cleanup.c_str());
	}

	std::string Output() const { return fFolder + "/args"; }

	// What the handler was given, once it ran; "" when it did not in time.
	std::string WaitForArguments(bigtime_t timeout = 5000000)
	{
		bigtime_t deadline = system_time() + timeout;
		struct stat st;
		while (stat(Output().c_str(), &st) != 0 && system_time() < deadline)
			snooze(5000);
		// If the file never appeared, the stream fails to open and the result is the empty string.
		std::ifstream in(Output());
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

private:
	std::string fFolder;
	std::string fOldPath;
};

// Builds and shows a window with one link in it. It deletes neither: the view belongs to the
// window, and the window is left to the harness.
struct LinkWindow {
	LinkWindow(const char* text, const char* link, url_type kind)
	{
		window = new RecordingWindow(BRect(100, 100, 399, 199), "link");
		view = new CHyperTextStringView(BRect(10, 10, 250, 25), "link", text, link, kind);
		window->Add(view);
		window->Show();
	}

	RecordingWindow* window;
	CHyperTextStringView* view;
};

// Press, move by (dx, dy), then release once the view had time to look.
void
PressMoveRelease(HeadlessApp& app, BView* view, float dx, float dy)
{
	BPoint start = app.ToScreen(view, BPoint(5, 5));
	app.MoveToScreen(start);
	app.Press();
	app.MoveToScreen(start + BPoint(dx, dy));
	snooze(100000);
	app.Release();
}

// Returns "<missing>" for an attribute that is absent or has no bytes, which keeps it apart from a
// stored empty string of one NUL. "Support" reads as 8 bytes with the NUL at index 7. Reading one
// byte less than the buffer holds keeps the text terminated.
std::string
ReadString(BNode* node, const char* name)
{
	char buffer[256] = "";
	ssize_t read = node->ReadAttr(name, B_STRING_TYPE, 0, buffer, sizeof(buffer) - 1);
	if (read <= 0)
		return "<missing>";
	// Written with the terminating NUL.
	EXPECT_EQ(buffer[read - 1], '\0') << name;
	return std::string(buffer);
}

}  // namespace

TEST(CHyperTextStringView, ABlueWebLinkLaunchesTheHtmlHandlerWithTheLinkAsItsOneArgument)
{
	FakeDesktopHandler handler;
	HeadlessApp app;
	LinkWindow link("Quillbrook", kLink, URL_WEB);
	ASSERT_NE(app.WaitForWindow("link"), nullptr);
	Locked(link.window, [&] { EXPECT_EQ(link.view->HighColor(), make_color(0, 0, 255)); });
	// A movement of one pixel is still a click.
	PressMoveRelease(app, link.view, 1, 0);
	// The leading 1 is the argument count, so the link was not split.
	EXPECT_EQ(handler.WaitForArguments(), "1\n" + std::string(kLink) + "\n");
	EXPECT_FALSE(app.Backend()->IsDragging());
}

TEST(CHyperTextStringView, AMailLinkAsksTheApplicationForANewMessageToItsContact)
{
	RecordingApplication* recorder = nullptr;
	HeadlessApp app([&] {
		recorder = new RecordingApplication;
		return recorder;
	});
	LinkWindow link("support@quillbrook.example", "mailto:support@quillbrook.example", URL_MAIL);
	ASSERT_NE(app.WaitForWindow("link"), nullptr);
	app.Click(link.view, BPoint(5, 5));
	ASSERT_TRUE(app.WaitForIdle());
	std::vector<BMessage> compose = recorder->Received(MSG_COMPOSE_FROM_FIELDS);
	ASSERT_EQ(compose.size(), 1u);
	// The field carries the bare address, without the "mailto:" of the link.
	EXPECT_STREQ(compose[0].GetString("mailto", ""), "support@quillbrook.example");
}

TEST(CHyperTextStringView, ALinkWithoutTextIsBlack)
{
	HeadlessApp app;
	LinkWindow link("nothing", "", URL_WEB);
	ASSERT_NE(app.WaitForWindow("link"), nullptr);
	Locked(link.window, [&] { EXPECT_EQ(link.view->HighColor(), make_color(0, 0, 0)); });
}

TEST(CHyperTextStringView, AMovementOfTwoPixelsDragsABookmark)
{
	FakeDesktopHandler handler;
	HeadlessApp app;
	LinkWindow link("Quillbrook", kLink, URL_WEB);
	ASSERT_NE(app.WaitForWindow("link"), nullptr);
	BPoint start = app.ToScreen(link.view, BPoint(5, 5));
	app.MoveToScreen(start);
	app.Press();
	// Two pixels are enough, in any case downwards; the single pixel in the click test is not.
	app.MoveToScreen(start + BPoint(0, 2));
	// The view needs time to notice the movement, so the start of the drag is polled for up to 5
	// seconds.
	bigtime_t deadline = system_time() + 5000000;
	while (!app.Backend()->IsDragging() && system_time() < deadline)
		snooze(5000);
	EXPECT_TRUE(app.Backend()->IsDragging());
	BMessage drag;
	BPoint offset;
	ASSERT_TRUE(app.Backend()->LastDrag(&drag, &offset));
	app.MoveToScreen(start + BPoint(200, 200));
	app.Release();
	ASSERT_TRUE(app.WaitForIdle());

	EXPECT_EQ(drag.what, B_SIMPLE_DATA);
	EXPECT_EQ(drag.GetInt32("be:actions", 0), (int32)B_COPY_TARGET);
	EXPECT_STREQ(drag.GetString("be:types", ""), "application/octet-stream");
	EXPECT_STREQ(drag.FindString("be:filetypes", 0), "application/x-vnd.Be-bookmark");
	EXPECT_STREQ(drag.FindString("be:filetypes", 1), "text/plain");
	// The suggested file name is the view's text followed by " Home Page".
	EXPECT_STREQ(drag.GetString("be:clip_name", ""), "Quillbrook Home Page");
	EXPECT_STREQ(drag.GetString("be:url", ""), kLink);
	// The link also travels in this nested message, which a target sends back in its reply.
	BMessage originator;
	ASSERT_EQ(drag.FindMessage("be:originator-data", &originator), B_OK);
	EXPECT_STREQ(originator.GetString("be:url", ""), kLink);
	EXPECT_EQ(offset, BPoint(7, 11));
	// A drag is no click.
	snooze(200000);
	struct stat st;
	// stat must fail: had the handler run, its output file would exist.
	EXPECT_NE(stat(handler.Output().c_str(), &st), 0);
}

TEST(CHyperTextStringView, TheDropTargetsFileBecomesABookmarkOrAPerson)
{
	TemporaryVolume volume;
	ASSERT_EQ(create_directory("/boot/home/Desktop", 0755), B_OK);
	HeadlessApp app;
	LinkWindow web("Quillbrook", kLink, URL_WEB);
	LinkWindow mail("Support", "mailto:support@quillbrook.example", URL_MAIL);
	// Both windows have the same title, so waiting for one by name could not tell whether the
	// other is there.
	ASSERT_TRUE(app.WaitForIdle());

	BDirectory desktop("/boot/home/Desktop");
	entry_ref desktopRef;
	ASSERT_EQ(BEntry("/boot/home/Desktop").GetRef(&desktopRef), B_OK);
	// The target creates the file and the view only fills it in. "../outside" ends up in
	// /boot/home, so a wrong write would have a file to land in and be noticed.
	for (const char* name : {"bookmark", "person", "other", "../outside"}) {
		BFile file;
		ASSERT_EQ(desktop.CreateFile(name, &file), B_OK);
	}
	auto reply = [&](const char* name) {
		BMessage message(B_COPY_TARGET);
		message.AddString("name", name);
		message.AddRef("directory", &desktopRef);
		BMessage originator;
		// Differs from the view's link. The bookmark is expected to hold kLink, so the view must
		// write its own link and not the one in the reply.
		originator.AddString("be:url", "whatever the target says");
		message.AddMessage("be:originator-data", &originator);
		return message;
	};
	BMessage toWeb = reply("bookmark");
	web.window->PostMessage(&toWeb, web.view);
	BMessage toMail = reply("person");
	mail.window->PostMessage(&toMail, mail.view);
	// A name that leaves the folder, and a reply without the link, do nothing.
	BMessage outside = reply("../outside");
	web.window->PostMessage(&outside, web.view);
	// Lacks the originator data, although the file it names exists.
	BMessage incomplete(B_COPY_TARGET);
	incomplete.AddString("name", "other");
	incomplete.AddRef("directory", &desktopRef);
	web.window->PostMessage(&incomplete, web.view);
	ASSERT_TRUE(app.WaitForIdle());

	BNode bookmark("/boot/home/Desktop/bookmark");
	EXPECT_EQ(ReadString(&bookmark, "META:url"), kLink);
	char type[B_MIME_TYPE_LENGTH] = "";
	BNodeInfo(&bookmark).GetType(type);
	// The comparison heeds case: the file's type has a capital B in "Bookmark", the type offered
	// in the drag a small one.
	EXPECT_STREQ(type, "application/x-vnd.Be-Bookmark");

	BNode person("/boot/home/Desktop/person");
	EXPECT_EQ(ReadString(&person, "META:email"), "support@quillbrook.example");
	// The person's name comes from the text the view shows.
	EXPECT_EQ(ReadString(&person, "META:name"), "Support");
	BNodeInfo(&person).GetType(type);
	EXPECT_STREQ(type, "application/x-person");

	BNode other("/boot/home/Desktop/other");
	EXPECT_EQ(ReadString(&other, "META:url"), "<missing>");
	BNode outsideNode("/boot/home/outside");
	// Without this check a node that failed to open would also read as "<missing>" and prove
	// nothing.
	ASSERT_EQ(outsideNode.InitCheck(), B_OK);
	EXPECT_EQ(ReadString(&outsideNode, "META:url"), "<missing>");
}
