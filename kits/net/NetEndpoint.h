#pragma once

#include <atomic>
#include <mutex>
#include <sys/socket.h>

#include "NetAddress.h"
#include "SupportDefs.h"

// A TCP connection. Every wait (connect, send, receive) is a kit call, so a
// kill or suspend of the waiting thread acts at once. There is no time-out
// unless SetTimeout sets one.
//
// Close may be called from another thread while one is blocked in Send or
// Receive: that call then returns (Receive with 0), and the socket is closed
// when it has.
class BNetEndpoint {
public:
	// Only SOCK_STREAM is supported; InitCheck tells.
	explicit BNetEndpoint(int type = SOCK_STREAM);
	~BNetEndpoint();

	BNetEndpoint(const BNetEndpoint&) = delete;
	BNetEndpoint& operator=(const BNetEndpoint&) = delete;

	status_t InitCheck() const { return fStatus; }

	// Tries each address in turn; closes an earlier connection first.
	// B_CONNECTION_REFUSED, B_TIMED_OUT, ... for the last address tried.
	status_t Connect(const BNetAddress& address);
	status_t Connect(const char* host, uint16 port);
	void Close();

	// What the socket took (which may be less than size; repeat with the
	// rest), or a negative status. A peer that has gone gives an error, never
	// a SIGPIPE.
	int32 Send(const void* data, size_t size);
	// The bytes received, 0 when the peer closed the connection, or a
	// negative status.
	int32 Receive(void* buffer, size_t size);
	// Whether Receive would return at once (with data or the end), waiting up
	// to the time-out for it.
	bool IsDataPending(bigtime_t timeout = 0);

	// Limits each wait of Connect, Send and Receive (microseconds);
	// B_INFINITE_TIMEOUT, the default, waits without limit.
	void SetTimeout(bigtime_t timeout) { fTimeout = timeout; }

	int Socket() const;
	const BNetAddress& LocalAddr() const { return fLocal; }
	const BNetAddress& RemoteAddr() const { return fRemote; }

private:
	struct SocketUse;

	status_t _Connect(int socket, const sockaddr_storage& address);

	int fType;
	status_t fStatus;
	std::atomic<bigtime_t> fTimeout = B_INFINITE_TIMEOUT;
	BNetAddress fLocal;
	BNetAddress fRemote;

	mutable std::mutex fLock;
	int fSocket = -1;        // guarded by fLock, like the two below
	int32 fUsers = 0;        // calls using fSocket right now
	bool fClosing = false;   // Close came while fUsers > 0; the last user closes
};
