// Post-to-handle latency across two loopers: looper A's thread posts to
// looper B, and B notes how long the message took to reach its handler.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"

namespace {

class Receiver : public BLooper {
public:
	Receiver() : BLooper("receiver") {}
	void MessageReceived(BMessage* message) override
	{
		// Both times come from system_time(), so the difference needs no correction between the
		// two threads.
		latency = system_time() - message->FindInt64("sent");
		// latency is stored before the release, so the benchmark thread may read it after
		// acquiring done without a lock.
		release_sem(done);
	}
	sem_id done = create_sem(0, "done");
	bigtime_t latency = 0;
};

class Sender : public BLooper {
public:
	Sender(Receiver* receiver) : BLooper("sender"), fTarget(receiver) {}
	void MessageReceived(BMessage*) override
	{
		BMessage message('ping');
		// The clock starts here in the sender's own thread, so waking the sender with 'go!!' is
		// not part of the latency.
		message.AddInt64("sent", system_time());
		fTarget.SendMessage(&message);
	}

private:
	BMessenger fTarget;
};

void
BM_PostToHandleAcrossLoopers(benchmark::State& state)
{
	auto* receiver = new Receiver;
	auto* sender = new Sender(receiver);
	receiver->Run();
	sender->Run();
	std::vector<bigtime_t> latencies;
	for (auto _ : state) {
		sender->PostMessage('go!!');
		// One message is under way at a time; without this wait a later one would overwrite
		// latency.
		acquire_sem(receiver->done);
		latencies.push_back(receiver->latency);
		state.SetIterationTime((double)receiver->latency / 1e6);
	}
	std::sort(latencies.begin(), latencies.end());
	if (!latencies.empty()) {
		state.counters["median_us"] = (double)latencies[latencies.size() / 2];
		// With 20000 sorted samples the median is entry 10000 and this is entry 19800.
		state.counters["p99_us"] = (double)latencies[latencies.size() * 99 / 100];
	}
	sender->Lock();
	sender->Quit();
	receiver->Lock();
	receiver->Quit();
}

}  // namespace

BENCHMARK(BM_PostToHandleAcrossLoopers)->UseManualTime()->Iterations(20000);
