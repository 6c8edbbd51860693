/*
 * Keeps the program's one drag while it runs and turns its drop into a message for the window
 * underneath. start_drag fills the shared session and hands the drag to the backend, which reports
 * the end through drag_dropped. The message stays in the session after the drop, so that moves
 * still queued with its id can find it through drag_message_for.
 */
#include "DragSession.h"

#include <mutex>

#include "Bitmap.h"
#include "private/DisplayBackend.h"

namespace BPrivate {

namespace {

struct Session {
	std::mutex lock;
	int32 nextID = 1;
	int32 id = 0;       // the running drag; 0 when none
	int32 lastID = 0;   // the newest drag, running or dropped
	std::shared_ptr<const BMessage> message;
	std::unique_ptr<BBitmap> image;
	NativeWindow* source = nullptr;
	BMessenger replyTo;
	BPoint offset;
};

Session&
_Session()
{
	static Session* session = new Session;
	return *session;
}

BMessage
_DropMessage(const BMessage& message, BPoint screenWhere, BPoint offset, const BMessenger& replyTo)
{
	BMessage drop(kDropMessage);
	drop.AddMessage("be:message", &message);
	drop.AddPoint("be:screen", screenWhere);
	drop.AddPoint("be:offset", offset);
	if (replyTo.IsValid())
		drop.AddMessenger("be:reply", replyTo);
	return drop;
}

}  // namespace

void
start_drag(NativeWindow* source, const BMessage& message, BBitmap* image, BRect dragRect,
	BPoint offset, const BMessenger& replyTo)
{
	Session& session = _Session();
	const BBitmap* shownImage;
	{
		std::lock_guard<std::mutex> guard(session.lock);
		session.id = session.nextID++;
		session.lastID = session.id;
		session.message = std::make_shared<const BMessage>(message);
		session.image.reset(image);
		session.source = source;
		session.replyTo = replyTo;
		session.offset = offset;
		shownImage = session.image.get();
	}
	// Called without the lock, since the backend may drop at once and drag_dropped locks the
	// session itself.
	display_backend()->StartDrag(source, message, shownImage, dragRect, offset);
}

int32
current_drag_id()
{
	Session& session = _Session();
	std::lock_guard<std::mutex> guard(session.lock);
	return session.id;
}

std::shared_ptr<const BMessage>
drag_message_for(int32 id)
{
	Session& session = _Session();
	std::lock_guard<std::mutex> guard(session.lock);
	if (id == 0 || id != session.lastID)
		return nullptr;
	return session.message;
}

bool
is_dragging()
{
	return current_drag_id() != 0;
}

void
cancel_drags_from(NativeWindow* source)
{
	Session& session = _Session();
	std::lock_guard<std::mutex> guard(session.lock);
	if (session.source == source)
		session.source = nullptr;
}

void
drag_dropped(NativeWindow* target, BPoint screenWhere)
{
	Session& session = _Session();
	std::shared_ptr<const BMessage> message;
	BMessenger replyTo;
	BPoint offset;
	std::unique_ptr<BBitmap> image;
	{
		std::lock_guard<std::mutex> guard(session.lock);
		// A second report for the same drag finds id 0 and stops here, so a drop is delivered
		// once.
		if (session.id == 0)
			return;
		session.id = 0;
		session.source = nullptr;
		message = session.message;
		replyTo = session.replyTo;
		offset = session.offset;
		// Moved out under the lock, but freed on return, after the lock is released.
		image = std::move(session.image);
	}
	if (target != nullptr && message)
		target->PostToWindow(_DropMessage(*message, screenWhere, offset, replyTo));
}

// A drop from another program has no session here, so it carries a zero offset and no reply
// target.
void
deliver_drop(NativeWindow* target, const BMessage& message, BPoint screenWhere)
{
	if (target != nullptr)
		target->PostToWindow(_DropMessage(message, screenWhere, BPoint(0, 0), BMessenger()));
}

}  // namespace BPrivate
