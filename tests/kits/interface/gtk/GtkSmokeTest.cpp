// Smoke tests of the GTK display backend on a real X server (Xvfb, started
// by run-gtk-smoke.sh). The input comes from the X server (xdotool), the
// pixels are read back from the screen (ImageMagick's import), the
// clipboard is checked from another program (xclip).

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <cairo.h>
#include <cairo-pdf.h>
#include <gtk/gtk.h>

#include "AppDefs.h"
#include "Application.h"
#include "Clipboard.h"
#include "Entry.h"
#include "FilePanel.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "Message.h"
#include "OS.h"
#include "Path.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "PrintJob.h"
#include "Screen.h"
#include "TemporaryVolume.h"
#include "TypeConstants.h"
#include "View.h"
#include "Window.h"
#include "private/DisplayBackend.h"
#include "private/DragSession.h"

// Drives the program's windows, clipboard, drags, menus, file chooser and printing through the X
// server and checks the result from outside. Spawn starts helper programs and RunProgram collects
// their output; on top of these sit the polling helpers for pixels and window ids. Window threads
// write what they see into a Record or Inbox under its lock, and the test thread waits on it. The
// binary also plays the other program: Peer starts it again with a mode argument that main handles
// before the test framework. ApplicationEnvironment must have made the application before a test
// opens a window.
extern char** environ;

namespace {

// The first argument that makes main act as a helper program instead of running the tests. The two
// drag modes expect x, y, width and height next, and the drag source takes its URIs after those.
const char* const kOpenWindowMode = "--open-window";
const char* const kDropTargetMode = "--drop-target";
const char* const kDragSourceMode = "--drag-source";

// #pragma mark - running other programs

struct Output {
	int status = -1;  // the exit code; -1 when it did not exit by itself
	std::string out;
	std::string err;
};

// Starts argv with the extra environment ("NAME=value", or "NAME" to
// remove it), its standard input from /dev/null or a pipe; the pipes for the
// output are returned when asked for.
pid_t
Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* in,
	int* out, int* err)
{
	// The child's environment is the inherited one without the names in env, followed by the
	// entries of env that hold a '='. So "LC_ALL=C.UTF-8" replaces an inherited LC_ALL, while a
	// bare "DISPLAY" drops the variable and adds nothing. For a bare name find gives npos, and
	// substr then yields the whole string as the name.
	std::vector<std::string> environment;
	for (char** e = environ; *e != nullptr; e++) {
		std::string entry = *e;
		std::string name = entry.substr(0, entry.find('='));
		bool replaced = false;
		for (const std::string& change : env) {
			if (change.substr(0, change.find('=')) == name)
				replaced = true;
		}
		if (!replaced)
			environment.push_back(entry);
	}
	for (const std::string& change : env) {
		if (change.find('=') != std::string::npos)
			environment.push_back(change);
	}
	// These arrays point into the strings of argv and environment, so both must be complete here
	// and stay unchanged until posix_spawnp has returned. The null at the end of each array marks
	// its end for the child.
	std::vector<char*> args, envs;
	for (const std::string& arg : argv)
		args.push_back(const_cast<char*>(arg.c_str()));
	args.push_back(nullptr);
	for (const std::string& entry : environment)
		envs.push_back(const_cast<char*>(entry.c_str()));
	envs.push_back(nullptr);

	int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// With O_CLOEXEC the child loses the original pipe ends at exec, and the copies made by dup2
	// stay open. Otherwise the child would hold the write end of its own input and never see the
	// end of it. A stream that was not asked for, or whose pipe could not be made, goes to
	// /dev/null.
	if (in != nullptr && pipe2(inPipe, O_CLOEXEC) == 0)
		posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
	else
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	if (out != nullptr && pipe2(outPipe, O_CLOEXEC) == 0)
		posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
	else
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	if (err != nullptr && pipe2(errPipe, O_CLOEXEC) == 0)
		posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
	else
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid = -1;
	// posix_spawnp looks the program up in PATH and returns an error number on failure, so
	// anything but 0 becomes a pid of -1.
	if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envs.data()) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	// Hands the caller its end of a pipe and closes the child's end in this process. If the write
	// end of an output pipe stayed open here, reading it would not reach the end after the child
	// exits. Without a pipe the caller's variable is left as it was, which is why callers start
	// theirs at -1.
	auto keep = [](int* result, int fds[2], int mine, int theirs) {
		if (fds[0] < 0)
			return;
		close(fds[theirs]);
		*result = fds[mine];
	};
	// For the input this process keeps the write end (index 1); for the two outputs it keeps the
	// read end (index 0).
	if (in != nullptr)
		keep(in, inPipe, 1, 0);
	if (out != nullptr)
		keep(out, outPipe, 0, 1);
	if (err != nullptr)
		keep(err, errPipe, 0, 1);
	return pid;
}

// Runs a program to its end (killed after the timeout) and collects what
// it wrote.
Output
RunProgram(const std::vector<std::string>& argv, const std::string& input = "",
	const std::vector<std::string>& env = {}, int timeoutMs = 10000)
{
	Output output;
	int in = -1, out = -1, err = -1;
	// Empty input means no pipe: the program then reads /dev/null and meets the end of its input
	// at once.
	pid_t pid = Spawn(argv, env, input.empty() ? nullptr : &in, &out, &err);
	if (pid < 0) {
		output.err = "cannot start " + argv[0];
		return output;
	}
	if (in >= 0) {
		if (write(in, input.data(), input.size()) != (ssize_t)input.size())
			output.err = "short write";
		// Closing the write end is what tells the program that its input is complete.
		close(in);
	}
	// One deadline covers both reading the output and waiting for the exit, so the two phases
	// together share timeoutMs.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (out >= 0 || err >= 0) {
		// A stream that has ended has its descriptor set to -1, which poll skips, so the other one
		// can still be read alone. The loop ends when both are closed or the time is up.
		pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
		int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now()).count();
		if (left <= 0 || poll(fds, 2, left) <= 0)
			break;
		for (int i = 0; i < 2; i++) {
			int* fd = i == 0 ? &out : &err;
			// Any event counts, not just POLLIN: when the writer goes away poll may report only a
			// hang-up, and the read below then returns 0 and closes the stream.
			if (*fd < 0 || fds[i].revents == 0)
				continue;
			char buffer[4096];
			ssize_t got = read(*fd, buffer, sizeof(buffer));
			if (got <= 0) {
				close(*fd);
				*fd = -1;
			} else {
				(i == 0 ? output.out : output.err).append(buffer, (size_t)got);
			}
		}
	}
	if (out >= 0)
		close(out);
	if (err >= 0)
		close(err);
	int status = 0;
	// A program can close its output before it exits, so the exit is polled for separately. Past
	// the deadline it is killed and reaped, and status keeps its -1; a program ended by a signal
	// also leaves -1, because only a normal exit has a code.
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			return output;
		}
		usleep(5000);
	}
	if (WIFEXITED(status))
		output.status = WEXITSTATUS(status);
	return output;
}

void
Xdotool(const std::vector<std::string>& args)
{
	// The arguments form one chained xdotool command, so moves, sleeps and clicks in a list run in
	// order within a single process. A failure is recorded as fatal, but the assertion returns
	// just from this helper and the calling test goes on.
	std::vector<std::string> argv = {"xdotool"};
	argv.insert(argv.end(), args.begin(), args.end());
	// xdotool reads non-ASCII text in the locale's encoding.
	Output result = RunProgram(argv, "", {"LC_ALL=C.UTF-8"});
	ASSERT_EQ(result.status, 0) << "xdotool failed: " << result.err;
}

// The colour of a pixel of the X screen.
bool
ScreenPixel(int x, int y, rgb_color* color)
{
	// The 4 given to mkstemps is the length of ".png", which stays behind the random part. The
	// call creates the file to reserve its name, and import then writes the screenshot over it.
	char path[] = "/tmp/quillbrook-gtk-smoke-XXXXXX.png";
	int fd = mkstemps(path, 4);
	if (fd < 0)
		return false;
	close(fd);
	// /usr/local/bin may hold stand-ins of ImageMagick's tools.
	Output result = RunProgram({"/usr/bin/import", "-window", "root", path});
	bool ok = false;
	if (result.status == 0) {
		cairo_surface_t* image = cairo_image_surface_create_from_png(path);
		if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS
			&& x < cairo_image_surface_get_width(image) && y < cairo_image_surface_get_height(image)) {
			// Cairo wants a flush before the pixel memory is read directly. Rows are found by the
			// stride, as they may be longer than the width times 4 bytes.
			cairo_surface_flush(image);
			const uint8* row = cairo_image_surface_get_data(image)
				+ (size_t)y * cairo_image_surface_get_stride(image);
			uint32 pixel;
			// A pixel is a 32-bit value in the machine's byte order with red in bits 16 to 23,
			// green in 8 to 15 and blue in 0 to 7. For example 0xffc80000 gives (200, 0, 0), which
			// is kRed.
			memcpy(&pixel, row + (size_t)x * 4, 4);
			*color = rgb_color{(uint8)(pixel >> 16), (uint8)(pixel >> 8), (uint8)pixel, 255};
			ok = true;
		}
		cairo_surface_destroy(image);
	}
	unlink(path);
	return ok;
}

bool
SameColor(rgb_color a, rgb_color b)
{
	// Each channel may differ by up to 2, and alpha is not compared. (198, 2, 0) still matches
	// (200, 0, 0), but (197, 0, 0) does not.
	return abs(a.red - b.red) <= 2 && abs(a.green - b.green) <= 2 && abs(a.blue - b.blue) <= 2;
}

std::string
Describe(rgb_color c)
{
	char text[64];
	snprintf(text, sizeof(text), "(%d, %d, %d)", c.red, c.green, c.blue);
	return text;
}

// Polls until the screen shows the colour at the point.
bool
WaitForScreenColor(int x, int y, rgb_color wanted, rgb_color* seen, int timeoutMs = 5000)
{
	// The screen is read at least once, whatever the time-out. Each try takes a full screenshot,
	// and seen keeps the last pixel read so that a failing test can print it.
	bigtime_t end = system_time() + timeoutMs * 1000LL;
	do {
		if (ScreenPixel(x, y, seen) && SameColor(*seen, wanted))
			return true;
		snooze(20000);
	} while (system_time() < end);
	return false;
}

// Reads a line of a child's output (without the newline); false on time-out
// or at the end.
bool
ReadLine(int fd, std::string* line, int timeoutMs = 5000)
{
	// The deadline is for the whole line, not for each byte. On failure the line holds what had
	// arrived before it, which may be nothing.
	line->clear();
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (true) {
		int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now()).count();
		pollfd poller = {fd, POLLIN, 0};
		if (left <= 0 || poll(&poller, 1, left) <= 0)
			return false;
		// Reading byte by byte leaves everything after the newline in the pipe for the next call;
		// a larger read would swallow the start of the following line.
		char c;
		if (read(fd, &c, 1) != 1)
			return false;
		if (c == '\n')
			return true;
		line->push_back(c);
	}
}

// Another program on the same display: a plain GTK window of this test
// binary (see the peer modes at the end), which says "READY" once mapped.
class Peer {
public:
	Peer(const std::vector<std::string>& args)
	{
		// /proc/self/exe starts the running test binary again, wherever it lies and whatever the
		// working folder is. Its standard output is the one stream piped back, since the protocol
		// with a peer is made of lines printed there.
		std::vector<std::string> argv = {"/proc/self/exe"};
		argv.insert(argv.end(), args.begin(), args.end());
		fPid = Spawn(argv, {}, nullptr, &fOut, nullptr);
	}

	~Peer()
	{
		if (fPid > 0) {
			// A peer that has already quit stays a zombie until this waitpid, so its pid cannot
			// have passed to another process and the signal hits nothing else.
			kill(fPid, SIGTERM);
			waitpid(fPid, nullptr, 0);
		}
		if (fOut >= 0)
			close(fOut);
	}

	// Takes the "READY" line out of the pipe, so it has to come before NextLine, which would
	// otherwise return that line as the result. It fails when the peer could not be started, ended
	// early or printed something else first.
	bool WaitUntilReady()
	{
		std::string line;
		return fPid > 0 && ReadLine(fOut, &line) && line == "READY";
	}

	std::string NextLine(int timeoutMs = 5000)
	{
		// After a time-out or the end of the output this is the partial line, or an empty string,
		// which then fails the comparison in the test.
		std::string line;
		ReadLine(fOut, &line, timeoutMs);
		return line;
	}

private:
	pid_t fPid = -1;
	int fOut = -1;
};

// Presses at from, moves there in small steps and releases at to, all
// through the X server.
void
DragWithPointer(BPoint from, BPoint to)
{
	// The whole drag is one xdotool command, so no process start falls between press and release.
	// The pauses and intermediate moves give both sides motion events while the button is down;
	// GTK does not begin a drag from a press alone.
	std::vector<std::string> args = {"mousemove", std::to_string((int)from.x),
		std::to_string((int)from.y), "sleep", "0.05", "mousedown", "1"};
	const int kSteps = 12;
	for (int i = 1; i <= kSteps; i++) {
		// Each point is computed from the start, so rounding does not add up. From (150, 500) to
		// (600, 520), step 1 is (187.5, 501.67), sent as 187 and 501, and step 12 is exactly the
		// target.
		BPoint at = from + BPoint((to.x - from.x) * i / kSteps, (to.y - from.y) * i / kSteps);
		args.insert(args.end(), {"sleep", "0.04", "mousemove", std::to_string((int)at.x),
			std::to_string((int)at.y)});
	}
	args.insert(args.end(), {"sleep", "0.1", "mouseup", "1"});
	Xdotool(args);
}

std::string
FileURI(const std::string& path)
{
	// The conversion escapes what a URI may not hold: a space in "note one.txt" becomes "%20". It
	// needs an absolute path; on failure the result is an empty string.
	gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
	std::string result = uri != nullptr ? uri : "";
	g_free(uri);
	return result;
}

void
WriteFile(const std::string& path, const char* text)
{
	FILE* file = fopen(path.c_str(), "w");
	// Like the assertion in Xdotool, this one ends the helper and not the test that called it.
	ASSERT_NE(file, nullptr) << path;
	fputs(text, file);
	fclose(file);
}

// The X window of a title, polled for (xdotool's --sync waits in half
// seconds).
std::string
FindXWindow(const char* title, const std::string& except = "", int timeoutMs = 5000)
{
	// xdotool treats the name as a regular expression, so the anchors keep "Print" from also
	// finding a title that merely contains it. A title with special characters would have to be
	// escaped.
	std::string pattern = std::string("^") + title + "$";
	bigtime_t end = system_time() + timeoutMs * 1000LL;
	do {
		Output found = RunProgram({"xdotool", "search", "--onlyvisible", "--name", pattern});
		// Walks the ids, one per line. With "123\n456\n" and except "123" it returns "456".
		// Passing the previous dialog's id this way keeps a test from picking that window up again
		// while it is still closing under the same title. A last line without a newline ends the
		// loop by setting start to npos.
		for (size_t start = 0; found.status == 0 && start < found.out.size();) {
			size_t end = found.out.find('\n', start);
			std::string id = found.out.substr(start, end - start);
			if (!id.empty() && id != except)
				return id;
			start = end == std::string::npos ? end : end + 1;
		}
		snooze(20000);
	} while (system_time() < end);
	return std::string();
}

bool
FileStartsWith(const std::string& path, const char* start)
{
	FILE* file = fopen(path.c_str(), "r");
	if (file == nullptr)
		return false;
	// The start to compare may be at most 16 bytes long, the size of this buffer. A file that is
	// missing or still too short gives false, so callers can poll while it is being written.
	char buffer[16] = {};
	size_t length = strlen(start);
	bool same = fread(buffer, 1, length, file) == length && memcmp(buffer, start, length) == 0;
	fclose(file);
	return same;
}

// What a dialog of the backend answered.
template<typename Result>
struct Answer {
	// Carries one answer from the thread that runs the callback to the test thread. The callback
	// keeps a pointer to this object, so the object must outlive the dialog. The answered flag is
	// not reset, hence a new Answer for each dialog.
	std::mutex lock;
	std::condition_variable done;
	bool answered = false;
	// Tests read this without the lock, which is in order only after Wait has returned true.
	Result result;

	std::function<void(const Result&)> Callback()
	{
		return [this](const Result& result) {
			{
				std::lock_guard<std::mutex> guard(lock);
				this->result = result;
				answered = true;
			}
			done.notify_all();
		};
	}

	bool Wait(int timeoutMs = 5000)
	{
		// Because the flag is checked, an answer that came before the wait is not missed. After a
		// time-out Wait can be called again, as the printing tests do with 300 ms between clicks.
		std::unique_lock<std::mutex> guard(lock);
		return done.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return answered; });
	}
};

// #pragma mark - what the windows saw

struct Record {
	// Guards the fields below, which window threads write while the test thread reads. Tests keep
	// the Record on their stack and the views and windows hold bare pointers to it, so the window
	// is closed before the test function ends.
	std::mutex lock;
	std::condition_variable changed;
	std::vector<BPoint> downs;
	std::string typed;
	std::vector<int32> keyModifiers;
	int32 shortcuts = 0;
	int32 ups = 0;
	std::vector<std::string> droppedPaths;
	std::string droppedText;
	int32 drops = 0;
	int32 dragHovers = 0;
	std::vector<BPoint> moves;
	std::vector<float> wheel;  // "be:wheel_delta_y" of each wheel event
	std::vector<BPoint> resizes;  // width, height
	bool activated = false;

	// Runs f with the lock held, then wakes the waiters after releasing it, so they do not wake up
	// just to block. f must not call Change or WaitFor itself, as the mutex is not recursive.
	template<typename F>
	void Change(F f)
	{
		{
			std::lock_guard<std::mutex> guard(lock);
			f();
		}
		changed.notify_all();
	}

	// The predicate runs with the lock held and so reads the fields directly. Locking inside it
	// would deadlock. The result is the predicate's last value, so a change made just at the
	// time-out still counts.
	template<typename P>
	bool WaitFor(P predicate, int timeoutMs = 5000)
	{
		std::unique_lock<std::mutex> guard(lock);
		return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), predicate);
	}
};

// Plain fills that differ by far more than SameColor's tolerance, so a single pixel tells which
// view is shown and in which state.
const rgb_color kRed = {200, 0, 0, 255};
const rgb_color kGreen = {0, 160, 0, 255};
const rgb_color kBlue = {0, 0, 180, 255};

// A stand-in for a button: red, green once pressed.
class PressView : public BView {
public:
	PressView(BRect frame, Record* record)
		: BView(frame, "press", B_FOLLOW_ALL, B_WILL_DRAW),
		  fRecord(record)
	{
		SetViewColor(kRed);
	}

	void MouseDown(BPoint where) override
	{
		// The colour is changed and a redraw asked for before the press is recorded. The test can
		// thus follow one click twice, as a pixel on the screen and as a point in the view.
		SetViewColor(kGreen);
		Invalidate();
		fRecord->Change([&] { fRecord->downs.push_back(where); });
	}

private:
	Record* fRecord;
};

class KeyView : public BView {
public:
	KeyView(BRect frame, Record* record)
		: BView(frame, "keys", B_FOLLOW_ALL, B_WILL_DRAW),
		  fRecord(record)
	{
		SetViewColor(kBlue);
	}

	// Takes the focus as soon as there is a window, since key events go to the window's focus
	// view.
	void AttachedToWindow() override { MakeFocus(true); }

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		// The key bytes do not tell which modifiers were down, so they are read from the message
		// being dispatched. They stay 0 if there is no such message or it lacks the field.
		int32 modifiers = 0;
		if (BMessage* message = Window()->CurrentMessage())
			message->FindInt32("modifiers", &modifiers);
		fRecord->Change([&] {
			// One call adds one entry to keyModifiers but may add several bytes to typed: "é" is
			// two bytes and one entry.
			fRecord->typed.append(bytes, (size_t)numBytes);
			fRecord->keyModifiers.push_back(modifiers);
		});
	}

private:
	Record* fRecord;
};

// Starts a drag of its message on a press.
class DragView : public BView {
public:
	DragView(BRect frame, Record* record, const BMessage& message)
		: BView(frame, "drag", B_FOLLOW_ALL, B_WILL_DRAW),
		  fRecord(record),
		  fMessage(message)
	{
		SetViewColor(kRed);
	}

	void MouseDown(BPoint where) override
	{
		// As the program's lists do: the release comes back here.
		SetMouseEventMask(B_POINTER_EVENTS);
		// The drag gets a copy, which leaves fMessage as it was given for another press.
		BMessage message(fMessage);
		DragMessage(&message, BRect(where.x - 8, where.y - 8, where.x + 8, where.y + 8));
	}

	void MouseUp(BPoint) override
	{
		fRecord->Change([&] { fRecord->ups++; });
	}

private:
	Record* fRecord;
	BMessage fMessage;
};

// Takes what is dropped on it.
class DropView : public BView {
public:
	DropView(BRect frame, Record* record)
		: BView(frame, "drop", B_FOLLOW_ALL, B_WILL_DRAW),
		  fRecord(record)
	{
		SetViewColor(kGreen);
	}

	void MouseMoved(BPoint, uint32, const BMessage* dragMessage) override
	{
		// The message is null for moves without a drag, so dragHovers counts just the moves made
		// while something is being dragged over the view.
		if (dragMessage != nullptr)
			fRecord->Change([&] { fRecord->dragHovers++; });
	}

	void MessageReceived(BMessage* message) override
	{
		if (!message->WasDropped()) {
			BView::MessageReceived(message);
			return;
		}
		// All of a drop is stored under one hold of the lock, so a test that sees drops reach 1
		// also sees its paths and text. The refs are read by index until FindRef fails; a ref that
		// has no path is stored as "?" to keep the count and order visible.
		fRecord->Change([&] {
			entry_ref ref;
			for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
				fRecord->droppedPaths.push_back(BPath(&ref).Path() ? BPath(&ref).Path() : "?");
			const void* data;
			ssize_t size;
			if (message->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
				fRecord->droppedText.assign(static_cast<const char*>(data), (size_t)size);
			fRecord->drops++;
		});
	}

private:
	Record* fRecord;
};

const uint32 kShortcutMessage = 'shrt';

class TestWindow : public BWindow {
public:
	TestWindow(BRect frame, const char* title, Record* record)
		: BWindow(frame, title, B_TITLED_WINDOW, B_NOT_ZOOMABLE),
		  fRecord(record)
	{
	}

	// Looks at messages on their way to the handlers. Every one of them, marked or not, is still
	// passed on to BWindow at the end, so recording does not change how the window behaves.
	void DispatchMessage(BMessage* message, BHandler* handler) override
	{
		// The kit reports its own changes too, marked.
		if (message->GetBool("be:kit", false)) {
		} else if (message->what == B_MOUSE_WHEEL_CHANGED) {
			float delta = message->GetFloat("be:wheel_delta_y", 0);
			fRecord->Change([&] { fRecord->wheel.push_back(delta); });
		} else if (message->what == B_WINDOW_MOVED) {
			BPoint where = message->FindPoint("where");
			fRecord->Change([&] { fRecord->moves.push_back(where); });
		} else if (message->what == B_WINDOW_RESIZED) {
			// A missing size shows up as -1, which no real window size would match.
			BPoint size(message->GetFloat("width", -1), message->GetFloat("height", -1));
			fRecord->Change([&] { fRecord->resizes.push_back(size); });
		}
		BWindow::DispatchMessage(message, handler);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kShortcutMessage) {
			// The shortcut arrives as an ordinary message to the window, so a count here shows
			// that the key was taken as a command and not as text.
			fRecord->Change([&] { fRecord->shortcuts++; });
			return;
		}
		BWindow::MessageReceived(message);
	}

	void WindowActivated(bool active) override
	{
		fRecord->Change([&] { fRecord->activated = active; });
		BWindow::WindowActivated(active);
	}

private:
	Record* fRecord;
};

void
CloseWindow(BWindow* window)
{
	// Quit is called with the lock held, and there is no Unlock after it because the window must
	// not be touched any more. If the lock cannot be had, nothing is done.
	if (window->Lock())
		window->Quit();
}

// #pragma mark - the application

// The application is made and run on a thread of its own (the thread that
// makes it holds its lock until it runs).
class ApplicationEnvironment : public testing::Environment {
public:
	void SetUp() override
	{
		// A display setting inherited from the shell, such as headless, would keep the tests from
		// reaching the X server.
		unsetenv("QUILLBROOK_DISPLAY");
		// Starts at 0, so the acquire below blocks until _Run has constructed the application.
		// Without the wait a test could open a window before there is one.
		fReady = create_sem(0, "smoke application ready");
		fThread = spawn_thread(_Run, "smoke application", B_NORMAL_PRIORITY, this);
		resume_thread(fThread);
		acquire_sem(fReady);
	}

	void TearDown() override
	{
		// The quit message ends Run on the application's thread, which then deletes the
		// application. The semaphore goes last, once that thread has ended and can no longer use
		// it.
		BMessage quit(B_QUIT_REQUESTED);
		be_app_messenger.SendMessage(&quit);
		status_t result;
		wait_for_thread(fThread, &result);
		delete_sem(fReady);
	}

private:
	static status_t _Run(void* data)
	{
		ApplicationEnvironment* self = static_cast<ApplicationEnvironment*>(data);
		BApplication* app
			= new BApplication("application/x-vnd.quillbrook-gtk-smoke", B_MULTIPLE_LAUNCH, nullptr);
		// Has to come before Run, which does not return until the application quits; SetUp would
		// otherwise wait for ever.
		release_sem(self->fReady);
		app->Run();
		delete app;
		return B_OK;
	}

	sem_id fReady = -1;
	thread_id fThread = -1;
};

// #pragma mark - tests

TEST(GtkSmoke, ClickThroughTheXServerChangesTheWindowsPixels)
{
	Record record;
	// Both edges of a BRect belong to it, so this window is 200 by 100 pixels. The view fills it
	// from (0, 0), and a click at screen point (150, 140) is (50, 40) in the view.
	TestWindow* window = new TestWindow(BRect(100, 100, 299, 199), "Smoke click", &record);
	window->AddChild(new PressView(window->Bounds(), &record));
	window->Show();

	rgb_color seen;
	// Waiting for red first makes sure the window is on the screen and drawn; a click sent earlier
	// could miss it.
	ASSERT_TRUE(WaitForScreenColor(150, 150, kRed, &seen)) << "before the click: " << Describe(seen);
	Xdotool({"mousemove", "150", "140", "click", "1"});
	ASSERT_TRUE(WaitForScreenColor(150, 150, kGreen, &seen)) << "after the click: " << Describe(seen);
	// The press landed where the pointer was, in the view's coordinates.
	ASSERT_TRUE(record.WaitFor([&] { return !record.downs.empty(); }));
	EXPECT_EQ(record.downs[0], BPoint(50, 40));
	// Outside the window the screen is not ours.
	ASSERT_TRUE(ScreenPixel(350, 150, &seen));
	EXPECT_FALSE(SameColor(seen, kGreen));
	// The wheel: button 5 scrolls down, 4 up.
	Xdotool({"click", "5", "click", "4"});
	ASSERT_TRUE(record.WaitFor([&] { return record.wheel.size() == 2; }));
	// The vector keeps the order of arrival: button 5 gives 1, then button 4 gives -1.
	EXPECT_EQ(record.wheel, (std::vector<float>{1, -1}));
	// The screen is the X server's.
	EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), BRect(0, 0, 1023, 767));

	CloseWindow(window);
}

TEST(GtkSmoke, TypedTextArrivesAsUTF8AndCtrlLettersAsCommandShortcuts)
{
	Record record;
	TestWindow* window = new TestWindow(BRect(400, 100, 599, 199), "Smoke keys", &record);
	window->AddChild(new KeyView(window->Bounds(), &record));
	// The shortcut is registered with the command key, while the test presses Ctrl: the backend
	// has to map one to the other.
	window->AddShortcut('k', B_COMMAND_KEY, new BMessage(kShortcutMessage));
	window->Show();

	rgb_color seen;
	ASSERT_TRUE(WaitForScreenColor(450, 150, kBlue, &seen)) << Describe(seen);
	// Keys go to the window under the pointer when no one has the focus.
	Xdotool({"mousemove", "450", "150"});
	// Typing starts only after the window has reported its activation, since keys sent earlier
	// would go elsewhere.
	ASSERT_TRUE(record.WaitFor([&] { return record.activated; })) << "the window never got the focus";
	Xdotool({"type", "--delay", "30", "Ab é"});
	const std::string expected = "Ab \xc3\xa9";
	ASSERT_TRUE(record.WaitFor([&] { return record.typed == expected; }))
		<< "typed: \"" << record.typed << "\"";
	{
		std::lock_guard<std::mutex> guard(record.lock);
		// Five bytes, but four keys: "A", "b", space and "é". The first needs Shift and the second
		// does not, which the two checks below look at.
		ASSERT_EQ(record.keyModifiers.size(), 4u);
		EXPECT_NE(record.keyModifiers[0] & B_SHIFT_KEY, 0);
		EXPECT_EQ(record.keyModifiers[1] & B_SHIFT_KEY, 0);
	}

	Xdotool({"key", "ctrl+k"});
	EXPECT_TRUE(record.WaitFor([&] { return record.shortcuts == 1; }));
	Xdotool({"key", "Left", "BackSpace", "Return"});
	// Left arrives as 0x1c, BackSpace as 0x08 and Return as a newline. The comparison covers the
	// whole text typed so far, so it also shows that Ctrl+K left no character behind.
	const std::string navigation = expected + "\x1c\x08\n";
	EXPECT_TRUE(record.WaitFor([&] { return record.typed == navigation; }))
		<< "typed: \"" << record.typed << "\"";

	CloseWindow(window);
}

TEST(GtkSmoke, TheClipboardReachesOtherPrograms)
{
	// A window starts the display, which links the clipboard to the desktop.
	Record record;
	TestWindow* window = new TestWindow(BRect(100, 300, 199, 349), "Smoke clipboard", &record);
	window->Show();

	const std::string ours = "from Quillbrook \xe2\x9c\x93";
	ASSERT_TRUE(be_clipboard->Lock());
	// Clear, fill and Commit happen under one lock, so the new content is handed over as a whole.
	be_clipboard->Clear();
	be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, ours.data(), (ssize_t)ours.size());
	EXPECT_EQ(be_clipboard->Commit(), B_OK);
	be_clipboard->Unlock();

	Output read;
	bigtime_t end = system_time() + 5000000;
	// Other programs may see the new content a little later, so xclip is asked again until it
	// matches. The comma expression sleeps only when another try will follow, and its value of
	// true keeps the loop going.
	do {
		read = RunProgram({"xclip", "-o", "-selection", "clipboard"}, "", {"LC_ALL=C.UTF-8"});
	} while (read.out != ours && system_time() < end && (snooze(20000), true));
	EXPECT_EQ(read.out, ours) << read.err;

	// xclip keeps serving the selection in the foreground with -quiet.
	int in = -1;
	// Under X the owner of a selection has to stay alive to answer requests for it, so this xclip
	// runs beside the test and is stopped below. RunProgram would wait for its end.
	pid_t xclip = Spawn({"xclip", "-quiet", "-i", "-selection", "clipboard"}, {}, &in, nullptr,
		nullptr);
	ASSERT_GT(xclip, 0);
	const std::string theirs = "from xclip 123";
	ASSERT_EQ(write(in, theirs.data(), theirs.size()), (ssize_t)theirs.size());
	// xclip reads its input to the end before it offers the text, so the pipe must be closed
	// before the polling starts.
	close(in);
	std::string pasted;
	end = system_time() + 5000000;
	while (pasted != theirs && system_time() < end) {
		ASSERT_TRUE(be_clipboard->Lock());
		const void* data;
		ssize_t size;
		// The pointer leads into the clipboard's own message, so the bytes are copied before the
		// lock is released. Locking anew for each try lets the clipboard change in between.
		if (be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
			pasted.assign(static_cast<const char*>(data), (size_t)size);
		be_clipboard->Unlock();
		if (pasted != theirs)
			snooze(20000);
	}
	kill(xclip, SIGTERM);
	waitpid(xclip, nullptr, 0);
	EXPECT_EQ(pasted, theirs);

	CloseWindow(window);
}

TEST(GtkSmoke, DraggedFilesAndTextReachOtherProgramsAsRealPathsAndPlainText)
{
	TemporaryVolume volume;
	ASSERT_EQ(mkdir((volume.Root() + "/home").c_str(), 0755), 0);
	WriteFile(volume.Real("/boot/home/note one.txt"), "hello");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path("/boot/home/note one.txt", &ref), B_OK);

	// One message carries a file as a ref and the other plain text. The file is named by its
	// "/boot" path here, but the other program must get the URI of the real file, with the space
	// escaped.
	BMessage files(B_SIMPLE_DATA);
	files.AddInt32("be:actions", (int32)B_COPY_TARGET);
	files.AddRef("refs", &ref);
	BMessage text(B_SIMPLE_DATA);
	const char* words = "dragged words";
	text.AddData("text/plain", B_MIME_TYPE, words, (ssize_t)strlen(words));
	const struct {
		const BMessage* message;
		std::string expected;
	} kCases[] = {
		{&files, "URIS:" + FileURI(volume.Real("/boot/home/note one.txt"))},
		{&text, std::string("TEXT:") + words},
	};
	for (const auto& drag : kCases) {
		SCOPED_TRACE(drag.expected);
		// Each case has its own record, window and peer, so counts and output lines start afresh.
		Record record;
		TestWindow* window = new TestWindow(BRect(100, 450, 249, 549), "Smoke drag out", &record);
		window->AddChild(new DragView(window->Bounds(), &record, *drag.message));
		window->Show();
		rgb_color seen;
		ASSERT_TRUE(WaitForScreenColor(150, 500, kRed, &seen)) << Describe(seen);
		// The peer covers x 500 to 699 and y 450 to 599, which puts the drop point (600, 520)
		// inside it and away from the source window.
		Peer target({kDropTargetMode, "500", "450", "200", "150"});
		ASSERT_TRUE(target.WaitUntilReady());

		DragWithPointer(BPoint(150, 500), BPoint(600, 520));
		EXPECT_EQ(target.NextLine(), drag.expected);
		// The source hears the release, and the drag is over.
		EXPECT_TRUE(record.WaitFor([&] { return record.ups == 1; }));
		// The end of the drag may come slightly after the release reaches the view, so it is
		// polled for before being checked.
		bigtime_t end = system_time() + 2000000;
		while (BPrivate::is_dragging() && system_time() < end)
			snooze(10000);
		EXPECT_FALSE(BPrivate::is_dragging());
		CloseWindow(window);
	}
}

TEST(GtkSmoke, DragsBetweenTheProgramsWindowsStayTheKits)
{
	TemporaryVolume volume;
	ASSERT_EQ(mkdir((volume.Root() + "/home").c_str(), 0755), 0);
	WriteFile(volume.Real("/boot/home/mail"), "x");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path("/boot/home/mail", &ref), B_OK);
	BMessage files(B_SIMPLE_DATA);
	files.AddRef("refs", &ref);

	// Two records keep the sides apart: the drop and the hovers belong to the target, the release
	// to the source.
	Record from, to;
	TestWindow* source = new TestWindow(BRect(100, 450, 249, 549), "Smoke drag from", &from);
	source->AddChild(new DragView(source->Bounds(), &from, files));
	source->Show();
	// Side by side, so the pointer never leaves the program.
	TestWindow* target = new TestWindow(BRect(250, 450, 399, 549), "Smoke drag to", &to);
	target->AddChild(new DropView(target->Bounds(), &to));
	target->Show();
	rgb_color seen;
	ASSERT_TRUE(WaitForScreenColor(150, 500, kRed, &seen)) << Describe(seen);
	ASSERT_TRUE(WaitForScreenColor(300, 500, kGreen, &seen)) << Describe(seen);

	DragWithPointer(BPoint(150, 500), BPoint(320, 510));
	EXPECT_TRUE(to.WaitFor([&] { return to.drops == 1; }));
	{
		std::lock_guard<std::mutex> guard(to.lock);
		EXPECT_GT(to.dragHovers, 0);
		// Within the program the ref is passed on as it is, so the path is still the "/boot" one
		// and not a real path of the host.
		EXPECT_EQ(to.droppedPaths, std::vector<std::string>{"/boot/home/mail"});
	}
	EXPECT_TRUE(from.WaitFor([&] { return from.ups == 1; }));
	EXPECT_FALSE(BPrivate::is_dragging());
	CloseWindow(target);
	CloseWindow(source);
}

TEST(GtkSmoke, FilesDroppedFromOtherProgramsArriveAsRefs)
{
	TemporaryVolume volume;
	ASSERT_EQ(mkdir((volume.Root() + "/home").c_str(), 0755), 0);
	std::string inside = volume.Real("/boot/home/inside.txt");
	// Root() with a suffix names a file beside the volume's folder, not within it. That is why it
	// needs its own unlink at the end.
	std::string outside = volume.Root() + "-outside.txt";
	WriteFile(inside, "in");
	WriteFile(outside, "out");

	Record record;
	TestWindow* window = new TestWindow(BRect(100, 450, 249, 549), "Smoke drop in", &record);
	window->AddChild(new DropView(window->Bounds(), &record));
	window->Show();
	rgb_color seen;
	ASSERT_TRUE(WaitForScreenColor(150, 500, kGreen, &seen)) << Describe(seen);
	Peer source({kDragSourceMode, "500", "450", "200", "150", FileURI(inside), FileURI(outside)});
	ASSERT_TRUE(source.WaitUntilReady());

	DragWithPointer(BPoint(600, 520), BPoint(150, 500));
	EXPECT_TRUE(record.WaitFor([&] { return record.drops == 1; }));
	{
		std::lock_guard<std::mutex> guard(record.lock);
		// Inside the volume a file is a "/boot" path; outside it is its real one.
		std::vector<std::string> expected = {"/boot/home/inside.txt", outside};
		// The order is compared too: the refs must come in the order in which the source offered
		// its URIs.
		EXPECT_EQ(record.droppedPaths, expected);
	}
	// Printed when the source's drag ends, so this shows that the other program was told about the
	// drop being over.
	EXPECT_EQ(source.NextLine(), "END");
	CloseWindow(window);
	unlink(outside.c_str());
}

TEST(GtkSmoke, MovesAndResizesOnTheServerReachTheWindowButNotTheKitsOwn)
{
	Record record;
	TestWindow* window = new TestWindow(BRect(600, 300, 699, 379), "Smoke move", &record);
	window->AddChild(new PressView(window->Bounds(), &record));
	window->Show();
	std::string id = FindXWindow("Smoke move");
	ASSERT_FALSE(id.empty());

	// The kit's own move lands on the screen and is not reported back.
	ASSERT_TRUE(window->Lock());
	window->MoveTo(620, 320);
	window->Unlock();
	rgb_color seen;
	// The window is 100 by 80 pixels, so after the move to (620, 320) its last pixel is (719,
	// 399). Both corners red means that position and size are right on the screen.
	ASSERT_TRUE(WaitForScreenColor(620, 320, kRed, &seen)) << Describe(seen);
	ASSERT_TRUE(WaitForScreenColor(719, 399, kRed, &seen)) << Describe(seen);
	// Leaves time for an unwanted report to arrive; checking at once could pass merely because it
	// was still on its way.
	snooze(100000);
	{
		std::lock_guard<std::mutex> guard(record.lock);
		// The streamed text is evaluated only on failure, when there is at least one move, so
		// moves[0] exists there.
		EXPECT_TRUE(record.moves.empty()) << record.moves[0].x << ", " << record.moves[0].y;
	}

	// Someone else moves and resizes it.
	Xdotool({"windowmove", id, "700", "330"});
	ASSERT_TRUE(record.WaitFor([&] { return !record.moves.empty(); }));
	Xdotool({"windowsize", id, "150", "90"});
	ASSERT_TRUE(record.WaitFor([&] { return !record.resizes.empty(); }));
	{
		std::lock_guard<std::mutex> guard(record.lock);
		// The last entry is compared because one change on the server may be reported in several
		// steps.
		EXPECT_EQ(record.moves.back(), BPoint(700, 330));
		// Width is right minus left, one less than the number of pixels: 150 by 90 pixels are
		// reported as 149 by 89. With the corner at (700, 330) the frame below ends at (849, 419).
		EXPECT_EQ(record.resizes.back(), BPoint(149, 89));
	}
	ASSERT_TRUE(window->Lock());
	BRect frame = window->Frame();
	window->Unlock();
	EXPECT_EQ(frame, BRect(700, 330, 849, 419));
	// The kit draws the new size.
	EXPECT_TRUE(WaitForScreenColor(845, 415, kRed, &seen)) << Describe(seen);
	CloseWindow(window);
}

TEST(GtkSmoke, APopUpMenuShowsWhereAskedAndTakesAClick)
{
	BPopUpMenu* menu = new BPopUpMenu("smoke", false, false);
	menu->AddItem(new BMenuItem("First", nullptr));
	menu->AddItem(new BMenuItem("Second", nullptr));
	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
	std::string chosen;
	// Go from a thread that holds no window, as the program's workers do.
	std::thread go([&] {
		// Go blocks until the menu is closed, so it needs its own thread while the test thread
		// clicks. The label is copied into a string under the lock, before finished is set.
		BMenuItem* item = menu->Go(BPoint(300, 500), false, true);
		std::lock_guard<std::mutex> guard(lock);
		chosen = item != nullptr ? item->Label() : "(none)";
		finished = true;
		done.notify_all();
	});
	// The screen is black where nothing is shown.
	rgb_color seen = {0, 0, 0, 255};
	bigtime_t end = system_time() + 5000000;
	// Waits for a pixel just inside the expected corner to stop being black. It also ends when the
	// screen cannot be read, in which case the check below sees the last pixel read.
	while (ScreenPixel(304, 504, &seen) && SameColor(seen, rgb_color{0, 0, 0, 255})
		&& system_time() < end)
		snooze(20000);
	EXPECT_FALSE(SameColor(seen, rgb_color{0, 0, 0, 255})) << "the menu did not show";
	// Nothing of the menu lies above or left of the point it was asked for.
	ASSERT_TRUE(ScreenPixel(298, 498, &seen));
	EXPECT_TRUE(SameColor(seen, rgb_color{0, 0, 0, 255})) << Describe(seen);

	Xdotool({"mousemove", "310", "506", "sleep", "0.1", "click", "1"});
	std::unique_lock<std::mutex> guard(lock);
	// If the click did not close the menu, Escape and a click elsewhere try to, so that a failure
	// here does not leave a menu open for later tests. The lock is released meanwhile, because the
	// menu's thread needs it to report its end.
	if (!done.wait_for(guard, std::chrono::seconds(5), [&] { return finished; })) {
		guard.unlock();
		Xdotool({"key", "Escape"});
		Xdotool({"mousemove", "900", "700", "click", "1"});
		guard.lock();
		done.wait_for(guard, std::chrono::seconds(5), [&] { return finished; });
	}
	bool ended = finished;
	guard.unlock();
	if (!ended) {
		// Go never returned: leave it rather than wait for ever.
		go.detach();
		FAIL() << "the menu never closed";
	}
	go.join();
	EXPECT_EQ(chosen, "First");
	// Only after the join, because the other thread works with the menu and its items until then.
	delete menu;
}

TEST(GtkSmoke, TheFileChooserAnswersWithRealPathsOrCancels)
{
	TemporaryVolume volume;
	std::string folder = volume.Root();
	WriteFile(folder + "/pick.txt", "pick me");
	BPrivate::DisplayBackend* backend = BPrivate::display_backend();

	{
		// Enter takes the proposed name.
		Answer<BPrivate::FileChooserResult> answer;
		BPrivate::FileChooserRequest request;
		// In save mode the dialog proposes saveName inside folder, and the answer must be the two
		// joined. The file need not exist.
		request.mode = BPrivate::FileChooserRequest::kSave;
		request.title = "Smoke save";
		request.folder = folder;
		request.saveName = "draft.eml";
		ASSERT_EQ(backend->ShowFileChooser(request, answer.Callback()), B_OK);
		std::string id = FindXWindow("Smoke save");
		ASSERT_FALSE(id.empty());
		// A window can be listed before it takes keys, so the dialog gets a moment before it is
		// focused and typed into. The other dialogs below do the same.
		snooze(200000);
		Xdotool({"windowfocus", "--sync", id, "key", "Return"});
		ASSERT_TRUE(answer.Wait());
		EXPECT_FALSE(answer.result.cancelled);
		EXPECT_EQ(answer.result.paths, std::vector<std::string>{folder + "/draft.eml"});
	}
	{
		// The location typed in.
		Answer<BPrivate::FileChooserResult> answer;
		BPrivate::FileChooserRequest request;
		request.title = "Smoke open";
		request.folder = folder;
		request.multiple = true;
		ASSERT_EQ(backend->ShowFileChooser(request, answer.Callback()), B_OK);
		std::string id = FindXWindow("Smoke open");
		ASSERT_FALSE(id.empty());
		snooze(200000);
		// Ctrl+L opens the location entry of GTK's chooser. A name typed there is taken relative
		// to the folder shown, so "pick.txt" must come back as a full path.
		Xdotool({"windowfocus", "--sync", id, "key", "ctrl+l", "sleep", "0.2", "type", "pick.txt"});
		Xdotool({"sleep", "0.2", "key", "Return"});
		ASSERT_TRUE(answer.Wait());
		EXPECT_FALSE(answer.result.cancelled);
		EXPECT_EQ(answer.result.paths, std::vector<std::string>{folder + "/pick.txt"});
	}
	{
		Answer<BPrivate::FileChooserResult> answer;
		BPrivate::FileChooserRequest request;
		request.title = "Smoke cancel";
		request.folder = folder;
		ASSERT_EQ(backend->ShowFileChooser(request, answer.Callback()), B_OK);
		std::string id = FindXWindow("Smoke cancel");
		ASSERT_FALSE(id.empty());
		snooze(200000);
		Xdotool({"windowfocus", "--sync", id, "key", "Escape"});
		ASSERT_TRUE(answer.Wait());
		EXPECT_TRUE(answer.result.cancelled);
		// A cancelled dialog has to leave no paths behind, not just set the flag.
		EXPECT_TRUE(answer.result.paths.empty());
	}
}

TEST(GtkSmoke, ThePrintDialogPrintsAPdfToTheChosenPrinterOrCancels)
{
	BPrivate::DisplayBackend* backend = BPrivate::display_backend();
	BPrivate::PrintDialogRequest request;
	request.jobName = "Smoke print";
	// The id of the previous print dialog. All of them have the title "Print", so FindXWindow is
	// told to skip the old one.
	std::string first;
	{
		Answer<BPrivate::PrintDialogResult> answer;
		ASSERT_EQ(backend->ShowPrintDialog(request, answer.Callback()), B_OK);
		first = FindXWindow("Print");
		ASSERT_FALSE(first.empty());
		snooze(300000);
		Xdotool({"windowfocus", "--sync", first, "key", "Escape"});
		ASSERT_TRUE(answer.Wait());
		EXPECT_TRUE(answer.result.cancelled);
		// After a cancelled dialog there is no job for a file to belong to, so sending one must be
		// refused.
		EXPECT_EQ(backend->SendPrintFile("/nonexistent.pdf"), B_BAD_VALUE);
	}
	{
		// The only printer of the test run is the file: output.pdf in the
		// working folder.
		char folder[4096];
		ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
		std::string output = std::string(folder) + "/output.pdf";
		// Removes a result of an earlier run, which would otherwise satisfy the check for "%PDF"
		// before anything is printed.
		unlink(output.c_str());
		Answer<BPrivate::PrintDialogResult> answer;
		ASSERT_EQ(backend->ShowPrintDialog(request, answer.Callback()), B_OK);
		std::string id = FindXWindow("Print", first);
		ASSERT_FALSE(id.empty());
		snooze(300000);
		// A click on the printer's row (the first one, once it is listed)
		// chooses it.
		for (int i = 0; i < 10 && !answer.Wait(300); i++) {
			RunProgram({"xdotool", "mousemove", "--window", id, "80", "86", "click", "1", "sleep",
				"0.1", "key", "Return"});
		}
		ASSERT_TRUE(answer.Wait());
		ASSERT_FALSE(answer.result.cancelled);
		EXPECT_GT(answer.result.paperRect.Width(), 500);
		EXPECT_TRUE(answer.result.paperRect.Contains(answer.result.printableRect));

		// The caller draws the document and the backend only sends it. The paper's size is given
		// to cairo in points, 1/72 inch, so the square below starts one inch from the left and top
		// edges.
		cairo_surface_t* pdf = cairo_pdf_surface_create(answer.result.outputPath.c_str(),
			answer.result.paperRect.Width(), answer.result.paperRect.Height());
		cairo_t* cr = cairo_create(pdf);
		cairo_rectangle(cr, 72, 72, 100, 100);
		cairo_fill(cr);
		cairo_destroy(cr);
		// Destroying the surface finishes the PDF and writes its end, so this must happen before
		// the file is sent.
		cairo_surface_destroy(pdf);
		ASSERT_EQ(backend->SendPrintFile(answer.result.outputPath), B_OK);
		bigtime_t end = system_time() + 5000000;
		while (!FileStartsWith(output, "%PDF") && system_time() < end)
			snooze(20000);
		EXPECT_TRUE(FileStartsWith(output, "%PDF"));
		// The backend's own file goes once it is printed.
		end = system_time() + 2000000;
		while (access(answer.result.outputPath.c_str(), F_OK) == 0 && system_time() < end)
			snooze(20000);
		EXPECT_NE(access(answer.result.outputPath.c_str(), F_OK), 0);
		unlink(output.c_str());
		first = id;
	}
	{
		// The next dialog offers the printer chosen last: Enter prints.
		Answer<BPrivate::PrintDialogResult> answer;
		ASSERT_EQ(backend->ShowPrintDialog(request, answer.Callback()), B_OK);
		std::string id = FindXWindow("Print", first);
		ASSERT_FALSE(id.empty());
		snooze(300000);
		// Return alone is enough here, as no row is clicked: if the last printer were not
		// preselected, the dialog would have nothing to print to.
		for (int i = 0; i < 10 && !answer.Wait(300); i++)
			RunProgram({"xdotool", "windowfocus", "--sync", id, "key", "Return"});
		ASSERT_TRUE(answer.Wait());
		EXPECT_FALSE(answer.result.cancelled);
		// This file is not sent to the printer, so the test removes it itself.
		unlink(answer.result.outputPath.c_str());
	}
}

// #pragma mark - menu bars and file panels

namespace {

const uint32 kSmokeOpen = 'sopn';
const uint32 kSmokeClose = 'sclo';

// The messages a window got, for a test thread to wait on.
struct Inbox {
	// Guards the messages, which the window's thread adds and the test thread reads.
	std::mutex lock;
	std::condition_variable changed;
	std::vector<BMessage> messages;

	bool WaitForCount(size_t count, int timeoutMs = 5000)
	{
		// Waits for at least this many messages since the window was made. The list is not emptied
		// in between, so a test passes the running total: 1 after the first dialog, 3 after the
		// second.
		std::unique_lock<std::mutex> guard(lock);
		return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
			[&] { return messages.size() >= count; });
	}

	std::vector<uint32> Whats()
	{
		// Copies the codes out under the lock, so the comparison in the test works on a list that
		// no longer changes.
		std::lock_guard<std::mutex> guard(lock);
		std::vector<uint32> whats;
		for (const BMessage& message : messages)
			whats.push_back(message.what);
		return whats;
	}
};

class InboxWindow : public BWindow {
public:
	InboxWindow(BRect frame, const char* title, Inbox* inbox)
		: BWindow(frame, title, B_TITLED_WINDOW, 0),
		  fInbox(inbox)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kSmokeOpen:
			case kSmokeClose:
			case B_REFS_RECEIVED:
			case B_CANCEL:
				{
					// A copy is stored, since the message itself belongs to the dispatch. The lock
					// ends with the inner block, before the waiters are woken, and the messages
					// collected here are not passed on to BWindow.
					std::lock_guard<std::mutex> guard(fInbox->lock);
					fInbox->messages.push_back(*message);
				}
				fInbox->changed.notify_all();
				return;
		}
		BWindow::MessageReceived(message);
	}

private:
	Inbox* fInbox;
};

// A rect of a view on the screen, read with its window locked.
BRect
ScreenRect(BView* view, BRect rect)
{
	BRect screen;
	// The conversion uses the window's position, which may change on its thread, hence the lock.
	// If the view has no window or it cannot be locked, the rect is returned as constructed.
	if (view->LockLooper()) {
		screen = view->ConvertToScreen(rect);
		view->UnlockLooper();
	}
	return screen;
}

}  // namespace

TEST(GtkSmoke, AMenuBarOpensAndChoosesWithRealClicks)
{
	Inbox inbox;
	InboxWindow* window = new InboxWindow(BRect(100, 420, 399, 569), "Smoke menus", &inbox);
	BMenuBar* bar = new BMenuBar(BRect(0, 0, 299, 19), "MenuBar");
	BMenu* menu = new BMenu("SmokeFile");
	menu->AddItem(new BMenuItem("Open", new BMessage(kSmokeOpen)));
	menu->AddItem(new BMenuItem("Close", new BMessage(kSmokeClose)));
	bar->AddItem(menu);
	window->AddChild(bar);
	window->Show();
	ASSERT_FALSE(FindXWindow("Smoke menus").empty());

	// The bar is drawn: its grey right of the title.
	BRect title = ScreenRect(bar, bar->ItemAt(0)->Frame());
	rgb_color seen;
	const rgb_color kMenuGrey = {216, 216, 216, 255};
	// 40 pixels right of the title no text is drawn, so the plain grey of the bar can be compared.
	ASSERT_TRUE(WaitForScreenColor((int)title.right + 40, (int)title.top + 6, kMenuGrey, &seen))
		<< Describe(seen);
	Xdotool({"mousemove", std::to_string((int)title.left + 6), std::to_string((int)title.top + 8),
		"sleep", "0.05", "click", "1"});
	// The open menu is a window of its own, titled with the name of the menu.
	ASSERT_FALSE(FindXWindow("SmokeFile").empty()) << "the menu did not open";

	// The menu opened under its title; click its second item.
	BRect item;
	// Seeing the grey below the title means that the menu has been drawn, not only mapped, so its
	// items have their places.
	ASSERT_TRUE(WaitForScreenColor((int)title.left + 4, (int)title.bottom + 6, kMenuGrey, &seen))
		<< Describe(seen);
	// The menu belongs to a window only while it is open. That window's lock, not the one of the
	// bar's window, is needed to read the item's position.
	BWindow* menuWindow = menu->Window();
	ASSERT_NE(menuWindow, nullptr);
	ASSERT_TRUE(menuWindow->Lock());
	item = menu->ConvertToScreen(menu->ItemAt(1)->Frame());
	menuWindow->Unlock();
	EXPECT_GT(item.top, title.bottom);
	// Clicks at half the item's height, 20 pixels from its left edge, to stay clear of the
	// borders. Index 1 is "Close", so kSmokeClose must arrive.
	Xdotool({"mousemove", std::to_string((int)item.left + 20),
		std::to_string((int)(item.top + item.bottom) / 2), "sleep", "0.1", "click", "1"});
	ASSERT_TRUE(inbox.WaitForCount(1)) << "nothing was chosen";
	EXPECT_EQ(inbox.Whats(), std::vector<uint32>{kSmokeClose});
	// The message may arrive before the menu is taken down, so its window is polled for
	// separately.
	bigtime_t end = system_time() + 3000000;
	while (menu->Window() != nullptr && system_time() < end)
		snooze(20000);
	EXPECT_EQ(menu->Window(), nullptr) << "the menu stayed open";

	CloseWindow(window);
}

TEST(GtkSmoke, AFilePanelShowsTheDesktopsChooserAndReportsEveryClose)
{
	TemporaryVolume volume;
	mkdir(volume.Real("/boot/home").c_str(), 0755);
	mkdir(volume.Real("/boot/home/mail").c_str(), 0755);
	WriteFile(volume.Real("/boot/home/mail/letter.eml"), "Subject: hi\n\nbody\n");
	Inbox inbox;
	InboxWindow* window = new InboxWindow(BRect(500, 420, 699, 519), "Smoke panel", &inbox);
	window->Show();
	ASSERT_FALSE(FindXWindow("Smoke panel").empty());

	// The panel sends its answers to this window, whose MessageReceived puts them into the inbox.
	BMessenger target(window);
	entry_ref mail;
	ASSERT_EQ(get_ref_for_path("/boot/home/mail", &mail), B_OK);
	BFilePanel panel(B_OPEN_PANEL, &target, &mail, B_FILE_NODE, false);
	panel.Window()->SetTitle("Smoke attachments");
	panel.SetButtonLabel(B_DEFAULT_BUTTON, "Select");

	// Escape on the desktop's chooser closes it: B_CANCEL alone.
	panel.Show();
	std::string first = FindXWindow("Smoke attachments");
	ASSERT_FALSE(first.empty()) << "the chooser did not show";
	snooze(200000);
	Xdotool({"windowfocus", "--sync", first, "key", "Escape"});
	ASSERT_TRUE(inbox.WaitForCount(1));
	EXPECT_EQ(inbox.Whats(), std::vector<uint32>{B_CANCEL});
	EXPECT_FALSE(panel.IsShowing());

	// A file typed in: its ref in the volume's form, then B_CANCEL.
	panel.Show();
	// The panel is shown again under the same title, so the id of the closed chooser is left out.
	std::string second = FindXWindow("Smoke attachments", first);
	ASSERT_FALSE(second.empty());
	snooze(200000);
	Xdotool({"windowfocus", "--sync", second, "key", "ctrl+l", "sleep", "0.2", "type",
		"letter.eml"});
	Xdotool({"sleep", "0.2", "key", "Return"});
	ASSERT_TRUE(inbox.WaitForCount(3));
	// The first B_CANCEL is from the chooser closed with Escape. A choice adds the refs and then
	// one more B_CANCEL for the close, in that order.
	EXPECT_EQ(inbox.Whats(), (std::vector<uint32>{B_CANCEL, B_REFS_RECEIVED, B_CANCEL}));
	entry_ref ref;
	{
		std::lock_guard<std::mutex> guard(inbox.lock);
		ASSERT_EQ(inbox.messages[1].FindRef("refs", &ref), B_OK);
	}
	EXPECT_STREQ(BPath(&ref).Path(), "/boot/home/mail/letter.eml");

	CloseWindow(window);
}

TEST(GtkSmoke, APrintJobPrintsItsPagesToThePrinterChosenInTheDialog)
{
	// Two pages of a view, printed as the text view prints.
	class PageView : public BView {
	public:
		PageView(BRect frame) : BView(frame, "pages", B_FOLLOW_NONE, B_WILL_DRAW) {}
		void Draw(BRect) override
		{
			// The second text lies 1000 units below the first, so each of the two page rects used
			// below contains exactly one of them.
			DrawString("First printed page", BPoint(10, 20));
			DrawString("Second printed page", BPoint(10, 1020));
		}
	};
	unsetenv("QUILLBROOK_PRINT_TO_FILE");
	char folder[4096];
	ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
	std::string output = std::string(folder) + "/output.pdf";
	unlink(output.c_str());
	BWindow* window = new BWindow(BRect(100, 100, 299, 199), "Smoke pages", B_TITLED_WINDOW, 0);
	PageView* view = new PageView(BRect(0, 0, 199, 99));
	window->AddChild(view);
	window->Show();

	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
	status_t configured = B_ERROR;
	// ConfigJob waits for the dialog to be answered, so the job runs on its own thread while the
	// test thread works the dialog.
	std::thread printer([&] {
		BPrintJob job("Smoke pages");
		configured = job.ConfigJob();
		// The window stays locked from BeginJob to CommitJob because the view is drawn in between.
		// When the dialog gives no B_OK, the job is skipped but finished is still set, so the test
		// does not wait in vain.
		if (configured == B_OK && window->Lock()) {
			job.BeginJob();
			for (int32 page = 0; page < 2; page++) {
				// Page 0 covers y 0 to 999 and page 1 covers 1000 to 1999. The text at y 1020
				// therefore lands on the second page, 20 units from its top.
				job.DrawView(view, BRect(0, page * 1000, 400, page * 1000 + 999), BPoint(0, 0));
				job.SpoolPage();
			}
			job.CommitJob();
			window->Unlock();
		}
		std::lock_guard<std::mutex> guard(lock);
		finished = true;
		done.notify_all();
	});
	std::string id = FindXWindow("Print");
	bool answered = false;
	if (!id.empty()) {
		snooze(300000);
		for (int i = 0; i < 10 && !answered; i++) {
			RunProgram({"xdotool", "mousemove", "--window", id, "80", "86", "click", "1", "sleep",
				"0.1", "key", "Return"});
			// The lock is held just for the wait and not while xdotool runs, so the printing
			// thread can report its end.
			std::unique_lock<std::mutex> guard(lock);
			answered = done.wait_for(guard, std::chrono::milliseconds(300), [&] { return finished; });
		}
	}
	// The job may still be spooling after the last click, so it gets another five seconds before
	// the test gives up.
	if (!answered) {
		std::unique_lock<std::mutex> guard(lock);
		answered = done.wait_for(guard, std::chrono::seconds(5), [&] { return finished; });
	}
	if (!answered) {
		printer.detach();
		FAIL() << "the print job never ended";
	}
	// After the join, configured can be read without the lock.
	printer.join();
	ASSERT_EQ(configured, B_OK);
	bigtime_t end = system_time() + 5000000;
	while (!FileStartsWith(output, "%PDF") && system_time() < end)
		snooze(20000);
	ASSERT_TRUE(FileStartsWith(output, "%PDF"));
	// The header appears as soon as the file is begun, so this gives the rest of it time to be
	// written before the tools parse it.
	snooze(200000);
	Output info = RunProgram({"pdfinfo", output});
	EXPECT_NE(info.out.find("Pages:"), std::string::npos) << info.out;
	EXPECT_NE(info.out.find(" 2\n"), std::string::npos) << info.out;
	Output text = RunProgram({"pdftotext", output, "-"});
	EXPECT_NE(text.out.find("First printed page"), std::string::npos) << text.out;
	EXPECT_NE(text.out.find("Second printed page"), std::string::npos) << text.out;
	unlink(output.c_str());
	CloseWindow(window);
}

TEST(GtkSmoke, WithoutADisplayTheProgramSaysSoAndFails)
{
	// The names without a '=' make Spawn remove these variables, so the child finds neither an X
	// nor a Wayland display and no setting that would allow running without one.
	Output result = RunProgram({"/proc/self/exe", kOpenWindowMode}, "",
		{"DISPLAY", "WAYLAND_DISPLAY", "QUILLBROOK_DISPLAY"});
	EXPECT_NE(result.status, 0);
	// RunProgram gives -1 when the child hung until it was killed or died from a signal. This
	// tells a crash apart from the orderly failure that is wanted.
	EXPECT_NE(result.status, -1) << "it did not end by itself";
	EXPECT_NE(result.err.find("Quillbrook: cannot open a display (DISPLAY is not set)."),
		std::string::npos) << result.err;
	EXPECT_NE(result.err.find("Set QUILLBROOK_DISPLAY=headless to run without one."),
		std::string::npos) << result.err;
}

// The program's first window, as a program without a display would open it.
int
OpenWindow()
{
	BApplication app("application/x-vnd.quillbrook-gtk-smoke-child", B_MULTIPLE_LAUNCH, nullptr);
	BWindow* window = new BWindow(BRect(10, 10, 109, 109), "Nowhere", B_TITLED_WINDOW, 0);
	window->Show();
	CloseWindow(window);
	// Reaching this line means that the window could be opened without a display, and the exit
	// code of 0 then fails the test.
	return 0;
}

// #pragma mark - the other program

GtkWidget*
PeerWindow(char** geometry)
{
	// Makes the window but does not show it: the caller first connects its drag signals and then
	// shows it, so nothing can arrive before the handlers are there. The geometry is four numbers
	// as text: x, y, width and height.
	gtk_init(nullptr, nullptr);
	GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
	gtk_window_move(GTK_WINDOW(window), atoi(geometry[0]), atoi(geometry[1]));
	gtk_window_set_default_size(GTK_WINDOW(window), atoi(geometry[2]), atoi(geometry[3]));
	// The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. This
	// works only without captures, so the handlers in these peers use none.
	g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
		// Mapped is not yet drawn: give the server a moment before the test drives it.
		g_timeout_add(100, [](gpointer) -> gboolean {
			printf("READY\n");
			// Standard output is a pipe here and therefore buffered in blocks; without the flush
			// the line would stay in this process and the test would time out.
			fflush(stdout);
			return G_SOURCE_REMOVE;
		}, nullptr);
		return FALSE;
	}), nullptr);
	// A peer that is not used goes away by itself.
	g_timeout_add_seconds(20, [](gpointer) -> gboolean {
		exit(2);
	}, nullptr);
	return window;
}

// Prints what is dropped on it ("URIS:" and the URIs, or "TEXT:" and the
// text) and quits.
int
DropTarget(char** geometry)
{
	GtkWidget* window = PeerWindow(geometry);
	// With GTK_DEST_DEFAULT_ALL GTK itself answers the motion, asks for the data on a drop and
	// finishes the drag, so the one handler below is enough.
	gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, nullptr, 0,
		(GdkDragAction)(GDK_ACTION_COPY | GDK_ACTION_MOVE));
	GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
	// The numbers 1 and 2 come back as info in the handler and tell whether URIs or text were
	// delivered.
	gtk_target_list_add_uri_targets(targets, 1);
	gtk_target_list_add_text_targets(targets, 2);
	gtk_drag_dest_set_target_list(window, targets);
	g_signal_connect(window, "drag-data-received",
		G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint info,
						guint, gpointer) {
			if (info == 1) {
				gchar** uris = gtk_selection_data_get_uris(data);
				printf("URIS:");
				// The list may be null when the data holds no URIs. Several URIs are printed on
				// one line with a space between them, as the test reads a single line.
				for (gchar** uri = uris; uri != nullptr && *uri != nullptr; uri++)
					printf("%s%s", uri == uris ? "" : " ", *uri);
				g_strfreev(uris);
			} else {
				guchar* text = gtk_selection_data_get_text(data);
				printf("TEXT:%s", text != nullptr ? (const char*)text : "");
				g_free(text);
			}
			printf("\n");
			fflush(stdout);
			// Quitting is put off by 200 ms so the main loop can still finish the drop with the
			// source after this handler returns.
			g_timeout_add(200, [](gpointer) -> gboolean {
				gtk_main_quit();
				return G_SOURCE_REMOVE;
			}, nullptr);
		}),
		nullptr);
	gtk_widget_show_all(window);
	gtk_main();
	return 0;
}

// Offers the URIs as a drag started on it; prints "END" when it is over.
int
DragSource(char** geometry, int count, char** uris)
{
	// Static because the handler below may not capture anything. The pointers lead into argv,
	// which lasts as long as the process, and the null at the end is required by
	// gtk_selection_data_set_uris.
	static std::vector<gchar*> offered;
	for (int i = 0; i < count; i++)
		offered.push_back(uris[i]);
	offered.push_back(nullptr);
	GtkWidget* window = PeerWindow(geometry);
	// A press of button 1 followed by movement starts the drag, with copying as the one action
	// offered.
	gtk_drag_source_set(window, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
	gtk_drag_source_add_uri_targets(window);
	g_signal_connect(window, "drag-data-get",
		G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
						gpointer) { gtk_selection_data_set_uris(data, offered.data()); }),
		nullptr);
	g_signal_connect(window, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) {
		printf("END\n");
		fflush(stdout);
		gtk_main_quit();
	}), nullptr);
	gtk_widget_show_all(window);
	gtk_main();
	return 0;
}

}  // namespace

int
main(int argc, char** argv)
{
	// The helper modes come first, before the test framework sees the arguments and before the
	// check for a display. The run without a display depends on that order, as it must fail in the
	// kit and not at the check below.
	if (argc > 1 && strcmp(argv[1], kOpenWindowMode) == 0)
		return OpenWindow();
	// Six arguments are the program, the mode and the four numbers of the geometry, which start at
	// argv[2].
	if (argc == 6 && strcmp(argv[1], kDropTargetMode) == 0)
		return DropTarget(argv + 2);
	// At least one URI must follow the geometry. With eight arguments, count is 2 and the URIs are
	// argv[6] and argv[7].
	if (argc > 6 && strcmp(argv[1], kDragSourceMode) == 0)
		return DragSource(argv + 2, argc - 6, argv + 6);
	testing::InitGoogleTest(&argc, argv);
	if (getenv("DISPLAY") == nullptr) {
		fprintf(stderr, "The GTK smoke tests need an X display; run them with run-gtk-smoke.sh.\n");
		// Differs from the 1 returned below, so whoever starts the tests can tell a missing
		// display from a missing home.
		return 77;
	}
	// Whatever the tests leave (the printed file) goes with the home of the run.
	if (const char* home = getenv("HOME"); home == nullptr || chdir(home) != 0) {
		fprintf(stderr, "no home to work in\n");
		return 1;
	}
	// The framework takes ownership of the environment, and calls SetUp before the first test and
	// TearDown after the last.
	testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
	return RUN_ALL_TESTS();
}
