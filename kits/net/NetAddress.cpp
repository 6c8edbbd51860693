/*
 * Keeps a list of socket addresses together with a status that says whether the list can be read.
 * Both SetTo forms replace the two together, one from a lookup and one from a given socket
 * address, and GetAddr turns the front entry into text and a port.
 */
#include "NetAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

#include "private/Resolver.h"

BNetAddress::BNetAddress(const char* host, uint16 port)
{
	SetTo(host, port);
}

status_t
BNetAddress::SetTo(const char* host, uint16 port)
{
	fStatus = BPrivate::resolve_host(host, port, &fAddresses);
	if (fStatus != B_OK)
		fAddresses.clear();
	return fStatus;
}

status_t
BNetAddress::SetTo(const sockaddr* address)
{
	fAddresses.clear();
	sockaddr_storage storage = {};
	// Copies just the structure its family has, as the caller's object may be smaller than
	// sockaddr_storage. The rest stays zero.
	if (address != nullptr && address->sa_family == AF_INET)
		memcpy(&storage, address, sizeof(sockaddr_in));
	else if (address != nullptr && address->sa_family == AF_INET6)
		memcpy(&storage, address, sizeof(sockaddr_in6));
	else
		return fStatus = B_BAD_VALUE;
	fAddresses.push_back(storage);
	return fStatus = B_OK;
}

status_t
BNetAddress::GetAddr(char* host, uint16* port) const
{
	if (fStatus != B_OK)
		return fStatus;
	// B_OK implies a non-empty list: resolve_host fails when it finds no address.
	const sockaddr_storage& address = fAddresses.front();
	const void* raw;
	uint16 networkPort;
	if (address.ss_family == AF_INET) {
		const sockaddr_in& in = reinterpret_cast<const sockaddr_in&>(address);
		raw = &in.sin_addr;
		networkPort = in.sin_port;
	} else {
		const sockaddr_in6& in6 = reinterpret_cast<const sockaddr_in6&>(address);
		raw = &in6.sin6_addr;
		networkPort = in6.sin6_port;
	}
	if (host != nullptr
		&& inet_ntop(address.ss_family, raw, host, B_NET_ADDRESS_TEXT_LENGTH) == nullptr) {
		return B_ERROR;
	}
	// Socket addresses hold the port in network byte order. Port 80 is the bytes 0x00 0x50, which
	// a little-endian machine would read as 20480 without the conversion.
	if (port != nullptr)
		*port = ntohs(networkPort);
	return B_OK;
}
