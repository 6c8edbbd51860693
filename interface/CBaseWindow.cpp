/*
 * Turns keyboard shortcuts into window steps: the constructor binds keys to messages,
 * MessageReceived sorts what comes back, and _Step checks the limits before it moves or resizes.
 * B_ZOOM has no case here and falls through to the platform's window. Each step reads the frame
 * and limits afresh, so nothing is kept between steps.
 */
#include "CBaseWindow.h"

#include "Application.h"
#include "Beep.h"
#include "Constants.h"
#include "InterfaceConstants.h"
#include "Message.h"
#include "Screen.h"

// The shortcuts name no target, so their messages come back to this window, which also owns them.
CBaseWindow::CBaseWindow(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags)
	: BWindow(frame, title, look, feel, flags, B_CURRENT_WORKSPACE)
{
	// The Command key is part of every shortcut already.
	AddShortcut(B_DOWN_ARROW, B_CONTROL_KEY, new BMessage(MSG_GROW_HEIGHT));
	AddShortcut(B_UP_ARROW, B_CONTROL_KEY, new BMessage(MSG_SHRINK_HEIGHT));
	AddShortcut(B_RIGHT_ARROW, B_CONTROL_KEY, new BMessage(MSG_GROW_WIDTH));
	AddShortcut(B_LEFT_ARROW, B_CONTROL_KEY, new BMessage(MSG_SHRINK_WIDTH));
	AddShortcut(B_RIGHT_ARROW, B_OPTION_KEY, new BMessage(MSG_MOVE_RIGHT));
	AddShortcut(B_LEFT_ARROW, B_OPTION_KEY, new BMessage(MSG_MOVE_LEFT));
	AddShortcut(B_UP_ARROW, B_OPTION_KEY, new BMessage(MSG_MOVE_UP));
	AddShortcut(B_DOWN_ARROW, B_OPTION_KEY, new BMessage(MSG_MOVE_DOWN));
	AddShortcut(B_UP_ARROW, B_SHIFT_KEY, new BMessage(B_ZOOM));
	AddShortcut(B_DOWN_ARROW, B_SHIFT_KEY, new BMessage(B_ZOOM));
}

CBaseWindow::~CBaseWindow() = default;

void
CBaseWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_GROW_HEIGHT:
		case MSG_SHRINK_HEIGHT:
		case MSG_GROW_WIDTH:
		case MSG_SHRINK_WIDTH:
		case MSG_MOVE_RIGHT:
		case MSG_MOVE_LEFT:
		case MSG_MOVE_UP:
		case MSG_MOVE_DOWN:
			_Step(message->what);
			break;
		case MSG_SEND_ALL:
			be_app_messenger.SendMessage(message);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void
CBaseWindow::Quit()
{
	BWindow::Quit();
}

bool
CBaseWindow::QuitRequested()
{
	// Agrees to close at once; a subclass with something to save has to override this.
	return true;
}

bool
CBaseWindow::ReadyForAppQuit()
{
	return true;
}

void
CBaseWindow::_Step(uint32 what)
{
	// Only the main screen's frame counts as the edge.
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	BRect frame = Frame();
	BRect bounds = Bounds();
	float minWidth, maxWidth, minHeight, maxHeight;
	GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);

	// Every test is strict: a step that would touch the limit is refused.
	bool done = true;
	switch (what) {
		case MSG_GROW_HEIGHT:
			// With the screen's bottom at 767, a window bottom of 751 may grow to 766, but one of
			// 752 would reach 767 and is refused.
			if (frame.bottom + kStep < screen.bottom)
				ResizeBy(0, kStep);
			else
				done = false;
			break;
		case MSG_SHRINK_HEIGHT:
			if (bounds.Height() - kStep > minHeight)
				ResizeBy(0, -kStep);
			else
				done = false;
			break;
		case MSG_GROW_WIDTH:
			// Growing wider has two limits, the screen's right edge and the window's own maximum
			// width.
			if (frame.right + kStep < screen.right && bounds.Width() + kStep < maxWidth)
				ResizeBy(kStep, 0);
			else
				done = false;
			break;
		case MSG_SHRINK_WIDTH:
			if (bounds.Width() - kStep > minWidth)
				ResizeBy(-kStep, 0);
			else
				done = false;
			break;
		case MSG_MOVE_RIGHT:
			// A move tests only the edge that leads, since the size stays the same.
			if (frame.right + kStep < screen.right)
				MoveBy(kStep, 0);
			else
				done = false;
			break;
		case MSG_MOVE_LEFT:
			if (frame.left - kStep > screen.left)
				MoveBy(-kStep, 0);
			else
				done = false;
			break;
		case MSG_MOVE_UP:
			if (frame.top - kStep > screen.top)
				MoveBy(0, -kStep);
			else
				done = false;
			break;
		case MSG_MOVE_DOWN:
			if (frame.bottom + kStep < screen.bottom)
				MoveBy(0, kStep);
			else
				done = false;
			break;
	}
	if (!done)
		beep();
}
