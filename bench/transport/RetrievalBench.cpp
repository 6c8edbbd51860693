// Retrieving and indexing 5,000 messages of a realistic mix from a local
// Dovecot: the mail check of the program, from the request to the last file
// indexed, against fetchmail delivering the same mailbox to one file per
// message through an MDA, and against a bare POP3 download that keeps
// nothing (the ceiling).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CPOPDaemon.h"
#include "Constants.h"
#include "Directory.h"
#include "DovecotServer.h"
#include "EntryFiles.h"
#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "TemporaryVolume.h"
#include "TransportDefs.h"

namespace {

const int kMessages = 5000;

// Deterministic text: the same mailbox in every run.
class MailMaker {
public:
	// The generator's output for a given seed is fixed by the C++ standard, so the seed alone
	// settles the sequence of draws.
	explicit MailMaker(uint32_t seed) : fRandom(seed) {}

	// One draw from 0 to 99 picks the kind: 0 to 59 is plain text, 60 to 89 has text and HTML, 90
	// to 99 carries an attachment. A plain body thus aims at 2,000 to 15,999 bytes and an
	// attachment at 40,000 to 299,999.
	std::string Message(int number)
	{
		int kind = Pick(100);
		std::string header = _Header(number);
		if (kind < 60)
			return header + _Plain(2000 + Pick(14000));
		if (kind < 90)
			return header + _Alternative(6000 + Pick(50000));
		return header + _Attachment(40000 + Pick(260000));
	}

private:
	// Returns 0 to range - 1; range must be above zero. A plain modulo is used because the results
	// of the standard distributions differ between libraries, while the raw generator's do not.
	int Pick(int range) { return (int)(fRandom() % (uint32_t)range); }

	std::string _Word()
	{
		static const char* const kWords[] = {"mail", "folder", "the", "meeting", "report",
			"tomorrow", "budget", "attached", "please", "review", "and", "of", "quarter",
			"invoice", "project", "thanks", "regards", "schedule", "update", "draft"};
		// The argument must equal the number of words in the table, or words are left out or read
		// past its end.
		return kWords[Pick(20)];
	}

	// The size is a lower bound, since whole lines are added until it is reached. A line closes
	// once it is longer than 68 characters; with words of at most eight letters and a space it
	// ends at 77 or fewer, before a leading dot.
	std::string _Lines(size_t size)
	{
		std::string text;
		std::string line;
		while (text.size() < size) {
			line += _Word();
			line += ' ';
			if (line.size() > 68) {
				// Now and then a line that needs dot-stuffing.
				if (Pick(50) == 0)
					line = "." + line;
				text += line + "\r\n";
				line.clear();
			}
		}
		return text;
	}

	// Returns the header without the blank line that ends it: the body makers add their
	// Content-Type first and then that line.
	std::string _Header(int number)
	{
		static const char* const kNames[] = {"\"Doe, Jane\" <jane@example.org>",
			"Bob Smith <bob@example.com>", "=?ISO-8859-1?Q?Ren=E9_Dupont?= <rene@example.fr>",
			"alerts@example.net", "Mary-Ann O'Neil <mary@example.org>"};
		char date[64];
		// Messages lie 97 seconds apart, so the dates rise with the number and the whole mailbox
		// spans about five and a half days.
		time_t when = 1764000000 + number * 97;
		struct tm tm;
		gmtime_r(&when, &tm);
		strftime(date, sizeof(date), "%a, %d %b %Y %H:%M:%S +0000", &tm);
		std::string header;
		// Each hop gives a folded header line, as real mail has. The ids stay distinct because the
		// hop is below 7: message 1 gets 7, 8 and 9, message 2 gets 14, 15 and 16.
		for (int hop = 0; hop < 3; hop++) {
			header += "Received: from relay" + std::to_string(hop)
				+ ".example.net (relay.example.net [192.0.2.1])\r\n\tby mx.example.org with "
				"ESMTPS id " + std::to_string(number * 7 + hop) + "; " + date + "\r\n";
		}
		header += std::string("From: ") + kNames[Pick(5)] + "\r\n";
		header += "To: Alice <alice@example.org>";
		if (Pick(3) == 0)
			header += ",\r\n Carol <carol@example.org>, Dave <dave@example.org>";
		header += "\r\n";
		if (Pick(4) == 0)
			header += "Cc: team@example.org\r\n";
		header += "Subject: " + (Pick(5) == 0 ? std::string("=?UTF-8?B?UsOpc3Vtw6k=?= ") : "")
			+ _Word() + " " + _Word() + " " + std::to_string(number) + "\r\n";
		header += std::string("Date: ") + date + "\r\n";
		header += "Message-ID: <" + std::to_string(number) + ".bench@example.org>\r\n";
		header += "MIME-Version: 1.0\r\n";
		return header;
	}

	std::string _Plain(size_t size)
	{
		return "Content-Type: text/plain; charset=utf-8\r\n\r\n" + _Lines(size);
	}

	std::string _Alternative(size_t size)
	{
		// The plain part takes a third and the HTML the rest: for a size of 6,000 that is 2,000
		// and 4,000. No generated line begins with two hyphens, so none can be taken for the
		// boundary.
		std::string text = _Lines(size / 3);
		return "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n"
			"Content-Type: text/plain; charset=utf-8\r\n\r\n" + text
			+ "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>"
			+ _Lines(size - size / 3) + "</p></body></html>\r\n--alt--\r\n";
	}

	std::string _Attachment(size_t size)
	{
		static const char kBase64[] =
			"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		std::string data;
		// The size counts encoded bytes. A line of 76 characters decodes to 57 whole bytes and
		// takes 78 with its line end, so 40,000 needs 513 lines.
		while (data.size() < size) {
			for (int i = 0; i < 76; i++)
				data += kBase64[Pick(64)];
			data += "\r\n";
		}
		return "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\n"
			"Content-Type: text/plain; charset=utf-8\r\n\r\n" + _Lines(1500)
			+ "--mix\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
			"Content-Transfer-Encoding: base64\r\n"
			"Content-Disposition: attachment; filename=\"report.pdf\"\r\n\r\n" + data
			+ "--mix--\r\n";
	}

	std::mt19937 fRandom;
};

// The server with the mailbox, made once for the whole run.
struct Mailbox {
	DovecotServer server;
	size_t bytes = 0;
	bool ready = false;
	std::string error;

	// On failure the constructor returns early with ready still false and the reason in error;
	// each benchmark tests ready and reports that text.
	Mailbox()
	{
		server.AddUser("alice", "secret");
		if (!server.Start(&error))
			return;
		MailMaker maker(20261201);
		for (int i = 1; i <= kMessages; i++) {
			char name[32];
			// Zero padding makes the names sort in the order of the numbers, from m00001 to
			// m05000.
			snprintf(name, sizeof(name), "m%05d", i);
			std::string text = maker.Message(i);
			bytes += text.size();
			if (!server.Deliver("alice", name, text)) {
				error = "cannot deliver";
				return;
			}
		}
		ready = true;
	}
};

Mailbox&
TheMailbox()
{
	// Built at the first call and kept until the program exits. A failed build is not tried again,
	// so later benchmarks report the same error.
	static Mailbox mailbox;
	return mailbox;
}

// Returns a connected socket that the caller must close, or -1. The descriptor is not inherited by
// programs started later.
int
Connect(uint16_t port)
{
	int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = htons(port);
	// This one test also covers a failed socket call, since connecting descriptor -1 fails as
	// well.
	if (connect(s, (sockaddr*)&address, sizeof(address)) != 0) {
		close(s);
		return -1;
	}
	return s;
}

// A POP3 session that reads each reply and each message to its end and
// keeps nothing. Returns the messages read.
int
BareDownload(uint16_t port)
{
	int s = Connect(port);
	if (s < 0)
		return -1;
	std::string pending;
	std::vector<char> buffer(65536);
	auto readUntil = [&](const char* end) {
		for (;;) {
			// The end may be split over two reads, such as "\r\n." and then "\r\n". The longest
			// end has five bytes, so the eight kept below are enough to complete it.
			size_t found = pending.find(end);
			if (found != std::string::npos) {
				pending.erase(0, found + strlen(end));
				return true;
			}
			// Keep only what may hold the start of the end.
			if (pending.size() > 8)
				pending.erase(0, pending.size() - 8);
			ssize_t received = recv(s, buffer.data(), buffer.size(), 0);
			if (received <= 0)
				return false;
			pending.append(buffer.data(), received);
		}
	};
	auto command = [&](const std::string& line) {
		std::string text = line + "\r\n";
		// Without this flag, writing to a connection the server has closed would raise a signal
		// that ends the whole benchmark.
		send(s, text.data(), text.size(), MSG_NOSIGNAL);
	};
	int read = 0;
	readUntil("\r\n");
	command("USER alice");
	readUntil("\r\n");
	command("PASS secret");
	readUntil("\r\n");
	for (int i = 1; i <= kMessages; i++) {
		// Each request waits for the whole previous message, so one command is under way at a
		// time.
		command("RETR " + std::to_string(i));
		// The status line and the message are passed over together. A lone dot ends the reply, and
		// a text line that begins with a dot arrives with a second one, so it cannot match.
		if (!readUntil("\r\n.\r\n"))
			break;
		read++;
	}
	command("QUIT");
	readUntil("\r\n");
	close(s);
	return read;
}

// Plays the job row: the status target of the check, told when it is done.
class Row : public BLooper {
public:
	// The looper's thread starts here, so the completion message is handled while the benchmark
	// thread blocks in Wait.
	Row() : BLooper("bench job row") { Run(); }

	void MessageReceived(BMessage* message) override
	{
		// The client is quit before the waiter is woken, so its shutdown is part of the measured
		// time. Quitting a looper needs its lock, and a failed Lock means it is already gone.
		if (message->what == MSG_JOB_DONE) {
			if (fClient != nullptr && fClient->Lock())
				fClient->Quit();
			std::lock_guard<std::mutex> lock(fLock);
			fDone = true;
			fChanged.notify_all();
			return;
		}
		BLooper::MessageReceived(message);
	}

	// Must not be called with this looper locked, or the completion message could not be handled.
	// The flag covers a check that ends before the wait begins; it is never reset, so a Row serves
	// one check.
	void Wait()
	{
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait(lock, [this] { return fDone; });
	}

	// Set with the Row locked and read in MessageReceived, which runs under the same lock.
	CPOPDaemon* fClient = nullptr;

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fDone = false;
};

// Messages a second of the fetchmail run, for the comparison.
double sFetchmailRate = 0;
std::vector<std::unique_ptr<TemporaryVolume>> sVolumes;

void
BM_BareDownload(benchmark::State& state)
{
	Mailbox& mailbox = TheMailbox();
	if (!mailbox.ready) {
		state.SkipWithError(mailbox.error.c_str());
		return;
	}
	// The server builds its indexes for the mailbox at the first session.
	BareDownload(mailbox.server.Pop3Port());
	for (auto _ : state) {
		int read = BareDownload(mailbox.server.Pop3Port());
		if (read != kMessages)
			state.SkipWithError("the download stopped early");
	}
	// The counter is scaled by the iterations and divided by the time: two downloads in 4 seconds
	// give 5,000 * 2 / 4 = 2,500 messages a second.
	state.counters["msgs/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
	state.counters["MB"] = mailbox.bytes / 1e6;
}

void
BM_Fetchmail(benchmark::State& state)
{
	Mailbox& mailbox = TheMailbox();
	if (!mailbox.ready) {
		state.SkipWithError(mailbox.error.c_str());
		return;
	}
	if (access("/usr/bin/fetchmail", X_OK) != 0) {
		state.SkipWithError("fetchmail is not installed (scripts/install-deps --bench)");
		return;
	}
	std::string dir = mailbox.server.Directory() + "/fetchmail";
	mkdir(dir.c_str(), 0700);
	std::string out = dir + "/out";
	std::string mda = dir + "/deliver";
	{
		// The block closes the script, so it is fully written before it is run. Replacing the
		// shell with cat keeps it to one process for a message, whose id names the file.
		std::ofstream script(mda);
		script << "#!/bin/sh\nexec cat > '" << out << "'/msg.$$\n";
	}
	chmod(mda.c_str(), 0755);
	std::string rc = dir + "/fetchmailrc";
	{
		std::ofstream file(rc);
		// The mail is kept on the server, because the check that runs later needs the same
		// mailbox, and messages already seen are fetched too.
		file << "set no syslog\n"
			<< "poll 127.0.0.1 with proto POP3 port " << mailbox.server.Pop3Port() << "\n"
			<< "  user \"alice\" there with password \"secret\" is \"" << getuid() << "\" here\n"
			<< "  options keep fetchall sslproto \"\"\n"
			<< "  mda \"" << mda << "\"\n";
	}
	// fetchmail refuses a control file that other users can read.
	chmod(rc.c_str(), 0600);
	for (auto _ : state) {
		state.PauseTiming();
		// The folder must start empty, since the entries counted at the end tell whether all the
		// messages came.
		std::string clean = "rm -rf '" + out + "' && mkdir '" + out + "'";
		if (system(clean.c_str()) != 0)
			state.SkipWithError("cannot empty the output folder");
		state.ResumeTiming();
		std::string command = "FETCHMAILHOME='" + dir + "' /usr/bin/fetchmail -s -f '" + rc
			+ "' >'" + dir + "/log' 2>&1";
		// Timed separately because BM_QuillbrookCheck needs the rate as a plain number. The clock
		// counts microseconds: 20 seconds for the mailbox give 250 messages a second.
		bigtime_t start = system_time();
		int status = system(command.c_str());
		sFetchmailRate = kMessages / ((system_time() - start) / 1e6);
		if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
			std::ifstream log(dir + "/log");
			static std::string said;
			said = "fetchmail failed: ";
			said.append(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
			state.SkipWithError(said.c_str());
		}
	}
	BDirectory written(out.c_str());
	if (written.CountEntries() != kMessages)
		state.SkipWithError("fetchmail did not deliver every message");
	state.counters["msgs/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

void
BM_QuillbrookCheck(benchmark::State& state)
{
	Mailbox& mailbox = TheMailbox();
	if (!mailbox.ready) {
		state.SkipWithError(mailbox.error.c_str());
		return;
	}
	bigtime_t checking = 0;
	for (auto _ : state) {
		state.PauseTiming();
		auto volume = std::make_unique<TemporaryVolume>();
		for (const char* path : {MAIL_DIR_PATH, MAIL_IN_DIR_PATH, PREFERENCES_DIR_PATH,
				PREF_MAIL_ACCOUNT_PATH, PREF_FILTERS_PATH}) {
			create_directory(path, 0755);
		}
		BDirectory accounts(PREF_MAIL_ACCOUNT_PATH);
		entry_ref account;
		CreateAccountFile(&accounts, "Bench", &account);
		BNode node(&account);
		WriteStringAttribute(&node, "META:user_name", "alice");
		WriteStringAttribute(&node, "META:mail_host", "127.0.0.1");
		WriteStringAttribute(&node, "META:server_port",
			std::to_string(mailbox.server.Pop3Port()).c_str());
		WriteStringAttribute(&node, "META:password", "secret");
		// The storage kit has its volume open before the clock starts.
		BDirectory(MAIL_IN_DIR_PATH).CountEntries();
		// Made with new because a looper deletes itself in Quit; it must not be deleted here.
		Row* row = new Row;
		state.ResumeTiming();

		bigtime_t start = system_time();
		// The Row stays locked until fClient is set, so a completion message cannot be handled
		// while the pointer is still null.
		row->Lock();
		CPOPDaemon* daemon = new CPOPDaemon("POP_Daemon", row);
		row->fClient = daemon;
		row->Unlock();
		BMessage check(MSG_CHECK_MAIL);
		check.AddRef("TheAccount", &account);
		BMessenger(daemon).SendMessage(&check);
		row->Wait();
		checking += system_time() - start;

		state.PauseTiming();
		if (row->Lock())
			row->Quit();
		int32 filed = BDirectory(MAIL_IN_DIR_PATH).CountEntries();
		if (filed != kMessages)
			state.SkipWithError("the check did not file every message");
		// Removed only at the end: thousands of files just deleted slow
		// down the file system's next creations, for every contestant.
		sVolumes.push_back(std::move(volume));
		state.ResumeTiming();
	}
	state.counters["msgs/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
	if (sFetchmailRate > 0 && checking > 0) {
		// A check taking 4 seconds makes 1,250 messages a second, which against 250 for fetchmail
		// reports 5. Without a fetchmail run the counter is left out.
		double rate = kMessages * (double)state.iterations() / (checking / 1e6);
		state.counters["x_fetchmail"] = rate / sFetchmailRate;
	}
}

}  // namespace

// Benchmarks run in the order they are registered, so fetchmail's rate exists before the check
// needs it. Real time is used because much of the work happens in the server, child processes and
// other threads, which the calling thread's CPU time would miss.
BENCHMARK(BM_BareDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Fetchmail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_QuillbrookCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
