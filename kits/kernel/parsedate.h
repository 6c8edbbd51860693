#pragma once

#include <ctime>

// Reads a date in the forms mail headers and people use: RFC 822 and 2822
// dates with zones ("Tue, 1 Dec 2026 10:00:00 +0100", "1 Dec 26 10:00 EST"),
// ctime forms ("Tue Dec  1 10:00:00 2026"), "Tue Dec 01 00:00:01" (this year),
// ISO dates ("2026-12-01 10:00"), "12/01/2026", and "now", "today",
// "yesterday", "tomorrow" and relative offsets ("-2 days", "3 weeks ago").
// The reference time `now` of -1 means the current time. Returns -1 when the
// text is not a date.
time_t parsedate(const char* text, time_t now);

// Like parsedate; also reports in *flags whether the text gave a time of day.
time_t parsedate_etc(const char* text, time_t now, int* flags);

enum {
	PARSEDATE_RELATIVE_TIME = 0x0001,         // the result depends on `now`
	PARSEDATE_DAY_RELATIVE_TIME = 0x0002,     // the text gave no time of day
	PARSEDATE_MINUTE_RELATIVE_TIME = 0x0004,  // "now", or moved by hours, minutes, seconds
	PARSEDATE_INVALID_DATE = 0x0008,          // not a date; the result is -1
};
