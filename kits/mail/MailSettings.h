#pragma once

#include "SupportDefs.h"

// The system's own mail account and SMTP host, kept by the mail kit in a
// settings file of its own (the password in the credential store).

#ifndef B_MAX_HOST_NAME_LENGTH
#define B_MAX_HOST_NAME_LENGTH 64
#endif

// Every text is NUL-terminated within its field.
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
status_t set_pop_account(const mail_pop_account* account, int32 index = 0, bool save = true);

// buffer holds B_MAX_HOST_NAME_LENGTH bytes; empty when no host is set.
status_t get_smtp_host(char* buffer);
status_t set_smtp_host(const char* host, bool save = true);
