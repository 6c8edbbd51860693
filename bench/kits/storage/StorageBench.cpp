// The storage kit on a mail volume of 100,000 message files: the first index
// build, warm queries, live-query update latency, and for comparison a plain
// scan that reads the same attributes with getxattr.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "Node.h"
#include "NodeMonitor.h"
#include "Query.h"
#include "TypeConstants.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "fs_index.h"

namespace {

// 500 folders of 200 files give messages 0 to 99999; folder f holds f * 200 to f * 200 + 199. The
// paths used by the benchmarks below rely on this numbering.
const int kFolders = 500;
const int kFilesPerFolder = 200;

std::string
VolumeRoot()
{
	// The environment variable wins over the path compiled in.
	const char* root = getenv("QB_BENCH_VOLUME");
	return root != nullptr ? root : QB_BENCH_VOLUME;
}

void
SetAttr(const std::string& path, const char* name, type_code type, const void* data, size_t size)
{
	// A stored value is the type code in four bytes, lowest byte first, followed by the raw data.
	// A type of 'CSTR' is written as R, T, S, C.
	std::string value(4 + size, '\0');
	for (int i = 0; i < 4; i++)
		value[i] = (char)((type >> (8 * i)) & 0xff);
	memcpy(value.data() + 4, data, size);
	if (lsetxattr(path.c_str(), ("user." + std::string(name)).c_str(), value.data(), value.size(), 0) != 0) {
		perror("setxattr");
		exit(1);
	}
}

void
SetString(const std::string& path, const char* name, const std::string& value)
{
	// The terminating null is stored too: "Read" gives 5 data bytes, 9 with the type.
	SetAttr(path, name, B_STRING_TYPE, value.c_str(), value.size() + 1);
}

// Writes the volume once; later runs reuse it.
void
Generate()
{
	std::string root = VolumeRoot();
	// The count is part of the name and is not derived from the constants, so changing them calls
	// for a new name; otherwise a volume of the old size is reused.
	std::string marker = root + "/.generated-100000";
	struct stat st;
	if (stat(marker.c_str(), &st) == 0)
		return;
	fprintf(stderr, "generating the mail volume in %s ...\n", root.c_str());
	std::string command = "mkdir -p '" + root + "/home/mail'";
	if (system(command.c_str()) != 0)
		exit(1);
	// "alice" is entry 0, which the ordinary draw of 1 to 15 leaves out. She comes only from the
	// draw of one in 200, about 500 messages in all.
	static const char* kFirst[] = {"alice", "bob", "carol", "dave", "erin", "frank", "grace",
		"heidi", "ivan", "judy", "mallory", "oscar", "peggy", "trent", "victor", "walter"};
	// Repeating "Read" weights the draw: half the messages are read, and one in eight, about
	// 12,500, is new.
	static const char* kStatus[] = {"Read", "Read", "Read", "Read", "Replied", "Sent", "New",
		"Forwarded"};
	// The fixed seed makes a regenerated volume the same as the one before, so that results can be
	// compared.
	std::mt19937 random(42);
	std::string body;
	// Lines of 60 letters, 3000 bytes in all. Each file takes the first 1500 to 2999 bytes, so the
	// write never runs past the end.
	for (int i = 0; i < 3000; i++)
		body += (char)(i % 61 == 60 ? '\n' : 'a' + random() % 26);
	for (int folder = 0; folder < kFolders; folder++) {
		std::string dir = root + "/home/mail/folder" + std::to_string(folder);
		mkdir(dir.c_str(), 0755);
		for (int n = 0; n < kFilesPerFolder; n++) {
			int index = folder * kFilesPerFolder + n;
			std::string path = dir + "/message" + std::to_string(index);
			int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
			if (fd < 0 || write(fd, body.data(), 1500 + random() % 1500) < 0) {
				perror(path.c_str());
				exit(1);
			}
			close(fd);
			// One sender in 200 is an alice.
			const char* first = random() % 200 == 0 ? "alice" : kFirst[1 + random() % 15];
			std::string from = std::string(first) + " " + std::to_string(index % 97)
				+ " <" + first + std::to_string(index % 1000) + "@example.org>";
			SetAttr(path, "BEOS:TYPE", B_MIME_STRING_TYPE, "text/x-email", 13);
			SetString(path, "MAIL:from", from);
			SetString(path, "MAIL:to", "me <me@example.org>");
			SetString(path, "MAIL:subject", "About the thing number " + std::to_string(index));
			SetString(path, "MAIL:status", kStatus[random() % 8]);
			SetString(path, "MAIL:name", first);
			SetString(path, "MAIL:account", index % 3 == 0 ? "Work" : "Home");
			// Messages lie one minute apart; the last gets 1605999940, which still fits 32 bits.
			int32 when = 1600000000 + index * 60;
			SetAttr(path, "MAIL:when", B_TIME_TYPE, &when, 4);
		}
	}
	// Written last, so a run that stopped halfway leaves no marker and the next one writes the
	// files again.
	int fd = open(marker.c_str(), O_CREAT | O_WRONLY, 0644);
	close(fd);
}

void
UseVolume()
{
	// After this, paths under /boot reach the files that Generate wrote below the volume root,
	// which is why the benchmarks mix both spellings. The callers set it before their first
	// storage call.
	setenv("QUILLBROOK_BOOT", VolumeRoot().c_str(), 1);
}

int32
BootDevice()
{
	BVolume volume;
	BVolumeRoster().GetBootVolume(&volume);
	return volume.Device();
}

int32
RunQuery(const char* predicate)
{
	BQuery query;
	query.SetPredicate(predicate);
	// A failed fetch gives -1, which callers can tell from 0 for no match.
	if (query.Fetch() != B_OK)
		return -1;
	entry_ref ref;
	int32 count = 0;
	// Reads the results to the end, so the timings cover delivering the matches as well as finding
	// them.
	while (query.GetNextRef(&ref) == B_OK)
		count++;
	return count;
}

}  // namespace

// The index made from nothing: a walk of the volume reading the indexed
// attributes ("BEOS:TYPE", MAIL:from, MAIL:status) of every file.
static void
BM_ColdIndexBuild(benchmark::State& state)
{
	Generate();
	UseVolume();
	for (auto _ : state) {
		state.PauseTiming();
		// The kit has to let go of the database before its files are deleted.
		BPrivate::shutdown_storage();
		std::string database = VolumeRoot() + "/.quillbrook-volume/volume.sqlite";
		unlink(database.c_str());
		// SQLite keeps recent changes in these side files; left behind, they would not belong to
		// the new database.
		unlink((database + "-wal").c_str());
		unlink((database + "-shm").c_str());
		int32 device = BootDevice();
		// Declared before timing resumes, so the build started by the query below includes both
		// attributes.
		fs_create_index(device, "MAIL:from", B_STRING_TYPE, 0);
		fs_create_index(device, "MAIL:status", B_STRING_TYPE, 0);
		state.ResumeTiming();
		int32 found = RunQuery("name==\"message0\"");
		// Exactly one generated file has this name, so any other count, -1 included, means the
		// build did not work.
		if (found != 1)
			state.SkipWithError("the index does not find message0");
	}
}
BENCHMARK(BM_ColdIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(2);

// The first storage call of a run: the directory registry is filled by a walk
// that looks at directories only, and every folder gets its inotify watch.
static void
BM_VolumeStart(benchmark::State& state)
{
	// Nothing is generated here: the volume must exist from BM_ColdIndexBuild or an earlier run,
	// also when a filter selects this benchmark alone.
	UseVolume();
	for (auto _ : state) {
		state.PauseTiming();
		BPrivate::shutdown_storage();
		state.ResumeTiming();
		// Message 1400 is the first file of folder 7, as 7 * 200 = 1400.
		BEntry entry("/boot/home/mail/folder7/message1400");
		if (!entry.Exists())
			state.SkipWithError("no message1400");
	}
}
BENCHMARK(BM_VolumeStart)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the kit does at the start of a later run: compare every file's change time.
static void
BM_WarmStartReconcile(benchmark::State& state)
{
	UseVolume();
	for (auto _ : state) {
		state.PauseTiming();
		// Shutting down keeps the database on disk, unlike in the cold build, so the next query
		// finds an index to compare against.
		BPrivate::shutdown_storage();
		state.ResumeTiming();
		RunQuery("name==\"message0\"");
	}
}
BENCHMARK(BM_WarmStartReconcile)->Unit(benchmark::kMillisecond)->Iterations(3);

// For comparison: stat and the same three attributes of every file.
static void
BM_PlainScan(benchmark::State& state)
{
	Generate();
	std::string mail = VolumeRoot() + "/home/mail";
	// The names carry the "user." prefix because this scan bypasses the kit and reads what SetAttr
	// put on disk.
	const char* names[] = {"user.BEOS:TYPE", "user.MAIL:from", "user.MAIL:status"};
	for (auto _ : state) {
		int64 values = 0;
		DIR* top = opendir(mail.c_str());
		while (struct dirent* folder = readdir(top)) {
			// Skips "." and ".." as well as hidden entries.
			if (folder->d_name[0] == '.')
				continue;
			std::string dir = mail + "/" + folder->d_name;
			DIR* inner = opendir(dir.c_str());
			while (struct dirent* entry = readdir(inner)) {
				if (entry->d_name[0] == '.')
					continue;
				std::string path = dir + "/" + entry->d_name;
				struct stat st;
				lstat(path.c_str(), &st);
				char buffer[4096];
				for (const char* name : names) {
					// The result is the value's length, or -1 when it is absent or larger than the
					// buffer; those are not counted. The generated files give three values each,
					// 300,000 together.
					if (lgetxattr(path.c_str(), name, buffer, sizeof(buffer)) > 0)
						values++;
				}
			}
			closedir(inner);
		}
		closedir(top);
		benchmark::DoNotOptimize(values);
	}
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->Iterations(3);

static void
BM_WarmQuerySubstring(benchmark::State& state)
{
	UseVolume();
	// This untimed query takes the start-up cost, so that the loop measures the search alone.
	RunQuery("name==\"message0\"");
	int32 found = 0;
	for (auto _ : state)
		found = RunQuery("MAIL:from==\"*alice*\"");
	state.counters["results"] = found;
}
BENCHMARK(BM_WarmQuerySubstring)->Unit(benchmark::kMillisecond);

static void
BM_WarmQueryConjunction(benchmark::State& state)
{
	UseVolume();
	RunQuery("name==\"message0\"");
	int32 found = 0;
	for (auto _ : state)
		found = RunQuery("((MAIL:status==\"New\")&&(MAIL:from==\"*alice*\"))");
	// One in eight of one in 200 leaves about 60 matches; a count of -1 here would show that the
	// query failed.
	state.counters["results"] = found;
}
BENCHMARK(BM_WarmQueryConjunction)->Unit(benchmark::kMillisecond);

static void
BM_WarmQueryStatusAndType(benchmark::State& state)
{
	UseVolume();
	RunQuery("name==\"message0\"");
	int32 found = 0;
	for (auto _ : state)
		found = RunQuery("((MAIL:status==\"New\")&&(BEOS:TYPE==\"text/x-email\"))");
	// The generated files all have this type, so the second condition removes none of them and
	// about 12,500 results are delivered.
	state.counters["results"] = found;
}
BENCHMARK(BM_WarmQueryStatusAndType)->Unit(benchmark::kMillisecond);

// What the mail parser does for each new message: create the file, write its
// data and ten attributes (indexed ones among them) through the kit.
static void
BM_WriteMessageWithAttributes(benchmark::State& state)
{
	UseVolume();
	create_directory("/boot/home/mail/incoming", 0755);
	int index = 0;
	std::string body(2000, 'b');
	for (auto _ : state) {
		std::string path = "/boot/home/mail/incoming/new" + std::to_string(index++);
		// Erasing empties a file left by an interrupted run. The file closes at the end of each
		// pass, so closing is timed too.
		BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
		file.Write(body.data(), body.size());
		const char* names[] = {"MAIL:from", "MAIL:to", "MAIL:subject", "MAIL:status",
			"MAIL:name", "MAIL:account", "MAIL:reply", "MAIL:priority"};
		// Eight strings here and the two attributes below make the ten; the length 30 includes the
		// terminating null.
		for (const char* name : names)
			file.WriteAttr(name, B_STRING_TYPE, 0, "someone <someone@example.org>", 30);
		int32 when = 1700000000;
		file.WriteAttr("MAIL:when", B_TIME_TYPE, 0, &when, 4);
		file.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, "text/x-email", 13);
	}
	// Runs after the loop and is not timed. The files go first because a directory must be empty
	// to be removed, and leftovers would add to the volume that later runs query.
	for (int i = 0; i < index; i++)
		BEntry(("/boot/home/mail/incoming/new" + std::to_string(i)).c_str()).Remove();
	BEntry("/boot/home/mail/incoming").Remove();
}
BENCHMARK(BM_WriteMessageWithAttributes)->Unit(benchmark::kMicrosecond)->Iterations(2000);

namespace {

// Records when each live-query update arrives.
class UpdateWaiter : public BLooper {
public:
	// The members are initialised before the constructor's body starts the thread, so the first
	// message finds them ready.
	UpdateWaiter() : BLooper("update waiter") { Run(); }

	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_QUERY_UPDATE)
			return;
		std::lock_guard<std::mutex> lock(fLock);
		fOpcode = message->GetInt32("opcode", -1);
		// Stamped in the looper's thread, so the time the waiting thread takes to wake up does not
		// count as latency.
		fArrived = std::chrono::steady_clock::now();
		fCount++;
		fChanged.notify_all();
	}

	// Waits for the update numbered count; its arrival time.
	bool Wait(int count, int32 opcode, std::chrono::steady_clock::time_point* arrived)
	{
		std::unique_lock<std::mutex> lock(fLock);
		// Compares a running total, so an update that arrived before the call is still noticed.
		// After five seconds without it the wait gives up and ok is false.
		bool ok = fChanged.wait_for(lock, std::chrono::seconds(5), [&] { return fCount >= count; });
		*arrived = fArrived;
		// Only the latest opcode is kept, so the caller has to wait for one update before causing
		// the next.
		return ok && fOpcode == opcode;
	}

private:
	// Guards the count, opcode and arrival time, which the looper writes and the benchmark thread
	// reads.
	std::mutex fLock;
	std::condition_variable fChanged;
	int fCount = 0;
	int32 fOpcode = -1;
	std::chrono::steady_clock::time_point fArrived;
};

}  // namespace

// From the attribute write that makes a file match to the update's arrival.
static void
BM_LiveQueryUpdateLatency(benchmark::State& state)
{
	UseVolume();
	UpdateWaiter* waiter = new UpdateWaiter();
	BQuery query;
	query.SetPredicate("MAIL:status==\"Flagged\"");
	// The target makes the query live and has to be set before Fetch.
	query.SetTarget(BMessenger(waiter));
	if (query.Fetch() != B_OK) {
		state.SkipWithError("live query failed");
		return;
	}
	int count = 0;
	int index = 0;
	for (auto _ : state) {
		// Moves to another folder each time: index 1 is folder1/message200, and index 500 would be
		// folder0/message1.
		std::string path = "/boot/home/mail/folder" + std::to_string(index % kFolders)
			+ "/message" + std::to_string((index % kFolders) * kFilesPerFolder + index / kFolders);
		index++;
		BNode node(path.c_str());
		auto start = std::chrono::steady_clock::now();
		node.WriteAttr("MAIL:status", B_STRING_TYPE, 0, "Flagged", 8);
		std::chrono::steady_clock::time_point arrived;
		// Each pass uses two numbers, odd for the file entering the query and even for it leaving
		// again.
		if (!waiter->Wait(++count, B_ENTRY_CREATED, &arrived)) {
			state.SkipWithError("no update");
			break;
		}
		state.SetIterationTime(std::chrono::duration<double>(arrived - start).count());
		node.WriteAttr("MAIL:status", B_STRING_TYPE, 0, "Read", 5);
		// Outside the reported time, but needed: the removal has to arrive before the next pass,
		// or its opcode could replace the one expected there.
		waiter->Wait(++count, B_ENTRY_REMOVED, &arrived);
	}
	// Ends the live query before its target looper goes away.
	query.Clear();
	// Quit needs the looper locked and also deletes it, so waiter must not be used afterwards.
	if (waiter->Lock())
		waiter->Quit();
}
BENCHMARK(BM_LiveQueryUpdateLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
