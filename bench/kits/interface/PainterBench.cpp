/*
 * Measures software drawing into plain memory, without a window or an application object: a whole
 * mail-list picture with and without a complicated clip, single text operations, and cutting holes
 * into a region. The drawing benchmarks join a pixel surface, a Painter and a DrawState, and the
 * redraw code then steers the painter by changing that state between calls. Target and state must
 * therefore be set before the first draw, and must stay alive as long as the painter is used.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Font.h"
#include "Region.h"
#include "Screen.h"
#include "String.h"
#include "private/Painter.h"

using BPrivate::DrawState;
using BPrivate::Painter;
using BPrivate::PixelBuffer;

namespace {

constexpr int32 kWidth = 1000;
constexpr int32 kHeight = 700;

// buffer holds a bare pointer into pixels, so the vector must not be resized, and a copied Surface
// would still point at the first one's memory.
struct Surface {
	std::vector<uint32> pixels = std::vector<uint32>((size_t)kWidth * kHeight, 0xffffffff);
	PixelBuffer buffer;

	Surface()
	{
		buffer.bits = reinterpret_cast<uint8*>(pixels.data());
		buffer.width = kWidth;
		buffer.height = kHeight;
		// Four bytes per pixel and no padding: 4000 bytes a row, matching the vector's layout.
		buffer.bytesPerRow = kWidth * 4;
	}
};

std::unique_ptr<BBitmap>
make_icon()
{
	auto icon = std::make_unique<BBitmap>(BRect(0, 0, 15, 15), B_CMAP8);
	uint8* bits = static_cast<uint8*>(icon->Bits());
	// Sixteen pixels a row, one byte each. The top two rows and left two columns are transparent;
	// elsewhere the colour index runs from 40 to 89. Pixel 34, at column 2 of row 2, gets 40 + 34
	// = 74.
	for (int32 i = 0; i < 256; i++)
		bits[i] = (i % 16 < 2 || i / 16 < 2) ? B_TRANSPARENT_MAGIC_CMAP8 : (uint8)(40 + i % 50);
	return icon;
}

const char* kSubjects[] = {
	"Re: Meeting tomorrow at 10 about the quarterly figures",
	"Your order has shipped",
	"Fwd: photos from the weekend trip to the lake",
	"Invitation: project review (Thursday)",
	"Re: Re: lunch?",
};
const char* kSenders[] = {"Alice Martin", "orders@example.com", "Bob", "Calendar", "Dana"};

// A message list: window background, a title bar with a pattern, 40 rows
// of icon, subject, sender and date with alternating backgrounds and
// separators, a scroll bar and a status line.
void
redraw(Painter& painter, DrawState& state, const BBitmap* icon)
{
	state.drawingMode = B_OP_COPY;
	painter.EraseRect(BRect(0, 0, kWidth - 1, kHeight - 1), make_color(216, 216, 216));
	state.highColor = make_color(152, 152, 152);
	state.lowColor = make_color(216, 216, 216);
	const pattern stripes = {{0x0f, 0x1e, 0x3c, 0x78, 0xf0, 0xe1, 0xc3, 0x87}};
	painter.FillRect(BRect(0, 0, kWidth - 1, 18), stripes);
	state.highColor = make_color(0, 0, 0);
	painter.StrokeRect(BRect(0, 0, kWidth - 1, 18));

	for (int32 row = 0; row < 40; row++) {
		// Rows are 16 pixels high and start below the title bar; the last, row 39, covers 644 to
		// 659 and so stays above the status line.
		float top = 20 + row * 16;
		BRect frame(0, top, kWidth - 16, top + 15);
		painter.EraseRect(frame, row % 2 ? make_color(255, 255, 255) : make_color(240, 240, 248));
		// B_OP_OVER lets the row's background show through the icon's transparent pixels. Copy
		// mode must come back before the text and lines are drawn.
		state.drawingMode = B_OP_OVER;
		painter.DrawBitmap(icon, BPoint(2, top));
		state.drawingMode = B_OP_COPY;
		state.highColor = make_color(0, 0, 0);
		BString subject(kSubjects[row % 5]);
		// Text starting at 22 and at most 480 wide ends near 502, short of the separator at 510.
		// The sender likewise ends near 720, before the date at 740.
		state.font.TruncateString(&subject, B_TRUNCATE_END, 480);
		painter.DrawString(subject.String(), subject.Length(), BPoint(22, top + 12));
		BString sender(kSenders[row % 5]);
		state.font.TruncateString(&sender, B_TRUNCATE_END, 200);
		painter.DrawString(sender.String(), sender.Length(), BPoint(520, top + 12));
		painter.DrawString("2024-03-14 09:41", 16, BPoint(740, top + 12));
		state.highColor = make_color(184, 184, 184);
		painter.StrokeLine(BPoint(0, top + 15), BPoint(kWidth - 16, top + 15));
		painter.StrokeLine(BPoint(510, top), BPoint(510, top + 15));
	}
	state.highColor = make_color(152, 152, 152);
	// The rows end at x = 984, so the bar from 985 on does not overlap them.
	painter.FillRect(BRect(kWidth - 15, 20, kWidth - 1, kHeight - 20));
	state.highColor = make_color(232, 232, 232);
	painter.FillRoundRect(BRect(kWidth - 14, 40, kWidth - 2, 200), 2, 2);
	state.highColor = make_color(96, 96, 96);
	painter.StrokeRoundRect(BRect(kWidth - 14, 40, kWidth - 2, 200), 2, 2);
	state.highColor = make_color(0, 0, 0);
	painter.DrawString("40 messages, 3 new", -1, BPoint(4, kHeight - 5));
}

void
BM_FullRedraw(benchmark::State& benchmarkState)
{
	Surface surface;
	Painter painter;
	DrawState state;
	painter.SetTarget(surface.buffer);
	// The painter is given the address, which is how later assignments to state in redraw reach it
	// without another call.
	painter.SetState(&state);
	std::unique_ptr<BBitmap> icon = make_icon();
	for (auto _ : benchmarkState) {
		redraw(painter, state, icon.get());
		benchmark::DoNotOptimize(surface.pixels.data());
	}
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

// The same through a clip of 200 rects (a window with many children).
void
BM_FullRedrawClipped(benchmark::State& benchmarkState)
{
	Surface surface;
	Painter painter;
	DrawState state;
	painter.SetTarget(surface.buffer);
	painter.SetState(&state);
	BRegion clip(BRect(0, 0, kWidth - 1, kHeight - 1));
	// Each hole is 5 by 4 pixels and lies 10 right of and 7 below the one before, so no two touch.
	// The last begins at (990, 693) and still fits the surface.
	for (int32 i = 0; i < 100; i++)
		clip.Exclude(BRect(i * 10, i * 7, i * 10 + 4, i * 7 + 3));
	painter.SetClipping(&clip);
	std::unique_ptr<BBitmap> icon = make_icon();
	for (auto _ : benchmarkState) {
		redraw(painter, state, icon.get());
		benchmark::DoNotOptimize(surface.pixels.data());
	}
	benchmarkState.counters["clip rects"] = clip.CountRects();
}
BENCHMARK(BM_FullRedrawClipped)->Unit(benchmark::kMillisecond);

void
BM_StringWidth(benchmark::State& state)
{
	const char* text = "Re: lunch tomorrow?";
	for (auto _ : state)
		benchmark::DoNotOptimize(be_plain_font->StringWidth(text));
}
BENCHMARK(BM_StringWidth);

void
BM_TruncateString(benchmark::State& state)
{
	for (auto _ : state) {
		// TruncateString shortens the string in place, so each pass needs a fresh one; reusing it
		// would measure text that already fits.
		BString text("Re: Meeting tomorrow at 10 about the quarterly figures");
		be_plain_font->TruncateString(&text, B_TRUNCATE_END, 150);
		benchmark::DoNotOptimize(text.String());
	}
}
BENCHMARK(BM_TruncateString);

void
BM_DrawString(benchmark::State& benchmarkState)
{
	Surface surface;
	Painter painter;
	DrawState state;
	painter.SetTarget(surface.buffer);
	painter.SetState(&state);
	for (auto _ : benchmarkState)
		painter.DrawString("Re: lunch tomorrow?", -1, BPoint(10, 20));
}
BENCHMARK(BM_DrawString);

void
BM_RegionExclude(benchmark::State& state)
{
	for (auto _ : state) {
		// Built anew in each pass, because a region that already has the holes would make the
		// later passes cheaper.
		BRegion region(BRect(0, 0, 999, 699));
		// The factors scatter the 9 by 9 holes: number 27 starts at (999 % 990, 1431 % 690) = (9,
		// 51). The remainders keep the holes inside the region.
		for (int32 i = 0; i < 300; i++)
			region.Exclude(BRect((i * 37) % 990, (i * 53) % 690, (i * 37) % 990 + 8, (i * 53) % 690 + 8));
		benchmark::DoNotOptimize(region.CountRects());
	}
}
BENCHMARK(BM_RegionExclude)->Unit(benchmark::kMicrosecond);

}  // namespace
