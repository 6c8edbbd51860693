#pragma once

#include <memory>

#include "Message.h"
#include "Messenger.h"
#include "Point.h"
#include "Rect.h"

class BBitmap;

namespace BPrivate {

class NativeWindow;

// The one drag of the program. The kit keeps its message; windows show it to
// the views under the pointer (MouseMoved) and deliver it where it drops.

// Starts a drag from a view of source; takes the image (may be null).
// Replaces a drag that is still running.
void start_drag(NativeWindow* source, const BMessage& message, BBitmap* image, BRect dragRect,
	BPoint offset, const BMessenger& replyTo);
// The running drag's id, 0 when none. Moves posted during a drag carry it
// in "be:drag".
int32 current_drag_id();
// The message of the drag with that id: the running one or the one that
// dropped last (its moves may still be queued); null otherwise.
std::shared_ptr<const BMessage> drag_message_for(int32 id);
// Ends a drag of the source window that goes away.
void cancel_drags_from(NativeWindow* source);

// Posted to the window under a drop: "be:message" (the dropped message),
// "be:screen" (the drop point in screen coordinates), "be:offset" and
// "be:reply" (where replies go; may be empty).
const uint32 kDropMessage = '_DRP';

}  // namespace BPrivate
