#pragma once

#include "Window.h"

// The base of the browser and message windows: Command+Control+arrows make
// the window 15 pixels taller, shorter, wider or narrower, Command+Option+
// arrows move it by 15 pixels, Command+Shift+Up or Down zooms it, and "Send
// All Messages" goes on to the application from whichever window it reached.
// A step that would take the window past the screen's edge or its size
// limits beeps instead.
class CBaseWindow : public BWindow {
public:
	CBaseWindow(BRect frame, const char* title, window_look look, window_feel feel,
		uint32 flags);
	~CBaseWindow() override;

	// Subclasses pass on what they do not handle themselves.
	void MessageReceived(BMessage* message) override;
	void Quit() override;
	bool QuitRequested() override;

	// The browser windows have their own; nothing calls this one.
	bool ReadyForAppQuit();

	// The size of one move or resize step.
	static constexpr float kStep = 15.0f;

private:
	void _Step(uint32 what);
};
