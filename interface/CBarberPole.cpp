#include "CBarberPole.h"

namespace {

const rgb_color kStripeColor = {255, 203, 0, 255};
const pattern kStripes = {{0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87}};
const bigtime_t kFrameTime = 25000;

}  // namespace

CBarberPole::CBarberPole(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
	int32 direction)
	: BView(frame, name, resizingMode, flags),
	  fDirection(direction),
	  fPattern(kStripes)
{
	SetViewColor(216, 216, 216);
	SetHighColor(kStripeColor);
	SetLowColor(248, 248, 248);
}

CBarberPole::~CBarberPole()
{
	fRunning = false;
	_EndThread();
}

void
CBarberPole::Start()
{
	SetHighColor(kStripeColor);
	if (!fRunning) {
		// The thread of the last run may still wait for the lock this thread
		// holds; it has nothing left to do.
		_EndThread();
		fRunning = true;
		fThread = spawn_thread(spinningThread, "Barber Pole Thread", 4, this);
	}
	if (fThread >= 0)
		resume_thread(fThread);
}

void
CBarberPole::Stop()
{
	fRunning = false;
	SetHighColor(200, 200, 200, 200);
	SetDrawingMode(B_OP_ALPHA);
	FillRect(Bounds());
	SetDrawingMode(B_OP_COPY);
}

status_t
CBarberPole::spinningThread(void* data)
{
	CBarberPole* pole = static_cast<CBarberPole*>(data);
	while (pole->fRunning) {
		// A window that is going away refuses the lock: no frame then.
		if (pole->LockLooper()) {
			pole->_DrawFrame();
			pole->UnlockLooper();
		}
		pole->_Rotate();
		snooze(kFrameTime);
	}
	return 1;
}

void
CBarberPole::_EndThread()
{
	if (fThread < 0)
		return;
	kill_thread(fThread);
	status_t result;
	wait_for_thread(fThread, &result);
	fThread = -1;
}

void
CBarberPole::_DrawFrame()
{
	FillRect(Bounds(), fPattern);
	Flush();
}

void
CBarberPole::_Rotate()
{
	pattern rotated;
	for (int i = 0; i < 8; i++) {
		if (fDirection == 0)
			rotated.data[i] = fPattern.data[(i + 1) % 8];
		else
			rotated.data[i] = fPattern.data[(i + 7) % 8];
	}
	fPattern = rotated;
}
