#pragma once

#include "EntryRef.h"
#include "Messenger.h"
#include "SupportDefs.h"

class BMessage;

#ifndef B_MIME_TYPE_LENGTH
#define B_MIME_TYPE_LENGTH 256
#endif

// Launch flags of an application.
enum {
	B_SINGLE_LAUNCH = 0x0,
	B_MULTIPLE_LAUNCH = 0x1,
	B_EXCLUSIVE_LAUNCH = 0x2,
	B_LAUNCH_MASK = 0x3,
	B_BACKGROUND_APP = 0x4,
	B_ARGV_ONLY = 0x8,
};

struct app_info {
	thread_id thread = -1;
	team_id team = -1;
	port_id port = -1;
	uint32 flags = 0;
	entry_ref ref;  // the application's file
	char signature[B_MIME_TYPE_LENGTH] = {};
};

// Launches handlers through the desktop: a MIME type's preferred handler, a
// file or a URL. Programs are started with an argument vector, never through
// a shell.
class BRoster {
public:
	BRoster() = default;

	// With arguments (a URL, a path) the desktop's handler opens each one; a
	// preferred application given as a program path is run with them all.
	status_t Launch(const char* mimeType, int argc, const char* const* args,
		team_id* appTeam = nullptr) const;
	status_t Launch(const char* mimeType, BMessage* initialMessage = nullptr,
		team_id* appTeam = nullptr) const;
	// An executable file is run; any other file is opened by its desktop handler.
	status_t Launch(const entry_ref* ref, const BMessage* initialMessage = nullptr,
		team_id* appTeam = nullptr) const;
	status_t Launch(const entry_ref* ref, int argc, const char* const* args,
		team_id* appTeam = nullptr) const;

	bool IsRunning(const char* signature) const;
	status_t GetAppInfo(const char* signature, app_info* info) const;
	status_t FindApp(const char* mimeType, entry_ref* app) const;
};

extern const BRoster* be_roster;

namespace BPrivate {

// Hooks the storage kit installs so that the roster can resolve refs to real
// paths and find a type's preferred application without depending on it.
typedef status_t (*ref_to_path_func)(const entry_ref* ref, char* realPath, size_t size);
typedef status_t (*preferred_app_func)(const char* mimeType, char* program, size_t size);
void set_roster_hooks(ref_to_path_func refToPath, preferred_app_func preferredApp);
// The file that stands for this program (its attributes and resources).
typedef status_t (*app_ref_func)(const char* signature, entry_ref* ref);
void set_app_ref_hook(app_ref_func appRef);

}  // namespace BPrivate
