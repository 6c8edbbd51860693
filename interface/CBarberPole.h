#pragma once

#include <atomic>

#include "GraphicsDefs.h"
#include "OS.h"
#include "View.h"

// A busy indicator: a small box of diagonal stripes that a thread of its own
// ("Barber Pole Thread") moves every 25 ms while it runs. Start and Stop run
// on the window's thread; the running flag is all the two threads share, and
// the thread draws only while it holds the window's lock.
class CBarberPole : public BView {
public:
	// direction 0 moves the stripes up, any other value down.
	CBarberPole(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
		int32 direction);
	// A running pole's thread is stopped and waited for.
	~CBarberPole() override;

	void Start();
	// Leaves the last frame under a translucent grey wash.
	void Stop();
	bool IsRunning() const { return fRunning; }

	static status_t spinningThread(void* pole);

private:
	void _EndThread();
	void _DrawFrame();
	void _Rotate();

	thread_id fThread = -1;  // the window thread's
	std::atomic<bool> fRunning{false};
	int32 fDirection;
	pattern fPattern;  // the thread's own
};
