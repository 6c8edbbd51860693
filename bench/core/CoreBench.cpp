#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "CFolderWatcher.h"
#include "CQuillbrookApp.h"
#include "Constants.h"
#include "Directory.h"
#include "Entry.h"
#include "OS.h"
#include "TemporaryVolume.h"

namespace {

// The application on a thread of its own, as main runs it, telling when
// ReadyToRun has returned and when the first folder tree has arrived.
class TimedApp : public CQuillbrookApp {
public:
	TimedApp(sem_id ready, sem_id listed)
		: CQuillbrookApp(false, B_MULTIPLE_LAUNCH),
		  fReady(ready),
		  fListed(listed)
	{
	}

	void ReadyToRun() override
	{
		CQuillbrookApp::ReadyToRun();
		release_sem(fReady);
	}

protected:
	void _ForwardToMainWindow(BMessage* message) override
	{
		CQuillbrookApp::_ForwardToMainWindow(message);
		if (!fListedOnce) {
			fListedOnce = true;
			release_sem(fListed);
		}
	}

private:
	sem_id fReady;
	sem_id fListed;
	bool fListedOnce = false;
};

struct Run {
	sem_id ready;
	sem_id listed;
};

status_t
_tRunApp(void* data)
{
	Run* run = static_cast<Run*>(data);
	TimedApp* app = new TimedApp(run->ready, run->listed);
	app->Run();
	delete app;
	return B_OK;
}

// One start: the times to ReadyToRun's end and to the first folder tree, in
// seconds; then the application quits (not timed).
void
StartOnce(double* readyTime, double* listTime)
{
	Run run{create_sem(0, "ready"), create_sem(0, "listed")};
	bigtime_t start = system_time();
	thread_id thread = spawn_thread(_tRunApp, "application", B_NORMAL_PRIORITY, &run);
	resume_thread(thread);
	acquire_sem(run.ready);
	bigtime_t ready = system_time();
	acquire_sem(run.listed);
	bigtime_t listed = system_time();
	while (be_app == nullptr)
		snooze(100);
	be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	status_t result;
	wait_for_thread(thread, &result);
	delete_sem(run.ready);
	delete_sem(run.listed);
	*readyTime = (double)(ready - start) / 1e6;
	*listTime = (double)(listed - start) / 1e6;
}

std::unique_ptr<TemporaryVolume>
MakeVolume()
{
	setenv("QUILLBROOK_DISPLAY", "headless", 1);
	mkdir(QB_BENCH_TMPDIR, 0755);
	return std::make_unique<TemporaryVolume>(QB_BENCH_TMPDIR);
}

// 500 mail folders besides "in" and "out": 25 folders of 19 subfolders each.
void
MakeMailFolders()
{
	for (int32 i = 0; i < 25; i++) {
		for (int32 j = 0; j < 19; j++) {
			std::string path = std::string(MAIL_DIR_PATH) + "/Folder " + std::to_string(i)
				+ "/Sub " + std::to_string(j);
			create_directory(path.c_str(), 0755);
		}
	}
}

void
BM_StartUpOnAnEmptyVolume(benchmark::State& state)
{
	double lists = 0;
	for (auto _ : state) {
		std::unique_ptr<TemporaryVolume> volume = MakeVolume();
		double ready, listed;
		StartOnce(&ready, &listed);
		state.SetIterationTime(ready);
		lists += listed;
	}
	state.counters["tree_ms"] = benchmark::Counter(lists * 1000 / (double)state.iterations());
}
BENCHMARK(BM_StartUpOnAnEmptyVolume)->UseManualTime()->Unit(benchmark::kMillisecond)
	->Iterations(20);

// state.range(0): 1 with "Folders.cache" from the last quit, 0 without.
void
BM_StartUpWith500MailFolders(benchmark::State& state)
{
	bool cached = state.range(0) != 0;
	std::unique_ptr<TemporaryVolume> volume = MakeVolume();
	MakeMailFolders();
	double ready, listed;
	StartOnce(&ready, &listed);
	// The folders' times lie before the second the cache is written in.
	sleep(1);
	StartOnce(&ready, &listed);
	double lists = 0;
	for (auto _ : state) {
		if (!cached)
			BEntry(PREF_FOLDERS_CACHE_PATH).Remove();
		StartOnce(&ready, &listed);
		state.SetIterationTime(ready);
		lists += listed;
	}
	state.counters["tree_ms"] = benchmark::Counter(lists * 1000 / (double)state.iterations());
}
BENCHMARK(BM_StartUpWith500MailFolders)->Arg(1)->Arg(0)->UseManualTime()
	->Unit(benchmark::kMillisecond)->Iterations(20);

// The folder watcher's start-up thread alone, from construction to the
// built tree; state.range(0) as above.
void
BM_FolderWatcherStartUpWith500MailFolders(benchmark::State& state)
{
	bool cached = state.range(0) != 0;
	std::unique_ptr<TemporaryVolume> volume = MakeVolume();
	for (const char* path : {MAIL_IN_DIR_PATH, MAIL_OUT_DIR_PATH, PREF_VIRTUAL_FOLDERS_PATH,
			 PREF_MAIL_ACCOUNT_PATH}) {
		create_directory(path, 0755);
	}
	MakeMailFolders();
	auto buildOnce = [] {
		bigtime_t start = system_time();
		CFolderWatcher* watcher = new CFolderWatcher("Folder_Watcher");
		watcher->InitList();
		BMessage list;
		watcher->GetFolderList(&list);
		bigtime_t built = system_time();
		if (watcher->Lock())
			watcher->Quit();
		return (double)(built - start) / 1e6;
	};
	buildOnce();
	sleep(1);
	buildOnce();
	for (auto _ : state) {
		if (!cached)
			BEntry(PREF_FOLDERS_CACHE_PATH).Remove();
		state.SetIterationTime(buildOnce());
	}
}
BENCHMARK(BM_FolderWatcherStartUpWith500MailFolders)->Arg(1)->Arg(0)->UseManualTime()
	->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
