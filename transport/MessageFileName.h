#pragma once

#include <ctime>

#include "String.h"

// The name a message file is given in its folder: the sender's display name
// with every "/" made "-", "_", and the local time of the message as
// month, day, two-digit year, hour, minute and second ("%m%d%y%H%M%S"). A
// long display name is cut (at a character boundary) so that the name fits.
void MessageFileName(const char* displayName, time_t when, BString* name);
