/*
 * Checks parsedate and parsedate_etc against tables of texts with the time each must give.
 * Expected values come from Utc, for texts that name a zone, or from Local, for texts read in the
 * zone of the process. Local depends on TZ, so the fixture sets a known zone before each test body
 * and puts the old one back afterwards. Most tests pass a fixed now, which keeps relative texts
 * independent of the clock. The last tests cover rejected, very long and random texts and the
 * flags that tell what a text left open.
 */
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "parsedate.h"

namespace {

// A zone with daylight saving time, so local cases show which rules apply.
const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// Turns a calendar date in UTC into a time_t. timegm ignores TZ, so the result is the same with or
// without the fixture's zone.
time_t
Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
	struct tm tm = {};
	// struct tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and
	// 11.
	tm.tm_year = year - 1900;
	tm.tm_mon = month - 1;
	tm.tm_mday = day;
	tm.tm_hour = hour;
	tm.tm_min = minute;
	tm.tm_sec = second;
	return timegm(&tm);
}

// Same as Utc, but for wall clock time in the current zone. Call it only inside a ParseDate test,
// after SetUp has set TZ.
time_t
Local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
	struct tm tm = {};
	tm.tm_year = year - 1900;
	tm.tm_mon = month - 1;
	tm.tm_mday = day;
	tm.tm_hour = hour;
	tm.tm_min = minute;
	tm.tm_sec = second;
	// With -1 mktime decides itself whether summer time applies: 1 July 12:00 becomes 10:00 UTC, 1
	// December 12:00 becomes 11:00 UTC. The 0 left by the initializer would claim standard time
	// for July too.
	tm.tm_isdst = -1;
	return mktime(&tm);
}

// Runs each test in kZone and restores the environment, since TZ belongs to the whole process and
// would leak into later tests.
class ParseDate : public testing::Test {
protected:
	void SetUp() override
	{
		// getenv points into the environment, which setenv may change, so the value is copied
		// before TZ is overwritten.
		const char* old = getenv("TZ");
		fHadZone = old != nullptr;
		if (fHadZone)
			fOldZone = old;
		setenv("TZ", kZone, 1);
		// The C library keeps its own copy of the zone rules; tzset makes it read the new TZ.
		tzset();
	}

	void TearDown() override
	{
		if (fHadZone)
			setenv("TZ", fOldZone.c_str(), 1);
		else
			unsetenv("TZ");
		tzset();
	}

private:
	// Kept apart from fOldZone because an unset TZ and an empty one are different settings, and
	// TearDown must restore the right one.
	bool fHadZone = false;
	std::string fOldZone;
};

struct Case {
	const char* text;
	time_t expected;
};

// Uses one now for all cases. A failure prints the text in quotes, so that blanks at its ends can
// be seen.
void
ExpectAll(const std::initializer_list<Case>& cases, time_t now)
{
	for (const Case& c : cases)
		EXPECT_EQ(parsedate(c.text, now), c.expected) << '"' << c.text << '"';
}

}  // namespace

TEST_F(ParseDate, MailDatesWithZones)
{
	// A zone offset is subtracted: 23:30 -0230 is 02:00 UTC on the next day, and 10:00 M (+12) is
	// 22:00 on the day before. An unknown zone such as XYZ counts as UTC. Two-digit years turn at
	// 50: 49 is 2049, 50 is 1950. The weekday is not checked against the date, and words after a
	// complete date with zone are ignored.
	ExpectAll({
		{"Tue, 1 Dec 2026 10:00:00 +0100", Utc(2026, 12, 1, 9)},
		{"Tue, 01 Dec 2026 10:00:00 -0800", Utc(2026, 12, 1, 18)},
		{"1 Dec 2026 10:00:00 +0530", Utc(2026, 12, 1, 4, 30)},
		{"Tue, 1 Dec 2026 23:30:00 -0230", Utc(2026, 12, 2, 2)},
		{"Tue, 1 Dec 2026 10:00 +0100", Utc(2026, 12, 1, 9)},
		{"1 Dec 26 10:00 EST", Utc(2026, 12, 1, 15)},
		{"Tue, 1 Dec 2026 10:00:00 GMT", Utc(2026, 12, 1, 10)},
		{"Tue, 1 Dec 2026 10:00:00 UT", Utc(2026, 12, 1, 10)},
		{"Tue, 1 Dec 2026 10:00:00 UTC", Utc(2026, 12, 1, 10)},
		{"Tue, 1 Dec 2026 10:00:00 EDT", Utc(2026, 12, 1, 14)},
		{"Tue, 1 Dec 2026 10:00:00 CST", Utc(2026, 12, 1, 16)},
		{"Tue, 1 Dec 2026 10:00:00 CDT", Utc(2026, 12, 1, 15)},
		{"Tue, 1 Dec 2026 10:00:00 MST", Utc(2026, 12, 1, 17)},
		{"Tue, 1 Dec 2026 10:00:00 MDT", Utc(2026, 12, 1, 16)},
		{"Tue, 1 Dec 2026 10:00:00 PST", Utc(2026, 12, 1, 18)},
		{"Tue, 1 Dec 2026 10:00:00 pdt", Utc(2026, 12, 1, 17)},
		{"Tue, 1 Dec 2026 10:00:00 Z", Utc(2026, 12, 1, 10)},
		{"Tue, 1 Dec 2026 10:00:00 A", Utc(2026, 12, 1, 9)},
		{"Tue, 1 Dec 2026 10:00:00 M", Utc(2026, 11, 30, 22)},
		{"Tue, 1 Dec 2026 10:00:00 N", Utc(2026, 12, 1, 11)},
		{"Tue, 1 Dec 2026 10:00:00 Y", Utc(2026, 12, 1, 22)},
		{"Tue, 1 Dec 2026 10:00:00 XYZ", Utc(2026, 12, 1, 10)},
		{"Tue, 1 Dec 2026 10:00:00 GMT+0100", Utc(2026, 12, 1, 9)},
		{"Tue, 1 Dec 2026 10:00:00 -0800 (PST)", Utc(2026, 12, 1, 18)},
		{"Tue, 1 Dec 2026 10:00:00 (a comment) +0100", Utc(2026, 12, 1, 9)},
		{"Tue, 1 Dec 2026 10:00:00 +0100 and then some garbage", Utc(2026, 12, 1, 9)},
		{"  Tue ,  1 Dec 2026   10:00:00   +0000  ", Utc(2026, 12, 1, 10)},
		{"1 Dec 2026 10:00:00 +0100", Utc(2026, 12, 1, 9)},
		{"Wed, 1 Dec 99 10:00:00 +0000", Utc(1999, 12, 1, 10)},
		{"Wed, 1 Dec 49 10:00:00 +0000", Utc(2049, 12, 1, 10)},
		{"Fri, 1 Dec 50 10:00:00 +0000", Utc(1950, 12, 1, 10)},
		{"Tuesday, 01-Dec-26 10:00:00 GMT", Utc(2026, 12, 1, 10)},
		{"Tue, 29 Feb 2028 12:00:00 +0000", Utc(2028, 2, 29, 12)},
		{"Tue Dec 1 10:00:00 PST 2026", Utc(2026, 12, 1, 18)},
		{"Mon, 1 Dec 2026 1:05 PM EST", Utc(2026, 12, 1, 18, 5)},
		{"Tue, 1 Dec 2026 10:00:00 +01", Utc(2026, 12, 1, 9)},
		{"Thu, 1 Jan 1970 00:00:01 +0000", 1},
	}, Utc(2026, 6, 15, 12));
}

TEST_F(ParseDate, IsoDates)
{
	// Without a zone the text is local time, and without a time it means local midnight. A
	// fraction of a second is dropped.
	ExpectAll({
		{"2026-12-01T10:00:00Z", Utc(2026, 12, 1, 10)},
		{"2026-12-01T10:00:00+01:00", Utc(2026, 12, 1, 9)},
		{"2026-12-01T10:00:00.250-05:00", Utc(2026, 12, 1, 15)},
		{"2026-12-01 10:00:00 +0100", Utc(2026, 12, 1, 9)},
		{"2026-12-01", Local(2026, 12, 1)},
		{"2026-12-01 10:00", Local(2026, 12, 1, 10)},
		{"2026-12-01 10:00:30", Local(2026, 12, 1, 10, 0, 30)},
		{"2026-07-01 12:00", Local(2026, 7, 1, 12)},
		{"2026/12/01", Local(2026, 12, 1)},
	}, Utc(2026, 6, 15, 12));
}

TEST_F(ParseDate, LocalTextualAndUsDates)
{
	// Dates with slashes put the month first. In the twelve-hour clock 12:30 AM is 0:30 and 12:30
	// p.m. stays 12:30.
	ExpectAll({
		{"Tue Dec  1 10:00:00 2026", Local(2026, 12, 1, 10)},
		{"Wed Jul  1 10:00:00 2026", Local(2026, 7, 1, 10)},
		{"1 Dec 2026 10:00:00", Local(2026, 12, 1, 10)},
		{"1 Dec 2026", Local(2026, 12, 1)},
		{"Dec 1, 2026", Local(2026, 12, 1)},
		{"December 1, 2026 10:00 AM", Local(2026, 12, 1, 10)},
		{"Tuesday, December 1, 2026 at 10:00 PM", Local(2026, 12, 1, 22)},
		{"12/01/2026", Local(2026, 12, 1)},
		{"12/01/26", Local(2026, 12, 1)},
		{"12/01/2026 10:00", Local(2026, 12, 1, 10)},
		{"12/01/2026 10:00 PM", Local(2026, 12, 1, 22)},
		{"12/01/26 12:30 AM", Local(2026, 12, 1, 0, 30)},
		{"12/01/26 12:30 p.m.", Local(2026, 12, 1, 12, 30)},
	}, Utc(2026, 6, 15, 12));
}

TEST_F(ParseDate, DateWithoutYearTakesYearOfNow)
{
	// strftime("%a %b %d 00:00:01") writes this form.
	time_t now = Local(2027, 3, 10, 8);
	// 1 December 2027 is a Wednesday, so this also shows that a wrong weekday neither fails nor
	// moves the date.
	EXPECT_EQ(parsedate("Tue Dec 01 00:00:01", now), Local(2027, 12, 1, 0, 0, 1));
	EXPECT_EQ(parsedate("Mon Jul 05 00:00:01", now), Local(2027, 7, 5, 0, 0, 1));
}

TEST_F(ParseDate, RelativeToNow)
{
	time_t now = Local(2026, 6, 15, 12, 34, 56);
	// Day words such as today give midnight unless a time follows, while counted steps keep the
	// time of day of now. A sign belongs to its own number only: "-1 day 2 hours" goes back one
	// day and then forward two hours, from 12:34:56 to 14:34:56 on the 14th.
	ExpectAll({
		{"now", now},
		{"today", Local(2026, 6, 15)},
		{"yesterday", Local(2026, 6, 14)},
		{"tomorrow", Local(2026, 6, 16)},
		{"tomorrow 10:00", Local(2026, 6, 16, 10)},
		{"+2 days", Local(2026, 6, 17, 12, 34, 56)},
		{"in 3 days", Local(2026, 6, 18, 12, 34, 56)},
		{"-3 hours", now - 3 * 3600},
		{"+90 minutes", now + 90 * 60},
		{"2 weeks ago", Local(2026, 6, 1, 12, 34, 56)},
		{"an hour ago", now - 3600},
		{"last week", Local(2026, 6, 8, 12, 34, 56)},
		{"next month", Local(2026, 7, 15, 12, 34, 56)},
		{"next year", Local(2027, 6, 15, 12, 34, 56)},
		{"-1 day 2 hours", Local(2026, 6, 14, 14, 34, 56)},
	}, now);
}

TEST_F(ParseDate, DayStepsKeepWallClockAcrossDaylightSaving)
{
	// Summer time starts on 29 March 2026 in this zone.
	time_t now = Local(2026, 3, 28, 12);
	// Noon on the 28th is 11:00 UTC and noon on the 30th is 10:00 UTC, so two days are only 47
	// hours here. A step in hours counts real seconds instead.
	EXPECT_EQ(parsedate("+2 days", now), Local(2026, 3, 30, 12));
	EXPECT_EQ(parsedate("+48 hours", now), now + 48 * 3600);
	// Guards the test itself: without a change of clocks in the zone both steps would agree and
	// prove nothing.
	EXPECT_NE(Local(2026, 3, 30, 12), now + 48 * 3600);
}

TEST_F(ParseDate, NowOfMinusOneIsTheCurrentTime)
{
	// The clock is read before and after the call, so the result has to lie between the two
	// readings.
	time_t before = time(nullptr);
	time_t parsed = parsedate("now", -1);
	EXPECT_GE(parsed, before);
	EXPECT_LE(parsed, time(nullptr));
	EXPECT_EQ(parsedate("today", -1), parsedate("today", time(nullptr)));
}

TEST_F(ParseDate, TextsThatAreNotDatesGiveMinusOne)
{
	// Days are checked against the length of the month, so 31 November and 29 February 2027 fail.
	// A time or weekday alone is no date. Unlike after a zone, junk after a local date makes the
	// whole text invalid.
	for (const char* text : {"", "   ", "garbage", "32 Dec 2026", "31 Nov 2026 10:00 +0000",
			"29 Feb 2027", "0 Dec 2026", "2026-13-01", "2026-12-01T", "12/32/2026", "13/01/2026",
			"1 Dec 2026 25:00:00 +0000", "1 Dec 2026 10:61 +0000", "12/01/2026 13:00 PM",
			"10:00", "Tue", "Tue,", "Dec", "+2", "2 parsecs ago", "next", "today garbage",
			"(only a comment)", "1 Dec 2026 10:00:00 2027", "Dec 1 2026 junk", "12/01/2026 junk",
			"now now"}) {
		EXPECT_EQ(parsedate(text, Utc(2026, 6, 15)), -1) << '"' << text << '"';
	}
	EXPECT_EQ(parsedate(nullptr, 0), -1);
}

TEST_F(ParseDate, VeryLongTextIsHandled)
{
	std::string text = "Tue, 1 Dec 2026 10:00:00 +0100";
	for (int i = 0; i < 1000; i++)
		text += " trailing words";
	EXPECT_EQ(parsedate(text.c_str(), 0), Utc(2026, 12, 1, 9));
	// A number far too large for an integer type must be refused, not wrapped round into some
	// date.
	EXPECT_EQ(parsedate(std::string(100000, '9').c_str(), 0), -1);
	EXPECT_EQ(parsedate(std::string(100000, '+').c_str(), 0), -1);
}

TEST_F(ParseDate, FlagsTellWhatTheTextGave)
{
	struct FlagCase {
		const char* text;
		int flags;
	};
	// Zero means the text fixed both day and time. PARSEDATE_RELATIVE_TIME appears when now
	// supplied part of the date, even just the year; the day flag when no time of day was given;
	// the minute flag when the time of day came from now.
	const FlagCase cases[] = {
		{"Tue, 1 Dec 2026 10:00:00 +0100", 0},
		{"2026-12-01", PARSEDATE_DAY_RELATIVE_TIME},
		{"Tue Dec 01 00:00:01", PARSEDATE_RELATIVE_TIME},
		{"now", PARSEDATE_RELATIVE_TIME | PARSEDATE_MINUTE_RELATIVE_TIME},
		{"-3 hours", PARSEDATE_RELATIVE_TIME | PARSEDATE_MINUTE_RELATIVE_TIME},
		{"today", PARSEDATE_RELATIVE_TIME | PARSEDATE_DAY_RELATIVE_TIME},
		{"tomorrow 10:00", PARSEDATE_RELATIVE_TIME},
		{"garbage", PARSEDATE_INVALID_DATE},
	};
	for (const FlagCase& c : cases) {
		// Starts at a value no case expects, so flags that were never written cannot pass for 0.
		int flags = -1;
		parsedate_etc(c.text, Utc(2026, 6, 15), &flags);
		EXPECT_EQ(flags, c.flags) << '"' << c.text << '"';
	}
}

TEST_F(ParseDate, RandomTextsNeverCrash)
{
	// Pieces of dates in random order reach the parsers' edges; the sanitizer
	// build checks every access.
	const char* const kPieces[] = {"Tue", ",", " ", "1", "01", "2026", "26", "Dec", "-", "+",
		":", "10", "00", "0100", "GMT", "Z", "T", "/", "(", ")", "PM", "a", ".", "m", "ago",
		"days", "next", "today", "999999999999999999999", "\xff"};
	// The fixed seed gives the same texts on each run, so a failure can be repeated.
	unsigned seed = 12345;
	for (int round = 0; round < 20000; round++) {
		std::string text;
		int count = round % 12;
		for (int i = 0; i < count; i++) {
			// Unsigned arithmetic wraps without undefined behaviour. The low bits of such a
			// generator repeat quickly, so the piece is picked from the upper ones.
			seed = seed * 1103515245 + 12345;
			text += kPieces[(seed >> 16) % std::size(kPieces)];
		}
		int flags;
		time_t result = parsedate_etc(text.c_str(), 1781525696, &flags);
		// Both ways of reporting failure must agree. This reads flags after each call, so
		// parsedate_etc has to set it on success as well as on failure.
		EXPECT_EQ(result == -1, flags == PARSEDATE_INVALID_DATE) << '"' << text << '"';
	}
}
