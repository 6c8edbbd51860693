/*
 * Starts programs and opens documents, and answers questions about the running program itself. A
 * launch by MIME type asks a hook for the preferred application: the program's own signature turns
 * into a message to itself, an absolute path is spawned, and anything else goes to the desktop's
 * opener. A launch by ref first turns the ref into a path, then runs or opens that file. Until the
 * hooks are installed, refs can't be resolved and no preferred application is found.
 */
#include "Roster.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Application.h"
#include "Message.h"

extern char** environ;

static BRoster sRoster;
const BRoster* be_roster = &sRoster;

namespace {

BPrivate::ref_to_path_func sRefToPath = nullptr;
BPrivate::preferred_app_func sPreferredApp = nullptr;
BPrivate::app_ref_func sAppRef = nullptr;

// Starts a program with an argument vector; the child is reaped in the
// background so it never lingers as a zombie.
status_t
_Spawn(const std::string& program, const std::vector<std::string>& arguments, team_id* team)
{
	std::vector<char*> argv;
	// The pointers borrow from program and arguments, which outlive the spawn call. The list must
	// end with a null.
	argv.push_back(const_cast<char*>(program.c_str()));
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);

	pid_t pid;
	// A bare name such as xdg-open is searched for in PATH; a name with a slash is taken as a
	// path. Both calls return the error number instead of setting errno.
	int error = program.find('/') != std::string::npos
		? posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
		: posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
	if (error != 0)
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	if (team)
		*team = (team_id)pid;
	std::thread([pid] {
		int status;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
	}).detach();
	return B_OK;
}

// The desktop's handler opens one document or URL per call.
status_t
_OpenWithDesktop(const std::vector<std::string>& documents, team_id* team)
{
	if (documents.empty())
		return B_LAUNCH_FAILED_NO_PREFERRED_APP;
	// A failure doesn't stop the rest. With three documents of which the second fails to start,
	// the first and third are opened, the failure is returned and team holds the process id of the
	// third opener.
	status_t result = B_OK;
	for (const std::string& document : documents) {
		status_t status = _Spawn("xdg-open", {document}, team);
		if (status != B_OK)
			result = status;
	}
	return result;
}

bool
_IsOwnSignature(const char* signature)
{
	return be_app && signature && strcasecmp(signature, be_app->Signature()) == 0;
}

bool
_IsExecutableFile(const char* path)
{
	struct stat st;
	// A directory passes the X_OK test when it can be searched, so the regular-file test is needed
	// to keep it out.
	return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

namespace BPrivate {

void
set_roster_hooks(ref_to_path_func refToPath, preferred_app_func preferredApp)
{
	// These are plain pointers without a lock: install them before other threads use the roster.
	sRefToPath = refToPath;
	sPreferredApp = preferredApp;
}

void
set_app_ref_hook(app_ref_func appRef)
{
	sAppRef = appRef;
}

}  // namespace BPrivate

status_t
BRoster::Launch(const char* mimeType, int argc, const char* const* args, team_id* appTeam) const
{
	if (mimeType == nullptr)
		return B_BAD_VALUE;
	std::vector<std::string> arguments;
	for (int i = 0; i < argc && args; i++)
		arguments.emplace_back(args[i] ? args[i] : "");

	char program[1024];
	if (sPreferredApp && sPreferredApp(mimeType, program, sizeof(program)) == B_OK) {
		if (_IsOwnSignature(program)) {
			BMessage message(B_ARGV_RECEIVED);
			// The signature goes in front as the program name, so two arguments give an argc of 3.
			message.AddInt32("argc", argc + 1);
			message.AddString("argv", be_app->Signature());
			for (const std::string& argument : arguments)
				message.AddString("argv", argument.c_str());
			return be_app_messenger.SendMessage(&message);
		}
		if (program[0] == '/')
			return _Spawn(program, arguments, appTeam);
	}
	return _OpenWithDesktop(arguments, appTeam);
}

status_t
BRoster::Launch(const char* mimeType, BMessage* initialMessage, team_id* appTeam) const
{
	if (mimeType == nullptr)
		return B_BAD_VALUE;
	std::vector<std::string> documents;
	if (initialMessage && sRefToPath) {
		entry_ref ref;
		char path[4096];
		for (int32 i = 0; initialMessage->FindRef("refs", i, &ref) == B_OK; i++) {
			if (sRefToPath(&ref, path, sizeof(path)) == B_OK)
				documents.emplace_back(path);
		}
	}
	// These pointers borrow from documents, which must not change until Launch returns.
	std::vector<const char*> args;
	for (const std::string& document : documents)
		args.push_back(document.c_str());
	return Launch(mimeType, (int)args.size(), args.data(), appTeam);
}

status_t
BRoster::Launch(const entry_ref* ref, const BMessage*, team_id* appTeam) const
{
	return Launch(ref, 0, nullptr, appTeam);
}

status_t
BRoster::Launch(const entry_ref* ref, int argc, const char* const* args, team_id* appTeam) const
{
	if (ref == nullptr || sRefToPath == nullptr)
		return B_BAD_VALUE;
	char path[4096];
	status_t status = sRefToPath(ref, path, sizeof(path));
	if (status != B_OK)
		return status;
	if (_IsExecutableFile(path)) {
		std::vector<std::string> arguments;
		for (int i = 0; i < argc && args; i++)
			arguments.emplace_back(args[i] ? args[i] : "");
		return _Spawn(path, arguments, appTeam);
	}
	return _OpenWithDesktop({path}, appTeam);
}

bool
BRoster::IsRunning(const char* signature) const
{
	return _IsOwnSignature(signature);
}

status_t
BRoster::GetAppInfo(const char* signature, app_info* info) const
{
	if (info == nullptr || !_IsOwnSignature(signature))
		return B_BAD_VALUE;
	info->thread = be_app->Thread();
	info->team = (team_id)getpid();
	info->port = be_app->Port();
	info->flags = 0;
	// strncpy adds no terminator when the signature fills the space, so the last byte is set by
	// hand; a 256-byte field keeps at most 255 characters.
	strncpy(info->signature, be_app->Signature(), sizeof(info->signature) - 1);
	info->signature[sizeof(info->signature) - 1] = 0;
	// The application's file is known once the storage kit is linked in.
	FindApp(signature, &info->ref);
	return B_OK;
}

status_t
BRoster::FindApp(const char* mimeType, entry_ref* app) const
{
	if (mimeType == nullptr || app == nullptr)
		return B_BAD_VALUE;
	if (sAppRef == nullptr || !_IsOwnSignature(mimeType))
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	return sAppRef(mimeType, app);
}
