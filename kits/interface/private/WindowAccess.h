#pragma once

#include <vector>

#include "Messenger.h"
#include "OS.h"

class BWindow;

namespace BPrivate {

class NativeWindow;

// What the test harness and the backends may see of windows.
class WindowAccess {
public:
	static NativeWindow* Native(const BWindow* window);
	// Invalid pixels not drawn yet, or drawn pixels not presented yet.
	static bool HasPendingUpdate(const BWindow* window);

	struct LiveWindow {
		BMessenger messenger;
		thread_id thread;  // -1 before the window ran
		bool offScreen;    // a bitmap's window: it goes with its bitmap
	};
	// Every window that exists now, in the order they were made.
	static std::vector<LiveWindow> LiveWindows();
	// Called on the creating thread for every new window, with the window
	// locked, once it is fully made.
	static void SetCreationHook(void (*hook)(BWindow* window));
};

}  // namespace BPrivate
