#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Button.h"
#include "CInputWindow.h"
#include "CPasswordControl.h"
#include "CheckBox.h"
#include "Looper.h"
#include "ReferenceImages.h"
#include "StatusWindowTestSupport.h"
#include "TextView.h"

// The password prompt as the user meets it: a check of an account without a
// password, through the application object, answered by typing. The cases
// run in a keyring of their own (with-keyring.sh), one process for all.

namespace {

const char* const kPromptTitle = "Enter Password";

// Standard output and standard error go into a file while it lives; Stop
// puts them back and keeps what was written.
class OutputCapture {
public:
	OutputCapture()
	{
		fflush(stdout);
		fflush(stderr);
		char path[] = "/tmp/qb-output-XXXXXX";
		int fd = mkstemp(path);
		fPath = path;
		fOut = dup(STDOUT_FILENO);
		fErr = dup(STDERR_FILENO);
		dup2(fd, STDOUT_FILENO);
		dup2(fd, STDERR_FILENO);
		close(fd);
	}

	~OutputCapture() { Stop(); }

	// What was written, which is also passed on to the real output.
	std::string Stop()
	{
		if (fOut >= 0) {
			fflush(stdout);
			fflush(stderr);
			dup2(fOut, STDOUT_FILENO);
			dup2(fErr, STDERR_FILENO);
			close(fOut);
			close(fErr);
			fOut = fErr = -1;
			std::ifstream in(fPath);
			std::stringstream text;
			text << in.rdbuf();
			fText = text.str();
			unlink(fPath.c_str());
			fputs(fText.c_str(), stdout);
		}
		return fText;
	}

private:
	std::string fPath;
	std::string fText;
	int fOut = -1;
	int fErr = -1;
};

// Answers nothing: the target of a prompt opened by the test itself.
class Silent : public BLooper {
public:
	Silent() : BLooper("silent") { Run(); }
};

class PasswordPromptWindow : public JobsTest {
protected:
	BWindow* WaitForPrompt()
	{
		BWindow* prompt = Harness().WaitForWindow(kPromptTitle, 20000000);
		if (prompt != nullptr) {
			Harness().ActivateWindow(prompt);
			Harness().WaitForIdle();
		}
		return prompt;
	}

	CPasswordControl* Field(BWindow* prompt)
	{
		return dynamic_cast<CPasswordControl*>(Harness().FindView(prompt, "textControl"));
	}

	bool PromptGone()
	{
		return Harness().FindWindow(kPromptTitle) == nullptr;
	}
};

}  // namespace

TEST_F(PasswordPromptWindow, TypedIntoThePromptThePasswordChecksAndIsSavedAndShowsNowhere)
{
	DeliverMessages(3);
	entry_ref account = MakeAccount("alice", "");
	OutputCapture output;
	RequestCheck(account);

	BWindow* prompt = WaitForPrompt();
	ASSERT_NE(prompt, nullptr);
	CPasswordControl* field = Field(prompt);
	ASSERT_NE(field, nullptr);
	BCheckBox* save = dynamic_cast<BCheckBox*>(Harness().FindView(prompt, "fCheckbox"));
	ASSERT_NE(save, nullptr);
	ASSERT_TRUE(prompt->Lock());
	EXPECT_TRUE(prompt->IsFloating());
	EXPECT_NE(prompt->Flags() & B_NOT_CLOSABLE, 0u);
	EXPECT_EQ(prompt->Bounds().Width(), 200);
	EXPECT_STREQ(static_cast<BStringView*>(prompt->FindView("fStringView"))->Text(),
		"alice@127.0.0.1");
	EXPECT_EQ(prompt->CurrentFocus(), field->TextView());
	EXPECT_STREQ(save->Label(), "Save password.");
	EXPECT_EQ(save->Value(), B_CONTROL_OFF);
	EXPECT_EQ(prompt->DefaultButton(), prompt->FindView("fOK"));
	prompt->Unlock();

	// The check waits in its row, which says it is checking.
	ASSERT_EQ(RowCount(), 1);
	EXPECT_TRUE(StatusShown());
	EXPECT_TRUE(qbtest::MatchesReferenceImage(Harness(), fStatus, BRect(0, 0, 350, 50),
		"status_window_row.png"));

	Harness().Type(kPassword);
	ASSERT_TRUE(Harness().WaitForIdle());
	ASSERT_TRUE(prompt->Lock());
	EXPECT_STREQ(field->ActualText(), kPassword);
	EXPECT_EQ(std::string(field->TextView()->Text()), std::string(strlen(kPassword), '*'));
	prompt->Unlock();

	// What the prompt draws is the same for any password of that length.
	Silent* silent = new Silent;
	CInputWindow::AskForPassword("alice@127.0.0.1", silent);
	ASSERT_TRUE(WaitUntil([&] { return Harness().FindWindow(kPromptTitle) != prompt; }));
	BWindow* other = WaitForPrompt();
	ASSERT_NE(other, nullptr);
	Harness().Type(std::string(strlen(kPassword), 'x').c_str());
	ASSERT_TRUE(Harness().WaitForIdle());
	BRect area;
	ASSERT_TRUE(prompt->Lock());
	area = field->Frame();
	prompt->Unlock();
	qbtest::Image real = Harness().Snapshot(prompt);
	EXPECT_TRUE(qbtest::MatchesReferenceImage(Harness(), prompt, prompt->Bounds(),
		"password_prompt.png"));
	Harness().ActivateWindow(prompt);
	ASSERT_TRUE(Harness().WaitForIdle());
	qbtest::Image typedOther = Harness().Snapshot(other);
	EXPECT_EQ(real.Crop(area).CountDifferences(typedOther.Crop(area)), 0);
	other->PostMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(WaitUntil([&] { return Harness().FindWindow(kPromptTitle) == prompt; }));
	ASSERT_TRUE(silent->Lock());
	silent->Quit();

	// "Save password." and Enter.
	Harness().ActivateWindow(prompt);
	ASSERT_TRUE(Harness().WaitForIdle());
	ClickButton(Harness(), save);
	ASSERT_TRUE(Harness().WaitForIdle());
	Harness().PressKey(B_ENTER);
	ASSERT_TRUE(WaitUntil([&] { return SubjectsIn().size() == 3; }));
	ASSERT_TRUE(WaitForNoJobs());
	EXPECT_TRUE(PromptGone());
	EXPECT_EQ(SubjectsIn(), ExpectedSubjects(3));

	// Saved in the credential store, not in the account file.
	BString stored;
	ReadAccountPassword(account, &stored);
	EXPECT_STREQ(stored.String(), kPassword);
	BNode node(&account);
	attr_info info;
	EXPECT_NE(node.GetAttrInfo("META:password", &info), B_OK);

	// The next check asks nothing.
	DeliverMessages(1, 200, "later");
	RequestCheck(account);
	ASSERT_TRUE(WaitUntil([&] { return SubjectsIn().size() == 4; }));
	ASSERT_TRUE(WaitForNoJobs());
	EXPECT_TRUE(PromptGone());

	// Nowhere in the output, nor in any status line of the rows.
	std::string written = output.Stop();
	EXPECT_EQ(written.find(kPassword), std::string::npos);
	for (const RowState& state : fRecorder->States()) {
		EXPECT_EQ(state.serverString.find(kPassword), std::string::npos);
		EXPECT_EQ(state.text.find(kPassword), std::string::npos);
	}
}

TEST_F(PasswordPromptWindow, CancelOrEscapePassesTheAccountOver)
{
	DeliverMessages(2);
	entry_ref account = MakeAccount("alice", "");
	for (bool escape : {false, true}) {
		SCOPED_TRACE(escape ? "Escape" : "Cancel");
		RequestCheck(account);
		BWindow* prompt = WaitForPrompt();
		ASSERT_NE(prompt, nullptr);
		Harness().Type("typed but cancelled");
		ASSERT_TRUE(Harness().WaitForIdle());
		if (escape)
			Harness().PressKey(B_ESCAPE);
		else
			ClickButton(Harness(), Harness().FindView(prompt, "fCancel"));
		ASSERT_TRUE(WaitForNoJobs());
		EXPECT_TRUE(PromptGone());
		EXPECT_TRUE(SubjectsIn().empty());
		BString stored;
		ReadAccountPassword(account, &stored);
		EXPECT_STREQ(stored.String(), "");
	}
	EXPECT_EQ(fServer.Messages("alice").size(), 2u);
}

TEST_F(PasswordPromptWindow, ClickingOKWithoutSaveChecksOnceAndKeepsNothing)
{
	DeliverMessages(2);
	entry_ref account = MakeAccount("alice", "");
	RequestCheck(account);
	BWindow* prompt = WaitForPrompt();
	ASSERT_NE(prompt, nullptr);
	Harness().Type(kPassword);
	// Tab stays in the field.
	Harness().PressKey(B_TAB);
	ASSERT_TRUE(Harness().WaitForIdle());
	ASSERT_TRUE(prompt->Lock());
	EXPECT_EQ(prompt->CurrentFocus(), Field(prompt)->TextView());
	EXPECT_STREQ(Field(prompt)->ActualText(), kPassword);
	prompt->Unlock();
	ClickButton(Harness(), Harness().FindView(prompt, "fOK"));
	ASSERT_TRUE(WaitUntil([&] { return SubjectsIn().size() == 2; }));
	ASSERT_TRUE(WaitForNoJobs());
	BString stored;
	ReadAccountPassword(account, &stored);
	EXPECT_STREQ(stored.String(), "");
}

TEST_F(PasswordPromptWindow, StoppingTheCheckClosesItsPrompt)
{
	DeliverMessages(2);
	entry_ref account = MakeAccount("alice", "");
	RequestCheck(account);
	BWindow* prompt = WaitForPrompt();
	ASSERT_NE(prompt, nullptr);
	CJobView* row = RowAt(0);
	ASSERT_NE(row, nullptr);
	ClickInRow(row, "fStopButton");
	ASSERT_TRUE(WaitForNoJobs());
	ASSERT_TRUE(WaitUntil([&] { return PromptGone(); }));
	EXPECT_TRUE(SubjectsIn().empty());
}

TEST_F(PasswordPromptWindow, TheQuitWaitsForACheckThatAsksForItsPassword)
{
	DeliverMessages(3);
	entry_ref account = MakeAccount("alice", "");
	RequestCheck(account);
	BWindow* prompt = WaitForPrompt();
	ASSERT_NE(prompt, nullptr);

	auto hasStep = [&](const char* step) {
		std::vector<std::string> steps = fRun->Record().Steps();
		return std::find(steps.begin(), steps.end(), step) != steps.end();
	};
	be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(WaitUntil([&] { return hasStep("quit status window"); }));
	snooze(300000);
	EXPECT_FALSE(hasStep("quit settings windows"));

	// The prompt still takes the password; the check ends, then the quit.
	Harness().Type(kPassword);
	Harness().PressKey(B_ENTER);
	ASSERT_TRUE(WaitUntil([&] { return hasStep("quit settings windows"); }, 60000000));
	EXPECT_EQ(SubjectsIn(), ExpectedSubjects(3));
	ASSERT_TRUE(WaitUntil([&] { return fRun->Record().IsGone(); }));
	// Counted, though the check told it while the quit waited.
	EXPECT_EQ(ReadInt32Attribute(AppFileRef(), "DownloadCount"), 3);
}
