/*
 * Turns the pointer events a menu's window receives into kMenuPointer messages in screen
 * coordinates and sends them, along with unchanged key events, to the opening's tracker. Other
 * messages take the usual BWindow path.
 */
#include "private/MenuWindow.h"

#include "Message.h"
#include "View.h"
#include "private/MenuTracker.h"

namespace BPrivate {

MenuWindow::MenuWindow(const char* title, const BMessenger& tracker)
	: BWindow(BRect(0, 0, 9, 9), title, B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
		  B_AVOID_FOCUS | B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE
			  | B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK),
	  fTracker(tracker)
{
}

MenuWindow::~MenuWindow()
{
	while (CountChildren() > 0)
		RemoveChild(ChildAt(0));
}

void
MenuWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	switch (message->what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
		case B_MOUSE_WHEEL_CHANGED: {
			BPoint where;
			if (message->FindPoint("where", &where) != B_OK)
				return;
			BMessage forward(kMenuPointer);
			forward.AddInt32("what", (int32)message->what);
			// Menu windows have different origins, so the tracker can only compare positions from
			// several of them in screen coordinates.
			forward.AddPoint("where", ConvertToScreen(where));
			if (message->what == B_MOUSE_WHEEL_CHANGED)
				forward.AddFloat("delta", message->GetFloat("be:wheel_delta_y", 0));
			else
				forward.AddInt32("buttons", message->GetInt32("buttons", 0));
			// The zero timeout keeps this thread from waiting on a full tracker queue; the event
			// is lost then.
			fTracker.SendMessage(&forward, (BHandler*)nullptr, 0);
			return;
		}
		case B_KEY_DOWN:
		case B_KEY_UP:
			fTracker.SendMessage(message, (BHandler*)nullptr, 0);
			return;
	}
	BWindow::DispatchMessage(message, handler);
}

}  // namespace BPrivate
