#include <cstdio>

#include "Application.h"

namespace {

// Stands in for the application object until the program has windows.
class CStartupCheck : public BApplication {
public:
	CStartupCheck() : BApplication("application/x-vnd.ZRV-Quillbrook") {}

	void ReadyToRun() override
	{
		printf("Quillbrook 1.0: the application object started and is ready; "
			   "it has no windows yet, so it quits now.\n");
		PostMessage(B_QUIT_REQUESTED);
	}
};

}  // namespace

int
main(int argc, char** argv)
{
	BPrivate::set_launch_arguments(argc, argv);
	CStartupCheck app;
	if (app.InitCheck() != B_OK)
		return 1;
	app.Run();
	return 0;
}
