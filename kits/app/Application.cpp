/*
 * Runs the program's main loop, keeps the list of its windows and lets a second start pass its
 * arguments to the instance already running. Construction publishes be_app, then either hands the
 * arguments over a Unix socket and exits, or starts a thread that listens on that socket. Run
 * queues the launch messages and loops on the calling thread, where DispatchMessage turns them,
 * and those the listener forwards, into hook calls. A quit request asks the windows first, whereas
 * the destructor quits them unasked. The window list has its own lock, held just for lookups and
 * changes.
 */
#include "Application.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Autolock.h"
#include "Clipboard.h"
#include "Message.h"
#include "MessageRunner.h"
#include "private/LooperPort.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// Filled by set_launch_arguments and read by both the hand-off and Run. The hand-off happens
// inside the constructor, so the arguments must be set before the application object is made.
std::vector<std::string>&
_LaunchArguments()
{
	static std::vector<std::string> arguments;
	return arguments;
}

// The folder for the hand-off socket: private to this user.
std::string
_RuntimeFolder()
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	struct stat st;
	if (runtime && *runtime && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
		return runtime;
	std::string folder = "/tmp/quillbrook-" + std::to_string(getuid());
	mkdir(folder.c_str(), 0700);
	// The result of mkdir is ignored because the folder may already exist; these checks decide
	// instead. lstat does not follow a symbolic link, so a link fails the directory test, and any
	// permission bit for group or others rejects the folder too.
	if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()
		|| (st.st_mode & 077) != 0)
		return "";
	return folder;
}

// One running instance per signature and mail store.
std::string
_SocketPath(const std::string& signature)
{
	std::string folder = _RuntimeFolder();
	if (folder.empty())
		return "";
	std::string store;
	if (const char* boot = getenv("QUILLBROOK_BOOT"))
		store = boot;
	else if (const char* data = getenv("XDG_DATA_HOME"))
		store = data;
	else if (const char* home = getenv("HOME"))
		store = home;
	std::string name;
	for (char c : signature)
		name += isalnum((unsigned char)c) ? c : '_';
	char hash[32];
	// Hashing the store's path gives a name of fixed length, so a long path does not use up the
	// short space in a socket address. Starts with different stores get different sockets and can
	// run side by side.
	snprintf(hash, sizeof(hash), "%016zx", std::hash<std::string>()(store));
	std::string path = folder + "/" + name + "-" + hash + ".sock";
	// The strict comparison leaves room for the terminating zero. An empty path makes _FillAddress
	// fail, and the program then runs without hand-off or listener.
	return path.size() < sizeof(sockaddr_un().sun_path) ? path : "";
}

bool
_FillAddress(const std::string& path, sockaddr_un* address)
{
	memset(address, 0, sizeof(*address));
	address->sun_family = AF_UNIX;
	if (path.empty() || path.size() >= sizeof(address->sun_path))
		return false;
	memcpy(address->sun_path, path.c_str(), path.size() + 1);
	return true;
}

bool
_WriteAll(int fd, const void* data, size_t size)
{
	const char* bytes = static_cast<const char*>(data);
	while (size > 0) {
		// send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a connection
		// closed by the peer into an error return instead of a SIGPIPE that would end the process.
		ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		bytes += n;
		size -= (size_t)n;
	}
	return true;
}

bool
_ReadAll(int fd, void* data, size_t size)
{
	char* bytes = static_cast<char*>(data);
	while (size > 0) {
		// The wait is bounded, so a silent peer leads to failure rather than a hang. It also lets
		// the loop serve the listener's nonblocking sockets, where EAGAIN simply means waiting
		// again.
		if (wait_for_fd(fd, POLLIN, 5000000) != B_OK)
			return false;
		ssize_t n = recv(fd, bytes, size, 0);
		if (n < 0 && (errno == EINTR || errno == EAGAIN))
			continue;
		if (n <= 0)
			return false;
		bytes += n;
		size -= (size_t)n;
	}
	return true;
}

BMessage
_ArgvMessage(const std::vector<std::string>& arguments)
{
	BMessage message(B_ARGV_RECEIVED);
	message.AddInt32("argc", (int32)arguments.size());
	for (const std::string& argument : arguments)
		message.AddString("argv", argument.c_str());
	char cwd[4096];
	if (getcwd(cwd, sizeof(cwd)))
		message.AddString("cwd", cwd);
	return message;
}

// The listener compares the announced size with this limit, 1048576 bytes, before it allocates a
// buffer.
const size_t kMaxHandOffSize = 1 << 20;

}  // namespace

namespace BPrivate {

void
set_launch_arguments(int argc, const char* const* argv)
{
	std::vector<std::string>& arguments = _LaunchArguments();
	arguments.clear();
	for (int i = 0; i < argc && argv && argv[i]; i++)
		arguments.emplace_back(argv[i]);
}

}  // namespace BPrivate

BApplication::BApplication(const char* signature)
	: BLooper(signature)
{
	_Init(signature, B_SINGLE_LAUNCH, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error)
	: BLooper(signature)
{
	_Init(signature, B_SINGLE_LAUNCH, error);
}

BApplication::BApplication(const char* signature, uint32 launchFlags, status_t* error)
	: BLooper(signature)
{
	_Init(signature, launchFlags, error);
}

void
BApplication::_Init(const char* signature, uint32 launchFlags, status_t* error)
{
	fSignature = signature ? signature : "";
	fLaunchFlags = launchFlags;
	// A second object or a bad signature returns below with just the status set: be_app stays as
	// it was, and Run will refuse to start.
	if (be_app != nullptr) {
		fprintf(stderr, "There can be only one application object.\n");
		fInitStatus = B_ALREADY_RUNNING;
	} else if (fSignature.compare(0, 12, "application/") != 0) {
		fInitStatus = B_BAD_VALUE;
	}
	if (error)
		*error = fInitStatus;
	if (fInitStatus != B_OK)
		return;

	be_app = this;
	be_app_messenger = BMessenger(this);
	// Hand-off comes first, and this process listens on the socket itself only if that fails.
	// be_app_messenger must be set by now, because the listener thread sends through it.
	if ((fLaunchFlags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH) {
		if (_HandOffToRunningInstance())
			exit(0);
		_StartInstanceListener();
	}
}

BApplication::~BApplication()
{
	// The order matters: windows unregister from this object as they quit, and the listener thread
	// sends through be_app_messenger, so both must be finished before the globals are cleared.
	_QuitWindows();
	delete fPulseRunner;
	fPulseRunner = nullptr;
	_StopInstanceListener();
	if (be_app == this) {
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}

thread_id
BApplication::Run()
{
	if (fRunCalled || fInitStatus != B_OK)
		return B_ERROR;
	fRunCalled = true;
	fOwnThreadLoop = true;
	fThread = find_thread(nullptr);
	fPort->SetThread(fThread);

	// The launch messages come before anything posted earlier.
	BMessage ready(B_READY_TO_RUN);
	BPrivate::deliver_message(fPort, &ready, Token(), BMessenger(), B_INFINITE_TIMEOUT, nullptr, true);
	const std::vector<std::string>& arguments = _LaunchArguments();
	if (arguments.size() > 1) {
		BMessage argv = _ArgvMessage(arguments);
		BPrivate::deliver_message(fPort, &argv, Token(), BMessenger(), B_INFINITE_TIMEOUT, nullptr,
			true);
	}

	// The lock nests, so a single Unlock may not release it. The loop has to start with the port
	// free of this thread's earlier locks.
	while (fPort->IsLockedBySelf())
		fPort->Unlock();
	_Loop();
	return fThread;
}

// Before Run this just sets a flag, and on the loop's own thread it also marks the port as
// quitting. From another thread it becomes a quit request, which goes through QuitRequested and
// can therefore be refused.
void
BApplication::Quit()
{
	if (!fRunCalled) {
		fQuitting = true;
		return;
	}
	if (find_thread(nullptr) == fThread) {
		fQuitting = true;
		fPort->SetQuitting();
		return;
	}
	// From another thread: the main thread leaves Run, and main deletes us.
	BMessage quit(B_QUIT_REQUESTED);
	BMessenger(this).SendMessage(&quit);
}

bool
BApplication::QuitRequested()
{
	// Each window is asked, last first; one refusal keeps the application.
	for (int32 i = CountWindows() - 1; i >= 0; i--) {
		BLooper* window = nullptr;
		{
			// The list lock covers the lookup alone, because a quitting window needs it to
			// unregister. Counting down keeps the remaining indexes valid: after window 2 of 0, 1
			// and 2 has gone, 1 and 0 are still in place. The size is tested again because the
			// list may have shrunk meanwhile.
			BAutolock lock(fWindowLock);
			if (i < (int32)fWindows.size())
				window = fWindows[(size_t)i].looper;
		}
		if (window == nullptr || !window->Lock())
			continue;
		if (!window->QuitRequested()) {
			window->Unlock();
			return false;
		}
		window->Quit();
	}
	return true;
}

void
BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case B_ARGV_RECEIVED: {
			int32 argc = 0;
			type_code type;
			message->GetInfo("argv", &type, &argc);
			std::vector<char*> argv;
			for (int32 i = 0; i < argc; i++) {
				const char* word = nullptr;
				message->FindString("argv", i, &word);
				argv.push_back(const_cast<char*>(word ? word : ""));
			}
			// Ends the array with a null pointer as in a C main; argc does not count it.
			argv.push_back(nullptr);
			if (argc > 0)
				ArgvReceived(argc, argv.data());
			break;
		}
		case B_REFS_RECEIVED:
			RefsReceived(message);
			break;
		case B_READY_TO_RUN:
			// ReadyToRun runs once, however often the message arrives. fReadyToRunDone is set
			// after the hook, so a SetPulseRate call inside it merely stores the rate, and the
			// runner is then made here with that rate.
			if (!fReadyToRunDone) {
				ReadyToRun();
				fReadyToRunDone = true;
				if (fPulseRate > 0 && fPulseRunner == nullptr) {
					BMessage pulse(B_PULSE);
					fPulseRunner = new BMessageRunner(BMessenger(this), &pulse, fPulseRate);
				}
			}
			break;
		case B_ABOUT_REQUESTED:
			AboutRequested();
			break;
		case B_PULSE:
			Pulse();
			break;
		case B_APP_ACTIVATED:
			AppActivated(message->FindBool("active"));
			break;
		case B_QUIT_REQUESTED: {
			bool quit = QuitRequested();
			// The reply goes out before Quit, while the loop is still working.
			if (message->IsSourceWaiting()) {
				BMessage reply(B_REPLY);
				reply.AddBool("result", quit);
				message->SendReply(&reply);
			}
			if (quit)
				Quit();
			break;
		}
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
}

void
BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

// Changes a running pulse in place, and a rate of zero or less stops it. Before ReadyToRun has
// finished the rate is just stored for DispatchMessage to use.
void
BApplication::SetPulseRate(bigtime_t rate)
{
	fPulseRate = rate;
	if (fPulseRunner) {
		if (rate > 0)
			fPulseRunner->SetInterval(rate);
		else {
			delete fPulseRunner;
			fPulseRunner = nullptr;
		}
	} else if (rate > 0 && fReadyToRunDone) {
		BMessage pulse(B_PULSE);
		fPulseRunner = new BMessageRunner(BMessenger(this), &pulse, rate);
	}
}

status_t
BApplication::GetAppInfo(app_info* info) const
{
	if (info == nullptr)
		return B_BAD_VALUE;
	return be_roster->GetAppInfo(fSignature.c_str(), info);
}

int32
BApplication::CountWindows() const
{
	BAutolock lock(fWindowLock);
	return (int32)fWindows.size();
}

BWindow*
BApplication::WindowAt(int32 index) const
{
	BAutolock lock(fWindowLock);
	if (index < 0 || index >= (int32)fWindows.size())
		return nullptr;
	return fWindows[(size_t)index].window;
}

void
BApplication::_RegisterWindow(BWindow* window, BLooper* looper)
{
	BAutolock lock(fWindowLock);
	fWindows.push_back(WindowEntry{window, looper});
}

void
BApplication::_UnregisterWindow(BWindow* window)
{
	BAutolock lock(fWindowLock);
	for (auto it = fWindows.begin(); it != fWindows.end(); ++it) {
		if (it->window == window) {
			fWindows.erase(it);
			return;
		}
	}
}

void
BApplication::_QuitWindows()
{
	for (;;) {
		BLooper* window = nullptr;
		{
			BAutolock lock(fWindowLock);
			if (fWindows.empty())
				return;
			window = fWindows.back().looper;
		}
		if (window->Lock())
			window->Quit();
		else {
			// Already on its way out; it unregisters itself.
			BAutolock lock(fWindowLock);
			// The list was unlocked in between, so the entry is removed only if it is still the
			// last one. Without this the loop could keep picking the same window.
			if (!fWindows.empty() && fWindows.back().looper == window)
				fWindows.pop_back();
		}
	}
}

bool
BApplication::_HandOffToRunningInstance()
{
	fSocketPath = _SocketPath(fSignature);
	sockaddr_un address;
	if (!_FillAddress(fSocketPath, &address))
		return false;
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	if (connect(fd, (sockaddr*)&address, sizeof(address)) != 0) {
		// A refused connection means that the socket file exists but nobody listens on it. It is
		// removed because bind in _StartInstanceListener fails on an existing path.
		bool stale = errno == ECONNREFUSED;
		close(fd);
		if (stale)
			unlink(fSocketPath.c_str());
		return false;
	}
	BMessage message = _ArgvMessage(_LaunchArguments());
	BMallocIO flat;
	bool handedOff = false;
	if (message.Flatten(&flat) == B_OK) {
		// The exchange is a four-byte size in native byte order, the flattened message, then one
		// byte 'k' back. A 300-byte message is thus sent as 4 + 300 bytes. Without the 'k' the
		// caller carries on as an instance of its own.
		uint32 size = (uint32)flat.BufferLength();
		char ack = 0;
		handedOff = _WriteAll(fd, &size, sizeof(size)) && _WriteAll(fd, flat.Buffer(), size)
			&& _ReadAll(fd, &ack, 1) && ack == 'k';
	}
	close(fd);
	return handedOff;
}

void
BApplication::_StartInstanceListener()
{
	sockaddr_un address;
	if (!_FillAddress(fSocketPath, &address))
		return;
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return;
	// On failure fListenSocket stays -1, so _StopInstanceListener will not unlink a socket file
	// that belongs to another instance.
	if (bind(fd, (sockaddr*)&address, sizeof(address)) != 0 || listen(fd, 8) != 0) {
		close(fd);
		return;
	}
	fListenSocket = fd;
	fListenThread = spawn_thread(_tListen, "instance listener", B_LOW_PRIORITY, this);
	resume_thread(fListenThread);
}

void
BApplication::_StopInstanceListener()
{
	if (fListenThread >= 0) {
		// The thread uses fListenSocket, so it must have ended before the socket is closed.
		kill_thread(fListenThread);
		status_t result;
		wait_for_thread(fListenThread, &result);
		fListenThread = -1;
	}
	if (fListenSocket >= 0) {
		close(fListenSocket);
		fListenSocket = -1;
		unlink(fSocketPath.c_str());
	}
}

status_t
BApplication::_tListen(void* data)
{
	BApplication* app = static_cast<BApplication*>(data);
	for (;;) {
		if (wait_for_fd(app->fListenSocket, POLLIN) != B_OK)
			continue;
		// The listening socket is nonblocking, so if the client has gone since the wait, accept4
		// returns an error instead of stalling the thread.
		int fd = accept4(app->fListenSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (fd < 0)
			continue;
		// Only this user's own programs may hand us their arguments.
		ucred peer;
		socklen_t length = sizeof(peer);
		uint32 size = 0;
		if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid()
			&& _ReadAll(fd, &size, sizeof(size)) && size > 0 && size <= kMaxHandOffSize) {
			std::vector<char> buffer(size);
			BMessage message;
			if (_ReadAll(fd, buffer.data(), size)
				&& message.Unflatten(buffer.data(), (ssize_t)size) == B_OK
				&& message.what == B_ARGV_RECEIVED) {
				be_app_messenger.SendMessage(&message);
				// Sent after the message is passed on, because the other process exits once it
				// reads this byte.
				_WriteAll(fd, "k", 1);
			}
		}
		close(fd);
	}
	return B_OK;
}
