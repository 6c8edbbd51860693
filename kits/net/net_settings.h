#pragma once

#include <cstddef>

// The system's network settings by section and key. Known: "GLOBAL" /
// "DNS_DOMAIN", the domain of the resolver: LOCALDOMAIN's first entry, else
// the last "domain" or "search" line of /etc/resolv.conf, else the domain
// part of this host's canonical name. Looked up once per process.
//
// heap is unused (null). Returns value, filled and NUL-terminated, or null
// when the setting is unknown, not set or longer than size - 1.
char* find_net_setting(void* heap, const char* section, const char* key, char* value,
	size_t size);
