/*
 * Translates the options into a request for the display backend and hands the backend's result to
 * the caller's callback.
 */
#include "FileChooser.h"

#include "Window.h"
#include "private/DisplayBackend.h"
#include "private/WindowAccess.h"

namespace BPrivate {

status_t
show_file_chooser(const FileChooserOptions& options,
	std::function<void(bool cancelled, const std::vector<std::string>& paths)> done)
{
	FileChooserRequest request;
	request.mode = options.save ? FileChooserRequest::kSave : FileChooserRequest::kOpen;
	request.directories = options.directories;
	request.multiple = options.multiple;
	request.title = options.title;
	request.folder = options.folder;
	request.saveName = options.saveName;
	request.acceptLabel = options.acceptLabel;
	request.parent = options.parent != nullptr ? WindowAccess::Native(options.parent) : nullptr;
	// The callback moves into the wrapper because the user may choose long after this call has
	// returned. The status comes straight from the backend.
	return display_backend()->ShowFileChooser(request,
		[done = std::move(done)](const FileChooserResult& result) {
			done(result.cancelled, result.paths);
		});
}

}  // namespace BPrivate
