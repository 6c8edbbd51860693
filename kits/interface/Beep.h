#pragma once

#include "SupportDefs.h"

// The system beep: the desktop's bell when a display backend provides one,
// else BEL on the terminal, else nothing.
status_t beep();
