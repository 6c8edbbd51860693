// Typing one character into a text view that holds 200 KB of text: from the
// key to the window's redraw, and from the key injected on the (headless)
// display to the presented pixels; and setting the whole text.
#include <benchmark/benchmark.h>

#include <string>

#include "OS.h"
#include "QuillbrookTest.h"
#include "TextView.h"
#include "Window.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

// Paragraphs of words, wrapped by the view, about 200 KB in all.
std::string
MakeText()
{
	static const char* const kWords[] = {"the", "message", "arrived", "yesterday", "with",
		"an", "attachment", "of", "several", "pages", "about", "quarterly", "figures", "and",
		"a", "meeting"};
	std::string text;
	uint32 seed = 1;
	while (text.size() < 200 * 1024) {
		for (int32 word = 0; word < 60; word++) {
			seed = seed * 1103515245 + 12345;
			text += kWords[(seed >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
			text += ' ';
		}
		text += "\n\n";
	}
	return text;
}

struct Fixture {
	HeadlessApp app;
	BWindow* window;
	BTextView* view;

	Fixture()
	{
		window = new BWindow(BRect(50, 50, 649, 649), "bench", B_DOCUMENT_WINDOW, 0);
		BRect frame = window->Bounds();
		view = new BTextView(frame, "text", frame.InsetByCopy(3, 3), B_FOLLOW_ALL,
			B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
		window->AddChild(view);
		view->MakeFocus(true);
		window->Show();
		app.WaitForIdle();
		std::string text = MakeText();
		window->Lock();
		view->SetDoesUndo(true);
		view->SetText(text.c_str());
		int32 middle = (int32)text.size() / 2;
		view->Select(middle, middle);
		view->ScrollToSelection();
		window->Unlock();
		app.WaitForIdle();
	}
};

int32
PresentCount(HeadlessApp& app, BWindow* window)
{
	BPrivate::HeadlessBackend::WindowInfo info;
	app.Backend()->GetWindowInfo(BMessenger(window), &info);
	return info.presentCount;
}

void
BM_TypeToRedraw(benchmark::State& state)
{
	Fixture fixture;
	for (auto _ : state) {
		fixture.window->Lock();
		fixture.view->KeyDown("x", 1);
		fixture.window->UpdateIfNeeded();
		fixture.window->Unlock();
	}
}
BENCHMARK(BM_TypeToRedraw)->Unit(benchmark::kMicrosecond);

void
BM_KeyToPresent(benchmark::State& state)
{
	Fixture fixture;
	for (auto _ : state) {
		int32 before = PresentCount(fixture.app, fixture.window);
		bigtime_t start = system_time();
		fixture.app.Backend()->PressKey("x", 0);
		while (PresentCount(fixture.app, fixture.window) == before)
			;
		state.SetIterationTime((double)(system_time() - start) / 1e6);
		state.PauseTiming();
		fixture.app.Backend()->ReleaseKey("x", 0);
		fixture.app.WaitForIdle();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_KeyToPresent)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Laying out the whole text anew, as showing a large message does.
void
BM_SetText(benchmark::State& state)
{
	Fixture fixture;
	std::string text = MakeText();
	for (auto _ : state) {
		fixture.window->Lock();
		fixture.view->SetText(text.c_str());
		fixture.window->UpdateIfNeeded();
		fixture.window->Unlock();
	}
}
BENCHMARK(BM_SetText)->Unit(benchmark::kMillisecond);

}  // namespace
