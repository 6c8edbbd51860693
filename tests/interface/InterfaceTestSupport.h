#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "Application.h"
#include "Message.h"
#include "QuillbrookTest.h"
#include "View.h"
#include "Window.h"

// A plain window that keeps the messages that reach it (beyond the
// platform's own), for the controls that report to their window.
class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(BRect frame = BRect(100, 100, 399, 249),
		const char* title = "controls")
		: BWindow(frame, title, B_TITLED_WINDOW, 0)
	{
		BView* background = new BView(Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
		background->SetViewColor(216, 216, 216);
		AddChild(background);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what >= '0000' && message->what <= '9999') {
			std::lock_guard<std::mutex> guard(fLock);
			fReceived.push_back(*message);
			return;
		}
		BWindow::MessageReceived(message);
	}

	// Adds to the background, which has the panel grey.
	void Add(BView* view)
	{
		ChildAt(0)->AddChild(view);
	}

	std::vector<BMessage> Received(uint32 what)
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<BMessage> found;
		for (const BMessage& message : fReceived) {
			if (message.what == what)
				found.push_back(message);
		}
		return found;
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fReceived;
};

// The application, keeping the program's own request codes that reach it.
class RecordingApplication : public BApplication {
public:
	RecordingApplication()
		: BApplication("application/x-vnd.quillbrook-interface-test", B_MULTIPLE_LAUNCH, nullptr)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what >= '0000' && message->what <= '9999') {
			std::lock_guard<std::mutex> guard(fLock);
			fReceived.push_back(*message);
			return;
		}
		BApplication::MessageReceived(message);
	}

	std::vector<BMessage> Received(uint32 what)
	{
		std::lock_guard<std::mutex> guard(fLock);
		std::vector<BMessage> found;
		for (const BMessage& message : fReceived) {
			if (message.what == what)
				found.push_back(message);
		}
		return found;
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fReceived;
};

// Runs the function with the window locked.
inline void
Locked(BWindow* window, const std::function<void()>& function)
{
	ASSERT_TRUE(window->Lock());
	function();
	window->Unlock();
}
