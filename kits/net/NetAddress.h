#pragma once

#include <sys/socket.h>
#include <vector>

#include "SupportDefs.h"

// Room for the text GetAddr writes: an IPv6 address with its NUL.
#define B_NET_ADDRESS_TEXT_LENGTH 64

// A host and port, resolved into every address the name has (IPv4 and IPv6,
// in the order the resolver gives them); BNetEndpoint tries them in order.
class BNetAddress {
public:
	BNetAddress() = default;
	BNetAddress(const char* host, uint16 port);

	status_t InitCheck() const { return fStatus; }

	// Looks the host up (a name or a numeric address). A null or empty host
	// fails with B_BAD_VALUE, a name without addresses with
	// B_NAME_LOOKUP_FAILED. Blocks while the lookup runs, but as a kit call:
	// the calling thread can be killed or suspended meanwhile.
	status_t SetTo(const char* host, uint16 port);
	// An IPv4 or IPv6 socket address; other families fail.
	status_t SetTo(const sockaddr* address);

	// The first address as numeric text (host must hold
	// B_NET_ADDRESS_TEXT_LENGTH bytes) and its port; either may be null.
	status_t GetAddr(char* host, uint16* port) const;

	int32 CountAddresses() const { return (int32)fAddresses.size(); }

private:
	friend class BNetEndpoint;

	std::vector<sockaddr_storage> fAddresses;
	status_t fStatus = B_NO_INIT;
};
