#pragma once

#include "SupportDefs.h"

// The job status protocol between a job (a mail client or a transfer thread)
// and its row in the status window. A text-only status has amount -1 and
// count -1.
constexpr uint32 MSG_JOB_PAUSE = '9100';     // row's pause button -> row
constexpr uint32 MSG_JOB_STOP = '9101';      // row's stop button -> row (-> client)
constexpr uint32 MSG_JOB_DONE = '9102';      // job -> row; the row adds "ViewID"
constexpr uint32 MSG_JOB_PROGRESS = '9103';  // "Status", "Amount", "MsgCount"
constexpr uint32 MSG_JOB_SET_MAX = '9104';   // "Status", "MessageSize"
constexpr uint32 MSG_JOB_INIT = '9105';      // "Status", "TotalCount", "MaxValue"

// The password prompt's answer to the mail client that asked: string
// "Password" and bool "SavePassword".
constexpr uint32 MSG_PASSWORD_ENTERED = '9011';
constexpr uint32 MSG_PASSWORD_CANCELLED = '9012';

// The protocol kinds of a connection; each judges replies its own way.
enum {
	kPROTOCOL_POP3 = 0,
	kPROTOCOL_IMAP4 = 1,
	kPROTOCOL_SMTP = 2,
};
