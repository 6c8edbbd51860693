/*
 * Lets a program ask the user for files to open or a name to save under, and reports the outcome
 * as messages to a target. Show copies the panel's settings into a Shared block and numbers the
 * request, _Ask starts a chooser with them, and _Answer turns the returned paths into refs and
 * messages. The callback holds the Shared block by shared_ptr, so that block stays valid even when
 * the panel is deleted first. Messages are built under the block's lock but sent after it is
 * released.
 */
#include "FilePanel.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "AppDefs.h"
#include "Application.h"
#include "Directory.h"
#include "Entry.h"
#include "FileChooser.h"
#include "Message.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "Volume.h"
#include "Window.h"

namespace {

// How long an answer may wait for room in the target's queue.
const bigtime_t kSendTimeout = 10000000;

}  // namespace

// What the chooser's answer works with; it comes on any thread, maybe after
// the panel is gone. All guarded by lock.
struct BFilePanel::Shared {
	std::mutex lock;
	bool alive = true;
	bool showing = false;
	uint64 request = 0;  // the chooser whose answer counts
	// Replaced only by a successful choice; a cancelled chooser leaves the earlier selection
	// readable.
	std::vector<entry_ref> selected;

	// Copied from the panel at each Show.
	file_panel_mode mode = B_OPEN_PANEL;
	BMessenger target;
	BMessage message;
	BRefFilter* filter = nullptr;
	bool hideWhenDone = true;
	const BFilePanel* panel = nullptr;
	BPrivate::FileChooserOptions options;

	// The caller must hold lock. The old_what field lets a target that serves several panels tell
	// which request ended.
	BMessage Cancel() const
	{
		BMessage cancel(B_CANCEL);
		cancel.AddInt32("old_what", (int32)message.what);
		cancel.AddPointer("source", panel);
		return cancel;
	}
};

namespace {

bool
_Passes(BRefFilter* filter, const entry_ref& ref)
{
	if (filter == nullptr)
		return true;
	BEntry entry(&ref);
	// The stat and the type start out empty, so that the filter gets defined values even when a
	// lookup below fails.
	struct stat st = {};
	entry.GetStat(&st);
	BNode node(&ref);
	char type[B_MIME_TYPE_LENGTH] = "";
	BNodeInfo info(&node);
	info.GetType(type);
	return filter->Filter(&ref, &node, &st, type);
}

}  // namespace

void
BFilePanel::_Answer(const std::shared_ptr<Shared>& shared, uint64 request, bool cancelled,
	const std::vector<std::string>& paths)
{
	std::vector<BMessage> outgoing;
	BMessenger target;
	{
		std::lock_guard<std::mutex> guard(shared->lock);
		// Drops answers nobody waits for. Show makes request 1, Hide raises it to 2 and the next
		// Show to 3, so a late answer to 1 is ignored although the panel is showing again.
		if (!shared->alive || !shared->showing || shared->request != request)
			return;
		target = shared->target;
		bool chosen = false;
		if (!cancelled && !paths.empty()) {
			BMessage result(shared->message);
			std::vector<entry_ref> refs;
			if (shared->mode == B_SAVE_PANEL) {
				// The file may not exist yet, so the message carries its parent directory and leaf
				// name: /boot/home/a.txt becomes a ref to /boot/home and the name "a.txt".
				BPath path(BPrivate::program_path_for(paths[0].c_str()).c_str());
				BPath parent;
				entry_ref directory;
				if (path.InitCheck() == B_OK && path.GetParent(&parent) == B_OK
					&& get_ref_for_path(parent.Path(), &directory) == B_OK) {
					result.AddRef("directory", &directory);
					result.AddString("name", path.Leaf());
					entry_ref saved;
					if (get_ref_for_path(path.Path(), &saved) == B_OK)
						refs.push_back(saved);
					chosen = true;
				}
			} else {
				for (const std::string& real : paths) {
					entry_ref ref;
					std::string program = BPrivate::program_path_for(real.c_str());
					// The filter runs while the lock is held, and the lock is not recursive: a
					// filter must not call panel methods that take it, such as IsShowing.
					if (get_ref_for_path(program.c_str(), &ref) == B_OK
						&& _Passes(shared->filter, ref)) {
						result.AddRef("refs", &ref);
						refs.push_back(ref);
					}
				}
				// If the filter turns down every path, the answer counts as a cancel and the panel
				// hides, even with hideWhenDone off.
				chosen = !refs.empty();
			}
			if (chosen) {
				shared->selected = refs;
				outgoing.push_back(result);
			}
		}
		if (chosen && !shared->hideWhenDone) {
			// It stays: the chooser comes back for the next choice.
			shared->request++;
			request = shared->request;
		} else {
			// Reached after a cancel and also after a choice that hides the panel; in the second
			// case the target gets the result first and B_CANCEL after it.
			shared->showing = false;
			outgoing.push_back(shared->Cancel());
			request = 0;
		}
	}
	// Sending can wait up to ten seconds for a full queue, so it happens without the lock;
	// otherwise IsShowing or Hide would block that long.
	for (BMessage& message : outgoing)
		target.SendMessage(&message, (BHandler*)nullptr, kSendTimeout);
	// Zero means finished. It is never a live number, because Show increments the counter before
	// using it.
	if (request != 0)
		_Ask(shared, request);
}

void
BFilePanel::_Ask(const std::shared_ptr<Shared>& shared, uint64 request)
{
	BPrivate::FileChooserOptions options;
	{
		// The options are copied out so that the lock is free during the call; _Answer takes the
		// same lock and would deadlock if the chooser answered before returning.
		std::lock_guard<std::mutex> guard(shared->lock);
		options = shared->options;
	}
	status_t status = BPrivate::show_file_chooser(options,
		[shared, request](bool cancelled, const std::vector<std::string>& paths) {
			_Answer(shared, request, cancelled, paths);
		});
	if (status != B_OK) {
		fprintf(stderr, "Quillbrook: cannot show a file chooser: %s\n", strerror(status));
		std::lock_guard<std::mutex> guard(shared->lock);
		// A newer request may have started meanwhile, and its showing flag must stay set.
		if (shared->request == request)
			shared->showing = false;
	}
}

// Without a target the application gets the messages, and flavors of 0 mean files. The unnamed
// bool is ignored. The filter is kept as a pointer and not deleted by the panel.
BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
	uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message, BRefFilter* filter,
	bool, bool hideWhenDone)
	: fMode(mode),
	  fTarget(target != nullptr ? *target : be_app_messenger),
	  fFlavors(nodeFlavors != 0 ? nodeFlavors : (uint32)B_FILE_NODE),
	  fMultiple(allowMultipleSelection),
	  fFilter(filter),
	  fHideWhenDone(hideWhenDone),
	  fShared(std::make_shared<Shared>())
{
	SetMessage(message);
	fDirectory = "/boot/home";
	if (directory != nullptr)
		SetPanelDirectory(directory);
}

BFilePanel::~BFilePanel()
{
	{
		std::lock_guard<std::mutex> guard(fShared->lock);
		// Taking the lock waits for an answer that is using the filter; later ones see the flag
		// and return, so the filter is not called after this.
		fShared->alive = false;
	}
	// Gone already when the application quit it with its other windows.
	if (fWindow != nullptr && fWindow->Lock())
		fWindow->Quit();
	delete fMessage;
}

// #pragma mark - showing

void
BFilePanel::Show()
{
	uint64 request;
	{
		std::lock_guard<std::mutex> guard(fShared->lock);
		if (fShared->showing)
			return;
		Shared& shared = *fShared;
		shared.mode = fMode;
		shared.target = fTarget;
		if (fMessage != nullptr)
			shared.message = *fMessage;
		else
			shared.message = BMessage(fMode == B_SAVE_PANEL ? (uint32)B_SAVE_REQUESTED
															: (uint32)B_REFS_RECEIVED);
		shared.filter = fFilter;
		shared.hideWhenDone = fHideWhenDone;
		shared.panel = this;

		BPrivate::FileChooserOptions& options = shared.options;
		// Starts from the defaults so that nothing is left over from the previous Show.
		options = BPrivate::FileChooserOptions();
		options.save = fMode == B_SAVE_PANEL;
		// Folders are chosen only when directories are the sole flavor asked for; B_FILE_NODE
		// together with B_DIRECTORY_NODE gives a file chooser.
		options.directories = !options.save && (fFlavors & B_DIRECTORY_NODE) != 0
			&& (fFlavors & (B_FILE_NODE | B_SYMLINK_NODE)) == 0;
		options.multiple = fMultiple && !options.save;
		// A title the program has set on the window from Window() carries over to the chooser.
		if (fWindow != nullptr && fWindow->Lock()) {
			options.title = fWindow->Title();
			fWindow->Unlock();
		} else {
			options.title = fMode == B_SAVE_PANEL ? "Save" : "Open";
		}
		options.folder = BPrivate::desktop_path_for(fDirectory.c_str());
		options.saveName = fSaveText;
		options.acceptLabel = fDefaultLabel;
		// The chooser belongs to the window it reports to, when that is one.
		BLooper* looper = nullptr;
		fTarget.Target(&looper);
		options.parent = dynamic_cast<BWindow*>(looper);

		shared.showing = true;
		request = ++shared.request;
	}
	_Ask(fShared, request);
}

void
BFilePanel::Hide()
{
	BMessenger target;
	BMessage cancel;
	{
		std::lock_guard<std::mutex> guard(fShared->lock);
		if (!fShared->showing)
			return;
		// The chooser's answer, when it comes, counts no more.
		fShared->showing = false;
		fShared->request++;
		target = fShared->target;
		cancel = fShared->Cancel();
	}
	target.SendMessage(&cancel, (BHandler*)nullptr, kSendTimeout);
}

bool
BFilePanel::IsShowing() const
{
	std::lock_guard<std::mutex> guard(fShared->lock);
	return fShared->showing;
}

BWindow*
BFilePanel::Window() const
{
	if (fWindow == nullptr) {
		fWindow = new BWindow(BRect(100, 100, 599, 399),
			fMode == B_SAVE_PANEL ? "Save" : "Open", B_TITLED_WINDOW, 0);
		// Never run or shown; any thread may lock it.
		fWindow->Unlock();
	}
	return fWindow;
}

// #pragma mark - settings

void
BFilePanel::SetTarget(BMessenger target)
{
	// Takes effect at the next Show; a chooser already up still reports to the old target.
	fTarget = target;
}

void
BFilePanel::SetMessage(BMessage* message)
{
	delete fMessage;
	// The panel keeps its own copy, and the caller still owns the argument. With null, Show picks
	// a default message by mode.
	fMessage = message != nullptr ? new BMessage(*message) : nullptr;
}

void
BFilePanel::SetRefFilter(BRefFilter* filter)
{
	fFilter = filter;
	std::lock_guard<std::mutex> guard(fShared->lock);
	// Written to the shared block as well, so that it also applies to a chooser already showing.
	fShared->filter = filter;
}

void
BFilePanel::SetButtonLabel(file_panel_button button, const char* label)
{
	if (button == B_DEFAULT_BUTTON)
		fDefaultLabel = label ? label : "";
}

void
BFilePanel::SetSaveText(const char* text)
{
	fSaveText = text ? text : "";
}

void
BFilePanel::SetHideWhenDone(bool hideWhenDone)
{
	fHideWhenDone = hideWhenDone;
	std::lock_guard<std::mutex> guard(fShared->lock);
	fShared->hideWhenDone = hideWhenDone;
}

void
BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
	if (directory == nullptr)
		return;
	BPath path(directory);
	// A ref that yields no path leaves the previous directory in place.
	if (path.InitCheck() == B_OK)
		fDirectory = path.Path();
}

void
BFilePanel::SetPanelDirectory(const BEntry* entry)
{
	if (entry == nullptr)
		return;
	BPath path(entry);
	if (path.InitCheck() == B_OK)
		fDirectory = path.Path();
}

void
BFilePanel::SetPanelDirectory(const BDirectory* directory)
{
	BEntry entry;
	if (directory != nullptr && directory->GetEntry(&entry) == B_OK)
		SetPanelDirectory(&entry);
}

void
BFilePanel::SetPanelDirectory(const char* path)
{
	if (path != nullptr && path[0] != '\0')
		fDirectory = path;
}

void
BFilePanel::GetPanelDirectory(entry_ref* directory) const
{
	if (directory != nullptr)
		get_ref_for_path(fDirectory.c_str(), directory);
}

void
BFilePanel::Rewind()
{
	fNextSelected = 0;
}

status_t
BFilePanel::GetNextSelectedRef(entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(fShared->lock);
	// A new choice does not reset the position, so call Rewind before reading it.
	if (fNextSelected < 0 || fNextSelected >= (int32)fShared->selected.size())
		return B_ENTRY_NOT_FOUND;
	*ref = fShared->selected[(size_t)fNextSelected++];
	return B_OK;
}
