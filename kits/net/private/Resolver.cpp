/*
 * Turns a host and port into socket addresses without tying the caller to getaddrinfo.
 * resolve_host first tries the host as a numeric address, then starts a detached thread and waits
 * on an event descriptor for it. The two threads share a Lookup through shared_ptr, and its done
 * flag hands the result over. When the descriptor or the thread cannot be made, the lookup runs on
 * the calling thread instead.
 */
#include "Resolver.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "OS.h"

namespace BPrivate {

namespace {

// Shared by the caller and the helper thread: a killed caller leaves, and the
// helper, which finishes its getaddrinfo regardless, frees it last.
struct Lookup {
	// Runs when the last shared_ptr goes, so neither thread has to know whether the other is
	// finished.
	~Lookup()
	{
		if (list != nullptr)
			freeaddrinfo(list);
		if (eventFd >= 0)
			close(eventFd);
	}

	std::string host;
	std::string service;
	addrinfo hints = {};
	int eventFd = -1;
	int result = EAI_FAIL;         // written before done is set
	addrinfo* list = nullptr;      // likewise
	std::atomic<bool> done = false;
};

status_t
collect(int result, const addrinfo* list, std::vector<sockaddr_storage>* addresses,
	std::string* canonicalName)
{
	// Every getaddrinfo error becomes this one status.
	if (result != 0)
		return B_NAME_LOOKUP_FAILED;
	for (const addrinfo* info = list; info != nullptr; info = info->ai_next) {
		// Other families are skipped, and the length check keeps the copy below within its
		// storage. A list with nothing usable counts as a failed lookup.
		if ((info->ai_family != AF_INET && info->ai_family != AF_INET6)
			|| info->ai_addrlen > sizeof(sockaddr_storage)) {
			continue;
		}
		sockaddr_storage address = {};
		memcpy(&address, info->ai_addr, info->ai_addrlen);
		addresses->push_back(address);
	}
	if (canonicalName != nullptr && list != nullptr && list->ai_canonname != nullptr)
		*canonicalName = list->ai_canonname;
	return addresses->empty() ? B_NAME_LOOKUP_FAILED : B_OK;
}

status_t
resolve_here(const char* host, const char* service, const addrinfo& hints,
	std::vector<sockaddr_storage>* addresses, std::string* canonicalName)
{
	addrinfo* list = nullptr;
	int result = getaddrinfo(host, service, &hints, &list);
	status_t status = collect(result, list, addresses, canonicalName);
	if (list != nullptr)
		freeaddrinfo(list);
	return status;
}

}  // namespace

status_t
resolve_host(const char* host, uint16 port, std::vector<sockaddr_storage>* addresses,
	std::string* canonicalName)
{
	addresses->clear();
	if (host == nullptr || host[0] == '\0')
		return B_BAD_VALUE;

	char service[8];
	snprintf(service, sizeof(service), "%u", (unsigned)port);
	addrinfo hints = {};
	hints.ai_family = AF_UNSPEC;
	// Without a socket type getaddrinfo would list the same address once for each type.
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_flags = AI_NUMERICSERV | (canonicalName != nullptr ? AI_CANONNAME : 0);

	addrinfo numeric = hints;
	numeric.ai_flags |= AI_NUMERICHOST;
	if (resolve_here(host, service, numeric, addresses, canonicalName) == B_OK)
		return B_OK;

	auto lookup = std::make_shared<Lookup>();
	lookup->host = host;
	lookup->service = service;
	lookup->hints = hints;
	lookup->eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (lookup->eventFd < 0)
		return resolve_here(host, service, hints, addresses, canonicalName);
	try {
		// The lambda holds its own shared_ptr, so the strings, hints and descriptor outlive a
		// caller that has left.
		std::thread([lookup] {
			lookup->result = getaddrinfo(lookup->host.c_str(), lookup->service.c_str(),
				&lookup->hints, &lookup->list);
			// Set before the write, so a woken caller finds it true. Release pairs with the
			// acquire load below and makes result and list visible with it.
			lookup->done.store(true, std::memory_order_release);
			uint64_t one = 1;
			if (write(lookup->eventFd, &one, sizeof(one)) < 0) {
				// The counter cannot overflow with one write; nothing to do.
			}
		}).detach();
	} catch (const std::system_error&) {
		return resolve_here(host, service, hints, addresses, canonicalName);
	}

	// The flag decides, not the wake-up. The event is not read back, so a write that came before
	// the wait still ends it at once.
	while (!lookup->done.load(std::memory_order_acquire)) {
		status_t status = wait_for_fd(lookup->eventFd, POLLIN);
		// Only the caller's share is dropped here; the thread finishes and frees the rest.
		if (status != B_OK)
			return status;
	}
	return collect(lookup->result, lookup->list, addresses, canonicalName);
}

}  // namespace BPrivate
