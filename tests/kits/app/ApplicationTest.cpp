/*
 * Runs BApplication objects inside the test process and checks their start, their pulses and the
 * rule that only one may exist. The applications that run are made with B_MULTIPLE_LAUNCH, so
 * another instance does not get in the way. Each lives on the stack, so it is gone before the next
 * test makes its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Application.h"
#include "Message.h"
#include "OS.h"

namespace {

const char* kSignature = "application/x-vnd.test-app";

class RecordingApp : public BApplication {
public:
	RecordingApp() : BApplication(kSignature, B_MULTIPLE_LAUNCH, nullptr) {}

	void ArgvReceived(int32 argc, char** argv) override
	{
		events.push_back("argv");
		for (int32 i = 0; i < argc; i++)
			words.push_back(argv[i]);
		const char* folder = nullptr;
		// The folder comes with the message being handled, so it has to be read here, inside the
		// hook.
		if (CurrentMessage()->FindString("cwd", &folder) == B_OK)
			cwd = folder;
	}
	void ReadyToRun() override
	{
		events.push_back("ready");
		// Two requests are needed: QuitRequested counts to 1 and refuses, then to 2 and agrees,
		// which lets Run return.
		PostMessage(B_QUIT_REQUESTED);
		PostMessage(B_QUIT_REQUESTED);
	}
	bool QuitRequested() override
	{
		events.push_back("quit?");
		return ++quitAsks >= 2;
	}

	std::vector<std::string> events;
	std::vector<std::string> words;
	std::string cwd;
	int quitAsks = 0;
};

}  // namespace

TEST(BApplication, StartsWithArgvThenReadyAndQuitsWhenAllowed)
{
	const char* argv[] = {"quillbrook", "mailto:a@example.org", "subject:Hello"};
	BPrivate::set_launch_arguments(3, argv);
	RecordingApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	EXPECT_EQ(be_app, &app);
	app.Run();
	// The first quit request is refused, the second accepted.
	EXPECT_EQ(app.events, (std::vector<std::string>{"argv", "ready", "quit?", "quit?"}));
	EXPECT_EQ(app.words, (std::vector<std::string>{"quillbrook", "mailto:a@example.org", "subject:Hello"}));
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	EXPECT_EQ(app.cwd, cwd);
	// The launch arguments outlive the application object, so they are cleared for the tests that
	// follow.
	BPrivate::set_launch_arguments(0, nullptr);
}

TEST(BApplication, OnlyOneApplicationObject)
{
	RecordingApp app;
	status_t error;
	BApplication second("application/x-vnd.test-second", B_MULTIPLE_LAUNCH, &error);
	EXPECT_EQ(error, B_ALREADY_RUNNING);
	EXPECT_EQ(be_app, &app);
}

TEST(BApplication, PulsesAfterReadyToRun)
{
	class PulseApp : public BApplication {
	public:
		PulseApp() : BApplication(kSignature, B_MULTIPLE_LAUNCH, nullptr) { SetPulseRate(10000); }
		void Pulse() override
		{
			if (++pulses == 3)
				Quit();
		}
		int pulses = 0;
	};
	PulseApp app;
	bigtime_t start = system_time();
	app.Run();
	EXPECT_EQ(app.pulses, 3);
	// Three pulses 10000 microseconds apart take about 30000; the lower bound leaves some slack
	// for timing.
	EXPECT_GE(system_time() - start, 25000);
}
