#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "EntryRef.h"
#include "Messenger.h"
#include "StorageDefs.h"

class BDirectory;
class BEntry;
class BMessage;
class BNode;
class BWindow;

enum file_panel_mode {
	B_OPEN_PANEL,
	B_SAVE_PANEL,
};

enum file_panel_button {
	B_CANCEL_BUTTON,
	B_DEFAULT_BUTTON,
};

// Decides which chosen entries an open panel reports.
class BRefFilter {
public:
	virtual ~BRefFilter() = default;
	virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* st,
		const char* mimeType) = 0;
};

// The desktop's file chooser in the shape of the old file panel. An open
// panel sends its message (B_REFS_RECEIVED by default) with entry_ref "refs"
// to its target; a save panel sends its message (B_SAVE_REQUESTED by
// default) with entry_ref "directory" and string "name". Every time the
// panel closes, after a choice as well as after Cancel, the target gets
// B_CANCEL with int32 "old_what" (the message's code) and pointer "source"
// (the panel). Refs inside the volume have their "/boot/..." form. The
// target defaults to the application.
//
// The chooser is the desktop's own window, not a BWindow: Window() is a
// stand-in that is never shown, whose title Show uses for the chooser and
// whose other settings (size, Activate) have no effect. A panel hidden or
// deleted while its chooser is open ignores the chooser's answer; the
// desktop's chooser itself stays until the user closes it.
class BFilePanel {
public:
	// nodeFlavors are node_flavor bits (B_FILE_NODE, ...): a choose-folder
	// panel is an open panel of B_DIRECTORY_NODE only; 0 means files. The
	// message is copied, the target too; modal is ignored (the chooser
	// never blocks the program's windows).
	BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
		const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
		bool allowMultipleSelection = true, BMessage* message = nullptr,
		BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
	virtual ~BFilePanel();

	void Show();
	// Closes the panel as Cancel would (B_CANCEL follows).
	void Hide();
	bool IsShowing() const;
	// The stand-in window (see above); the panel owns it.
	BWindow* Window() const;

	file_panel_mode PanelMode() const { return fMode; }
	BMessenger Messenger() const { return fTarget; }
	void SetTarget(BMessenger target);
	// Copied; null goes back to the default message.
	void SetMessage(BMessage* message);
	// The panel does not own the filter.
	void SetRefFilter(BRefFilter* filter);
	BRefFilter* RefFilter() const { return fFilter; }
	void SetButtonLabel(file_panel_button button, const char* label);
	void SetSaveText(const char* text);
	void SetHideWhenDone(bool hideWhenDone);
	bool HidesWhenDone() const { return fHideWhenDone; }

	void SetPanelDirectory(const entry_ref* directory);
	void SetPanelDirectory(const BEntry* entry);
	void SetPanelDirectory(const BDirectory* directory);
	void SetPanelDirectory(const char* path);
	void GetPanelDirectory(entry_ref* directory) const;

	// The entries of the last choice.
	void Rewind();
	status_t GetNextSelectedRef(entry_ref* ref);

private:
	struct Shared;

	// Shows the chooser for the request; its answer comes to _Answer.
	static void _Ask(const std::shared_ptr<Shared>& shared, uint64 request);
	static void _Answer(const std::shared_ptr<Shared>& shared, uint64 request, bool cancelled,
		const std::vector<std::string>& paths);

	file_panel_mode fMode;
	BMessenger fTarget;
	std::string fDirectory;   // "/boot/..." or a real path
	uint32 fFlavors;
	bool fMultiple;
	BMessage* fMessage = nullptr;  // owned; null: the default
	BRefFilter* fFilter;
	bool fHideWhenDone;
	std::string fSaveText;
	std::string fDefaultLabel;
	mutable BWindow* fWindow = nullptr;  // the stand-in, made when asked for
	int32 fNextSelected = 0;
	// What the chooser's answer (on any thread) needs, kept past the panel.
	std::shared_ptr<Shared> fShared;
};
