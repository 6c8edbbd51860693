/*
 * Exercises the connection class at the level of single protocol steps: opening, sending a
 * command, collecting a reply line, judging it and reporting status. TestConnection makes those
 * steps callable, and ScriptedServer plays the other end on loopback from its own thread. Client
 * and script run in lockstep: the script sends a greeting, then waits in ReadLine for a command
 * before it sends the next reply. A test that changes the number of commands must change the
 * script with it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "CNetworkConnection.h"
#include "TransportTestSupport.h"

namespace {

// The connection's protocol steps, reachable from a test.
class TestConnection : public CNetworkConnection {
public:
	TestConnection(int32 kind, BHandler* target)
		: CNetworkConnection("test connection", target)
	{
		fProtocolKind = kind;
	}

	int32 Open(const char* host, uint16 port)
	{
		// _OpenConnection takes no arguments and works from these fields, so they are set first.
		fHost = host;
		fPort = port;
		return _OpenConnection();
	}
	int32 Send(const char* command) { return _SendString(command, nullptr); }
	int32 Check(const char* reply) { return _StatusOk(reply, nullptr); }
	status_t ReadLine(BString* line) { return _ReadLine(line); }

	static void Dispose(TestConnection* connection)
	{
		// A looper must be locked when Quit is called, and Quit also destroys it. The pointer is
		// dead afterwards and must not be deleted.
		if (connection->Lock())
			connection->Quit();
	}
};

// One scripted session on loopback: the greeting in pieces, then a reply to
// each command the script names.
class ScriptedServer {
public:
	using Script = std::function<void(int socket)>;

	explicit ScriptedServer(Script script)
	{
		fListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		// The port stays zero, so the system picks a free one at bind. getsockname then reads back
		// which one it was.
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		bind(fListener, (sockaddr*)&address, length);
		listen(fListener, 1);
		getsockname(fListener, (sockaddr*)&address, &length);
		fPort = ntohs(address.sin_port);
		// Listening has begun before the thread starts, so a client may connect as soon as the
		// constructor returns. The thread uses this object, which is why the destructor has to
		// join it.
		fThread = std::thread([this, script] {
			int connection = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
			if (connection < 0)
				return;
			script(connection);
			close(connection);
		});
	}

	~ScriptedServer()
	{
		// Wakes the thread if it still waits in accept because no client came; otherwise the join
		// would hang. The descriptor is closed after the join, when the thread can no longer use
		// it.
		shutdown(fListener, SHUT_RDWR);
		if (fThread.joinable())
			fThread.join();
		close(fListener);
	}

	uint16_t Port() const { return fPort; }

	static void Send(int socket, const std::string& data)
	{
		// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
		// that would end the test program.
		send(socket, data.data(), data.size(), MSG_NOSIGNAL);
	}

	// Sends the pieces apart, so that the client receives them apart.
	static void SendInPieces(int socket, const std::vector<std::string>& pieces)
	{
		for (const std::string& piece : pieces) {
			Send(socket, piece);
			// Without the 20 ms pause TCP could deliver several pieces in one read, and the
			// collecting of partial replies would go untested.
			usleep(20000);
		}
	}

	static std::string ReadLine(int socket)
	{
		std::string line;
		char c;
		// Reads byte by byte so that nothing after the line feed is consumed. If the client closes
		// first, the result is whatever came so far, without a line end.
		while (recv(socket, &c, 1, 0) == 1) {
			line += c;
			if (c == '\n')
				break;
		}
		return line;
	}

private:
	int fListener = -1;
	uint16_t fPort = 0;
	std::thread fThread;
};

using NetworkConnection = TransportTest;

// The same text can pass or fail depending on the kind: "+OK" passes for POP3 but fails for the
// unknown kind 7. POP3 ignores case, and an IMAP reply passes here even when it says NO.
TEST_F(NetworkConnection, RepliesAreJudgedByTheProtocolKind)
{
	struct Case {
		int32 kind;
		const char* reply;
		int32 expected;
	} cases[] = {
		{kPROTOCOL_POP3, "+OK ready\r\n", 0},
		{kPROTOCOL_POP3, "+ok\r\n", 0},
		{kPROTOCOL_POP3, "-ERR no\r\n", -1},
		{kPROTOCOL_POP3, "", -1},
		{kPROTOCOL_SMTP, "220 hello\r\n", 0},
		{kPROTOCOL_SMTP, "250 ok\r\n", 0},
		{kPROTOCOL_SMTP, "354 go on\r\n", 0},
		{kPROTOCOL_SMTP, "221 bye\r\n", 0},
		{kPROTOCOL_SMTP, "550 no such user\r\n", -1},
		{kPROTOCOL_IMAP4, "a1 NO login failed\r\n", 0},
		{7, "+OK\r\n", -1},
	};
	for (const Case& c : cases) {
		TestConnection* connection = new TestConnection(c.kind, nullptr);
		EXPECT_EQ(c.expected, connection->Check(c.reply)) << c.kind << " " << c.reply;
		TestConnection::Dispose(connection);
	}
}

TEST_F(NetworkConnection, AReplyInPiecesIsCollectedToItsLineEnd)
{
	ScriptedServer server([](int socket) {
		// The last cut falls between carriage return and line feed, so a reply may not be taken as
		// complete at the "\r".
		ScriptedServer::SendInPieces(socket, {"+O", "K gree", "ting\r", "\n"});
		ScriptedServer::ReadLine(socket);
		// Two lines in one piece: only the first is the reply.
		ScriptedServer::Send(socket, "-ERR first\r\n+OK second\r\n");
		ScriptedServer::ReadLine(socket);
		ScriptedServer::SendInPieces(socket, {"+OK ", std::string(20000, 'x'), "\r\n"});
		// Holds the connection open until the client is disposed of, when the read ends.
		ScriptedServer::ReadLine(socket);
	});
	TestConnection* connection = new TestConnection(kPROTOCOL_POP3, nullptr);
	// Opening includes reading and judging the greeting, so the reply is available right after it.
	ASSERT_EQ(0, connection->Open("127.0.0.1", server.Port()));
	EXPECT_EQ("+OK greeting\r\n", std::string(connection->Reply().String()));
	EXPECT_EQ(-1, connection->Send("NOOP\r\n"));
	EXPECT_EQ("-ERR first\r\n", std::string(connection->Reply().String()));
	// What the server sent unasked is not taken for the next reply.
	EXPECT_EQ(0, connection->Send("NOOP\r\n"));
	// The length is 4 for "+OK ", 20000 for the run of x and 2 for the line end.
	EXPECT_EQ(20006, connection->Reply().Length());
	TestConnection::Dispose(connection);
}

TEST_F(NetworkConnection, AClosedConnectionFailsTheStep)
{
	ScriptedServer server([](int socket) {
		ScriptedServer::Send(socket, "+OK hello\r\n");
		ScriptedServer::ReadLine(socket);
		// Half a reply, then the line goes.
		ScriptedServer::Send(socket, "+OK but");
	});
	TestConnection* connection = new TestConnection(kPROTOCOL_POP3, nullptr);
	ASSERT_EQ(0, connection->Open("127.0.0.1", server.Port()));
	// "+OK but" starts like a success, but it has no line end when the connection closes, so the
	// step fails. The next command on the dead connection must fail too.
	EXPECT_EQ(-1, connection->Send("STAT\r\n"));
	EXPECT_EQ(-1, connection->Send("STAT\r\n"));
	TestConnection::Dispose(connection);
}

TEST_F(NetworkConnection, ConnectingFailsWithoutAHostOrAServer)
{
	TestConnection* connection = new TestConnection(kPROTOCOL_POP3, nullptr);
	EXPECT_EQ(-1, connection->Open("", 110));
	// Relies on nothing listening on loopback port 1.
	EXPECT_EQ(-1, connection->Open("127.0.0.1", 1));
	TestConnection::Dispose(connection);

	// A greeting the protocol does not accept.
	ScriptedServer server([](int socket) { ScriptedServer::Send(socket, "-ERR go away\r\n"); });
	connection = new TestConnection(kPROTOCOL_POP3, nullptr);
	EXPECT_EQ(-1, connection->Open("127.0.0.1", server.Port()));
	TestConnection::Dispose(connection);
}

TEST_F(NetworkConnection, StatusMessagesFollowTheJobStatusProtocol)
{
	TestJobRow* row = new TestJobRow;
	TestConnection* connection = new TestConnection(kPROTOCOL_POP3, row);
	connection->InitStatus("Starting", 1234.0f, 5);
	connection->UpdateStatus("Working", 10.0f, 1);
	connection->UpdateStatus("", 20.0f, 0);
	connection->SetStatusMax("One message", 99.6f);
	std::vector<BMessage> messages = row->Messages();
	// The reports reach the row asynchronously, so the list is fetched again for up to about a
	// second until four have come. The ASSERT below protects the indexing if they do not.
	for (int i = 0; i < 100 && messages.size() < 4; i++) {
		snooze(10000);
		messages = row->Messages();
	}
	ASSERT_EQ(4u, messages.size());
	EXPECT_EQ(MSG_JOB_INIT, messages[0].what);
	EXPECT_STREQ("Starting", messages[0].GetString("Status", ""));
	EXPECT_EQ(5, messages[0].GetInt32("TotalCount", -1));
	EXPECT_EQ(1234.0f, messages[0].GetFloat("MaxValue", -1));
	EXPECT_EQ(MSG_JOB_PROGRESS, messages[1].what);
	EXPECT_STREQ("Working", messages[1].GetString("Status", ""));
	EXPECT_EQ(10.0f, messages[1].GetFloat("Amount", -1));
	EXPECT_EQ(1, messages[1].GetInt32("MsgCount", -1));
	// An empty text leaves the status line alone: no "Status" field.
	EXPECT_FALSE(messages[2].HasString("Status"));
	EXPECT_EQ(20.0f, messages[2].GetFloat("Amount", -1));
	EXPECT_EQ(MSG_JOB_SET_MAX, messages[3].what);
	// The size is sent as a whole number and cut, not rounded: 99.6 becomes 99.
	EXPECT_EQ(99, messages[3].GetInt32("MessageSize", -1));
	// The connection goes before the row, so its target outlives it.
	TestConnection::Dispose(connection);
	TestJobRow::Dispose(row);

	// Without a target nothing is sent, and nothing fails.
	connection = new TestConnection(kPROTOCOL_POP3, nullptr);
	connection->UpdateStatus("nobody hears", -1, -1);
	EXPECT_EQ(nullptr, connection->StatusTarget());
	TestConnection::Dispose(connection);
}

}  // namespace
