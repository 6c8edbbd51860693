#pragma once

#include <functional>
#include <string>
#include <vector>

#include "SupportDefs.h"

class BWindow;

namespace BPrivate {

// The desktop's file chooser, for the file panel of the tracker kit (the
// headless display keeps the request for a test to answer).
struct FileChooserOptions {
	bool save = false;
	bool directories = false;  // choose folders rather than files
	bool multiple = false;
	std::string title;
	std::string folder;        // a real path to start in
	std::string saveName;      // the proposed name when saving
	std::string acceptLabel;   // the default button's label; empty: the desktop's
	BWindow* parent = nullptr; // the chooser belongs to this window
};

// Asynchronous: done is called once, on any thread, when the user has
// chosen (real paths) or cancelled. B_NOT_SUPPORTED where the display has
// no chooser, B_BUSY when it shows one already and cannot show two.
status_t show_file_chooser(const FileChooserOptions& options,
	std::function<void(bool cancelled, const std::vector<std::string>& paths)> done);

}  // namespace BPrivate
