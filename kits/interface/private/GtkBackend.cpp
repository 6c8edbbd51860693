// The desktop's display backend on GTK 3. One thread of ours owns every GTK
// call: it acquires GLib's default main context before anything else (so
// that work queued from other threads always runs there), starts GTK and
// runs its main loop. The kit's calls come from any thread; they queue their
// work there with _RunOnGtk and return at once.
//
// GTK checks nothing about threads itself: the kit's entry points
// (GtkNativeWindow's methods and the DisplayBackend calls) touch no GTK
// object directly, and everything they queue, as well as every signal
// handler, runs on the GTK thread.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "Bitmap.h"
#include "Cursor.h"
#include "Entry.h"
#include "OS.h"
#include "Path.h"
#include "TypeConstants.h"
#include "Volume.h"
#include "private/CursorAccess.h"
#include "private/DisplayBackend.h"
#include "private/DragSession.h"
#include "private/Painter.h"
#include "private/PixelFormats.h"
#include "private/ScreenPrivate.h"

// GTK and Xlib last: Xlib defines macros (None, Status, Bool) that must not
// reach the kit's headers.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace BPrivate {

namespace {

class GtkBackend;
// The one backend, set by create_desktop_backend before the GTK thread starts. Queued work and the
// static signal handlers reach the backend through it, because GTK hands the handlers only the
// WindowState of their window.
GtkBackend* sGtk = nullptr;

// The panel grey, shown where the kit has not drawn yet.
const double kPanelGrey = 216 / 255.0;

// Drag and drop target ids.
enum {
	// GTK passes these ids back as "info" when another program asks for the data of a drag, and
	// _OnDragDataGet picks the format by them. They matter only on the offering side: _DropMessage
	// ignores the id and tries the formats on the data itself.
	kTargetURIs = 1,
	kTargetText = 2,
};

// How long a move or resize the kit asked for may take before the desktop's
// own answer counts as the user's change.
const bigtime_t kRequestPatience = 1000000;

// (any thread) Queues fn for the GTK thread, in order with the other work.
void
_RunOnGtk(std::function<void()> fn)
{
	// The function is copied to the heap because it outlives the caller's frame. GLib calls the
	// second lambda when it removes the source, which frees the copy after its single run. Callers
	// must therefore capture by value whatever the work needs.
	typedef std::function<void()> Work;
	// GLib runs sources of equal priority in the order they were added, so a window's Build runs
	// before the calls queued after it and its Destroy after them. Work queued from the GTK thread
	// itself also waits for the loop; it does not run inside the call.
	g_idle_add_full(
		G_PRIORITY_DEFAULT,
		[](gpointer data) -> gboolean {
			(*static_cast<Work*>(data))();
			// Removing the source after one run makes this a one-shot; returning G_SOURCE_CONTINUE
			// would repeat the same work forever.
			return G_SOURCE_REMOVE;
		},
		new Work(std::move(fn)), [](gpointer data) { delete static_cast<Work*>(data); });
}

std::string
_UTF8(gunichar c)
{
	// g_unichar_to_utf8 writes at most six bytes and adds no terminating NUL, so the string has to
	// be built from the returned length.
	char buffer[8];
	int length = g_unichar_to_utf8(c, buffer);
	return std::string(buffer, length);
}

// The length of the UTF-8 character that starts at text.
size_t
_CharLength(const char* text)
{
	// The lead byte tells the length: 0xc3 in "é" gives 2, 0xe2 in "€" gives 3, and 0xf0 or more
	// gives 4. ASCII and stray continuation bytes count as one, so a caller stepping through text
	// moves forward each time.
	uint8 first = (uint8)text[0];
	size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
	size_t i = 1;
	// Stops at a NUL, so that a character cut short at the end of the string does not carry the
	// caller past the terminator. The bytes 0xe2 0x82 followed by NUL give 2 although the lead
	// byte promises 3.
	while (i < length && text[i] != '\0')
		i++;
	return i;
}

uint32
_ButtonBit(guint button)
{
	// GDK numbers the middle button 2 and the right one 3, while the kit calls the right one
	// secondary and the middle one tertiary, hence the crossed order. Other buttons give 0, which
	// makes _OnButton drop the event.
	switch (button) {
		case 1:
			return B_PRIMARY_MOUSE_BUTTON;
		case 2:
			return B_TERTIARY_MOUSE_BUTTON;
		case 3:
			return B_SECONDARY_MOUSE_BUTTON;
	}
	return 0;
}

uint32
_ButtonsHeld(guint state)
{
	// GDK's state describes the moment before its event. For a press or release the button
	// concerned is therefore not yet accounted for here, and _OnButton adds or removes it
	// afterwards.
	uint32 buttons = 0;
	if (state & GDK_BUTTON1_MASK)
		buttons |= B_PRIMARY_MOUSE_BUTTON;
	if (state & GDK_BUTTON2_MASK)
		buttons |= B_TERTIARY_MOUSE_BUTTON;
	if (state & GDK_BUTTON3_MASK)
		buttons |= B_SECONDARY_MOUSE_BUTTON;
	return buttons;
}

guint
_FirstGdkButton(uint32 buttons)
{
	// GTK's drag wants a single button, so with several held the primary wins, then the secondary,
	// then the tertiary. With none of the three it answers 1, since a button number has to be
	// given.
	if (buttons & B_PRIMARY_MOUSE_BUTTON)
		return 1;
	if (buttons & B_SECONDARY_MOUSE_BUTTON)
		return 3;
	if (buttons & B_TERTIARY_MOUSE_BUTTON)
		return 2;
	return 1;
}

std::string
_Byte(int byte)
{
	return std::string(1, (char)byte);
}

// The kit's character for keys that have no printable one; "key" becomes
// the function key's code for F1..F12, Print, Scroll Lock and Pause.
std::string
_SpecialKey(guint keyval, int32* key)
{
	// The caller fills "key" with the hardware code first; only the function-key cases replace it.
	// Keypad keys appear here under their navigation names. With Num Lock on they arrive as other
	// keyvals (digits), match nothing here and are treated as typed characters.
	switch (keyval) {
		case GDK_KEY_Left:
		case GDK_KEY_KP_Left:
			return _Byte(B_LEFT_ARROW);
		case GDK_KEY_Right:
		case GDK_KEY_KP_Right:
			return _Byte(B_RIGHT_ARROW);
		case GDK_KEY_Up:
		case GDK_KEY_KP_Up:
			return _Byte(B_UP_ARROW);
		case GDK_KEY_Down:
		case GDK_KEY_KP_Down:
			return _Byte(B_DOWN_ARROW);
		case GDK_KEY_Home:
		case GDK_KEY_KP_Home:
			return _Byte(B_HOME);
		case GDK_KEY_End:
		case GDK_KEY_KP_End:
			return _Byte(B_END);
		case GDK_KEY_Page_Up:
		case GDK_KEY_KP_Page_Up:
			return _Byte(B_PAGE_UP);
		case GDK_KEY_Page_Down:
		case GDK_KEY_KP_Page_Down:
			return _Byte(B_PAGE_DOWN);
		case GDK_KEY_Insert:
		case GDK_KEY_KP_Insert:
			return _Byte(B_INSERT);
		case GDK_KEY_Delete:
		case GDK_KEY_KP_Delete:
			return _Byte(B_DELETE);
		case GDK_KEY_BackSpace:
			return _Byte(B_BACKSPACE);
		case GDK_KEY_Tab:
		case GDK_KEY_ISO_Left_Tab:
		case GDK_KEY_KP_Tab:
			return _Byte(B_TAB);
		case GDK_KEY_Return:
		case GDK_KEY_KP_Enter:
		case GDK_KEY_ISO_Enter:
			return _Byte(B_ENTER);
		case GDK_KEY_Escape:
			return _Byte(B_ESCAPE);
		case GDK_KEY_Print:
			*key = B_PRINT_KEY;
			return _Byte(B_FUNCTION_KEY);
		case GDK_KEY_Scroll_Lock:
			*key = B_SCROLL_KEY;
			return _Byte(B_FUNCTION_KEY);
		case GDK_KEY_Pause:
			*key = B_PAUSE_KEY;
			return _Byte(B_FUNCTION_KEY);
	}
	// Both sides number F1 to F12 in a row, so the distance from F1 carries over: F5 is GDK_KEY_F1
	// + 4 and becomes B_F1_KEY + 4.
	if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) {
		*key = B_F1_KEY + (int32)(keyval - GDK_KEY_F1);
		return _Byte(B_FUNCTION_KEY);
	}
	// An empty string tells _Key that this is no special key, so that it goes on to the input
	// method or the key's Unicode value.
	return std::string();
}

// The modifier key a keyval is: its left or right bit, and the GDK mask it
// holds; 0 for other keys.
uint32
_ModifierSide(guint keyval, guint* mask)
{
	// The names cross over on purpose: Control acts as the kit's command key, Alt as its control
	// key and Super as its option key. _Modifiers pairs the same masks with the same bits, and the
	// two tables must be changed together.
	switch (keyval) {
		case GDK_KEY_Shift_L:
			*mask = GDK_SHIFT_MASK;
			return B_LEFT_SHIFT_KEY;
		case GDK_KEY_Shift_R:
			*mask = GDK_SHIFT_MASK;
			return B_RIGHT_SHIFT_KEY;
		case GDK_KEY_Control_L:
			*mask = GDK_CONTROL_MASK;
			return B_LEFT_COMMAND_KEY;
		case GDK_KEY_Control_R:
			*mask = GDK_CONTROL_MASK;
			return B_RIGHT_COMMAND_KEY;
		case GDK_KEY_Alt_L:
		case GDK_KEY_Meta_L:
			*mask = GDK_MOD1_MASK;
			return B_LEFT_CONTROL_KEY;
		case GDK_KEY_Alt_R:
		case GDK_KEY_Meta_R:
			*mask = GDK_MOD1_MASK;
			return B_RIGHT_CONTROL_KEY;
		case GDK_KEY_Super_L:
		case GDK_KEY_Hyper_L:
			*mask = GDK_MOD4_MASK;
			return B_LEFT_OPTION_KEY;
		case GDK_KEY_Super_R:
		case GDK_KEY_Hyper_R:
			*mask = GDK_MOD4_MASK;
			return B_RIGHT_OPTION_KEY;
	}
	*mask = 0;
	return 0;
}

const char*
_CursorName(BCursorID id)
{
	// The names are the CSS cursor names that gdk_cursor_new_from_name understands. A custom
	// cursor has no name and ends at "default", but ApplyCursor builds those from their bitmap and
	// does not ask for one.
	switch (id) {
		case B_CURSOR_ID_SYSTEM_DEFAULT:
			return "default";
		case B_CURSOR_ID_CONTEXT_MENU:
			return "context-menu";
		case B_CURSOR_ID_COPY:
			return "copy";
		case B_CURSOR_ID_CREATE_LINK:
			return "alias";
		case B_CURSOR_ID_CROSS_HAIR:
			return "crosshair";
		case B_CURSOR_ID_FOLLOW_LINK:
			return "pointer";
		case B_CURSOR_ID_GRAB:
			return "grab";
		case B_CURSOR_ID_GRABBING:
			return "grabbing";
		case B_CURSOR_ID_HELP:
			return "help";
		case B_CURSOR_ID_I_BEAM:
			return "text";
		case B_CURSOR_ID_I_BEAM_HORIZONTAL:
			return "vertical-text";
		case B_CURSOR_ID_MOVE:
			return "move";
		case B_CURSOR_ID_NO_CURSOR:
			return "none";
		case B_CURSOR_ID_NOT_ALLOWED:
			return "not-allowed";
		case B_CURSOR_ID_PROGRESS:
			return "progress";
		case B_CURSOR_ID_RESIZE_NORTH:
			return "n-resize";
		case B_CURSOR_ID_RESIZE_EAST:
			return "e-resize";
		case B_CURSOR_ID_RESIZE_SOUTH:
			return "s-resize";
		case B_CURSOR_ID_RESIZE_WEST:
			return "w-resize";
		case B_CURSOR_ID_RESIZE_NORTH_EAST:
			return "ne-resize";
		case B_CURSOR_ID_RESIZE_NORTH_WEST:
			return "nw-resize";
		case B_CURSOR_ID_RESIZE_SOUTH_EAST:
			return "se-resize";
		case B_CURSOR_ID_RESIZE_SOUTH_WEST:
			return "sw-resize";
		case B_CURSOR_ID_RESIZE_NORTH_SOUTH:
			return "ns-resize";
		case B_CURSOR_ID_RESIZE_EAST_WEST:
			return "ew-resize";
		case B_CURSOR_ID_RESIZE_NORTH_EAST_SOUTH_WEST:
			return "nesw-resize";
		case B_CURSOR_ID_RESIZE_NORTH_WEST_SOUTH_EAST:
			return "nwse-resize";
		case B_CURSOR_ID_ZOOM_IN:
			return "zoom-in";
		case B_CURSOR_ID_ZOOM_OUT:
			return "zoom-out";
		case B_CURSOR_ID_CUSTOM:
			break;
	}
	return "default";
}

// (any thread) A premultiplied ARGB32 surface of a bitmap, for drag images.
cairo_surface_t*
_SurfaceForBitmap(const BBitmap* bitmap)
{
	// A null result means "no image". StartDrag passes it on, and _OnDragBegin then shows GTK's
	// default icon.
	if (bitmap == nullptr || bitmap->Bits() == nullptr || !is_supported_space(bitmap->ColorSpace()))
		return nullptr;
	// The kit's rectangles include their last row and column, so bounds of 0 to 31 are 32 pixels
	// wide. The same "+ 1" turns kit sizes into pixel counts throughout the backend.
	int width = bitmap->Bounds().IntegerWidth() + 1;
	int height = bitmap->Bounds().IntegerHeight() + 1;
	if (width <= 0 || height <= 0)
		return nullptr;
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return nullptr;
	}
	// Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards;
	// otherwise it may go on using an older cached copy of them.
	cairo_surface_flush(surface);
	uint8* data = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	for (int y = 0; y < height; y++) {
		const uint8* row = static_cast<const uint8*>(bitmap->Bits()) + (size_t)y * bitmap->BytesPerRow();
		uint32* out = reinterpret_cast<uint32*>(data + (size_t)y * stride);
		for (int x = 0; x < width; x++) {
			rgb_color c = read_pixel(bitmap->ColorSpace(), row, x);
			// Cairo's ARGB32 stores each colour already multiplied by its alpha. Red 200 at alpha
			// 128 is stored as 200 * 128 / 255 = 100. Left unmultiplied, half-transparent pixels
			// would come out too bright.
			uint32 a = c.alpha;
			out[x] = (a << 24) | ((c.red * a / 255) << 16) | ((c.green * a / 255) << 8)
				| (c.blue * a / 255);
		}
	}
	cairo_surface_mark_dirty(surface);
	return surface;
}

// What a drag of the kit offers other programs.
struct DragExport {
	// Built on the thread that starts the drag and then moved into the GTK thread's Drag, so the
	// kit's message is not needed once StartDrag has returned.
	std::vector<std::string> uris;  // file:// URIs of real paths
	std::string text;
	bool hasText = false;
	GdkDragAction actions = GDK_ACTION_COPY;

	// An empty text still counts as something to offer, because hasText and not the length
	// decides. A drag for which this is true is not handed to GTK and stays inside the program.
	bool IsEmpty() const { return uris.empty() && !hasText; }
};

// (any thread) The files of "refs" as URIs of their real paths, and
// "text/plain" data as text.
DragExport
_ExportFor(const BMessage& message)
{
	// Copying is offered in any case; "be:actions" can only add moving and linking to it.
	DragExport data;
	entry_ref ref;
	for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; i++) {
		BPath path(&ref);
		// Refs that resolve to no path are skipped, as are paths GLib cannot turn into a URI. The
		// remaining files are still offered.
		if (path.InitCheck() != B_OK)
			continue;
		// Other programs do not know the kit's own path form, so the path is translated before it
		// becomes a URI. _DropMessage makes the reverse translation with program_path_for.
		std::string real = desktop_path_for(path.Path());
		gchar* uri = g_filename_to_uri(real.c_str(), nullptr, nullptr);
		if (uri != nullptr) {
			data.uris.push_back(uri);
			g_free(uri);
		}
	}
	const void* text;
	ssize_t length;
	if (message.FindData("text/plain", B_MIME_TYPE, &text, &length) == B_OK) {
		// The data carries its own length and need not end in a NUL, so it is copied by that
		// length.
		data.text.assign(static_cast<const char*>(text), (size_t)length);
		// A terminating NUL is not part of the text.
		while (!data.text.empty() && data.text.back() == '\0')
			data.text.pop_back();
		data.hasText = true;
	}
	int32 action;
	for (int32 i = 0; message.FindInt32("be:actions", i, &action) == B_OK; i++) {
		if ((uint32)action == B_MOVE_TARGET)
			data.actions = (GdkDragAction)(data.actions | GDK_ACTION_MOVE);
		else if ((uint32)action == B_LINK_TARGET)
			data.actions = (GdkDragAction)(data.actions | GDK_ACTION_LINK);
	}
	return data;
}

// (GTK thread) A drop from another program as the kit's message: files as
// "refs" (in "/boot" form inside the volume), text as "text/plain" data.
bool
_DropMessage(GtkSelectionData* data, BMessage* message)
{
	*message = BMessage(B_SIMPLE_DATA);
	bool any = false;
	gchar** uris = gtk_selection_data_get_uris(data);
	if (uris != nullptr) {
		// g_filename_from_uri fails for anything that is not a file URI, such as a web address,
		// and those entries are skipped. One usable file is enough for the drop to count.
		for (gchar** uri = uris; *uri != nullptr; uri++) {
			gchar* file = g_filename_from_uri(*uri, nullptr, nullptr);
			if (file == nullptr)
				continue;
			std::string path = program_path_for(file);
			g_free(file);
			entry_ref ref;
			if (get_ref_for_path(path.c_str(), &ref) == B_OK) {
				message->AddRef("refs", &ref);
				any = true;
			}
		}
		g_strfreev(uris);
		// Once the data has a URI list, the text form is not tried, even when no URI led to a
		// file. The drop then counts as failed and no message is delivered.
		return any;
	}
	guchar* text = gtk_selection_data_get_text(data);
	if (text != nullptr) {
		message->AddData("text/plain", B_MIME_TYPE, text, (ssize_t)strlen((const char*)text));
		g_free(text);
		any = true;
	}
	return any;
}

// #pragma mark - WindowState

// What one window shares between the kit's side and the GTK thread. The kit
// deletes its NativeWindow whenever it likes; this lives on until the GTK
// thread has taken the window down.
struct WindowState {
	// The kit's window; null once it is gone. Held while posting, so the
	// window cannot go away under a post.
	std::mutex ownerLock;
	// Posting goes through WithOwner, which tests this under ownerLock. GtkNativeWindow's
	// destructor clears it under the same lock.
	NativeWindow* owner = nullptr;

	// The presented pixels and what of them the screen has not seen yet.
	std::mutex pixelLock;
	// Written by Present on the kit's threads and read by _OnDraw on the GTK thread, both under
	// pixelLock. Null until the first Present, and replaced when the size changes.
	cairo_surface_t* front = nullptr;
	// One rectangle around all changes since the last Redraw, with inclusive edges. A right edge
	// left of the left edge means empty, which is how it starts and what Redraw puts back.
	clipping_rect damage = {0, 0, -1, -1};
	// True while a Redraw is waiting in the queue. Further Presents then only widen the damage, so
	// a fast painter does not fill the main loop with one work item per frame.
	bool redrawQueued = false;

	// The rest belongs to the GTK thread.
	GtkWidget* window = nullptr;
	GtkWidget* area = nullptr;
	GtkIMContext* im = nullptr;
	// The look, feel and flags start as the window's specification says and later follow the
	// setters. They are kept because the Apply methods work from this struct and can run at any
	// later point.
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
	uint32 workspaces = 0;
	// A borderless window that never takes the focus (a menu, the menu
	// tracker) is a pop-up: the desktop neither places nor decorates it.
	bool popup = false;
	int x = 0, y = 0, width = 1, height = 1;  // what the kit wants, in pixels
	// The limits in kit units, which are one less than the pixel count. ApplyHints converts them
	// and stretches them so that the current size stays allowed.
	float minWidth = 0, maxWidth = 32767, minHeight = 0, maxHeight = 32767;
	// Set from the moment the kit asks for a position until the desktop confirms it. Meanwhile
	// _Configured treats reports of other positions as stale, for at most kRequestPatience.
	// resizePending does the same for the size.
	bool movePending = false;
	bigtime_t moveSince = 0;
	bool resizePending = false;
	bigtime_t resizeSince = 0;
	bool shown = false;
	bool active = false;
	// What the kit wants, as opposed to "grabbed", which is what the display granted. They are
	// separate because a grab needs a window on screen: _OnMap tries again with the stored wish.
	bool wantGrab = false;
	bool grabbed = false;
	// The state the kit last asked for or was last told about. _StateChanged compares the
	// desktop's report with it to tell the user's minimizing from the kit's own.
	bool wantMinimized = false;
	bool minimized = false;
	BCursor cursor{B_CURSOR_ID_SYSTEM_DEFAULT};
	// The point of a drop from another program, in window coordinates.
	double dropX = 0, dropY = 0;

	// Runs when the last shared pointer goes. The kit's window, fWindows and queued work each hold
	// one, so this can happen on either side's thread; only the cairo surface is left to release
	// by then.
	~WindowState()
	{
		if (front != nullptr)
			cairo_surface_destroy(front);
	}

	// Runs f with the kit's window while ownerLock keeps it alive, and does nothing once the
	// window is gone. The mutex is not recursive: f must not call WithOwner on the same state
	// again, nor delete the window, as either would deadlock.
	template<typename F>
	void WithOwner(F f)
	{
		// Held for the whole of f and not just for the test. The destructor needs the same lock,
		// so it waits until a post under way has finished.
		std::lock_guard<std::mutex> guard(ownerLock);
		if (owner != nullptr)
			f(owner);
	}
};

// #pragma mark - GtkNativeWindow

class GtkNativeWindow : public NativeWindow {
public:
	// Each method copies what it needs and queues the work with a shared pointer to the state. The
	// work must not capture "this", because the kit may delete the window before the GTK thread
	// gets to it.
	GtkNativeWindow(const NativeWindowSpec& spec, const BMessenger& target);
	~GtkNativeWindow() override;

	void MoveTo(BPoint leftTop) override;
	void ResizeTo(float width, float height) override;
	void Show() override;
	void Hide() override;
	void SetTitle(const char* title) override;
	void SetLook(window_look look) override;
	void SetFeel(window_feel feel) override;
	void SetFlags(uint32 flags) override;
	void Activate(bool active) override;
	void Minimize(bool minimize) override;
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override;
	void Present(const PixelBuffer& buffer, const BRegion& dirty) override;
	void SetCursor(const BCursor& cursor) override;
	void SetPointerGrab(bool grab) override;

	// Lets the file chooser, the print dialog and StartDrag hold on to a window's state beyond the
	// life of the kit's object.
	const std::shared_ptr<WindowState>& State() const { return fState; }

private:
	std::shared_ptr<WindowState> fState;
};

// #pragma mark - GtkBackend

class GtkBackend : public DisplayBackend {
public:
	GtkBackend();

	// (caller) Starts the GTK thread; false when GTK cannot open a display.
	bool Start();

	NativeWindow* CreateWindow(const NativeWindowSpec& spec, const BMessenger& target) override;
	BRect ScreenFrame() override;
	void SetClipboardText(const std::string& text) override;
	bool GetClipboardText(std::string* text) override;
	void StartDrag(NativeWindow* source, const BMessage& message, const BBitmap* image,
		BRect dragRect, BPoint offset) override;
	void Beep() override;
	status_t ShowFileChooser(const FileChooserRequest& request,
		std::function<void(const FileChooserResult&)> done) override;
	status_t ShowPrintDialog(const PrintDialogRequest& request,
		std::function<void(const PrintDialogResult&)> done) override;
	status_t SendPrintFile(const std::string& outputPath) override;

	// GetClipboardText asks this, because a blocking wait on the GTK thread for the GTK thread's
	// own work would never end.
	bool OnGtkThread() const { return std::this_thread::get_id() == fThreadID; }

	// (GTK thread) The window's side of things.
	void Build(const std::shared_ptr<WindowState>& state, const std::string& title);
	// Ends a drag or grab the window holds, then takes its widgets down and drops it from
	// fWindows. Work that still holds the state afterwards finds a null window.
	void Destroy(const std::shared_ptr<WindowState>& state);
	void ApplyLook(WindowState* state);
	void ApplyFeel(WindowState* state);
	void ApplyFlags(WindowState* state);
	void ApplyHints(WindowState* state);
	void ApplyCursor(WindowState* state);
	void ApplyGrab(WindowState* state);
	void ShowWindow(WindowState* state);
	void ActivateWindow(WindowState* state, bool active);
	void Redraw(WindowState* state);

private:
	// A job between the print dialog and SendPrintFile. The three pointers are plain, so copying a
	// PrintJob takes no references: whoever removes the job from fPrintJobs also takes over one
	// reference to each of them.
	struct PrintJob {
		GtkPrinter* printer = nullptr;
		GtkPrintSettings* settings = nullptr;
		GtkPageSetup* setup = nullptr;
		std::string jobName;
	};

	// The single drag in progress. It begins as the kit's own drag, fed by pointer events through
	// _Pointer, and turns external once the pointer leaves the program's windows. From then on
	// GTK's drag signals drive it.
	struct Drag {
		bool active = false;
		bool external = false;   // GTK's drag runs it now
		// Set when _OnDragDrop has already sent the source its button release, so that _OnDragEnd
		// does not send a second one.
		bool upPosted = false;
		// Set when one of our windows took the external drag. _OnDragEnd otherwise reports a drop
		// onto nothing.
		bool dropped = false;
		std::shared_ptr<WindowState> source;
		// The window last seen under the drag. It is weak, so that a window closed in the middle
		// of a drag is simply forgotten and not posted to.
		std::weak_ptr<WindowState> hover;
		DragExport data;
		// Owned by the drag: _EndDrag destroys it, which is why the struct has to be reset through
		// that method and not by plain assignment.
		cairo_surface_t* icon = nullptr;
	};

	void _Thread();
	void _UpdateScreenFrame();

	// (GTK thread) Input.
	uint32 _Modifiers(guint state);
	BPoint _ScreenPoint(NativeWindow* window, double x, double y);
	void _Pointer(WindowState* state, uint32 what, double x, double y, uint32 buttons, guint gdkState,
		GdkEvent* event);
	gboolean _Key(WindowState* state, GdkEventKey* event);
	void _Commit(WindowState* state, const char* text);
	void _Activated(WindowState* state);
	void _Configured(WindowState* state, GdkEventConfigure* event);
	void _StateChanged(WindowState* state, GdkEventWindowState* event);

	// (GTK thread) Drags.
	void _BeginDrag(const std::shared_ptr<WindowState>& source, DragExport data,
		cairo_surface_t* icon);
	void _DragMoved(WindowState* source, GdkEvent* event);
	void _DragReleased(WindowState* source, BPoint where);
	void _EndDrag();
	WindowState* _WindowUnderPointer(double* x, double* y);
	void _PostHover(WindowState* under, double x, double y);
	void _DropOnto(WindowState* target, BPoint where);

	// (GTK thread) Signal handlers.
	static gboolean _OnDraw(GtkWidget* widget, cairo_t* cr, WindowState* state);
	static gboolean _OnButton(GtkWidget* widget, GdkEventButton* event, WindowState* state);
	static gboolean _OnMotion(GtkWidget* widget, GdkEventMotion* event, WindowState* state);
	static gboolean _OnCrossing(GtkWidget* widget, GdkEventCrossing* event, WindowState* state);
	static gboolean _OnScroll(GtkWidget* widget, GdkEventScroll* event, WindowState* state);
	static gboolean _OnKey(GtkWidget* widget, GdkEventKey* event, WindowState* state);
	static void _OnIMCommit(GtkIMContext* context, const gchar* text, WindowState* state);
	static void _OnActive(GObject* object, GParamSpec* spec, WindowState* state);
	static gboolean _OnFocus(GtkWidget* widget, GdkEventFocus* event, WindowState* state);
	static gboolean _OnConfigure(GtkWidget* widget, GdkEventConfigure* event, WindowState* state);
	static gboolean _OnWindowState(GtkWidget* widget, GdkEventWindowState* event,
		WindowState* state);
	static gboolean _OnDelete(GtkWidget* widget, GdkEvent* event, WindowState* state);
	static gboolean _OnMap(GtkWidget* widget, GdkEvent* event, WindowState* state);
	static void _OnAreaRealize(GtkWidget* widget, WindowState* state);
	static void _OnDragBegin(GtkWidget* widget, GdkDragContext* context, WindowState* state);
	static void _OnDragDataGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data,
		guint info, guint time, WindowState* state);
	static void _OnDragEnd(GtkWidget* widget, GdkDragContext* context, WindowState* state);
	static gboolean _OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
		guint time, WindowState* state);
	static void _OnDragLeave(GtkWidget* widget, GdkDragContext* context, guint time,
		WindowState* state);
	static gboolean _OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
		guint time, WindowState* state);
	static void _OnDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
		GtkSelectionData* data, guint info, guint time, WindowState* state);
	static void _OnScreenChanged(GdkScreen* screen, GtkBackend* backend);

	std::thread::id fThreadID;
	std::mutex fStartLock;
	std::condition_variable fStartCondition;
	int fStartResult = 0;  // 0 while starting, 1 started, -1 failed

	std::mutex fScreenLock;
	BRect fScreen;  // guarded by fScreenLock

	std::mutex fPrintLock;
	std::map<std::string, PrintJob> fPrintJobs;  // guarded by fPrintLock

	// The rest belongs to the GTK thread.
	std::vector<std::shared_ptr<WindowState>> fWindows;
	// The parent that ApplyFeel gives to modal and floating windows. Being weak, it turns null by
	// itself once that window's state is gone.
	std::weak_ptr<WindowState> fLastActiveNormal;
	// Named cursors by kit id, made once and kept. A null entry is valid and stands for a name the
	// theme does not have, which avoids looking it up again.
	std::map<int32, GdkCursor*> fCursors;
	GtkTargetList* fDropTargets = nullptr;
	// What the last print dialog chose, offered again by the next one.
	GtkPrintSettings* fPrintSettings = nullptr;
	GtkPageSetup* fPageSetup = nullptr;
	uint32 fSides = 0;  // the left and right modifier keys held
	std::map<guint16, int32> fKeysDown;  // hardware key code -> repeats
	// The key the input method is looking at now.
	WindowState* fIMWindow = nullptr;
	// The next three fields describe the key being filtered and mean something only while
	// fIMWindow is set. _Commit uses them to give composed text the key code, modifiers and repeat
	// count of the key that produced it.
	int32 fIMKey = 0;
	uint32 fIMModifiers = 0;
	int32 fIMRepeat = 0;
	Drag fDrag;
};

// #pragma mark - GtkNativeWindow

GtkNativeWindow::GtkNativeWindow(const NativeWindowSpec& spec, const BMessenger& target)
	: NativeWindow(target, spec.frame),
	  fState(std::make_shared<WindowState>())
{
	// The state is filled in completely before Build is queued, so the GTK thread sees finished
	// values.
	fState->owner = this;
	fState->look = spec.look;
	fState->feel = spec.feel;
	fState->flags = spec.flags;
	fState->workspaces = spec.workspaces;
	// Decided once, here: GTK fixes a window's type when it is created, so later calls of SetLook
	// or SetFlags do not turn a window into a pop-up or back.
	fState->popup = spec.look == B_NO_BORDER_WINDOW_LOOK && (spec.flags & B_AVOID_FOCUS) != 0;
	fState->x = (int)lroundf(spec.frame.left);
	fState->y = (int)lroundf(spec.frame.top);
	// At least one pixel, since GTK refuses empty windows. A frame from 0 to 99 gives 100 pixels.
	fState->width = std::max(1, spec.frame.IntegerWidth() + 1);
	fState->height = std::max(1, spec.frame.IntegerHeight() + 1);
	std::shared_ptr<WindowState> state = fState;
	std::string title = spec.title;
	_RunOnGtk([state, title] { sGtk->Build(state, title); });
}

GtkNativeWindow::~GtkNativeWindow()
{
	{
		// Taking the lock waits for a post that is under way on the GTK thread. After this block
		// WithOwner finds no owner, so the rest of the object can go while the widgets still
		// exist.
		std::lock_guard<std::mutex> guard(fState->ownerLock);
		fState->owner = nullptr;
	}
	std::shared_ptr<WindowState> state = fState;
	// Queued after everything the window asked for earlier. The lambda's shared pointer keeps the
	// state alive until Destroy has finished with it.
	_RunOnGtk([state] { sGtk->Destroy(state); });
}

void
GtkNativeWindow::MoveTo(BPoint leftTop)
{
	// The kit's frame changes at once, without waiting for the desktop. When the desktop confirms
	// the position, _Configured finds the frame already right and posts no move.
	BRect frame = Frame();
	frame.OffsetTo(leftTop);
	SetFrame(frame);
	int x = (int)lroundf(leftTop.x);
	int y = (int)lroundf(leftTop.y);
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, x, y] {
		// The wanted position is stored even where there is no window, as ShowWindow and
		// _Configured work from it.
		state->x = x;
		state->y = y;
		if (state->window == nullptr)
			return;
		// Marked before the request goes out. Position reports already on their way still carry
		// the old place, and without the mark _Configured would take them for the user's move and
		// undo this one.
		state->movePending = true;
		state->moveSince = system_time();
		gtk_window_move(GTK_WINDOW(state->window), x, y);
	});
}

void
GtkNativeWindow::ResizeTo(float width, float height)
{
	BRect frame = Frame();
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	SetFrame(frame);
	// Width and height are kit sizes, one less than the pixels: ResizeTo(99, 49) asks for a window
	// of 100 by 50.
	int w = std::max(1, frame.IntegerWidth() + 1);
	int h = std::max(1, frame.IntegerHeight() + 1);
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, w, h] {
		state->width = w;
		state->height = h;
		if (state->window == nullptr)
			return;
		state->resizePending = true;
		state->resizeSince = system_time();
		// The hints come first because they always admit the stored size. For a window that must
		// not be resized they pin it, and GTK would otherwise hold the window to the old size.
		sGtk->ApplyHints(state.get());
		gtk_window_resize(GTK_WINDOW(state->window), w, h);
	});
}

void
GtkNativeWindow::Show()
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state] { sGtk->ShowWindow(state.get()); });
}

void
GtkNativeWindow::Hide()
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state] {
		state->shown = false;
		if (state->window != nullptr)
			gtk_widget_hide(state->window);
		// Hiding the window ends its grab on the display, so only the record is cleared here.
		// wantGrab stays, and _OnMap takes the grab again when the window is next shown.
		state->grabbed = false;
	});
}

void
GtkNativeWindow::SetTitle(const char* title)
{
	std::string text = title != nullptr ? title : "";
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, text] {
		if (state->window != nullptr)
			gtk_window_set_title(GTK_WINDOW(state->window), text.c_str());
	});
}

void
GtkNativeWindow::SetLook(window_look look)
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, look] {
		state->look = look;
		sGtk->ApplyLook(state.get());
	});
}

void
GtkNativeWindow::SetFeel(window_feel feel)
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, feel] {
		state->feel = feel;
		sGtk->ApplyFeel(state.get());
	});
}

void
GtkNativeWindow::SetFlags(uint32 flags)
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, flags] {
		state->flags = flags;
		sGtk->ApplyFlags(state.get());
	});
}

void
GtkNativeWindow::Activate(bool active)
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, active] { sGtk->ActivateWindow(state.get(), active); });
}

void
GtkNativeWindow::Minimize(bool minimize)
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, minimize] {
		// Recorded before the request, so that the state report it causes matches the kit's wish
		// and _StateChanged does not report it back as the user's doing.
		state->wantMinimized = minimize;
		if (state->window == nullptr)
			return;
		if (minimize)
			gtk_window_iconify(GTK_WINDOW(state->window));
		else
			gtk_window_deiconify(GTK_WINDOW(state->window));
	});
}

void
GtkNativeWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, minWidth, maxWidth, minHeight, maxHeight] {
		state->minWidth = minWidth;
		state->maxWidth = maxWidth;
		state->minHeight = minHeight;
		state->maxHeight = maxHeight;
		sGtk->ApplyHints(state.get());
	});
}

void
GtkNativeWindow::Present(const PixelBuffer& buffer, const BRegion& dirty)
{
	// Runs on the caller's thread: it copies the dirty pixels into "front" and gathers the damage
	// under pixelLock, then queues at most one Redraw. The buffer is not needed after the return.
	// GTK is not touched, only a cairo image surface that the lock guards.
	if (!buffer.IsValid())
		return;
	WindowState* state = fState.get();
	bool queue = false;
	{
		std::lock_guard<std::mutex> guard(state->pixelLock);
		std::vector<clipping_rect> rects;
		if (state->front == nullptr || cairo_image_surface_get_width(state->front) != buffer.width
			|| cairo_image_surface_get_height(state->front) != buffer.height) {
			// A new size: everything is new.
			if (state->front != nullptr)
				cairo_surface_destroy(state->front);
			state->front = cairo_image_surface_create(CAIRO_FORMAT_RGB24, buffer.width, buffer.height);
			rects.push_back(clipping_rect{0, 0, buffer.width - 1, buffer.height - 1});
		} else {
			// The surface still holds the rest of the previous frame, so copying the changed
			// rectangles is enough.
			rects = dirty.Rects();
		}
		cairo_surface_flush(state->front);
		uint8* data = cairo_image_surface_get_data(state->front);
		int stride = cairo_image_surface_get_stride(state->front);
		// Taken by value, because each rectangle is cut down to the buffer before use. One that
		// lies wholly outside ends up with right < left and is skipped; copying it would reach
		// beyond both images.
		for (clipping_rect rect : rects) {
			rect.left = std::max(rect.left, (int32)0);
			rect.top = std::max(rect.top, (int32)0);
			rect.right = std::min(rect.right, buffer.width - 1);
			rect.bottom = std::min(rect.bottom, buffer.height - 1);
			if (rect.right < rect.left || rect.bottom < rect.top)
				continue;
			// Edges are inclusive and pixels four bytes wide, so columns 10 to 19 make 10 * 4 = 40
			// bytes per row. The rows are copied singly because the two images may have different
			// strides.
			size_t bytes = (size_t)(rect.right - rect.left + 1) * 4;
			for (int32 y = rect.top; y <= rect.bottom; y++) {
				memcpy(data + (size_t)y * stride + (size_t)rect.left * 4,
					buffer.bits + (size_t)y * buffer.bytesPerRow + (size_t)rect.left * 4, bytes);
			}
			clipping_rect& damage = state->damage;
			// An empty damage is replaced and not merged, since its placeholder edges at 0 would
			// stretch the result to the corner. Otherwise the union is taken: 0..9 and 20..29
			// become 0..29, a little more than needed but a single redraw.
			if (damage.right < damage.left) {
				damage = rect;
			} else {
				damage.left = std::min(damage.left, rect.left);
				damage.top = std::min(damage.top, rect.top);
				damage.right = std::max(damage.right, rect.right);
				damage.bottom = std::max(damage.bottom, rect.bottom);
			}
		}
		cairo_surface_mark_dirty(state->front);
		// Decided under the lock that Redraw also takes. Either the waiting Redraw picks up this
		// damage, or it has already cleared the flag and a new one is queued here.
		if (!state->redrawQueued && state->damage.right >= state->damage.left) {
			state->redrawQueued = true;
			queue = true;
		}
	}
	if (queue) {
		std::shared_ptr<WindowState> shared = fState;
		_RunOnGtk([shared] { sGtk->Redraw(shared.get()); });
	}
}

void
GtkNativeWindow::SetCursor(const BCursor& cursor)
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, cursor] {
		// Kits tend to set the same cursor on many pointer moves; stopping here saves the display
		// the repeated change.
		if (state->cursor == cursor)
			return;
		state->cursor = cursor;
		sGtk->ApplyCursor(state.get());
	});
}

void
GtkNativeWindow::SetPointerGrab(bool grab)
{
	std::shared_ptr<WindowState> state = fState;
	_RunOnGtk([state, grab] {
		state->wantGrab = grab;
		sGtk->ApplyGrab(state.get());
	});
}

// #pragma mark - GtkBackend: start and the desktop's services

GtkBackend::GtkBackend()
	: fScreen(0, 0, 1023, 767)
{
}

bool
GtkBackend::Start()
{
	// Starts the thread and blocks until it reports the outcome of gtk_init_check. The thread is
	// detached because its loop lasts as long as the program, so nobody joins it.
	std::thread thread([this] { _Thread(); });
	fThreadID = thread.get_id();
	thread.detach();
	std::unique_lock<std::mutex> lock(fStartLock);
	fStartCondition.wait(lock, [this] { return fStartResult != 0; });
	return fStartResult > 0;
}

void
GtkBackend::_Thread()
{
	// Owning the context first makes every later invoke from another thread
	// queue here instead of running where it was called.
	GMainContext* context = g_main_context_default();
	// The main context belongs to the thread that acquires it. GTK's initialisation and gtk_main
	// must follow on this same thread.
	g_main_context_acquire(context);
	if (g_get_prgname() == nullptr)
		g_set_prgname("quillbrook");
	bool opened = gtk_init_check(nullptr, nullptr);
	if (opened) {
		// One list shared by all windows: Build attaches it to each drawing area. URIs are added
		// before text, so they are preferred when a source offers both.
		fDropTargets = gtk_target_list_new(nullptr, 0);
		gtk_target_list_add_uri_targets(fDropTargets, kTargetURIs);
		gtk_target_list_add_text_targets(fDropTargets, kTargetText);
		// Measured before the start is reported, so that a caller who sees Start succeed gets the
		// real frame from ScreenFrame, provided there is a monitor.
		_UpdateScreenFrame();
		GdkScreen* screen = gdk_screen_get_default();
		g_signal_connect(screen, "size-changed", G_CALLBACK(_OnScreenChanged), this);
		g_signal_connect(screen, "monitors-changed", G_CALLBACK(_OnScreenChanged), this);
	}
	{
		// Notified under the lock: a failed start deletes us as soon as the
		// waiter sees the result.
		std::lock_guard<std::mutex> guard(fStartLock);
		fStartResult = opened ? 1 : -1;
		fStartCondition.notify_all();
	}
	if (!opened) {
		g_main_context_release(context);
		return;
	}
	// The backend lives as long as the program, and so does this loop.
	gtk_main();
}

void
GtkBackend::_UpdateScreenFrame()
{
	GdkDisplay* display = gdk_display_get_default();
	GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
	// Not every desktop names a primary monitor; the first one then stands in. With no monitor at
	// all the previous frame stays.
	if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
		monitor = gdk_display_get_monitor(display, 0);
	if (monitor == nullptr)
		return;
	GdkRectangle geometry;
	gdk_monitor_get_geometry(monitor, &geometry);
	// The kit's right and bottom edges are the last pixels: a monitor 1920 wide at x = 0 runs from
	// 0 to 1919.
	BRect frame(geometry.x, geometry.y, geometry.x + geometry.width - 1,
		geometry.y + geometry.height - 1);
	{
		std::lock_guard<std::mutex> guard(fScreenLock);
		fScreen = frame;
	}
	set_screen_frame(frame);
}

void
GtkBackend::_OnScreenChanged(GdkScreen*, GtkBackend* backend)
{
	backend->_UpdateScreenFrame();
}

NativeWindow*
GtkBackend::CreateWindow(const NativeWindowSpec& spec, const BMessenger& target)
{
	return new GtkNativeWindow(spec, target);
}

BRect
GtkBackend::ScreenFrame()
{
	std::lock_guard<std::mutex> guard(fScreenLock);
	return fScreen;
}

void
GtkBackend::SetClipboardText(const std::string& text)
{
	// The text is copied into the work, and its length is passed along because the copy is handed
	// over as plain data.
	_RunOnGtk([text] {
		GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
		gtk_clipboard_set_text(clipboard, text.data(), (gint)text.size());
		// A clipboard manager, where there is one, keeps it after we quit.
		gtk_clipboard_set_can_store(clipboard, nullptr, 0);
	});
}

bool
GtkBackend::GetClipboardText(std::string* text)
{
	// On the GTK thread this runs GTK's own nested wait. On other threads it queues an
	// asynchronous request and blocks up to five seconds for the answer. False means no text, no
	// answer in time, or a null argument; the caller's string is then left alone.
	if (text == nullptr)
		return false;
	if (OnGtkThread()) {
		// Only the GTK thread may run the nested loop of the wait.
		gchar* found = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
		if (found == nullptr)
			return false;
		*text = found;
		g_free(found);
		return true;
	}
	// Shared by the waiting thread and GTK's callback through a shared pointer. After a timeout
	// the caller is gone, but a late answer still finds a live object to write to.
	struct Request {
		std::mutex lock;
		std::condition_variable condition;
		bool done = false;
		bool found = false;
		std::string text;
	};
	std::shared_ptr<Request> request = std::make_shared<Request>();
	_RunOnGtk([request] {
		gtk_clipboard_request_text(
			gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
			[](GtkClipboard*, const gchar* found, gpointer data) {
				std::shared_ptr<Request>* held = static_cast<std::shared_ptr<Request>*>(data);
				{
					// The result is written under the lock the waiter holds while testing "done",
					// so the waiter sees either nothing or the complete answer.
					std::lock_guard<std::mutex> guard((*held)->lock);
					(*held)->done = true;
					if (found != nullptr) {
						(*held)->found = true;
						(*held)->text = found;
					}
				}
				(*held)->condition.notify_all();
				// The callback has its own heap copy of the shared pointer, as C callbacks carry
				// only a raw pointer. GTK calls it once for each request, with null when there is
				// no text, so it is freed here.
				delete held;
			},
			new std::shared_ptr<Request>(request));
	});
	// Another program that owns the clipboard may never answer.
	std::unique_lock<std::mutex> lock(request->lock);
	if (!request->condition.wait_for(lock, std::chrono::seconds(5), [&] { return request->done; }))
		return false;
	if (!request->found)
		return false;
	*text = request->text;
	return true;
}

void
GtkBackend::Beep()
{
	_RunOnGtk([] { gdk_display_beep(gdk_display_get_default()); });
}

status_t
GtkBackend::ShowFileChooser(const FileChooserRequest& request,
	std::function<void(const FileChooserResult&)> done)
{
	// The state is taken here and not the window itself, because the kit may delete the window
	// before the dialog opens. The cast gives null for a null parent, and the dialog then has
	// none.
	std::shared_ptr<WindowState> parent;
	if (GtkNativeWindow* window = dynamic_cast<GtkNativeWindow*>(request.parent))
		parent = window->State();
	typedef std::function<void(const FileChooserResult&)> Done;
	_RunOnGtk([request, parent, done] {
		GtkFileChooserAction action;
		if (request.mode == FileChooserRequest::kSave)
			action = request.directories ? GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER
				: GTK_FILE_CHOOSER_ACTION_SAVE;
		else
			action = request.directories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
				: GTK_FILE_CHOOSER_ACTION_OPEN;
		// The parent may have been taken down since the call; its window pointer is null then, and
		// the dialog opens without a parent.
		GtkWindow* transient = parent && parent->window ? GTK_WINDOW(parent->window) : nullptr;
		GtkFileChooserNative* chooser = gtk_file_chooser_native_new(request.title.c_str(),
			transient, action,
			request.acceptLabel.empty() ? nullptr : request.acceptLabel.c_str(), nullptr);
		GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
		if (request.mode == FileChooserRequest::kOpen)
			gtk_file_chooser_set_select_multiple(files, request.multiple);
		if (!request.folder.empty())
			gtk_file_chooser_set_current_folder(files, request.folder.c_str());
		if (request.mode == FileChooserRequest::kSave) {
			gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
			if (!request.saveName.empty())
				gtk_file_chooser_set_current_name(files, request.saveName.c_str());
		}
		// The kit's windows keep working while the dialog is open. The outcome arrives later
		// through "done", on the GTK thread; B_OK below says only that the request was queued.
		gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), FALSE);
		g_signal_connect_data(chooser, "response",
			G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
				FileChooserResult result;
				// Closing and cancelling arrive as other responses. The result then keeps its
				// initial state with no paths, and "done" is still called.
				if (response == GTK_RESPONSE_ACCEPT) {
					result.cancelled = false;
					GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
					for (GSList* name = names; name != nullptr; name = name->next) {
						// The path is copied before GLib's string is freed. Each name and then the
						// list itself belong to us.
						result.paths.push_back(static_cast<const char*>(name->data));
						g_free(name->data);
					}
					g_slist_free(names);
				}
				(*static_cast<Done*>(data))(result);
				gtk_native_dialog_destroy(dialog);
				// Ours since it was made; the emission keeps it until the end.
				g_object_unref(dialog);
			}),
			new Done(done), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
			(GConnectFlags)0);
		gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
	});
	return B_OK;
}

status_t
GtkBackend::ShowPrintDialog(const PrintDialogRequest& request,
	std::function<void(const PrintDialogResult&)> done)
{
	std::shared_ptr<WindowState> parent;
	if (GtkNativeWindow* window = dynamic_cast<GtkNativeWindow*>(request.parent))
		parent = window->State();
	typedef std::function<void(const PrintDialogResult&)> Done;
	struct Context {
		GtkBackend* backend;
		std::string jobName;
		Done done;
	};
	// On the heap because the dialog's answer comes long after this method has returned. The
	// response handler uses it once and deletes it.
	Context* context = new Context{this, request.jobName, std::move(done)};
	_RunOnGtk([parent, context] {
		GtkWindow* transient = parent && parent->window ? GTK_WINDOW(parent->window) : nullptr;
		GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, transient);
		GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
		// We hand over a PDF; the printer does copies and page ranges.
		gtk_print_unix_dialog_set_manual_capabilities(print, GTK_PRINT_CAPABILITY_GENERATE_PDF);
		gtk_print_unix_dialog_set_embed_page_setup(print, TRUE);
		GtkBackend* backend = context->backend;
		// Offers what the last accepted dialog chose. Both are null until a first job has been
		// prepared.
		if (backend->fPrintSettings != nullptr)
			gtk_print_unix_dialog_set_settings(print, backend->fPrintSettings);
		if (backend->fPageSetup != nullptr)
			gtk_print_unix_dialog_set_page_setup(print, backend->fPageSetup);
		g_signal_connect(dialog, "response",
			G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
				Context* context = static_cast<Context*>(data);
				GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
				PrintDialogResult result;
				GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(print);
				// Only OK with a printer selected makes a job. In the other cases, and when no
				// file can be created, "done" gets the untouched result, so the caller hears back
				// in any event.
				if (response == GTK_RESPONSE_OK && printer != nullptr) {
					std::string folder = g_get_tmp_dir();
					std::string path = folder + "/quillbrook-print-XXXXXX.pdf";
					std::vector<char> name(path.begin(), path.end());
					name.push_back('\0');
					// Creates a file with a unique name, replacing the X's in place; 4 is the
					// length of the ".pdf" suffix after them. The buffer is a vector because
					// mkstemps writes into it.
					int fd = mkstemps(name.data(), 4);
					if (fd >= 0) {
						// Only the name is needed. The file stays behind to reserve it until the
						// kit has written its pages there and SendPrintFile has sent them.
						close(fd);
						PrintJob job;
						job.printer = GTK_PRINTER(g_object_ref(printer));
						// This getter returns a new reference, which the job keeps as its own. The
						// printer and the page setup are only lent by the dialog and need a
						// reference of ours to survive its destruction.
						job.settings = gtk_print_unix_dialog_get_settings(print);
						job.setup = GTK_PAGE_SETUP(
							g_object_ref(gtk_print_unix_dialog_get_page_setup(print)));
						GtkBackend* backend = context->backend;
						if (backend->fPrintSettings != nullptr)
							g_object_unref(backend->fPrintSettings);
						if (backend->fPageSetup != nullptr)
							g_object_unref(backend->fPageSetup);
						// A second reference each, next to the job's own: the remembered choice
						// and the job are released at different times.
						backend->fPrintSettings = GTK_PRINT_SETTINGS(g_object_ref(job.settings));
						backend->fPageSetup = GTK_PAGE_SETUP(g_object_ref(job.setup));
						job.jobName = context->jobName;
						double width = gtk_page_setup_get_paper_width(job.setup, GTK_UNIT_POINTS);
						double height = gtk_page_setup_get_paper_height(job.setup, GTK_UNIT_POINTS);
						double left = gtk_page_setup_get_left_margin(job.setup, GTK_UNIT_POINTS);
						double right = gtk_page_setup_get_right_margin(job.setup, GTK_UNIT_POINTS);
						double top = gtk_page_setup_get_top_margin(job.setup, GTK_UNIT_POINTS);
						double bottom = gtk_page_setup_get_bottom_margin(job.setup, GTK_UNIT_POINTS);
						result.cancelled = false;
						result.outputPath = name.data();
						// In points, with the origin at the paper's top left. Paper of 612 by 792
						// with margins of 18 all round gives a printable rectangle from (18, 18)
						// to (594, 774).
						result.paperRect = BRect(0, 0, width, height);
						result.printableRect = BRect(left, top, width - right, height - bottom);
						std::lock_guard<std::mutex> guard(context->backend->fPrintLock);
						// Stored before "done" runs, so the callback may already call
						// SendPrintFile with this path. The path is the key that links the two
						// calls.
						context->backend->fPrintJobs[result.outputPath] = job;
					} else {
						fprintf(stderr, "Quillbrook: cannot make a file to print into in %s: %s\n",
							folder.c_str(), strerror(errno));
					}
				}
				// The dialog goes before the callback, so it is off the screen even if the
				// callback takes its time. What the result and the job need has been copied or
				// referenced by now.
				gtk_widget_destroy(GTK_WIDGET(dialog));
				context->done(result);
				delete context;
			}),
			context);
		gtk_window_present(GTK_WINDOW(dialog));
	});
	return B_OK;
}

status_t
GtkBackend::SendPrintFile(const std::string& outputPath)
{
	// Takes the job out of the map, so each path can be sent once; an unknown path or a second
	// call gets B_BAD_VALUE. B_OK means the job was queued, and later printing errors go to
	// stderr.
	PrintJob job;
	{
		std::lock_guard<std::mutex> guard(fPrintLock);
		auto found = fPrintJobs.find(outputPath);
		if (found == fPrintJobs.end())
			return B_BAD_VALUE;
		job = found->second;
		fPrintJobs.erase(found);
	}
	_RunOnGtk([job, outputPath] {
		GtkPrintJob* print = gtk_print_job_new(
			job.jobName.c_str(), job.printer, job.settings, job.setup);
		// The print job holds references of its own since its creation, so the ones that came with
		// the PrintJob are given up here.
		g_object_unref(job.printer);
		g_object_unref(job.settings);
		g_object_unref(job.setup);
		GError* error = nullptr;
		if (!gtk_print_job_set_source_file(print, outputPath.c_str(), &error)) {
			fprintf(stderr, "Quillbrook: cannot print %s: %s\n", outputPath.c_str(),
				error != nullptr ? error->message : "unknown error");
			g_clear_error(&error);
			g_object_unref(print);
			// The temporary file is ours to remove on this path, because the completion callback
			// below will not run.
			unlink(outputPath.c_str());
			return;
		}
		gtk_print_job_send(
			print,
			[](GtkPrintJob* print, gpointer data, const GError* error) {
				std::string* path = static_cast<std::string*>(data);
				if (error != nullptr)
					fprintf(stderr, "Quillbrook: printing failed: %s\n", error->message);
				// The file has to stay until the print system has finished with it, so it is
				// deleted in this callback, whether printing worked or not. The path string is
				// freed by the destroy function given along with it.
				unlink(path->c_str());
				g_object_unref(print);
			},
			new std::string(outputPath), [](gpointer data) { delete static_cast<std::string*>(data); });
	});
	return B_OK;
}

// #pragma mark - GtkBackend: windows (GTK thread)

void
GtkBackend::Build(const std::shared_ptr<WindowState>& state, const std::string& title)
{
	// Creates the widgets hidden, connects the signals and brings the window to the state the
	// struct describes. Showing is left to ShowWindow. The order toward the end matters: look and
	// flags, then realize, then feel and the input method.
	GtkWidget* window = gtk_window_new(state->popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
	state->window = window;
	GtkWindow* gtkWindow = GTK_WINDOW(window);
	gtk_window_set_title(gtkWindow, title.c_str());
	// Positions are those of the content, not of the desktop's frame.
	gtk_window_set_gravity(gtkWindow, GDK_GRAVITY_STATIC);
	gtk_widget_set_app_paintable(window, TRUE);
	gtk_window_set_default_size(gtkWindow, state->width, state->height);
	gtk_window_move(gtkWindow, state->x, state->y);
	if (state->workspaces == B_ALL_WORKSPACES)
		gtk_window_stick(gtkWindow);

	GtkWidget* area = gtk_drawing_area_new();
	state->area = area;
	gtk_widget_add_events(area,
		GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK
			| GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
	// The window forwards the focus to this one child, which draws the whole content and receives
	// the pointer's events.
	gtk_widget_set_can_focus(area, TRUE);
	gtk_container_add(GTK_CONTAINER(window), area);
	gtk_widget_show(area);
	gtk_widget_grab_focus(area);

	// Handlers get the plain pointer. It stays valid because fWindows holds the state until
	// Destroy has destroyed the widgets, after which no handler runs.
	WindowState* raw = state.get();
	g_signal_connect(area, "draw", G_CALLBACK(_OnDraw), raw);
	g_signal_connect(area, "realize", G_CALLBACK(_OnAreaRealize), raw);
	g_signal_connect(area, "button-press-event", G_CALLBACK(_OnButton), raw);
	g_signal_connect(area, "button-release-event", G_CALLBACK(_OnButton), raw);
	g_signal_connect(area, "motion-notify-event", G_CALLBACK(_OnMotion), raw);
	g_signal_connect(area, "enter-notify-event", G_CALLBACK(_OnCrossing), raw);
	g_signal_connect(area, "leave-notify-event", G_CALLBACK(_OnCrossing), raw);
	g_signal_connect(area, "scroll-event", G_CALLBACK(_OnScroll), raw);
	g_signal_connect(area, "drag-begin", G_CALLBACK(_OnDragBegin), raw);
	g_signal_connect(area, "drag-data-get", G_CALLBACK(_OnDragDataGet), raw);
	g_signal_connect(area, "drag-end", G_CALLBACK(_OnDragEnd), raw);
	g_signal_connect(area, "drag-motion", G_CALLBACK(_OnDragMotion), raw);
	g_signal_connect(area, "drag-leave", G_CALLBACK(_OnDragLeave), raw);
	g_signal_connect(area, "drag-drop", G_CALLBACK(_OnDragDrop), raw);
	g_signal_connect(area, "drag-data-received", G_CALLBACK(_OnDragDataReceived), raw);
	// No default behaviour is asked for: _OnDragMotion, _OnDragDrop and _OnDragDataReceived answer
	// the source, fetch the data and finish the drag themselves.
	gtk_drag_dest_set(area, (GtkDestDefaults)0, nullptr, 0,
		(GdkDragAction)(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
	gtk_drag_dest_set_target_list(area, fDropTargets);

	g_signal_connect(window, "key-press-event", G_CALLBACK(_OnKey), raw);
	g_signal_connect(window, "key-release-event", G_CALLBACK(_OnKey), raw);
	g_signal_connect(window, "notify::is-active", G_CALLBACK(_OnActive), raw);
	g_signal_connect(window, "focus-in-event", G_CALLBACK(_OnFocus), raw);
	g_signal_connect(window, "focus-out-event", G_CALLBACK(_OnFocus), raw);
	g_signal_connect(window, "configure-event", G_CALLBACK(_OnConfigure), raw);
	g_signal_connect(window, "window-state-event", G_CALLBACK(_OnWindowState), raw);
	g_signal_connect(window, "delete-event", G_CALLBACK(_OnDelete), raw);
	g_signal_connect(window, "map-event", G_CALLBACK(_OnMap), raw);

	ApplyLook(raw);
	ApplyFlags(raw);
	// Creates the window on the display without showing it. ApplyFeel sets its modal hint on the
	// GdkWindow, and the input method needs that GdkWindow as well; before this line there is
	// none.
	gtk_widget_realize(window);
	ApplyFeel(raw);

	state->im = gtk_im_multicontext_new();
	gtk_im_context_set_client_window(state->im, gtk_widget_get_window(window));
	g_signal_connect(state->im, "commit", G_CALLBACK(_OnIMCommit), raw);
	fWindows.push_back(state);
}

void
GtkBackend::Destroy(const std::shared_ptr<WindowState>& state)
{
	// A source that disappears can no longer receive the release that would end the drag, so the
	// drag is ended here and reported as dropped on nothing.
	if (fDrag.active && fDrag.source == state) {
		// Nothing holds the drag any more: it lands nowhere.
		BPoint where = CurrentInput().where;
		_EndDrag();
		drag_dropped(nullptr, where);
	}
	if (state->grabbed)
		gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
	state->grabbed = false;
	// The input method may be in the middle of this window's key; clearing this keeps a pointer to
	// a dying state from staying behind.
	if (fIMWindow == state.get())
		fIMWindow = nullptr;
	if (state->im != nullptr) {
		gtk_im_context_set_client_window(state->im, nullptr);
		g_object_unref(state->im);
		state->im = nullptr;
	}
	if (state->window != nullptr) {
		GtkWidget* window = state->window;
		// The pointers are cleared before the widget is destroyed, because destruction can still
		// emit signals. The handlers and Apply methods that run then see null and return.
		state->window = nullptr;
		state->area = nullptr;
		gtk_widget_destroy(window);
	}
	// Last, since the signal handlers rely on this reference. The caller's shared pointer keeps
	// the state valid until the method returns.
	fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), state), fWindows.end());
}

void
GtkBackend::ApplyLook(WindowState* state)
{
	if (state->window == nullptr)
		return;
	GtkWindow* window = GTK_WINDOW(state->window);
	bool decorated = state->look != B_BORDERED_WINDOW_LOOK && state->look != B_NO_BORDER_WINDOW_LOOK;
	gtk_window_set_decorated(window, decorated);
	// Window managers read the type hint when a window appears, so it is set only while the window
	// is not mapped. A look changed later alters just the decoration.
	if (!gtk_widget_get_mapped(state->window)) {
		GdkWindowTypeHint hint = GDK_WINDOW_TYPE_HINT_NORMAL;
		if (state->popup)
			hint = GDK_WINDOW_TYPE_HINT_POPUP_MENU;
		else if (state->look == B_FLOATING_WINDOW_LOOK)
			hint = GDK_WINDOW_TYPE_HINT_UTILITY;
		else if (state->look == B_MODAL_WINDOW_LOOK)
			hint = GDK_WINDOW_TYPE_HINT_DIALOG;
		gtk_window_set_type_hint(window, hint);
	}
}

void
GtkBackend::ApplyFeel(WindowState* state)
{
	if (state->window == nullptr)
		return;
	GtkWindow* window = GTK_WINDOW(state->window);
	window_feel feel = state->feel;
	bool modal = feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_SUBSET_WINDOW_FEEL
		|| feel == B_MODAL_ALL_WINDOW_FEEL;
	bool floating = feel == B_FLOATING_APP_WINDOW_FEEL || feel == B_FLOATING_SUBSET_WINDOW_FEEL
		|| feel == B_FLOATING_ALL_WINDOW_FEEL;
	gtk_window_set_keep_above(window,
		feel == B_FLOATING_ALL_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL);
	// The hint only: the kit keeps the other windows from their input itself.
	if (GdkWindow* gdkWindow = gtk_widget_get_window(state->window))
		gdk_window_set_modal_hint(gdkWindow, modal);
	GtkWindow* parent = nullptr;
	// Windows that float above or block all programs stay without a parent, as being tied to one
	// window would contradict that; they are kept above instead. The others attach to the last
	// active normal window, if it still exists and is not this one.
	if ((modal || floating) && feel != B_FLOATING_ALL_WINDOW_FEEL && feel != B_MODAL_ALL_WINDOW_FEEL) {
		std::shared_ptr<WindowState> last = fLastActiveNormal.lock();
		if (last && last.get() != state && last->window != nullptr)
			parent = GTK_WINDOW(last->window);
	}
	// A null parent also removes an earlier one, for a window whose feel went back to normal.
	gtk_window_set_transient_for(window, parent);
	gtk_window_set_skip_taskbar_hint(window, parent != nullptr);
}

void
GtkBackend::ApplyFlags(WindowState* state)
{
	if (state->window == nullptr)
		return;
	GtkWindow* window = GTK_WINDOW(state->window);
	bool focus = (state->flags & B_AVOID_FOCUS) == 0;
	gtk_window_set_accept_focus(window, focus);
	gtk_window_set_focus_on_map(window, focus);
	gtk_window_set_deletable(window, (state->flags & B_NOT_CLOSABLE) == 0);
	// The flags that forbid resizing work through the size hints, so these have to be worked out
	// anew.
	ApplyHints(state);
}

void
GtkBackend::ApplyHints(WindowState* state)
{
	if (state->window == nullptr)
		return;
	auto pixels = [](float size) {
		// Turns a kit size into pixels: 99 gives 100, 0 gives 1 and the default limit 32767 gives
		// 32767. The value is capped before rounding because a huge float would not fit the
		// integer lroundf returns.
		return (int)std::clamp(lroundf(std::min(size, 32766.0f)) + 1, 1L, 32767L);
	};
	int minWidth = pixels(state->minWidth);
	int maxWidth = pixels(state->maxWidth);
	int minHeight = pixels(state->minHeight);
	int maxHeight = pixels(state->maxHeight);
	// A direction that must not be resized gets equal limits at the current size. That is why
	// ResizeTo and _Configured call this again after they change the size.
	if (state->flags & B_NOT_H_RESIZABLE)
		minWidth = maxWidth = state->width;
	if (state->flags & B_NOT_V_RESIZABLE)
		minHeight = maxHeight = state->height;
	// The kit's own size always fits, or GTK would change it.
	GdkGeometry geometry = {};
	// With a minimum of 200 and a kit size of 150 the hint becomes 150, so the kit may go below
	// its own limits.
	geometry.min_width = std::min(minWidth, state->width);
	geometry.max_width = std::max(maxWidth, state->width);
	geometry.min_height = std::min(minHeight, state->height);
	geometry.max_height = std::max(maxHeight, state->height);
	gtk_window_set_geometry_hints(GTK_WINDOW(state->window), nullptr, &geometry,
		(GdkWindowHints)(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void
GtkBackend::ApplyCursor(WindowState* state)
{
	if (state->area == nullptr)
		return;
	GdkWindow* gdkWindow = gtk_widget_get_window(state->area);
	// The area has no GdkWindow until it is realized. The wish stays in the state, and
	// _OnAreaRealize calls again when there is one.
	if (gdkWindow == nullptr)
		return;
	GdkDisplay* display = gdk_display_get_default();
	BCursorID id = CursorAccess::ID(state->cursor);
	if (id != B_CURSOR_ID_CUSTOM) {
		auto found = fCursors.find(id);
		GdkCursor* cursor;
		if (found != fCursors.end()) {
			cursor = found->second;
		} else {
			cursor = gdk_cursor_new_from_name(display, _CursorName(id));
			// Themes may lack "none", and falling through to null would show the arrow where no
			// cursor is wanted.
			if (cursor == nullptr && id == B_CURSOR_ID_NO_CURSOR)
				cursor = gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR);
			fCursors[id] = cursor;
		}
		// Null is the parent's cursor, the desktop's arrow.
		gdk_window_set_cursor(gdkWindow, cursor);
		return;
	}
	const uint8* data = CursorAccess::Data(state->cursor);
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
	cairo_surface_flush(surface);
	uint8* pixels = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	for (int row = 0; row < 16; row++) {
		// Rows are 16 bits with the high byte first: the colour rows start at byte 4, the mask
		// rows at byte 36, and the highest bit is the leftmost pixel. Colour bytes 0x80 0x00 with
		// mask bytes 0xc0 0x00 give one black pixel, one white one and fourteen transparent ones.
		uint32 colour = (uint32)data[4 + row * 2] << 8 | data[5 + row * 2];
		uint32 mask = (uint32)data[36 + row * 2] << 8 | data[37 + row * 2];
		uint32* out = reinterpret_cast<uint32*>(pixels + (size_t)row * stride);
		for (int column = 0; column < 16; column++) {
			uint32 bit = 0x8000u >> column;
			if ((mask & bit) == 0)
				out[column] = 0;
			else
				out[column] = (colour & bit) != 0 ? 0xff000000u : 0xffffffffu;
		}
	}
	cairo_surface_mark_dirty(surface);
	// The hot spot is stored with the vertical position first, while GDK takes the horizontal one
	// first, hence byte 3 before byte 2.
	GdkCursor* cursor = gdk_cursor_new_from_surface(display, surface, data[3], data[2]);
	cairo_surface_destroy(surface);
	gdk_window_set_cursor(gdkWindow, cursor);
	// The GdkWindow holds its own reference. Custom cursors are not cached, so ours is released
	// here.
	if (cursor != nullptr)
		g_object_unref(cursor);
}

void
GtkBackend::ApplyGrab(WindowState* state)
{
	GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
	// Grabs or releases only when wish and fact differ, so repeated calls do no harm. The display
	// refuses to grab for a window that is not on screen; the wish then waits for _OnMap.
	if (state->wantGrab && !state->grabbed && state->area != nullptr
		&& gtk_widget_get_mapped(state->window)) {
		GdkGrabStatus status = gdk_seat_grab(seat, gtk_widget_get_window(state->area),
			GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr, nullptr);
		// Another program may hold the pointer. Recording only a success lets a later call try
		// again.
		state->grabbed = status == GDK_GRAB_SUCCESS;
	} else if (!state->wantGrab && state->grabbed) {
		gdk_seat_ungrab(seat);
		state->grabbed = false;
	}
}

void
GtkBackend::ShowWindow(WindowState* state)
{
	if (state->window == nullptr)
		return;
	state->shown = true;
	GtkWindow* window = GTK_WINDOW(state->window);
	// A modal or floating window belongs to the window that was active.
	if (state->feel != B_NORMAL_WINDOW_FEEL)
		ApplyFeel(state);
	// The desktop may place a window anew each time it appears, so the wanted position is asked
	// for again before it is shown.
	if (!gtk_widget_get_visible(state->window))
		gtk_window_move(window, state->x, state->y);
	// gtk_window_present also asks for the focus, which a window that avoids it must not do.
	if ((state->flags & B_AVOID_FOCUS) != 0)
		gtk_widget_show(state->window);
	else
		gtk_window_present(window);
}

void
GtkBackend::ActivateWindow(WindowState* state, bool active)
{
	// Presenting would make a hidden window visible, so activation is ignored until the kit has
	// shown it.
	if (state->window == nullptr || !state->shown)
		return;
	if (active) {
		if ((state->flags & B_AVOID_FOCUS) == 0)
			gtk_window_present(GTK_WINDOW(state->window));
		return;
	}
#ifdef GDK_WINDOWING_X11
	// Without a window manager the focus stays where it was put: hand it
	// back to the pointer. A window manager chooses by itself.
	GdkDisplay* display = gdk_display_get_default();
	if (state->active && GDK_IS_X11_DISPLAY(display)
		&& !gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
			gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
		XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), PointerRoot, RevertToPointerRoot, CurrentTime);
	}
#endif
}

void
GtkBackend::Redraw(WindowState* state)
{
	clipping_rect damage;
	{
		// The damage is taken and the flag cleared in one step under the lock. A Present that
		// comes right after finds the flag down and queues the next Redraw, so no change is lost.
		std::lock_guard<std::mutex> guard(state->pixelLock);
		damage = state->damage;
		state->damage = clipping_rect{0, 0, -1, -1};
		state->redrawQueued = false;
	}
	if (state->area == nullptr || damage.right < damage.left)
		return;
	// Only marks the area; GTK calls _OnDraw later. The size is the inclusive width: columns 10 to
	// 19 make 10.
	gtk_widget_queue_draw_area(state->area, damage.left, damage.top,
		damage.right - damage.left + 1, damage.bottom - damage.top + 1);
}

// #pragma mark - GtkBackend: input (GTK thread)

uint32
GtkBackend::_Modifiers(guint state)
{
	struct Kind {
		guint mask;
		uint32 modifier, left, right;
	};
	static const Kind kKinds[] = {
		{GDK_SHIFT_MASK, B_SHIFT_KEY, B_LEFT_SHIFT_KEY, B_RIGHT_SHIFT_KEY},
		{GDK_CONTROL_MASK, B_COMMAND_KEY, B_LEFT_COMMAND_KEY, B_RIGHT_COMMAND_KEY},
		{GDK_MOD1_MASK, B_CONTROL_KEY, B_LEFT_CONTROL_KEY, B_RIGHT_CONTROL_KEY},
		{GDK_MOD4_MASK | GDK_SUPER_MASK, B_OPTION_KEY, B_LEFT_OPTION_KEY, B_RIGHT_OPTION_KEY},
	};
	uint32 modifiers = 0;
	for (const Kind& kind : kKinds) {
		// GDK's state says that Shift is held but not which one, while fSides remembers the keys
		// seen going down. When the mask is set but no side is known, for instance because the key
		// went down in another program, the left one is reported.
		uint32 sides = fSides & (kind.left | kind.right);
		if ((state & kind.mask) == 0) {
			// Released while another program had the keyboard.
			fSides &= ~sides;
			continue;
		}
		modifiers |= kind.modifier | (sides != 0 ? sides : kind.left);
	}
	if (state & GDK_LOCK_MASK)
		modifiers |= B_CAPS_LOCK;
	if (state & GDK_MOD2_MASK)
		modifiers |= B_NUM_LOCK;
	return modifiers;
}

BPoint
GtkBackend::_ScreenPoint(NativeWindow* window, double x, double y)
{
	// From the window's own coordinates, which are right whatever the
	// desktop did with its frame; the kit converts back with the same frame.
	return window->Frame().LeftTop() + BPoint(floorf((float)x), floorf((float)y));
}

void
GtkBackend::_Pointer(WindowState* state, uint32 what, double x, double y, uint32 buttons,
	guint gdkState, GdkEvent* event)
{
	// Converts the point, records the new input state and posts the event to the kit, all under
	// the owner's lock, then moves the kit's own drag along. Window events and the release made up
	// at the end of an external drag both come through here.
	uint32 modifiers = _Modifiers(gdkState);
	BPoint where;
	bool known = false;
	state->WithOwner([&](NativeWindow* window) {
		where = _ScreenPoint(window, x, y);
		known = true;
		SetPointer(where);
		SetButtons(buttons);
		SetModifiers(modifiers);
		bigtime_t now = system_time();
		switch (what) {
			case B_MOUSE_DOWN:
				window->PostMouseDown(where, buttons, modifiers, now);
				break;
			case B_MOUSE_UP:
				window->PostMouseUp(where, buttons, modifiers, now);
				break;
			default:
				window->PostMouseMoved(where, buttons, modifiers, now);
				break;
		}
	});
	// The drag is handled after WithOwner has let go of the lock, because a drop may land on this
	// same window and lock it again. An external drag is left to GTK's drag signals.
	if (!known || !fDrag.active || fDrag.external || fDrag.source.get() != state)
		return;
	if (what == B_MOUSE_MOVED)
		_DragMoved(state, event);
	else if (what == B_MOUSE_UP && buttons == 0)
		_DragReleased(state, where);
}

gboolean
GtkBackend::_OnDraw(GtkWidget* widget, cairo_t* cr, WindowState* state)
{
	int width = gtk_widget_get_allocated_width(widget);
	int height = gtk_widget_get_allocated_height(widget);
	// Opaque pixels: copying them is four times cheaper than blending.
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	int shownWidth = 0, shownHeight = 0;
	{
		// Held while cairo copies, so that Present cannot change or free the surface halfway
		// through a frame.
		std::lock_guard<std::mutex> guard(state->pixelLock);
		if (state->front != nullptr) {
			shownWidth = cairo_image_surface_get_width(state->front);
			shownHeight = cairo_image_surface_get_height(state->front);
			cairo_set_source_surface(cr, state->front, 0, 0);
			cairo_rectangle(cr, 0, 0, shownWidth, shownHeight);
			cairo_fill(cr);
		}
	}
	// The window is larger than the last presented frame, as happens while the user enlarges it
	// and the kit has not caught up.
	if (width > shownWidth || height > shownHeight) {
		cairo_set_source_rgb(cr, kPanelGrey, kPanelGrey, kPanelGrey);
		// With the even-odd rule the part covered by both rectangles is left out. A 300 by 200
		// area showing a 200 by 200 frame gets grey only in its right 100 columns, and the fresh
		// pixels are not painted over.
		cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
		cairo_rectangle(cr, 0, 0, width, height);
		cairo_rectangle(cr, 0, 0, shownWidth, shownHeight);
		cairo_fill(cr);
	}
	return TRUE;
}

gboolean
GtkBackend::_OnButton(GtkWidget*, GdkEventButton* event, WindowState* state)
{
	// Double and triple presses come as single ones too; the kit counts.
	if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
		return TRUE;
	uint32 button = _ButtonBit(event->button);
	if (button == 0)
		return TRUE;
	bool down = event->type == GDK_BUTTON_PRESS;
	uint32 held = _ButtonsHeld(event->state);
	// The event's state is from before the press or release. Pressing the left button reports none
	// held, so it is added; releasing it still reports it held, so it is removed.
	held = down ? held | button : held & ~button;
	if (down && !state->active && (state->flags & B_AVOID_FOCUS) == 0 && state->window != nullptr) {
		// A click gives the window the focus, also without a window manager.
		gtk_window_present_with_time(GTK_WINDOW(state->window), event->time);
	}
	sGtk->_Pointer(state, down ? B_MOUSE_DOWN : B_MOUSE_UP, event->x, event->y, held, event->state,
		(GdkEvent*)event);
	return TRUE;
}

gboolean
GtkBackend::_OnMotion(GtkWidget*, GdkEventMotion* event, WindowState* state)
{
	sGtk->_Pointer(state, B_MOUSE_MOVED, event->x, event->y, _ButtonsHeld(event->state),
		event->state, (GdkEvent*)event);
	return TRUE;
}

gboolean
GtkBackend::_OnCrossing(GtkWidget*, GdkEventCrossing* event, WindowState* state)
{
	// Crossings caused by grabs and moves into a child window do not mean that the pointer entered
	// or left, so they are ignored.
	if (event->mode != GDK_CROSSING_NORMAL || event->detail == GDK_NOTIFY_INFERIOR)
		return TRUE;
	uint32 buttons = _ButtonsHeld(event->state);
	// While a button is held the moves keep coming anyway.
	if (buttons != 0 && event->type == GDK_LEAVE_NOTIFY)
		return TRUE;
	// The kit gets a crossing as an ordinary move.
	sGtk->_Pointer(state, B_MOUSE_MOVED, event->x, event->y, buttons, event->state,
		(GdkEvent*)event);
	return TRUE;
}

gboolean
GtkBackend::_OnScroll(GtkWidget*, GdkEventScroll* event, WindowState* state)
{
	float dx = 0, dy = 0;
	switch (event->direction) {
		case GDK_SCROLL_UP:
			dy = -1;
			break;
		case GDK_SCROLL_DOWN:
			dy = 1;
			break;
		case GDK_SCROLL_LEFT:
			dx = -1;
			break;
		case GDK_SCROLL_RIGHT:
			dx = 1;
			break;
		case GDK_SCROLL_SMOOTH:
			dx = (float)event->delta_x;
			dy = (float)event->delta_y;
			break;
	}
	// Smooth scrolling can report an end of movement with both deltas at zero, which is nothing to
	// post.
	if (dx == 0 && dy == 0)
		return TRUE;
	uint32 modifiers = sGtk->_Modifiers(event->state);
	state->WithOwner([&](NativeWindow* window) {
		BPoint where = sGtk->_ScreenPoint(window, event->x, event->y);
		sGtk->SetPointer(where);
		sGtk->SetModifiers(modifiers);
		window->PostMouseWheel(where, dx, dy, system_time());
	});
	return TRUE;
}

gboolean
GtkBackend::_OnKey(GtkWidget*, GdkEventKey* event, WindowState* state)
{
	return sGtk->_Key(state, event);
}

gboolean
GtkBackend::_Key(WindowState* state, GdkEventKey* event)
{
	// A modifier key updates the sides and posts a modifier change, and stops there. Other keys
	// count their repeats and then take one of three ways to the kit: as a special key, through
	// the input method and _Commit, or by their own Unicode value.
	bool down = event->type == GDK_KEY_PRESS;
	guint gdkState = event->state;
	guint mask;
	if (uint32 side = _ModifierSide(event->keyval, &mask)) {
		// The event's state is from before the key.
		if (down) {
			fSides |= side;
			// _Modifiers forgets the sides whose mask is missing from the state. Without this line
			// the side just added would be dropped again and the press would go unnoticed.
			gdkState |= mask;
		} else {
			fSides &= ~side;
			// The mask may go only when both keys of the pair are up. Releasing the left Shift
			// while the right one is held leaves B_RIGHT_SHIFT_KEY in fSides, so Shift stays on.
			uint32 both = side & (B_LEFT_SHIFT_KEY | B_RIGHT_SHIFT_KEY) ? B_LEFT_SHIFT_KEY | B_RIGHT_SHIFT_KEY
				: side & (B_LEFT_COMMAND_KEY | B_RIGHT_COMMAND_KEY) ? B_LEFT_COMMAND_KEY | B_RIGHT_COMMAND_KEY
				: side & (B_LEFT_CONTROL_KEY | B_RIGHT_CONTROL_KEY) ? B_LEFT_CONTROL_KEY | B_RIGHT_CONTROL_KEY
				: B_LEFT_OPTION_KEY | B_RIGHT_OPTION_KEY;
			if ((fSides & both) == 0)
				gdkState &= ~mask;
		}
	} else if (event->keyval == GDK_KEY_Caps_Lock && down) {
		// A lock key toggles, and the state is from before the press, so the bit is flipped to the
		// value it is about to have.
		gdkState ^= GDK_LOCK_MASK;
	} else if (event->keyval == GDK_KEY_Num_Lock && down) {
		gdkState ^= GDK_MOD2_MASK;
	}
	uint32 modifiers = _Modifiers(gdkState);
	// Compared with the last recorded state and not with this window's last event, so a change
	// that another window or the pointer already recorded is not posted twice.
	uint32 old = CurrentInput().modifiers;
	if (modifiers != old) {
		SetModifiers(modifiers);
		state->WithOwner([&](NativeWindow* window) {
			window->PostModifiersChanged(old, modifiers, system_time());
		});
	}
	if (event->is_modifier)
		return TRUE;

	int32 repeat = 0;
	guint16 code = event->hardware_keycode;
	if (down) {
		// A held key sends presses without releases in between. The first press stores 0 and the
		// following ones report 1, 2, 3 and so on, until the release removes the entry.
		auto found = fKeysDown.find(code);
		if (found != fKeysDown.end())
			repeat = ++found->second;
		else
			fKeysDown[code] = 0;
	} else {
		fKeysDown.erase(code);
	}

	int32 key = code;
	std::string character = _SpecialKey(event->keyval, &key);
	if (character.empty()) {
		// Shortcuts skip the input method; typing goes through it, so that
		// composed characters arrive whole.
		if ((modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0 && state->im != nullptr) {
			// Set only around the filter call. _Commit can run inside that call, and this tells it
			// that the text belongs to this key and not to a later, independent commit.
			fIMWindow = state;
			fIMKey = key;
			fIMModifiers = modifiers;
			fIMRepeat = repeat;
			gboolean handled = gtk_im_context_filter_keypress(state->im, event);
			fIMWindow = nullptr;
			// The input method consumed the key. Its text, if any, has been or will be posted by
			// _Commit, and going on would type the character a second time.
			if (handled)
				return TRUE;
		}
		gunichar c = gdk_keyval_to_unicode(event->keyval);
		// Keys that are neither special nor stand for a character, such as dead keys without an
		// input method, have nothing to post.
		if (c == 0)
			return TRUE;
		character = _UTF8(c);
	}
	state->WithOwner([&](NativeWindow* window) {
		window->PostKey(down, character.c_str(), key, modifiers, repeat, system_time());
	});
	return TRUE;
}

void
GtkBackend::_OnIMCommit(GtkIMContext*, const gchar* text, WindowState* state)
{
	sGtk->_Commit(state, text);
}

void
GtkBackend::_Commit(WindowState* state, const char* text)
{
	bool inKey = fIMWindow == state;
	uint32 modifiers = inKey ? fIMModifiers : CurrentInput().modifiers;
	state->WithOwner([&](NativeWindow* window) {
		// One commit can hold several characters, and the kit takes them one key at a time: "né"
		// becomes "n" and then the two bytes of "é". Null text is not expected here; empty text
		// posts nothing.
		for (const char* c = text; *c != '\0';) {
			size_t length = _CharLength(c);
			std::string character(c, length);
			c += length;
			if (inKey) {
				window->PostKey(true, character.c_str(), fIMKey, modifiers, fIMRepeat, system_time());
			} else {
				// The input method finished on its own time: press and release.
				window->PostKey(true, character.c_str(), 0, modifiers, 0, system_time());
				window->PostKey(false, character.c_str(), 0, modifiers, 0, system_time());
			}
		}
	});
}

void
GtkBackend::_OnActive(GObject*, GParamSpec*, WindowState* state)
{
	sGtk->_Activated(state);
}

void
GtkBackend::_Activated(WindowState* state)
{
	if (state->window == nullptr)
		return;
	bool active = gtk_window_is_active(GTK_WINDOW(state->window));
	// GTK may announce the property without a real change, and the kit should hear of each change
	// once.
	if (active == state->active)
		return;
	state->active = active;
	if (active && state->feel == B_NORMAL_WINDOW_FEEL) {
		// The handler has only a plain pointer, so the shared one needed for the weak reference is
		// looked up in the list.
		for (const std::shared_ptr<WindowState>& window : fWindows) {
			if (window.get() == state)
				fLastActiveNormal = window;
		}
	}
	state->WithOwner([&](NativeWindow* window) { window->PostActivated(active); });
}

gboolean
GtkBackend::_OnFocus(GtkWidget*, GdkEventFocus* event, WindowState* state)
{
	// Keys released while another window has the keyboard are never seen.
	if (!event->in)
		sGtk->fKeysDown.clear();
	if (state->im != nullptr) {
		if (event->in)
			gtk_im_context_focus_in(state->im);
		else
			gtk_im_context_focus_out(state->im);
	}
	// FALSE lets GTK's own focus handling run too, which updates the active state that _OnActive
	// listens to.
	return FALSE;
}

gboolean
GtkBackend::_OnConfigure(GtkWidget*, GdkEventConfigure* event, WindowState* state)
{
	sGtk->_Configured(state, event);
	return FALSE;
}

void
GtkBackend::_Configured(WindowState* state, GdkEventConfigure* event)
{
	bool positions = true;
#ifdef GDK_WINDOWING_X11
	// Wayland tells nobody where a window is.
	positions = GDK_IS_X11_DISPLAY(gdk_display_get_default());
#else
	positions = false;
#endif
	bigtime_t now = system_time();
	state->WithOwner([&](NativeWindow* window) {
		BRect frame = window->Frame();
		if (positions) {
			// Compared with what was last asked for or last reported. Suppose the kit moved from
			// (40, 40) to (100, 100): a report of (40, 40) within the patience is ignored, (100,
			// 100) ends the wait, and any other place after one second counts as the user's.
			bool kits = event->x == state->x && event->y == state->y;
			if (state->movePending && kits) {
				state->movePending = false;
			} else if (!kits && (!state->movePending || now - state->moveSince > kRequestPatience)) {
				// The user, or the desktop, moved it.
				state->movePending = false;
				state->x = event->x;
				state->y = event->y;
				// The stored position is updated in any case, but the kit is told only when its
				// frame really differs.
				if (lroundf(frame.left) != event->x || lroundf(frame.top) != event->y)
					window->PostMoved(BPoint(event->x, event->y));
			}
		}
		bool kits = event->width == state->width && event->height == state->height;
		if (state->resizePending && kits) {
			state->resizePending = false;
		} else if (!kits && (!state->resizePending || now - state->resizeSince > kRequestPatience)) {
			state->resizePending = false;
			// Stored before ApplyHints runs, which measures its limits against the stored size and
			// would otherwise push the window back.
			state->width = event->width;
			state->height = event->height;
			ApplyHints(state);
			if (frame.IntegerWidth() + 1 != event->width || frame.IntegerHeight() + 1 != event->height)
				window->PostResized(event->width - 1, event->height - 1);
		}
	});
}

gboolean
GtkBackend::_OnWindowState(GtkWidget*, GdkEventWindowState* event, WindowState* state)
{
	sGtk->_StateChanged(state, event);
	return FALSE;
}

void
GtkBackend::_StateChanged(WindowState* state, GdkEventWindowState* event)
{
	// The event also reports changes such as maximizing or focus, which are not handled here.
	if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) == 0)
		return;
	bool minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
	if (minimized == state->minimized)
		return;
	state->minimized = minimized;
	// The desktop has carried out what the kit asked for, so there is no news to post.
	if (minimized == state->wantMinimized)
		return;
	// The user did it, not the kit.
	state->wantMinimized = minimized;
	state->WithOwner([&](NativeWindow* window) { window->PostMinimized(minimized); });
}

gboolean
GtkBackend::_OnDelete(GtkWidget*, GdkEvent*, WindowState* state)
{
	// The kit decides whether the window goes.
	if ((state->flags & B_NOT_CLOSABLE) == 0)
		state->WithOwner([](NativeWindow* window) { window->PostCloseRequested(); });
	// TRUE keeps GTK from destroying the window by itself. It goes only when the kit deletes its
	// object and Destroy runs.
	return TRUE;
}

gboolean
GtkBackend::_OnMap(GtkWidget*, GdkEvent*, WindowState* state)
{
	// A grab asked for while hidden starts now that the server shows it.
	sGtk->ApplyGrab(state);
	return FALSE;
}

void
GtkBackend::_OnAreaRealize(GtkWidget*, WindowState* state)
{
	// The cursor set before the area had a GdkWindow was only stored; it takes effect now.
	sGtk->ApplyCursor(state);
}

// #pragma mark - GtkBackend: drags (GTK thread unless said)

void
GtkBackend::StartDrag(NativeWindow* source, const BMessage& message, const BBitmap* image,
	BRect, BPoint offset)
{
	// (the source window's thread) What other programs would get.
	std::shared_ptr<WindowState> state;
	if (GtkNativeWindow* window = dynamic_cast<GtkNativeWindow*>(source))
		state = window->State();
	// The message and the bitmap belong to the caller, so both are converted here, on its thread.
	// Only the copies travel to the GTK thread.
	DragExport data = _ExportFor(message);
	cairo_surface_t* icon = _SurfaceForBitmap(image);
	// GTK puts the surface's origin under the pointer. Shifting it by the offset places the
	// grabbed spot there: with an offset of (8, 4) the image's pixel (8, 4) sits at the pointer.
	// From the next line on, the icon belongs to _BeginDrag.
	if (icon != nullptr)
		cairo_surface_set_device_offset(icon, -offset.x, -offset.y);
	_RunOnGtk([this, state, data, icon] { _BeginDrag(state, data, icon); });
}

void
GtkBackend::_BeginDrag(const std::shared_ptr<WindowState>& source, DragExport data,
	cairo_surface_t* icon)
{
	// A new drag replaces one still running.
	_EndDrag();
	InputState input = CurrentInput();
	// The call was queued, so the button may have been released or the source closed in the
	// meantime. No release would then come to end the drag, and it is settled on the spot.
	if (!source || source->window == nullptr || input.buttons == 0) {
		// Nothing holds it: it drops where the pointer is.
		if (icon != nullptr)
			cairo_surface_destroy(icon);
		double x, y;
		WindowState* under = _WindowUnderPointer(&x, &y);
		if (under != nullptr)
			_DropOnto(under, BPoint(x, y));
		else
			drag_dropped(nullptr, input.where);
		return;
	}
	fDrag.active = true;
	fDrag.source = source;
	fDrag.data = std::move(data);
	fDrag.icon = icon;
}

void
GtkBackend::_EndDrag()
{
	if (fDrag.icon != nullptr)
		cairo_surface_destroy(fDrag.icon);
	// Resets every field and lets go of the source. Callers that still need something of the old
	// drag must copy it out first.
	fDrag = Drag();
}

WindowState*
GtkBackend::_WindowUnderPointer(double* x, double* y)
{
	GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
	int rootX, rootY;
	GdkWindow* found = gdk_device_get_window_at_position(pointer, &rootX, &rootY);
	if (found == nullptr)
		return nullptr;
	// The pointer may be over a child such as the drawing area's own window, so the top-level
	// windows are compared.
	GdkWindow* toplevel = gdk_window_get_toplevel(found);
	for (const std::shared_ptr<WindowState>& state : fWindows) {
		if (state->window == nullptr || !state->shown || gtk_widget_get_window(state->window) != toplevel)
			continue;
		// The position is relative to the drawing area. x and y are filled in only when a window
		// is returned; callers must not use them after a null result.
		gdk_window_get_device_position_double(gtk_widget_get_window(state->area), pointer, x, y,
			nullptr);
		return state.get();
	}
	return nullptr;
}

void
GtkBackend::_PostHover(WindowState* under, double x, double y)
{
	InputState input = CurrentInput();
	bigtime_t now = system_time();
	std::shared_ptr<WindowState> previous = fDrag.hover.lock();
	// The source is left out because it gets its pointer events directly. For the others the point
	// one pixel beyond the frame's corner makes the views see the pointer leave.
	if (previous && previous.get() != under && previous != fDrag.source) {
		// The window the drag left hears of it once, with a point outside.
		previous->WithOwner([&](NativeWindow* window) {
			BRect frame = window->Frame();
			window->PostMouseMoved(BPoint(frame.left - 1, frame.top - 1), input.buttons,
				input.modifiers, now);
		});
	}
	// Set anew each time: it stays empty when the drag is over none of our windows, so that the
	// farewell above is sent once.
	fDrag.hover.reset();
	if (under == nullptr)
		return;
	for (const std::shared_ptr<WindowState>& state : fWindows) {
		if (state.get() == under)
			fDrag.hover = state;
	}
	if (under == fDrag.source.get())
		return;
	under->WithOwner([&](NativeWindow* window) {
		window->PostMouseMoved(_ScreenPoint(window, x, y), input.buttons, input.modifiers, now);
	});
}

void
GtkBackend::_DragMoved(WindowState* source, GdkEvent* event)
{
	double x, y;
	WindowState* under = _WindowUnderPointer(&x, &y);
	_PostHover(under, x, y);
	// Inside our windows the kit runs the drag itself. A drag without files or text also stays
	// internal, since other programs could do nothing with it.
	if (under != nullptr || fDrag.data.IsEmpty())
		return;
	// Out of the program: the desktop's drag takes over, offering the data.
	GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
	if (!fDrag.data.uris.empty())
		gtk_target_list_add_uri_targets(targets, kTargetURIs);
	if (fDrag.data.hasText)
		gtk_target_list_add_text_targets(targets, kTargetText);
	// Starts GTK's drag from the event in hand, which supplies the device and time. _OnDragBegin
	// runs during this call and sets the icon. If no drag results, "external" stays false and the
	// next move outside tries again.
	GdkDragContext* context = gtk_drag_begin_with_coordinates(source->area, targets,
		fDrag.data.actions, _FirstGdkButton(CurrentInput().buttons), event, -1, -1);
	gtk_target_list_unref(targets);
	if (context != nullptr)
		fDrag.external = true;
}

void
GtkBackend::_DragReleased(WindowState*, BPoint where)
{
	double x, y;
	WindowState* under = _WindowUnderPointer(&x, &y);
	// The window under the drag sees the pointer leave before the drop is delivered.
	_PostHover(nullptr, 0, 0);
	if (under != nullptr) {
		// The drag is over before the drop is handed out, so nothing that follows from the
		// delivery finds it still active.
		_EndDrag();
		_DropOnto(under, BPoint(x, y));
	} else {
		_EndDrag();
		drag_dropped(nullptr, where);
	}
}

void
GtkBackend::_DropOnto(WindowState* target, BPoint where)
{
	bool delivered = false;
	target->WithOwner([&](NativeWindow* window) {
		drag_dropped(window, _ScreenPoint(window, where.x, where.y));
		delivered = true;
	});
	// The target's kit window went away while its widgets were still there. The drag is reported
	// as dropped on nothing, so that it still comes to an end for the kit.
	if (!delivered)
		drag_dropped(nullptr, CurrentInput().where);
}

void
GtkBackend::_OnDragBegin(GtkWidget*, GdkDragContext* context, WindowState*)
{
	if (sGtk->fDrag.active && sGtk->fDrag.icon != nullptr)
		gtk_drag_set_icon_surface(context, sGtk->fDrag.icon);
	else
		gtk_drag_set_icon_default(context);
}

void
GtkBackend::_OnDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint,
	WindowState*)
{
	const DragExport& exported = sGtk->fDrag.data;
	if (!sGtk->fDrag.active)
		return;
	if (info == kTargetURIs && !exported.uris.empty()) {
		// GTK wants a null-terminated array and copies what it is given, so borrowed pointers are
		// enough for the length of the call.
		std::vector<gchar*> uris;
		for (const std::string& uri : exported.uris)
			uris.push_back(const_cast<gchar*>(uri.c_str()));
		uris.push_back(nullptr);
		gtk_selection_data_set_uris(data, uris.data());
	} else if (info == kTargetText && exported.hasText) {
		gtk_selection_data_set_text(data, exported.text.data(), (gint)exported.text.size());
	}
}

void
GtkBackend::_OnDragEnd(GtkWidget*, GdkDragContext*, WindowState*)
{
	Drag& drag = sGtk->fDrag;
	// Only a drag that went out through GTK ends here; the kit's own end in _DragReleased,
	// _BeginDrag or Destroy.
	if (!drag.active || !drag.external)
		return;
	InputState input = sGtk->CurrentInput();
	// The values are copied because "drag" refers to the backend's own field, which _EndDrag
	// resets. The shared pointer also keeps the source alive until the release is posted.
	std::shared_ptr<WindowState> source = drag.source;
	bool upPosted = drag.upPosted;
	bool dropped = drag.dropped;
	sGtk->_EndDrag();
	// GTK's drag held the pointer and received the release itself. Without this event the source
	// would go on believing that its button is down. As the drag has already been ended, _Pointer
	// posts it and does nothing more.
	if (!upPosted) {
		GdkDevice* pointer
			= gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
		double x = 0, y = 0;
		if (source->area != nullptr)
			gdk_window_get_device_position_double(gtk_widget_get_window(source->area), pointer, &x,
				&y, nullptr);
		sGtk->_Pointer(source.get(), B_MOUSE_UP, x, y, 0, 0, nullptr);
	}
	if (!dropped)
		drag_dropped(nullptr, input.where);
}

gboolean
GtkBackend::_OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
	WindowState* state)
{
	Drag& drag = sGtk->fDrag;
	// GTK knows a source widget only when the drag began in this program; drags from elsewhere go
	// on to the checks below.
	if (gtk_drag_get_source_widget(context) != nullptr && drag.active) {
		// Our own drag came back: the views under it see it as the kit's.
		sGtk->_PostHover(state, x, y);
		gdk_drag_status(context, gdk_drag_context_get_suggested_action(context), time);
		return TRUE;
	}
	if (gtk_drag_dest_find_target(widget, context, nullptr) == GDK_NONE) {
		// Action 0 tells the source that nothing here can take its data. TRUE still says that the
		// question was answered.
		gdk_drag_status(context, (GdkDragAction)0, time);
		return TRUE;
	}
	// Files dropped in are copied (attached), unless the other side insists.
	GdkDragAction actions = gdk_drag_context_get_actions(context);
	GdkDragAction action = (actions & GDK_ACTION_COPY) != 0 ? GDK_ACTION_COPY
		: gdk_drag_context_get_suggested_action(context);
	gdk_drag_status(context, action, time);
	return TRUE;
}

void
GtkBackend::_OnDragLeave(GtkWidget*, GdkDragContext* context, guint, WindowState* state)
{
	Drag& drag = sGtk->fDrag;
	if (gtk_drag_get_source_widget(context) == nullptr || !drag.active)
		return;
	std::shared_ptr<WindowState> hover = drag.hover.lock();
	// The next window may already have taken over the hover before this leave arrives; clearing it
	// then would send that window a false farewell.
	if (hover.get() == state)
		sGtk->_PostHover(nullptr, 0, 0);
}

gboolean
GtkBackend::_OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
	WindowState* state)
{
	Drag& drag = sGtk->fDrag;
	if (gtk_drag_get_source_widget(context) != nullptr && drag.active) {
		// Our own drag dropped on one of our windows: the kit delivers it.
		std::shared_ptr<WindowState> source = drag.source;
		double sourceX = 0, sourceY = 0;
		if (source->area != nullptr) {
			GdkDevice* pointer
				= gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
			gdk_window_get_device_position_double(gtk_widget_get_window(source->area), pointer,
				&sourceX, &sourceY, nullptr);
		}
		// Both are set before anything is posted. _OnDragEnd follows after the drag is finished,
		// and these flags tell it that the release and the drop have been dealt with.
		drag.upPosted = true;
		drag.dropped = true;
		// The source gets its release first, then the hover ends, then the target gets the drop:
		// the same order as for a drag that never left the program.
		sGtk->_Pointer(source.get(), B_MOUSE_UP, sourceX, sourceY, 0, 0, nullptr);
		sGtk->_PostHover(nullptr, 0, 0);
		sGtk->_DropOnto(state, BPoint(x, y));
		gtk_drag_finish(context, TRUE, FALSE, time);
		return TRUE;
	}
	GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
	if (target == GDK_NONE) {
		gtk_drag_finish(context, FALSE, FALSE, time);
		return TRUE;
	}
	// The data comes later, in _OnDragDataReceived. The point is remembered because the drop
	// happened here, and that handler takes its position from the state.
	state->dropX = x;
	state->dropY = y;
	gtk_drag_get_data(widget, context, target, time);
	return TRUE;
}

void
GtkBackend::_OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint,
	GtkSelectionData* data, guint, guint time, WindowState* state)
{
	BMessage message;
	bool any = _DropMessage(data, &message);
	if (any) {
		state->WithOwner([&](NativeWindow* window) {
			deliver_drop(window, message, sGtk->_ScreenPoint(window, state->dropX, state->dropY));
		});
	}
	// The source waits for this answer, so it is given on success and failure alike. The FALSE
	// means that the source is not asked to delete its data, even after a move.
	gtk_drag_finish(context, any, FALSE, time);
}

}  // namespace

// #pragma mark - the desktop backend

DisplayBackend*
create_desktop_backend()
{
	GtkBackend* backend = new GtkBackend;
	// Set before the thread starts, so that whatever runs there finds the backend; a failed start
	// takes it back.
	sGtk = backend;
	if (!backend->Start()) {
		sGtk = nullptr;
		// Safe to delete only because Start has returned: the thread reports its failure under
		// fStartLock and touches no member after that.
		delete backend;
		return nullptr;
	}
	return backend;
}

}  // namespace BPrivate
