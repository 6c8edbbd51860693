#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "SupportDefs.h"

// A listening socket on the loopback address of the family, whose thread
// accepts one connection and hands it to the handler, then closes it. The
// destructor asks the handler to stop (Stopping) and joins the thread.
class LoopbackServer {
public:
	using Handler = std::function<void(int socket, LoopbackServer& server)>;

	LoopbackServer(int family, Handler handler)
	{
		fListener = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_storage address = {};
		socklen_t length;
		if (family == AF_INET6) {
			auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
			in6.sin6_family = AF_INET6;
			in6.sin6_addr = in6addr_loopback;
			length = sizeof(in6);
		} else {
			auto& in = reinterpret_cast<sockaddr_in&>(address);
			in.sin_family = AF_INET;
			in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			length = sizeof(in);
		}
		if (fListener < 0 || bind(fListener, (sockaddr*)&address, length) != 0
			|| listen(fListener, 4) != 0
			|| getsockname(fListener, (sockaddr*)&address, &length) != 0) {
			return;
		}
		fPort = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
			: reinterpret_cast<sockaddr_in&>(address).sin_port);
		fThread = std::thread([this, handler] {
			while (!fStop) {
				pollfd wait = {fListener, POLLIN, 0};
				if (poll(&wait, 1, 10) <= 0)
					continue;
				int connection = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
				if (connection < 0)
					continue;
				handler(connection, *this);
				close(connection);
				break;
			}
		});
	}

	~LoopbackServer()
	{
		fStop = true;
		if (fThread.joinable())
			fThread.join();
		if (fListener >= 0)
			close(fListener);
	}

	// Waits for the handler to finish on its own.
	void Join()
	{
		if (fThread.joinable())
			fThread.join();
	}

	bool IsValid() const { return fPort != 0; }
	uint16 Port() const { return fPort; }
	bool Stopping() const { return fStop; }

	// Discards what arrives until the test ends or the peer closes.
	void Hold(int socket)
	{
		while (!fStop) {
			pollfd wait = {socket, POLLIN, 0};
			if (poll(&wait, 1, 10) > 0) {
				char buffer[4096];
				if (recv(socket, buffer, sizeof(buffer), 0) <= 0)
					return;
			}
		}
	}

private:
	int fListener = -1;
	uint16 fPort = 0;
	std::atomic<bool> fStop = false;
	std::thread fThread;
};

// A loopback port on which nothing listens (with the usual small race).
inline uint16
UnusedPort()
{
	int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	bind(s, (sockaddr*)&address, length);
	getsockname(s, (sockaddr*)&address, &length);
	close(s);
	return ntohs(address.sin_port);
}
