/*
 * Answers queries for the DNS domain and keeps the answer in sDomain for the rest of the process.
 * find_net_setting checks section and key, takes the stored domain or has resolver_domain search
 * for it, and copies it to the caller. An empty result is stored too, so a search that found
 * nothing is not repeated.
 */
#include "net_settings.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "private/Resolver.h"

namespace {

std::string
usable_domain(std::string domain)
{
	// Removes the dots that mark a fully qualified name: "example.org." becomes "example.org". A
	// lone "." becomes empty and counts as not set.
	while (!domain.empty() && domain.back() == '.')
		domain.pop_back();
	return domain;
}

// The first domain a list of search domains names.
std::string
first_word(const std::string& text)
{
	std::istringstream words(text);
	std::string word;
	words >> word;
	return word;
}

std::string
resolver_domain()
{
	const char* local = getenv("LOCALDOMAIN");
	if (local != nullptr) {
		// An empty variable, or one whose first word is only dots, falls through to the file.
		std::string domain = usable_domain(first_word(local));
		if (!domain.empty())
			return domain;
	}

	// As for the resolver, the last domain or search line wins.
	std::ifstream file("/etc/resolv.conf");
	std::string line, found;
	while (std::getline(file, line)) {
		std::istringstream words(line);
		std::string keyword;
		words >> keyword;
		if (keyword == "domain" || keyword == "search") {
			std::string rest;
			std::getline(words, rest);
			// "search a.example b.example" gives "a.example". A later line without a usable domain
			// empties found again, and the host name then decides.
			found = usable_domain(first_word(rest));
		}
	}
	if (!found.empty())
		return found;

	char host[256] = {};
	// The last byte is kept out of the call and stays zero, so a truncated name is still
	// terminated.
	if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == '\0')
		return "";
	std::vector<sockaddr_storage> addresses;
	std::string canonical;
	if (BPrivate::resolve_host(host, 0, &addresses, &canonical) != B_OK)
		return "";
	// "box.example.org" gives "example.org"; a name without a dot has no domain part.
	size_t dot = canonical.find('.');
	return dot == std::string::npos ? "" : usable_domain(canonical.substr(dot + 1));
}

std::mutex sLock;
std::optional<std::string> sDomain;  // guarded by sLock

}  // namespace

char*
find_net_setting(void* /*heap*/, const char* section, const char* key, char* value, size_t size)
{
	if (section == nullptr || key == nullptr || value == nullptr
		|| strcasecmp(section, "GLOBAL") != 0 || strcasecmp(key, "DNS_DOMAIN") != 0) {
		return nullptr;
	}

	std::string domain;
	bool cached = false;
	{
		std::lock_guard<std::mutex> lock(sLock);
		if (sDomain) {
			domain = *sDomain;
			cached = true;
		}
	}
	if (!cached) {
		// Looked up without the lock: it may wait for a name server.
		domain = resolver_domain();
		std::lock_guard<std::mutex> lock(sLock);
		// Two threads may both get here on first use. Each stores its own answer, and the later
		// one stays.
		sDomain = domain;
	}

	// The NUL needs room as well: "example.org" has 11 characters and needs a size of at least 12.
	if (domain.empty() || domain.size() >= size)
		return nullptr;
	memcpy(value, domain.c_str(), domain.size() + 1);
	return value;
}
