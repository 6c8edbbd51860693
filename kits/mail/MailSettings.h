#pragma once

#include "SupportDefs.h"

// The system's own mail account and SMTP host, kept by the mail kit in a
// settings file of its own (the password in the credential store).

#ifndef B_MAX_HOST_NAME_LENGTH
#define B_MAX_HOST_NAME_LENGTH 64
#endif

// Every text is NUL-terminated within its field; a longer text is cut at a
// character boundary when it is read or written. The texts and numbers are
// kept in "/boot/home/config/settings/Mail/mail_settings", the password in
// the credential store (CredentialStore.h), never in the file.
struct mail_pop_account {
	char pop_name[32];
	char pop_password[32];
	char pop_host[64];
	char real_name[128];
	char reply_to[128];
	int32 days;
	int32 interval;
	int32 begin_time;
	int32 end_time;
};

status_t get_pop_account(mail_pop_account* account, int32 index = 0);
// Without save the change is kept in memory, seen by the next reads, and
// written with the next save; the password is stored at once either way. An
// empty password removes the stored one. Index 0 always exists (empty until
// set); a new account takes the next free index.
status_t set_pop_account(const mail_pop_account* account, int32 index = 0, bool save = true);

// buffer holds B_MAX_HOST_NAME_LENGTH bytes; empty when no host is set.
status_t get_smtp_host(char* buffer);
status_t set_smtp_host(const char* host, bool save = true);
