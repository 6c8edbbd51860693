#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "private/DisplayBackend.h"

namespace BPrivate {

class HeadlessWindow;

// A display in memory, for tests: windows have frames, a stacking order,
// activation and the pixels they last presented; the pointer, the buttons
// and the keyboard are driven by the injection calls below, which go the
// way a desktop's events would (window under the pointer, the window that
// holds the pointer while a button is down, the active window for keys).
//
// Every call is thread-safe and returns once the events are queued.
class HeadlessBackend : public DisplayBackend {
public:
	HeadlessBackend();
	~HeadlessBackend() override;

	// The running headless backend, or null.
	static HeadlessBackend* Get();

	NativeWindow* CreateWindow(const NativeWindowSpec& spec, const BMessenger& target) override;
	BRect ScreenFrame() override;
	void SetClipboardText(const std::string& text) override;
	bool GetClipboardText(std::string* text) override;
	void StartDrag(NativeWindow* source, const BMessage& message, const BBitmap* image,
		BRect dragRect, BPoint offset) override;
	void Beep() override;
	status_t ShowFileChooser(const FileChooserRequest& request,
		std::function<void(const FileChooserResult&)> done) override;

	// Injection. Points are in screen coordinates.
	void SetScreenFrame(BRect frame);
	void MovePointer(BPoint where);
	// Adds buttons to those held (a press) or takes them away (a release).
	void PressButtons(uint32 buttons);
	void ReleaseButtons(uint32 buttons);
	void ScrollWheel(float deltaX, float deltaY);
	// Holds exactly these modifier keys from now on.
	void HoldModifiers(uint32 modifiers);
	// A key of the active window. character is as typed with Shift (see
	// NativeWindow::PostKey); the modifiers are held for the key.
	void PressKey(const char* character, uint32 modifiers, int32 key = 0);
	void ReleaseKey(const char* character, uint32 modifiers, int32 key = 0);
	// Each character of the UTF-8 text as a press and a release.
	void TypeText(const char* text, uint32 modifiers = 0);

	// What the user does with a window's frame, identified by its BWindow.
	void RequestClose(const BMessenger& window);
	void RequestZoom(const BMessenger& window);
	void RequestActivate(const BMessenger& window);
	void RequestMove(const BMessenger& window, BPoint leftTop);
	void RequestResize(const BMessenger& window, float width, float height);
	void RequestMinimize(const BMessenger& window, bool minimize);

	// A drop from another program at a screen point.
	void DropFromOutside(const BMessage& message, BPoint where);
	// Files dropped from a file manager: B_SIMPLE_DATA with a "refs" entry
	// per path ("/boot/..." or real paths); paths that do not exist are left
	// out. B_ENTRY_NOT_FOUND when none is left.
	status_t DropFilesFromOutside(const std::vector<std::string>& paths, BPoint where);

	// Inspection.
	struct WindowInfo {
		BMessenger target;
		std::string title;
		BRect frame;
		window_look look = B_TITLED_WINDOW_LOOK;
		window_feel feel = B_NORMAL_WINDOW_FEEL;
		uint32 flags = 0;
		bool shown = false;
		bool minimized = false;
		bool active = false;
		bool grabbing = false;
		int32 presentCount = 0;
		float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
	};
	std::vector<WindowInfo> Windows();
	bool GetWindowInfo(const BMessenger& window, WindowInfo* info);
	// The pixels the window presented last: B, G, R, A bytes, width * height.
	bool CopyPresentedPixels(const BMessenger& window, std::vector<uint32>* pixels,
		int32* width, int32* height);
	int32 BeepCount();
	bool IsDragging();
	// The drag started last (its message and offset), if any.
	bool LastDrag(BMessage* message, BPoint* offset);
	bool PendingFileChooser(FileChooserRequest* request);
	void AnswerFileChooser(const FileChooserResult& result);

	// Back to the start: a 1024x768 screen, no buttons or modifiers, the
	// pointer at (0, 0), an empty clipboard, no beeps.
	void Reset();

private:
	friend class HeadlessWindow;

	HeadlessWindow* _WindowAt(BPoint where) const;
	HeadlessWindow* _Find(const BMessenger& target) const;
	HeadlessWindow* _PointerWindow(BPoint where) const;
	void _Raise(HeadlessWindow* window);
	void _SetActive(HeadlessWindow* window);
	void _ActivateTopmost(HeadlessWindow* except);
	void _Remove(HeadlessWindow* window);
	void _Key(bool down, const char* character, uint32 modifiers, int32 key);
	void _SetModifiersLocked(uint32 modifiers);

	mutable std::mutex fLock;
	std::vector<HeadlessWindow*> fWindows;  // guarded by fLock; back to front
	HeadlessWindow* fActive = nullptr;      // guarded by fLock
	HeadlessWindow* fPressWindow = nullptr; // has the pointer while a button is down
	HeadlessWindow* fHoverWindow = nullptr; // got the last move as the window under the pointer
	HeadlessWindow* fDragHover = nullptr;
	BRect fScreen;
	std::string fClipboard;
	bool fHasClipboard = false;
	int32 fBeeps = 0;
	bool fDragging = false;
	BMessage fLastDrag;
	BPoint fLastDragOffset;
	bool fHasLastDrag = false;
	bool fChooserPending = false;
	FileChooserRequest fChooser;
	std::function<void(const FileChooserResult&)> fChooserDone;
};

}  // namespace BPrivate
