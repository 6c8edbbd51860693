// A full redraw of a mail-list-sized window, and the time from a click to
// its new pixels on the (headless) display.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>

#include "OS.h"
#include "QuillbrookTest.h"
#include "View.h"
#include "Window.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

// 40 rows of text with a coloured band and a few rectangles each, like a
// message list.
class ListView : public BView {
public:
	ListView(BRect frame) : BView(frame, "list", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(255, 255, 255);
	}

	void Draw(BRect) override
	{
		char text[128];
		// Each call goes through the 40 rows whatever the update rectangle is; the view's clipping
		// limits what reaches the screen.
		for (int32 row = 0; row < 40; row++) {
			float top = row * 17.0f;
			if (row % 2 == 0) {
				SetHighColor(240, 240, 255);
				FillRect(BRect(0, top, Bounds().right, top + 16));
			}
			// Selection changes just the small square at the left, not the row's background.
			SetHighColor(selected == row ? rgb_color{203, 203, 255, 255} : rgb_color{200, 60, 60, 255});
			FillRect(BRect(4, top + 3, 14, top + 13));
			SetHighColor(152, 152, 152);
			StrokeLine(BPoint(300, top), BPoint(300, top + 16));
			StrokeLine(BPoint(600, top), BPoint(600, top + 16));
			SetHighColor(0, 0, 0);
			snprintf(text, sizeof(text), "Re: Minutes of the meeting, row %d", (int)row);
			DrawString(text, BPoint(20, top + 12));
			DrawString("Someone Else <someone@example.com>", BPoint(310, top + 12));
			DrawString("26 Dec 2026, 04:12", BPoint(610, top + 12));
		}
	}

	void MouseDown(BPoint where) override
	{
		// Rows are 17 pixels high: y = 39 gives 39 / 17 = 2, whose band from 34 to 50 is then
		// invalidated.
		selected = (int32)(where.y / 17);
		Invalidate(BRect(0, selected * 17.0f, Bounds().right, selected * 17.0f + 16));
	}

	// -1 equals no row number, so nothing is marked before the first click.
	std::atomic<int32> selected{-1};
};

struct Fixture {
	HeadlessApp app;
	BWindow* window;
	ListView* list;

	Fixture()
	{
		window = new BWindow(BRect(50, 50, 1049, 749), "bench", B_DOCUMENT_WINDOW, 0);
		list = new ListView(window->Bounds());
		window->AddChild(list);
		window->Show();
		// Waits out the first drawing, so that it does not fall into a measurement.
		app.WaitForIdle();
	}
};

void
BM_FullRedraw(benchmark::State& state)
{
	Fixture fixture;
	for (auto _ : state) {
		fixture.window->Lock();
		// Invalidate only marks the area; UpdateIfNeeded does the drawing while the lock is held,
		// which puts it inside the timed pass.
		fixture.list->Invalidate();
		fixture.window->UpdateIfNeeded();
		fixture.window->Unlock();
	}
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

int32
PresentCount(HeadlessApp& app, BWindow* window)
{
	BPrivate::HeadlessBackend::WindowInfo info;
	app.Backend()->GetWindowInfo(BMessenger(window), &info);
	return info.presentCount;
}

void
BM_ClickToPresent(benchmark::State& state)
{
	Fixture fixture;
	// The point lies in row 0. Adding row * 17 keeps it 5 pixels below each row's top, up to y =
	// 668 for row 39.
	BPoint where = fixture.app.ToScreen(fixture.list, BPoint(100, 5));
	int32 row = 0;
	for (auto _ : state) {
		// Must be read before the click, or a quick present could be missed and the loop below
		// would never end.
		int32 before = PresentCount(fixture.app, fixture.window);
		bigtime_t start = system_time();
		fixture.app.MoveToScreen(where + BPoint(0, (float)(row * 17)));
		fixture.app.Press();
		fixture.app.Release();
		// Spins without sleeping, so no sleep interval is added to the measured time.
		while (PresentCount(fixture.app, fixture.window) == before)
			;
		state.SetIterationTime((double)(system_time() - start) / 1e6);
		row = (row + 1) % 40;
		state.PauseTiming();
		// Lets leftover work finish, so that a late present from this click is not taken for the
		// answer to the next.
		fixture.app.WaitForIdle();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_ClickToPresent)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
