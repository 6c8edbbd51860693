#pragma once

#include "String.h"
#include "SupportDefs.h"

// Passwords kept in the desktop's Secret Service (the default collection,
// schema "org.quillbrook.AccountPassword", attribute "account-id"), for the
// system account here and for the program's account entries. A password
// never appears in the clear anywhere else, nor in any output.
//
// The service is never allowed to prompt: a locked or missing default
// collection, or no service at all, makes the call fail instead of waiting
// for someone to type a keyring password, and every call gives up after a
// few seconds. The first failure to reach the service is said once on
// standard error, without any password.
//
// Status codes:
//   B_OK               done (for find: the password is in *secret)
//   B_ENTRY_NOT_FOUND  find: no password stored under the id
//   B_NOT_SUPPORTED    no Secret Service can be reached
//   B_NOT_ALLOWED      the default collection is locked or does not exist
//   B_TIMED_OUT        the service did not answer in time
//   B_BAD_VALUE        bad arguments
//   B_ERROR            any other failure of the service

// Stores or replaces the secret under the id; label is what the desktop's
// keyring manager shows for it.
status_t store_credential(const char* id, const char* label, const char* secret);

// Looks the id up without unlocking anything: an item that is only in a
// locked collection gives B_NOT_ALLOWED.
status_t find_credential(const char* id, BString* secret);

// Removes what is stored under the id; B_OK also when there was nothing.
status_t remove_credential(const char* id);

// Overwrites a string's bytes before it is released.
void wipe_secret(BString* secret);

namespace BPrivate {
// Lets the next failure be said again, for tests that look for it.
void reset_credential_reports_for_tests();
}

// The id under which the system's own POP account keeps its password.
#define B_SYSTEM_POP_CREDENTIAL_ID "system-pop-account"
