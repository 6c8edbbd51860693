// A list of 50,000 rows: scrolling it by a page, from the scroll to the
// presented pixels, and filling it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "ListView.h"
#include "OS.h"
#include "QuillbrookTest.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "Window.h"
#include "private/HeadlessBackend.h"

using qbtest::HeadlessApp;

namespace {

const int32 kRows = 50000;

void
AddRows(BListView* list, int32 count)
{
	char text[128];
	for (int32 i = 0; i < count; i++) {
		snprintf(text, sizeof(text), "Re: Minutes of the meeting, message %d of the folder", (int)i);
		BStringItem* item = new BStringItem(text);
		list->AddItem(item);
		// As the message list does: the row's height is set after insertion.
		item->SetHeight(17);
	}
}

void
DeleteRows(BListView* list)
{
	for (int32 i = list->CountItems() - 1; i >= 0; i--)
		delete list->RemoveItem(i);
}

struct Fixture {
	HeadlessApp app;
	BWindow* window;
	BListView* list;

	Fixture()
	{
		window = new BWindow(BRect(50, 50, 849, 649), "bench", B_DOCUMENT_WINDOW, 0);
		list = new BListView(BRect(0, 0, 799 - B_V_SCROLL_BAR_WIDTH - 2, 597), "list",
			B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL);
		AddRows(list, kRows);
		list->Select(3);
		window->AddChild(new BScrollView("scroller", list, B_FOLLOW_ALL, 0, false, true));
		window->Show();
		app.WaitForIdle();
	}

	~Fixture()
	{
		window->Lock();
		DeleteRows(list);
		window->Unlock();
	}

	int32 PresentCount()
	{
		BPrivate::HeadlessBackend::WindowInfo info;
		app.Backend()->GetWindowInfo(BMessenger(window), &info);
		return info.presentCount;
	}
};

// The scroll bar moves a page; the window draws the new rows and presents
// them.
void
BM_ListPageScroll(benchmark::State& state)
{
	Fixture fixture;
	fixture.window->Lock();
	BScrollBar* bar = fixture.list->ScrollBar(B_VERTICAL);
	float page = fixture.list->Bounds().Height() + 1;
	float max;
	bar->GetRange(nullptr, &max);
	fixture.window->Unlock();
	float top = 0;
	for (auto _ : state) {
		top = top + page > max ? 0 : top + page;
		fixture.window->Lock();
		bar->SetValue(top);
		fixture.window->UpdateIfNeeded();
		fixture.window->Unlock();
	}
	state.counters["rows"] = kRows;
}
BENCHMARK(BM_ListPageScroll)->Unit(benchmark::kMillisecond);

// Page Down typed on the display until the window presented the new page.
void
BM_ListPageDownKeyToPresent(benchmark::State& state)
{
	Fixture fixture;
	fixture.window->Lock();
	fixture.list->MakeFocus(true);
	fixture.window->Unlock();
	fixture.app.WaitForIdle();
	int32 presses = 0;
	for (auto _ : state) {
		int32 before = fixture.PresentCount();
		bigtime_t start = system_time();
		fixture.app.PressKey(presses++ % 400 == 399 ? B_HOME : B_PAGE_DOWN);
		while (fixture.PresentCount() == before)
			;
		state.SetIterationTime((double)(system_time() - start) / 1e6);
		state.PauseTiming();
		fixture.app.WaitForIdle();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_ListPageDownKeyToPresent)->UseManualTime()->Unit(benchmark::kMillisecond);

// 50,000 rows added one by one to a shown list, each given its height.
void
BM_ListFill(benchmark::State& state)
{
	HeadlessApp app;
	BWindow* window = new BWindow(BRect(50, 50, 849, 649), "fill", B_DOCUMENT_WINDOW, 0);
	BListView* list = new BListView(BRect(0, 0, 783, 597), "list", B_SINGLE_SELECTION_LIST,
		B_FOLLOW_ALL);
	window->AddChild(new BScrollView("scroller", list, B_FOLLOW_ALL, 0, false, true));
	window->Show();
	app.WaitForIdle();
	for (auto _ : state) {
		window->Lock();
		AddRows(list, kRows);
		window->UpdateIfNeeded();
		state.PauseTiming();
		DeleteRows(list);
		window->Unlock();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_ListFill)->Unit(benchmark::kMillisecond);

}  // namespace
