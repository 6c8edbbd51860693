#pragma once

#include <string>
#include <sys/socket.h>
#include <vector>

#include "SupportDefs.h"

namespace BPrivate {

// getaddrinfo for stream sockets, run on a helper thread and waited for with
// wait_for_fd, so that a kill or suspend of the calling thread acts during a
// slow lookup. A numeric host is converted at once. With canonicalName, also
// asks for the host's canonical name. Fails with B_NAME_LOOKUP_FAILED.
status_t resolve_host(const char* host, uint16 port, std::vector<sockaddr_storage>* addresses,
	std::string* canonicalName = nullptr);

}  // namespace BPrivate
