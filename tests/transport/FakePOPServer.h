/*
 * Serves POP3 sessions from a background thread, which answers commands from a mailbox held in
 * memory. The test's thread fills the mailbox, arms faults and reads the results through the
 * public methods, and a mutex or atomics guard what the two threads share. The waits for a
 * connection or for input are polls of 10 ms that look at a stop flag in between, which lets the
 * destructor join the thread. Leaving a session closes its connection, and only QUIT takes marked
 * messages out of the mailbox.
 */
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A small POP3 server on 127.0.0.1 that can misbehave on purpose, for the
// faults a real server will not show on demand: it drops the line or stalls
// in the middle of a RETR, lists sizes that disagree with STAT, refuses
// UIDL, sends overlong lines. Otherwise it keeps a mailbox like a real one:
// DELE marks, QUIT applies, a dropped connection deletes nothing. Sessions
// are served one after the other.
class FakePOPServer {
public:
	struct Message {
		std::string uidl;
		std::string text;  // with CRLF line ends
	};

	FakePOPServer(std::string user = "alice", std::string password = "secret")
		: fUser(std::move(user)),
		  fPassword(std::move(password))
	{
		fListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		// Port 0 lets the system pick a free one, which getsockname then reads back. When a step
		// fails, Port() stays 0 and no thread runs; the destructor copes with that.
		if (fListener < 0 || bind(fListener, (sockaddr*)&address, length) != 0
			|| listen(fListener, 4) != 0
			|| getsockname(fListener, (sockaddr*)&address, &length) != 0) {
			return;
		}
		fPort = ntohs(address.sin_port);
		fThread = std::thread([this] { _Serve(); });
	}

	~FakePOPServer()
	{
		// Flag, join, close, in this order: closing the listener first would leave the thread
		// polling a descriptor that may already belong to something else.
		fStop = true;
		if (fThread.joinable())
			fThread.join();
		if (fListener >= 0)
			close(fListener);
	}

	uint16_t Port() const { return fPort; }

	void Add(const std::string& uidl, const std::string& text)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMailbox.push_back({uidl, text});
	}

	// Faults, set before the check. Each RETR fault acts once.
	void DropDuringRetr(int number, size_t afterBytes)
	{
		std::lock_guard<std::mutex> lock(fLock);
		// The bytes count from the start of the whole reply, status line included. For a text of 5
		// bytes "+OK 5 octets\r\n" takes 14, so 14 cuts just before the body and 20 lets 6 bytes
		// of it through.
		fDropIn = number;
		fDropAfter = afterBytes;
	}
	void StallDuringRetr(int number, size_t afterBytes)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fStallIn = number;
		fStallAfter = afterBytes;
	}
	void RefuseUidl() { fRefuseUidl = true; }
	// UIDL answers these lines ("number uidl") instead of the mailbox's.
	void SetUidlLines(std::vector<std::string> lines)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fUidlLines = std::move(lines);
		// A flag of its own, so that an empty list can be answered too.
		fUidlOverride = true;
	}
	// STAT answers this count instead of the mailbox's.
	void SetStatCount(int count) { fStatCount = count; }
	// LIST answers these lines ("number size") instead of the mailbox's.
	void SetListLines(std::vector<std::string> lines)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fListLines = std::move(lines);
		fListOverride = true;
	}
	// Pads the reply to a command (e.g. "USER") to about this many bytes.
	void PadReply(const std::string& command, size_t length)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fPadCommand = command;
		// Does not count the line end: "+OK" padded to 512 gets 509 fillers and then CRLF. The
		// command is compared with the upper-case verb, while "greeting" selects the banner.
		fPadLength = length;
	}
	// Sends every reply and message in pieces of this size.
	void SetChunkSize(size_t size) { fChunk = size; }

	// Until a RETR stall has happened.
	bool WaitForStall(int milliseconds = 10000)
	{
		std::unique_lock<std::mutex> lock(fLock);
		// The predicate also catches a stall that came before this call. fStalled is not reset, so
		// after one stall this returns true at once.
		return fChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
			[this] { return fStalled; });
	}

	std::vector<std::string> Commands() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fCommands;
	}
	std::vector<std::string> Remaining() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		std::vector<std::string> uidls;
		for (const Message& message : fMailbox)
			uidls.push_back(message.uidl);
		return uidls;
	}
	int Sessions() const { return fSessions; }

	// The wire form of a message: dot-stuffed, with its terminator.
	static std::string Stuffed(const std::string& text)
	{
		// For "a\r\n.b" this gives "a\r\n..b\r\n.\r\n": the dot at the line start is doubled, the
		// missing line end added, then the terminator.
		std::string out;
		size_t start = 0;
		while (start < text.size()) {
			size_t end = text.find('\n', start);
			end = end == std::string::npos ? text.size() : end + 1;
			if (text[start] == '.')
				out += '.';
			out.append(text, start, end - start);
			start = end;
		}
		if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)
			out += "\r\n";
		return out + ".\r\n";
	}

private:
	void _Serve()
	{
		while (!fStop) {
			pollfd wait = {fListener, POLLIN, 0};
			if (poll(&wait, 1, 10) <= 0)
				continue;
			int connection = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
			if (connection < 0)
				continue;
			fSessions++;
			_Session(connection);
			close(connection);
		}
	}

	bool _Send(int socket, const std::string& data, size_t limit = std::string::npos)
	{
		size_t length = std::min(limit, data.size());
		size_t sent = 0;
		while (sent < length) {
			size_t piece = std::min(fChunk.load(), length - sent);
			// MSG_NOSIGNAL turns a client that has gone into an error here instead of a SIGPIPE
			// that would end the test program. send may take less than asked, hence the loop.
			ssize_t result = send(socket, data.data() + sent, piece, MSG_NOSIGNAL);
			if (result <= 0)
				return false;
			sent += result;
		}
		return true;
	}

	// Locks fLock for the padding, so it must not be called with the lock held: std::mutex is not
	// recursive. Branches that hold it use _Send directly.
	bool _Reply(int socket, const std::string& command, std::string reply)
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (!fPadCommand.empty() && command == fPadCommand && fPadLength > reply.size())
				reply.append(fPadLength - reply.size(), 'x');
		}
		return _Send(socket, reply + "\r\n");
	}

	// Until the peer goes or the server stops.
	void _Hold(int socket)
	{
		while (!fStop) {
			pollfd wait = {socket, POLLIN, 0};
			if (poll(&wait, 1, 10) > 0) {
				// Input is read and thrown away; left unread it would make every poll return at
				// once.
				char buffer[4096];
				if (recv(socket, buffer, sizeof(buffer), 0) <= 0)
					return;
			}
		}
	}

	bool _ReadCommand(int socket, std::string* pending, std::string* line)
	{
		for (;;) {
			size_t end = pending->find("\r\n");
			if (end != std::string::npos) {
				*line = pending->substr(0, end);
				// Bytes after the line stay in pending: from "STAT\r\nLIST\r\n" the first call
				// takes 6 and leaves "LIST\r\n" for the next.
				pending->erase(0, end + 2);
				return true;
			}
			pollfd wait = {socket, POLLIN, 0};
			int ready = poll(&wait, 1, 10);
			if (fStop)
				return false;
			if (ready <= 0)
				continue;
			char buffer[4096];
			ssize_t received = recv(socket, buffer, sizeof(buffer), 0);
			if (received <= 0)
				return false;
			pending->append(buffer, received);
		}
	}

	void _Session(int socket)
	{
		if (!_Reply(socket, "greeting", "+OK fake POP3 server ready"))
			return;
		std::string pending;
		std::string line;
		bool user = false;
		bool loggedIn = false;
		std::vector<bool> deleted;
		{
			std::lock_guard<std::mutex> lock(fLock);
			// Marks belong to this session and cover the messages present at its start. One added
			// later cannot be deleted in it and is kept by QUIT.
			deleted.assign(fMailbox.size(), false);
		}
		while (_ReadCommand(socket, &pending, &line)) {
			{
				std::lock_guard<std::mutex> lock(fLock);
				fCommands.push_back(line);
			}
			std::string verb = line.substr(0, line.find(' '));
			// The size test matters for a verb without a space, where substr would start past the
			// end and throw.
			std::string argument = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
			for (char& c : verb)
				c = toupper((unsigned char)c);
			if (verb == "USER") {
				user = argument == fUser;
				_Reply(socket, verb, "+OK");
			} else if (verb == "PASS") {
				loggedIn = user && argument == fPassword;
				_Reply(socket, verb, loggedIn ? "+OK Logged in." : "-ERR Authentication failed.");
			} else if (verb == "QUIT") {
				std::lock_guard<std::mutex> lock(fLock);
				std::vector<Message> kept;
				for (size_t i = 0; i < fMailbox.size(); i++) {
					if (i >= deleted.size() || !deleted[i])
						kept.push_back(fMailbox[i]);
				}
				// The mailbox changes before the reply goes out, so a client that has seen the +OK
				// finds the deletions done in Remaining().
				fMailbox = std::move(kept);
				_Send(socket, "+OK Logging out.\r\n");
				return;
			} else if (!loggedIn) {
				_Reply(socket, verb, "-ERR Not logged in.");
			} else if (verb == "STAT") {
				size_t total = 0;
				int count;
				{
					std::lock_guard<std::mutex> lock(fLock);
					for (const Message& message : fMailbox)
						total += message.text.size();
					// Only the count can be overridden; the total still comes from the mailbox.
					// Messages marked by DELE are counted until QUIT.
					count = fStatCount >= 0 ? fStatCount.load() : (int)fMailbox.size();
				}
				_Reply(socket, verb, "+OK " + std::to_string(count) + " " + std::to_string(total));
			} else if (verb == "LIST") {
				std::string answer = "+OK\r\n";
				std::lock_guard<std::mutex> lock(fLock);
				if (fListOverride) {
					for (const std::string& entry : fListLines)
						answer += entry + "\r\n";
				} else {
					for (size_t i = 0; i < fMailbox.size(); i++) {
						answer += std::to_string(i + 1) + " "
							+ std::to_string(fMailbox[i].text.size()) + "\r\n";
					}
				}
				_Send(socket, answer + ".\r\n");
			} else if (verb == "UIDL") {
				if (fRefuseUidl) {
					_Reply(socket, verb, "-ERR UIDL not supported");
					continue;
				}
				std::string answer = "+OK\r\n";
				std::lock_guard<std::mutex> lock(fLock);
				if (fUidlOverride) {
					for (const std::string& entry : fUidlLines)
						answer += entry + "\r\n";
				} else {
					for (size_t i = 0; i < fMailbox.size(); i++)
						answer += std::to_string(i + 1) + " " + fMailbox[i].uidl + "\r\n";
				}
				_Send(socket, answer + ".\r\n");
			} else if (verb == "RETR") {
				int number = atoi(argument.c_str());
				std::string wire;
				size_t drop = std::string::npos;
				size_t stall = std::string::npos;
				{
					std::lock_guard<std::mutex> lock(fLock);
					if (number < 1 || number > (int)fMailbox.size()) {
						wire = "-ERR No such message\r\n";
					} else {
						const std::string& text = fMailbox[number - 1].text;
						wire = "+OK " + std::to_string(text.size()) + " octets\r\n"
							+ Stuffed(text);
						// Disarmed under the lock, so a retry of the same message gets through,
						// also in a later session.
						if (fDropIn == number) {
							drop = fDropAfter;
							fDropIn = 0;
						}
						if (fStallIn == number) {
							stall = fStallAfter;
							fStallIn = 0;
						}
					}
				}
				// When both faults are armed for one message the drop wins, though both are used
				// up.
				if (drop != std::string::npos) {
					_Send(socket, wire, drop);
					return;
				}
				if (stall != std::string::npos) {
					_Send(socket, wire, stall);
					{
						std::lock_guard<std::mutex> lock(fLock);
						fStalled = true;
					}
					fChanged.notify_all();
					_Hold(socket);
					return;
				}
				_Send(socket, wire);
			} else if (verb == "DELE") {
				int number = atoi(argument.c_str());
				if (number >= 1 && number <= (int)deleted.size()) {
					deleted[number - 1] = true;
					_Reply(socket, verb, "+OK Marked to be deleted.");
				} else
					_Reply(socket, verb, "-ERR No such message");
			} else
				_Reply(socket, verb, "-ERR Unknown command");
		}
	}

	const std::string fUser;
	const std::string fPassword;
	int fListener = -1;
	uint16_t fPort = 0;
	std::thread fThread;
	std::atomic<bool> fStop{false};
	std::atomic<int> fSessions{0};
	std::atomic<size_t> fChunk{65536};
	std::atomic<bool> fRefuseUidl{false};
	// -1 means no override, so that 0 can be forced.
	std::atomic<int> fStatCount{-1};

	mutable std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<Message> fMailbox;        // guarded by fLock, like everything below
	std::vector<std::string> fCommands;
	std::vector<std::string> fListLines;
	bool fListOverride = false;
	std::vector<std::string> fUidlLines;
	bool fUidlOverride = false;
	std::string fPadCommand;
	size_t fPadLength = 0;
	// 0 means not armed, as message numbers start at 1.
	int fDropIn = 0;
	size_t fDropAfter = 0;
	int fStallIn = 0;
	size_t fStallAfter = 0;
	bool fStalled = false;
};
