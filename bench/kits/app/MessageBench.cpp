/*
 * Times what it costs to turn a BMessage of 200 fields into bytes and back, once through a fixed
 * buffer and once through a growing memory stream, and to look up fields by name. The benchmarks
 * share one builder, so their figures refer to the same contents. Building the message happens
 * before the timed loop in each case.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "DataIO.h"
#include "Message.h"

namespace {

// 200 fields of the kinds a settings store or a folder cache holds.
BMessage
MixedMessage()
{
	BMessage message('pref');
	for (int i = 0; i < 40; i++) {
		// The suffix makes each name unique, so 40 passes of five kinds give 200 separate names of
		// one value each, not arrays.
		std::string suffix = std::to_string(i);
		message.AddInt32(("FolderLevel" + suffix).c_str(), i);
		message.AddString(("FolderName" + suffix).c_str(), ("Mailbox/Folder " + suffix).c_str());
		message.AddBool(("ListView_Expanded" + suffix).c_str(), i % 2 == 0);
		message.AddRect(("Window_Frame" + suffix).c_str(), BRect(i, i, 400 + i, 300 + i));
		entry_ref ref(3, 1000 + i, ("folder " + suffix).c_str());
		message.AddRef(("DestRef" + suffix).c_str(), &ref);
	}
	return message;
}

void
FlattenUnflatten(benchmark::State& state)
{
	BMessage message = MixedMessage();
	// Sized once, since the message does not change during the loop.
	std::vector<char> buffer(message.FlattenedSize());
	for (auto _ : state) {
		message.Flatten(buffer.data(), (ssize_t)buffer.size());
		BMessage copy;
		if (copy.Unflatten(buffer.data(), (ssize_t)buffer.size()) != B_OK)
			state.SkipWithError("Unflatten failed");
		benchmark::DoNotOptimize(copy);
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)buffer.size());
}
BENCHMARK(FlattenUnflatten);

void
FlattenUnflattenStream(benchmark::State& state)
{
	BMessage message = MixedMessage();
	for (auto _ : state) {
		BMallocIO stream;
		message.Flatten(&stream);
		// Writing leaves the position at the end; without the rewind Unflatten would find nothing
		// to read.
		stream.Seek(0, SEEK_SET);
		BMessage copy;
		if (copy.Unflatten(&stream) != B_OK)
			state.SkipWithError("Unflatten failed");
		benchmark::DoNotOptimize(copy);
	}
}
BENCHMARK(FlattenUnflattenStream);

void
FindByName(benchmark::State& state)
{
	BMessage message = MixedMessage();
	// The last fields cost the most with a linear scan.
	for (auto _ : state) {
		benchmark::DoNotOptimize(message.FindInt32("FolderLevel39"));
		benchmark::DoNotOptimize(message.FindRect("Window_Frame39"));
	}
}
BENCHMARK(FindByName);

}  // namespace
