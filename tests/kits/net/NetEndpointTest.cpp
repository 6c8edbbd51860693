/*
 * Runs BNetEndpoint against a LoopbackServer, whose thread plays the peer through a handler while
 * the test connects and transfers data. The helpers loop over Send and Receive, because either may
 * handle only part of the data in one call. Later tests block a second thread in Receive and end
 * it with kill_thread or Close. Whatever a handler or thread uses by reference is declared before
 * the server or waited for, so that it outlives its user.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "NetEndpoint.h"
#include "OS.h"

namespace {

// Reads one line and sends it back.
void
Echo(int socket, LoopbackServer&)
{
	std::string line;
	char c;
	// Reads single bytes so as to stop right at the newline; if the peer closes early, the part
	// read so far is echoed.
	while (line.find('\n') == std::string::npos && recv(socket, &c, 1, 0) == 1)
		line += c;
	// With MSG_NOSIGNAL a vanished peer gives an error instead of a SIGPIPE, which would end the
	// test process.
	send(socket, line.data(), line.size(), MSG_NOSIGNAL);
}

// The program's loop: Send until every byte is taken.
bool
SendAll(BNetEndpoint& endpoint, const char* data, size_t length, int* calls = nullptr)
{
	size_t total = 0;
	while (total < length) {
		// Send may take fewer bytes than offered, so the next call goes on at data + total. Only
		// calls that succeed are counted.
		int32 sent = endpoint.Send(data + total, length - total);
		if (sent < 0)
			return false;
		total += sent;
		if (calls != nullptr)
			(*calls)++;
	}
	return true;
}

std::string
ReceiveLine(BNetEndpoint& endpoint)
{
	std::string text;
	char buffer[8192];
	// Searches all the text gathered so far, because "\r" and "\n" may arrive in different calls.
	// On close or error the caller gets what has come in until then.
	while (text.find("\r\n") == std::string::npos) {
		int32 received = endpoint.Receive(buffer, sizeof(buffer));
		if (received <= 0)
			break;
		text.append(buffer, received);
	}
	return text;
}

}  // namespace

TEST(BNetEndpoint, RoundTripOverIPv4AndIPv6Loopback)
{
	struct Case {
		int family;
		const char* host;
	} cases[] = {{AF_INET, "127.0.0.1"}, {AF_INET6, "::1"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.host);
		// Declared before the endpoint and so destroyed after it: the connection is closed by the
		// time the server joins its thread.
		LoopbackServer server(c.family, Echo);
		// A machine may lack IPv6. IPv4 comes first in the table, so it has been tested by the
		// time the rest is skipped.
		if (!server.IsValid() && c.family == AF_INET6)
			GTEST_SKIP() << "no IPv6 loopback here";
		ASSERT_TRUE(server.IsValid());

		BNetEndpoint endpoint;
		ASSERT_EQ(B_OK, endpoint.InitCheck());
		ASSERT_EQ(B_OK, endpoint.Connect(c.host, server.Port()));
		EXPECT_GE(endpoint.Socket(), 0);
		ASSERT_TRUE(SendAll(endpoint, "+OK hello\r\n", 11));
		EXPECT_EQ("+OK hello\r\n", ReceiveLine(endpoint));

		char host[B_NET_ADDRESS_TEXT_LENGTH];
		uint16 port = 0;
		ASSERT_EQ(B_OK, endpoint.RemoteAddr().GetAddr(host, &port));
		EXPECT_STREQ(c.host, host);
		EXPECT_EQ(server.Port(), port);
		ASSERT_EQ(B_OK, endpoint.LocalAddr().GetAddr(host, &port));
		EXPECT_STREQ(c.host, host);
		// The system picks the local port, so all that is known is that it is not 0.
		EXPECT_NE(0, port);
		endpoint.Close();
		EXPECT_EQ(-1, endpoint.Socket());
	}
}

TEST(BNetEndpoint, ConnectsToLocalhostByName)
{
	// Whichever addresses localhost has, the one that listens is found.
	LoopbackServer server(AF_INET, Echo);
	ASSERT_TRUE(server.IsValid());
	BNetEndpoint endpoint;
	ASSERT_EQ(B_OK, endpoint.Connect("localhost", server.Port()));
	ASSERT_TRUE(SendAll(endpoint, "EHLO\r\n", 6));
	EXPECT_EQ("EHLO\r\n", ReceiveLine(endpoint));
}

TEST(BNetEndpoint, RefusedConnectionFailsAtOnce)
{
	BNetEndpoint endpoint;
	bigtime_t start = system_time();
	EXPECT_EQ(B_CONNECTION_REFUSED, endpoint.Connect("127.0.0.1", UnusedPort()));
	// One second tells a refusal from a connect that waits for its timeout.
	EXPECT_LT(system_time() - start, 1000000);
	EXPECT_EQ(-1, endpoint.Socket());
	char buffer[4];
	// Without a connection both calls must give an error; a 0 from Receive would look like a peer
	// that closed.
	EXPECT_LT(endpoint.Receive(buffer, sizeof(buffer)), 0);
	EXPECT_LT(endpoint.Send("x", 1), 0);
}

TEST(BNetEndpoint, EmptyHostFails)
{
	BNetEndpoint endpoint;
	EXPECT_NE(B_OK, endpoint.Connect("", 110));
	EXPECT_NE(B_OK, endpoint.Connect(nullptr, 110));
	BNetAddress address;
	EXPECT_NE(B_OK, address.SetTo("", 110));
	EXPECT_NE(B_OK, endpoint.Connect(address));
}

TEST(BNetEndpoint, OnlyStreamsAreSupported)
{
	BNetEndpoint endpoint(SOCK_DGRAM);
	EXPECT_NE(B_OK, endpoint.InitCheck());
	EXPECT_NE(B_OK, endpoint.Connect("127.0.0.1", 9));
}

TEST(BNetEndpoint, ReceiveGivesZeroWhenThePeerCloses)
{
	// The server closes the connection once the handler returns, so the stream ends right after
	// "bye".
	LoopbackServer server(AF_INET, [](int socket, LoopbackServer&) {
		send(socket, "bye", 3, MSG_NOSIGNAL);
	});
	BNetEndpoint endpoint;
	ASSERT_EQ(B_OK, endpoint.Connect("127.0.0.1", server.Port()));
	char buffer[16];
	std::string text;
	int32 received;
	while ((received = endpoint.Receive(buffer, sizeof(buffer))) > 0)
		text.append(buffer, received);
	EXPECT_EQ(0, received);
	EXPECT_EQ("bye", text);
	// The end of the stream counts as pending, since a Receive would return at once.
	EXPECT_TRUE(endpoint.IsDataPending(0));
}

TEST(BNetEndpoint, SendToAClosedPeerFailsWithoutSignal)
{
	LoopbackServer server(AF_INET, [](int, LoopbackServer&) {});
	BNetEndpoint endpoint;
	ASSERT_EQ(B_OK, endpoint.Connect("127.0.0.1", server.Port()));
	char buffer[4];
	// Waits for the peer's close, so that every send below goes to a closed connection.
	EXPECT_EQ(0, endpoint.Receive(buffer, sizeof(buffer)));
	// The first sends may still be taken; the reset then fails them.
	int32 result = 0;
	// Up to 100 tries, 1 ms apart, give the reset time to arrive; the loop stops at the first
	// error.
	for (int i = 0; i < 100 && result >= 0; i++) {
		result = endpoint.Send("data\r\n", 6);
		snooze(1000);
	}
	EXPECT_LT(result, 0);
}

TEST(BNetEndpoint, IsDataPendingWaitsForData)
{
	std::atomic<bool> sendNow = false;
	LoopbackServer server(AF_INET, [&](int socket, LoopbackServer& self) {
		// Stopping is checked too, or a test that left early would hang in the server's
		// destructor, which joins this thread.
		while (!sendNow && !self.Stopping())
			snooze(1000);
		send(socket, "+OK\r\n", 5, MSG_NOSIGNAL);
		// Keeps the connection open, so that the pending state comes from the five bytes and not
		// from a close.
		self.Hold(socket);
	});
	BNetEndpoint endpoint;
	ASSERT_EQ(B_OK, endpoint.Connect("127.0.0.1", server.Port()));
	EXPECT_FALSE(endpoint.IsDataPending(0));
	EXPECT_FALSE(endpoint.IsDataPending(20000));
	sendNow = true;
	EXPECT_TRUE(endpoint.IsDataPending(5000000));
	EXPECT_EQ("+OK\r\n", ReceiveLine(endpoint));
}

TEST(BNetEndpoint, TimeOutEndsAWait)
{
	LoopbackServer server(AF_INET, [](int socket, LoopbackServer& self) { self.Hold(socket); });
	BNetEndpoint endpoint;
	ASSERT_EQ(B_OK, endpoint.Connect("127.0.0.1", server.Port()));
	endpoint.SetTimeout(30000);
	char buffer[16];
	bigtime_t start = system_time();
	EXPECT_EQ(B_TIMED_OUT, endpoint.Receive(buffer, sizeof(buffer)));
	bigtime_t waited = system_time() - start;
	// The lower limit shows that the 30 ms were really waited; the upper one leaves room for a
	// busy machine.
	EXPECT_GE(waited, 30000);
	EXPECT_LT(waited, 2000000);
}

namespace {

// Shared between the test and the thread it starts, hence the atomics. It lives on the test's
// stack, so the thread must have ended before the test returns. The result starts at 1, so that a
// 0 or an error must have come from Receive.
struct BlockedReceive {
	BNetEndpoint* endpoint;
	std::atomic<bool> started = false;
	std::atomic<bool> returned = false;
	std::atomic<int32> result = 1;
};

status_t
receive_thread(void* data)
{
	BlockedReceive* blocked = (BlockedReceive*)data;
	blocked->started = true;
	char buffer[64];
	// The result is stored before the flag, so whoever sees returned set also sees the final
	// result. A thread killed inside Receive reaches neither.
	blocked->result = blocked->endpoint->Receive(buffer, sizeof(buffer));
	blocked->returned = true;
	return B_OK;
}

// Waits until the thread waits in the kernel kit (or a second has passed).
void
WaitUntilBlocked(thread_id thread)
{
	bigtime_t deadline = system_time() + 1000000;
	thread_info info;
	while (system_time() < deadline && get_thread_info(thread, &info) == B_OK
		&& info.state != B_THREAD_WAITING) {
		snooze(1000);
	}
	// Gives a thread only just seen waiting 2 ms more to settle in its call.
	snooze(2000);
}

}  // namespace

TEST(BNetEndpoint, KillEndsAThreadBlockedInReceive)
{
	// Hold sends nothing, so Receive has no reason to return by itself.
	LoopbackServer server(AF_INET, [](int socket, LoopbackServer& self) { self.Hold(socket); });
	BNetEndpoint endpoint;
	ASSERT_EQ(B_OK, endpoint.Connect("127.0.0.1", server.Port()));

	BlockedReceive blocked{&endpoint};
	thread_id thread = spawn_thread(receive_thread, "Mailman", B_NORMAL_PRIORITY, &blocked);
	ASSERT_GE(thread, 0);
	ASSERT_EQ(B_OK, resume_thread(thread));
	WaitUntilBlocked(thread);
	ASSERT_TRUE(blocked.started);

	bigtime_t start = system_time();
	ASSERT_EQ(B_OK, kill_thread(thread));
	status_t returnValue = B_OK;
	EXPECT_EQ(B_OK, wait_for_thread(thread, &returnValue));
	EXPECT_LT(system_time() - start, 100000);
	// This is the exit value of a killed thread; receive_thread itself would have returned B_OK.
	EXPECT_EQ(B_INTERRUPTED, returnValue);
	EXPECT_FALSE(blocked.returned);

	// The endpoint is still usable from here: the killed call let go of it.
	endpoint.Close();
	EXPECT_EQ(-1, endpoint.Socket());
}

TEST(BNetEndpoint, CloseFromAnotherThreadEndsABlockedReceive)
{
	LoopbackServer server(AF_INET, [](int socket, LoopbackServer& self) { self.Hold(socket); });
	BNetEndpoint endpoint;
	ASSERT_EQ(B_OK, endpoint.Connect("127.0.0.1", server.Port()));

	BlockedReceive blocked{&endpoint};
	thread_id thread = spawn_thread(receive_thread, "Mailman", B_NORMAL_PRIORITY, &blocked);
	ASSERT_EQ(B_OK, resume_thread(thread));
	WaitUntilBlocked(thread);

	endpoint.Close();
	status_t returnValue;
	EXPECT_EQ(B_OK, wait_for_thread(thread, &returnValue));
	// Unlike after a kill, Receive returns here and the thread runs to its end. Both 0 and an
	// error are accepted as the result.
	EXPECT_TRUE(blocked.returned);
	EXPECT_LE(blocked.result, 0);
	EXPECT_EQ(-1, endpoint.Socket());
}

TEST(BNetEndpoint, LargeSendThroughASlowReaderArrivesWhole)
{
	const size_t kSize = 6 * 1024 * 1024;
	std::vector<char> data(kSize);
	// The i / 4096 part shifts the pattern by one with each 4 KiB block, so lost or swapped
	// neighbours show: byte 0 is 0, while byte 4096 is 28672 + 1, which is 1 in its low 8 bits.
	for (size_t i = 0; i < kSize; i++)
		data[i] = (char)(i * 7 + i / 4096);

	std::vector<char> arrived;
	LoopbackServer server(AF_INET, [&](int socket, LoopbackServer&) {
		std::vector<char> buffer(64 * 1024);
		ssize_t received;
		while ((received = recv(socket, buffer.data(), buffer.size(), 0)) > 0) {
			arrived.insert(arrived.end(), buffer.begin(), buffer.begin() + received);
			usleep(1000);
		}
	});
	{
		BNetEndpoint endpoint;
		ASSERT_EQ(B_OK, endpoint.Connect("127.0.0.1", server.Port()));
		int small = 64 * 1024;
		// A small send buffer and the reader's 1 ms pauses make the socket fill up, which forces
		// Send to take the data in parts.
		setsockopt(endpoint.Socket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
		int calls = 0;
		EXPECT_TRUE(SendAll(endpoint, data.data(), data.size(), &calls));
		// The socket took the data in parts, waiting for the reader between them.
		EXPECT_GT(calls, 1);
	}
	// The endpoint is closed: the reader sees the end and the handler ends.
	server.Join();
	// The server's thread has been joined, so arrived can be read without a lock.
	EXPECT_EQ(kSize, arrived.size());
	EXPECT_TRUE(arrived == data);
}
