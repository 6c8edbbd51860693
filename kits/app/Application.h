#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Locker.h"
#include "Looper.h"
#include "Messenger.h"
#include "Roster.h"

class BMessageRunner;
class BWindow;

// The application: its loop runs on the thread that calls Run (the main
// thread). A second start of a single-launch program hands its arguments to
// the running one and exits.
class BApplication : public BLooper {
public:
	BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	BApplication(const char* signature, uint32 launchFlags, status_t* error);
	~BApplication() override;

	status_t InitCheck() const { return fInitStatus; }

	virtual thread_id Run() override;
	virtual void Quit() override;
	bool QuitRequested() override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	virtual void ReadyToRun() {}
	virtual void ArgvReceived(int32 argc, char** argv) { (void)argc; (void)argv; }
	virtual void RefsReceived(BMessage* message) { (void)message; }
	virtual void AboutRequested() {}
	virtual void Pulse() {}
	virtual void AppActivated(bool active) { (void)active; }

	void SetPulseRate(bigtime_t rate);
	bool IsLaunching() const { return !fReadyToRunDone; }
	status_t GetAppInfo(app_info* info) const;
	const char* Signature() const { return fSignature.c_str(); }

	// The windows in the order they were made.
	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;

	// For the interface kit: windows register while they exist.
	void _RegisterWindow(BWindow* window, BLooper* looper);
	void _UnregisterWindow(BWindow* window);

private:
	void _Init(const char* signature, uint32 launchFlags, status_t* error);
	bool _HandOffToRunningInstance();
	void _StartInstanceListener();
	void _StopInstanceListener();
	static status_t _tListen(void* data);
	void _QuitWindows();

	std::string fSignature;
	status_t fInitStatus = B_OK;
	uint32 fLaunchFlags = B_SINGLE_LAUNCH;
	std::atomic<bool> fReadyToRunDone{false};  // read from other threads
	BMessageRunner* fPulseRunner = nullptr;
	bigtime_t fPulseRate = 500000;

	struct WindowEntry {
		BWindow* window;
		BLooper* looper;
	};
	mutable BLocker fWindowLock{"window list"};
	std::vector<WindowEntry> fWindows;  // guarded by fWindowLock

	int fListenSocket = -1;
	std::string fSocketPath;
	thread_id fListenThread = -1;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

namespace BPrivate {

// The command line of the program, handed to the application as its
// B_ARGV_RECEIVED message when there is more than the program name.
void set_launch_arguments(int argc, const char* const* argv);

}  // namespace BPrivate
