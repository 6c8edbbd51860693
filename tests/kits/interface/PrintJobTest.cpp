/*
 * Prints a view of numbered lines into a PDF whose path is passed through an environment variable,
 * then inspects the result with pdfinfo, pdftotext and pdftoppm. Other tests cover cancelled jobs,
 * a job without a destination, and page setup carried from one job to another in a settings
 * message. A PrintFile has to exist before the job is configured and must outlive the checks,
 * since its destructor deletes the output. Drawing and paging share one line height, which keeps
 * page breaks between lines.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Message.h"
#include "PrintJob.h"
#include "QuillbrookTest.h"
#include "View.h"
#include "Window.h"

using qbtest::HeadlessApp;

namespace {

const float kLineHeight = 14.0f;

// Numbered lines of text and a blue block at the top of the first line.
class LinesView : public BView {
public:
	LinesView(BRect frame, int32 lines)
		: BView(frame, "lines", B_FOLLOW_NONE, B_WILL_DRAW),
		  fLines(lines)
	{
	}

	void Draw(BRect update) override
	{
		// Draw() serves the screen as well, so only a call made while printing may set the flag.
		if (IsPrinting())
			printed = true;
		SetHighColor(0, 0, 255);
		FillRect(BRect(200, 0, 259, 9));
		SetHighColor(0, 0, 0);
		for (int32 i = 0; i < fLines; i++) {
			// Baselines lie at 11, 25, 39 and so on. The line at 25 is skipped when the update
			// starts below 25 or ends above 11.
			float baseline = i * kLineHeight + 11;
			if (baseline < update.top || baseline - kLineHeight > update.bottom)
				continue;
			std::string text = "Line " + std::to_string(i + 1) + " of the message";
			DrawString(text.c_str(), BPoint(4, baseline));
		}
	}

	int32 Lines() const { return fLines; }

	bool printed = false;

private:
	int32 fLines;
};

// Returns only standard output and ignores the exit status. A pipe that can't be opened gives an
// empty string, so a failure shows up in the caller's checks.
std::string
RunCommand(const std::string& command)
{
	std::string output;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return output;
	char buffer[4096];
	size_t count;
	while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, count);
	pclose(pipe);
	return output;
}

// A field of pdfinfo's report, without the padding.
std::string
InfoField(const std::string& info, const std::string& name)
{
	size_t start = info.find(name + ":");
	if (start == std::string::npos)
		return std::string();
	// Steps over the colon and the padding: "Pages:    2" followed by a newline gives "2". A last
	// line without a newline is taken to its end.
	start = info.find_first_not_of(' ', start + name.size() + 1);
	size_t end = info.find('\n', start);
	return info.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool
Exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// A file to print into, and the environment that names it.
class PrintFile {
public:
	PrintFile()
	{
		// mkdtemp() overwrites the X's in place, so this must be a writable array and not a
		// pointer to a literal.
		char pattern[] = "/tmp/qb-print-XXXXXX";
		fFolder = mkdtemp(pattern);
		// Only the folder is created. The file's existence later therefore tells whether a job
		// wrote it.
		fPath = fFolder + "/out.pdf";
		setenv("QUILLBROOK_PRINT_TO_FILE", fPath.c_str(), 1);
	}

	~PrintFile()
	{
		unsetenv("QUILLBROOK_PRINT_TO_FILE");
		// Takes the rendered page image along with the PDF.
		RunCommand("rm -rf '" + fFolder + "'");
	}

	const std::string& Path() const { return fPath; }
	const std::string& Folder() const { return fFolder; }

private:
	std::string fFolder;
	std::string fPath;
};

// Prints the view page after page, as the text view does.
int32
PrintLines(LinesView* view, BPrintJob& job)
{
	BRect printable = job.PrintableRect();
	// Rounded down to whole lines: a height of 770 gives 55. The area must hold at least one line,
	// or the next step divides by zero.
	int32 perPage = (int32)(printable.Height() / kLineHeight);
	// Rounded up: with 55 per page, 110 lines need (110 + 54) / 55 = 2 pages and 111 need 3.
	int32 pages = (view->Lines() + perPage - 1) / perPage;
	job.BeginJob();
	float top = 0;
	for (int32 page = 0; page < pages; page++) {
		// The rect includes its bottom row, hence the -1: with 55 lines the pages cover 0 to 769
		// and 770 to 1539.
		job.DrawView(view, BRect(0, top, printable.Width(), top + perPage * kLineHeight - 1),
			BPoint(0, 0));
		job.SpoolPage();
		top += perPage * kLineHeight;
		// Gives up without committing; -1 can't be mistaken for a line count.
		if (!job.CanContinue())
			return -1;
	}
	job.CommitJob();
	return perPage;
}

}  // namespace

TEST(BPrintJob, TwoPagesOfTextMakeAPdfOfTwoPagesWithTheText)
{
	PrintFile file;
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(50, 50, 649, 449), "print", B_TITLED_WINDOW, 0);
	BPrintJob job("Quillbrook_PrintJob");
	// The page setup comes first because the number of lines in the view is derived from the
	// printable height.
	ASSERT_EQ(job.ConfigPage(), B_OK);
	int32 perPage = (int32)(job.PrintableRect().Height() / kLineHeight);
	// Exactly two pages.
	LinesView* view = new LinesView(BRect(0, 0, 599, 399), perPage * 2);
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	ASSERT_EQ(job.ConfigJob(), B_OK);
	// Held during the whole print run, as the view is used from the test's thread. The second page
	// lies below the view's 400 pixel frame, so printing must not be limited to what is visible.
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(PrintLines(view, job), perPage);
	EXPECT_TRUE(view->printed);
	EXPECT_FALSE(view->IsPrinting());
	window->Unlock();

	ASSERT_TRUE(Exists(file.Path()));
	EXPECT_FALSE(Exists(file.Path() + ".part"));
	std::string info = RunCommand("pdfinfo '" + file.Path() + "'");
	EXPECT_EQ(InfoField(info, "Pages"), "2") << info;
	// Nine characters are just "595 x 842", without the unit and whatever follows it.
	EXPECT_EQ(InfoField(info, "Page size").substr(0, 9), "595 x 842") << info;

	std::string first = RunCommand("pdftotext -f 1 -l 1 '" + file.Path() + "' -");
	std::string second = RunCommand("pdftotext -f 2 -l 2 '" + file.Path() + "' -");
	std::string last = "Line " + std::to_string(perPage) + " of the message";
	std::string next = "Line " + std::to_string(perPage + 1) + " of the message";
	EXPECT_NE(first.find("Line 1 of the message"), std::string::npos) << first;
	EXPECT_NE(first.find(last), std::string::npos) << first;
	EXPECT_EQ(first.find(next), std::string::npos) << first;
	EXPECT_NE(second.find(next), std::string::npos) << second;
	EXPECT_NE(second.find("Line " + std::to_string(2 * perPage)), std::string::npos) << second;

	// What the view painted is on the page where it was drawn: the blue
	// block inside the printable rect's origin (36, 36).
	std::string png = file.Folder() + "/page";
	// At 72 dpi one pixel is one point, so page coordinates can be used unchanged below. pdftoppm
	// adds the .png itself.
	RunCommand("pdftoppm -r 72 -f 1 -l 1 -png -singlefile '" + file.Path() + "' '" + png + "'");
	qbtest::Image page;
	ASSERT_EQ(qbtest::Image::ReadPNG((png + ".png").c_str(), &page), B_OK);
	// (230, 5) is the middle of the block, well away from its smoothed edges.
	rgb_color blue = page.GetPixel(36 + 230, 36 + 5);
	EXPECT_LT(blue.red, 40);
	EXPECT_GT(blue.blue, 200);
	rgb_color margin = page.GetPixel(20, 20);
	EXPECT_GT(margin.red, 240);
	EXPECT_GT(margin.blue, 240);
}

TEST(BPrintJob, CancelledJobLeavesNoFile)
{
	PrintFile file;
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(50, 50, 649, 449), "print", B_TITLED_WINDOW, 0);
	LinesView* view = new LinesView(BRect(0, 0, 599, 399), 10);
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(app.WaitForIdle());

	{
		// The inner scope destroys the job before the file checks run.
		BPrintJob job("cancelled");
		ASSERT_EQ(job.ConfigJob(), B_OK);
		ASSERT_TRUE(window->Lock());
		job.BeginJob();
		job.DrawView(view, BRect(0, 0, 100, 100), BPoint(0, 0));
		job.SpoolPage();
		// A page is already spooled, so cancelling has to discard real output.
		job.CancelJob();
		window->Unlock();
	}
	{
		// Dropped without a commit: cancelled too.
		BPrintJob job("dropped");
		ASSERT_EQ(job.ConfigJob(), B_OK);
		job.BeginJob();
	}
	EXPECT_FALSE(Exists(file.Path()));
	EXPECT_FALSE(Exists(file.Path() + ".part"));
}

TEST(BPrintJob, ConfigJobWithoutAPrinterFails)
{
	// The variable may be set in the environment the tests are started from.
	unsetenv("QUILLBROOK_PRINT_TO_FILE");
	HeadlessApp app;
	BPrintJob job("nowhere");
	EXPECT_EQ(job.ConfigJob(), B_NOT_SUPPORTED);
	// Beginning anyway must not revive the job; CanContinue() reports the failure.
	job.BeginJob();
	EXPECT_FALSE(job.CanContinue());
}

TEST(BPrintJob, SettingsCarryThePageSetup)
{
	BPrintJob job("settings");
	EXPECT_EQ(job.ConfigPage(), B_OK);
	EXPECT_EQ(job.PaperRect(), BRect(0, 0, 595, 842));
	// A margin of 36 on every side: 595 - 36 = 559 and 842 - 36 = 806.
	EXPECT_EQ(job.PrintableRect(), BRect(36, 36, 559, 806));

	BMessage* settings = job.Settings();
	ASSERT_NE(settings, nullptr);
	EXPECT_TRUE(job.IsSettingsMessageValid(settings));
	// Letter paper survives flattening and a new job.
	settings->ReplaceRect("paper_rect", BRect(0, 0, 612, 792));
	settings->ReplaceRect("printable_rect", BRect(18, 18, 594, 774));
	ssize_t size = settings->FlattenedSize();
	std::string bytes((size_t)size, '\0');
	ASSERT_EQ(settings->Flatten(bytes.data(), size), B_OK);
	// The message from Settings() belongs to the caller. The flattened bytes are a copy and stay
	// usable.
	delete settings;
	BMessage* restored = new BMessage;
	ASSERT_EQ(restored->Unflatten(bytes.data(), size), B_OK);
	BPrintJob other("other");
	// Handed over to the job, so the test doesn't delete it.
	other.SetSettings(restored);
	EXPECT_EQ(other.PaperRect(), BRect(0, 0, 612, 792));
	EXPECT_EQ(other.PrintableRect(), BRect(18, 18, 594, 774));

	BMessage wrong('xxxx');
	EXPECT_FALSE(job.IsSettingsMessageValid(&wrong));
	EXPECT_FALSE(job.IsSettingsMessageValid(nullptr));
	// An invalid message changes nothing.
	other.SetSettings(new BMessage('xxxx'));
	// Still the restored size, not the 595 by 842 that ConfigPage() gave the first job.
	EXPECT_EQ(other.PaperRect(), BRect(0, 0, 612, 792));
}
