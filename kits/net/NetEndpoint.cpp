/*
 * Gives blocking calls with time-outs on top of a nonblocking socket: an operation tries the
 * socket call and goes to wait_for_fd when it would block. fLock guards the descriptor, the user
 * count and the closing flag, but is not held during a wait, so Close can run alongside. A
 * SocketUse object spans each call that works on the socket and keeps the descriptor open until
 * the call is done. Connect installs a new socket for each candidate address and keeps the first
 * one that connects.
 */
#include "NetEndpoint.h"

#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include "OS.h"

// Marks fSocket in use for one call; the last user after a Close closes it.
struct BNetEndpoint::SocketUse {
	SocketUse(BNetEndpoint* endpoint)
		:
		fEndpoint(endpoint)
	{
		std::lock_guard<std::mutex> lock(endpoint->fLock);
		// A socket that is closing gets no new users. fSocket then stays -1, which callers report
		// as B_NO_INIT or false.
		if (endpoint->fSocket >= 0 && !endpoint->fClosing) {
			fSocket = endpoint->fSocket;
			endpoint->fUsers++;
		}
	}

	// Takes the endpoint's new socket, which keep then decides about.
	SocketUse(BNetEndpoint* endpoint, int socket)
		:
		fEndpoint(endpoint),
		fSocket(socket),
		fKeep(false)
	{
		// The caller must hold fLock already, since std::mutex cannot be locked twice by one
		// thread. fKeep starts false, so a failed attempt gives the socket up.
		endpoint->fSocket = socket;
		endpoint->fUsers++;
	}

	~SocketUse()
	{
		// No use was counted, so there is none to take back.
		if (fSocket < 0)
			return;
		std::lock_guard<std::mutex> lock(fEndpoint->fLock);
		// With one user left and fClosing set, the count drops to 0 and the socket is closed here.
		// With two users and fKeep false it drops to 1, and fClosing leaves the closing to the
		// other.
		if (--fEndpoint->fUsers == 0 && (fEndpoint->fClosing || !fKeep)) {
			close(fEndpoint->fSocket);
			fEndpoint->fSocket = -1;
			fEndpoint->fClosing = false;
		} else if (!fKeep)
			fEndpoint->fClosing = true;
	}

	BNetEndpoint* fEndpoint;
	int fSocket = -1;
	bool fKeep = true;
};

BNetEndpoint::BNetEndpoint(int type)
	:
	fType(type),
	fStatus(type == SOCK_STREAM ? B_OK : B_UNSUPPORTED)
{
}

BNetEndpoint::~BNetEndpoint()
{
	Close();
}

status_t
BNetEndpoint::Connect(const BNetAddress& address)
{
	if (fStatus != B_OK)
		return fStatus;
	if (address.InitCheck() != B_OK)
		return address.InitCheck();
	Close();

	status_t status = B_ERROR;
	for (const sockaddr_storage& candidate : address.fAddresses) {
		// Nonblocking, so that connect returns with EINPROGRESS and the wait happens in
		// wait_for_fd.
		int socket = ::socket(candidate.ss_family, fType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		if (socket < 0) {
			status = errno_to_status(errno);
			continue;
		}
		std::unique_lock<std::mutex> lock(fLock);
		if (fSocket >= 0) {
			// Another thread still uses the socket closed above.
			lock.unlock();
			close(socket);
			return B_BUSY;
		}
		// Registered before the lock is released, so a Close during the attempt finds a user and
		// leaves the descriptor open.
		SocketUse use(this, socket);
		lock.unlock();

		status = _Connect(socket, candidate);
		// A Close meanwhile can make the attempt look like a success.
		lock.lock();
		bool canceled = fClosing;
		// Must be unlocked before use goes out of scope, because its destructor takes the same
		// lock.
		lock.unlock();
		if (canceled)
			return B_CANCELED;
		if (status == B_OK) {
			use.fKeep = true;
			sockaddr_storage name = {};
			socklen_t length = sizeof(name);
			if (getsockname(socket, (sockaddr*)&name, &length) == 0)
				fLocal.SetTo((const sockaddr*)&name);
			fRemote.SetTo((const sockaddr*)&candidate);
			return B_OK;
		}
	}
	return status;
}

status_t
BNetEndpoint::Connect(const char* host, uint16 port)
{
	BNetAddress address;
	status_t status = address.SetTo(host, port);
	if (status != B_OK)
		return status;
	return Connect(address);
}

status_t
BNetEndpoint::_Connect(int socket, const sockaddr_storage& address)
{
	socklen_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
	if (connect(socket, (const sockaddr*)&address, length) == 0)
		return B_OK;
	// An interrupted connect carries on in the kernel, so EINTR is waited out like EINPROGRESS
	// instead of calling connect again.
	if (errno != EINPROGRESS && errno != EINTR)
		return errno_to_status(errno);

	status_t status = wait_for_fd(socket, POLLOUT, fTimeout);
	if (status != B_OK)
		return status;
	// Being writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
	int error = 0;
	socklen_t errorLength = sizeof(error);
	if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0)
		return errno_to_status(errno);
	return error == 0 ? B_OK : errno_to_status(error);
}

void
BNetEndpoint::Close()
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fSocket < 0 || fClosing)
		return;
	// Wakes any thread waiting on the socket; it closes it on its way out.
	shutdown(fSocket, SHUT_RDWR);
	// Closing now would free the descriptor number for reuse while a blocked call still holds it.
	if (fUsers > 0) {
		fClosing = true;
		return;
	}
	close(fSocket);
	fSocket = -1;
}

int32
BNetEndpoint::Send(const void* data, size_t size)
{
	SocketUse use(this);
	if (use.fSocket < 0)
		return B_NO_INIT;
	// The result is an int32, so a larger request is cut to 2147483647 bytes and the return value
	// tells how far it got.
	if (size > INT32_MAX)
		size = INT32_MAX;
	for (;;) {
		ssize_t sent = send(use.fSocket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (sent >= 0)
			return (int32)sent;
		if (errno == EINTR)
			continue;
		if (errno != EAGAIN && errno != EWOULDBLOCK)
			return errno_to_status(errno);
		// The time-out starts afresh with each wait. After a wake-up the send is tried again, as
		// the room may be gone by then.
		status_t status = wait_for_fd(use.fSocket, POLLOUT, fTimeout);
		if (status != B_OK)
			return status;
	}
}

int32
BNetEndpoint::Receive(void* buffer, size_t size)
{
	SocketUse use(this);
	if (use.fSocket < 0)
		return B_NO_INIT;
	if (size > INT32_MAX)
		size = INT32_MAX;
	for (;;) {
		ssize_t received = recv(use.fSocket, buffer, size, MSG_DONTWAIT);
		if (received >= 0)
			return (int32)received;
		if (errno == EINTR)
			continue;
		if (errno != EAGAIN && errno != EWOULDBLOCK)
			return errno_to_status(errno);
		// Data and the end of the stream both wake this wait; the next recv tells them apart.
		status_t status = wait_for_fd(use.fSocket, POLLIN, fTimeout);
		if (status != B_OK)
			return status;
	}
}

bool
BNetEndpoint::IsDataPending(bigtime_t timeout)
{
	SocketUse use(this);
	return use.fSocket >= 0 && wait_for_fd(use.fSocket, POLLIN, timeout) == B_OK;
}

int
BNetEndpoint::Socket() const
{
	std::lock_guard<std::mutex> lock(fLock);
	// This does not count as a use, so the number stays valid only until the endpoint is closed or
	// reconnected.
	return fSocket;
}
