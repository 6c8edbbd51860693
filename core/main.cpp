#include <cstdio>

#include "CQuillbrookApp.h"

namespace {

// Until the main window exists the application has nothing to show: it says
// so and quits once ReadyToRun has done its work. Goes with the main window.
class CWindowlessApp : public CQuillbrookApp {
public:
	CWindowlessApp() : CQuillbrookApp(false) {}

	void ReadyToRun() override
	{
		CQuillbrookApp::ReadyToRun();
		printf("Quillbrook 1.0: the main window is not built yet, so the application quits now.\n");
		PostMessage(B_QUIT_REQUESTED);
	}
};

}  // namespace

int
main(int argc, char** argv)
{
	BPrivate::set_launch_arguments(argc, argv);
	CQuillbrookApp* app = new CWindowlessApp;
	if (app->InitCheck() != B_OK) {
		delete app;
		return 1;
	}
	app->Run();
	delete app;
	return 0;
}
