// A tiny program for the hand-off test: it records the arguments it receives
// (its own and those handed over by a second start) in the file $INSTANCE_OUT.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Application.h"
#include "Message.h"

namespace {

class InstanceApp : public BApplication {
public:
	InstanceApp() : BApplication("application/x-vnd.test-instance") {}

	void ArgvReceived(int32 argc, char** argv) override
	{
		FILE* out = fopen(getenv("INSTANCE_OUT"), "a");
		bool quit = false;
		fprintf(out, "argv");
		for (int32 i = 1; i < argc; i++) {
			fprintf(out, "|%s", argv[i]);
			quit = quit || strcmp(argv[i], "quit") == 0;
		}
		const char* cwd = nullptr;
		CurrentMessage()->FindString("cwd", &cwd);
		fprintf(out, "|cwd=%s\n", cwd ? cwd : "?");
		fclose(out);
		if (quit)
			Quit();
	}

	void ReadyToRun() override
	{
		FILE* out = fopen(getenv("INSTANCE_OUT"), "a");
		fprintf(out, "ready\n");
		fclose(out);
	}
};

}  // namespace

int
main(int argc, char** argv)
{
	BPrivate::set_launch_arguments(argc, argv);
	InstanceApp app;
	app.Run();
	return 0;
}
