#pragma once

#include "AppDefs.h"
#include "Application.h"
#include "Archivable.h"
#include "Clipboard.h"
#include "Handler.h"
#include "Invoker.h"
#include "Looper.h"
#include "Message.h"
#include "MessageFilter.h"
#include "MessageRunner.h"
#include "Messenger.h"
#include "Roster.h"
