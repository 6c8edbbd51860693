// parsedate: the text is cut into words, numbers and punctuation (comments in
// parentheses dropped), then tried against each form it may take. Zoned
// times are computed with plain calendar arithmetic; only times without a
// zone go through the local time zone.

#include "parsedate.h"

#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "SupportDefs.h"

namespace {

struct Token {
	enum Kind { kNumber, kWord, kPunct };
	Kind kind;
	std::string text;  // the word in lower case, the digits, or the character
	int64 value = 0;   // numbers only, capped
	int digits = 0;
};

// Texts longer than this many tokens only parse as far as a zone, after which
// the rest is ignored anyway.
const size_t kMaxTokens = 64;

// Returns false when the text had more tokens than were kept.
bool
Tokenize(const char* text, std::vector<Token>& tokens)
{
	int depth = 0;
	for (const char* p = text; *p != '\0';) {
		unsigned char c = *p;
		if (c == '(') {
			depth++;
			p++;
			continue;
		}
		if (depth > 0) {
			if (c == ')')
				depth--;
			p++;
			continue;
		}
		if (isspace(c)) {
			p++;
			continue;
		}
		if (tokens.size() == kMaxTokens)
			return false;
		Token token;
		if (isdigit(c)) {
			token.kind = Token::kNumber;
			while (isdigit((unsigned char)*p)) {
				if (token.digits < 18)
					token.value = token.value * 10 + (*p - '0');
				token.text += *p;
				token.digits++;
				p++;
			}
		} else if (isalpha(c)) {
			token.kind = Token::kWord;
			while (isalpha((unsigned char)*p)) {
				token.text += char(tolower((unsigned char)*p));
				p++;
			}
		} else {
			token.kind = Token::kPunct;
			token.text = char(c);
			p++;
		}
		tokens.push_back(std::move(token));
	}
	return true;
}

struct NameValue {
	const char* name;
	int value;
};

const NameValue kMonths[] = {
	{"jan", 1}, {"january", 1}, {"feb", 2}, {"february", 2}, {"mar", 3}, {"march", 3},
	{"apr", 4}, {"april", 4}, {"may", 5}, {"jun", 6}, {"june", 6}, {"jul", 7}, {"july", 7},
	{"aug", 8}, {"august", 8}, {"sep", 9}, {"sept", 9}, {"september", 9}, {"oct", 10},
	{"october", 10}, {"nov", 11}, {"november", 11}, {"dec", 12}, {"december", 12},
};

const char* const kWeekdays[] = {
	"sun", "sunday", "mon", "monday", "tue", "tues", "tuesday", "wed", "wednesday", "thu",
	"thur", "thurs", "thursday", "fri", "friday", "sat", "saturday",
};

// Zone names and their offsets east of UTC in minutes. Names not listed (and
// not a military letter) are read as UTC.
const NameValue kZones[] = {
	{"ut", 0}, {"utc", 0}, {"gmt", 0}, {"z", 0}, {"wet", 0},
	{"est", -5 * 60}, {"edt", -4 * 60}, {"cst", -6 * 60}, {"cdt", -5 * 60},
	{"mst", -7 * 60}, {"mdt", -6 * 60}, {"pst", -8 * 60}, {"pdt", -7 * 60},
	{"akst", -9 * 60}, {"akdt", -8 * 60}, {"hst", -10 * 60},
	{"bst", 60}, {"west", 60}, {"cet", 60}, {"met", 60}, {"cest", 2 * 60}, {"mest", 2 * 60},
	{"eet", 2 * 60}, {"eest", 3 * 60}, {"msk", 3 * 60}, {"hkt", 8 * 60}, {"jst", 9 * 60},
	{"kst", 9 * 60}, {"aest", 10 * 60}, {"aedt", 11 * 60}, {"nzst", 12 * 60},
	{"nzdt", 13 * 60},
};

bool
FindName(const NameValue* table, size_t count, const std::string& name, int* value)
{
	for (size_t i = 0; i < count; i++) {
		if (name == table[i].name) {
			*value = table[i].value;
			return true;
		}
	}
	return false;
}

bool
IsWeekday(const std::string& word)
{
	for (const char* name : kWeekdays) {
		if (word == name)
			return true;
	}
	return false;
}

bool
IsLeapYear(int64 year)
{
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int
DaysInMonth(int64 year, int month)
{
	static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64
DaysFromCivil(int64 year, int month, int day)
{
	year -= month <= 2;
	int64 era = (year >= 0 ? year : year - 399) / 400;
	int64 yearOfEra = year - era * 400;
	int64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
	int64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
	return era * 146097 + dayOfEra - 719468;
}

// What an absolute form gave; -1 for what it did not.
struct Fields {
	int64 year = -1;
	int month = -1;
	int day = -1;
	int hour = -1;
	int minute = 0;
	int second = 0;
	bool hasZone = false;
	int zoneMinutes = 0;  // east of UTC
};

class DateParser {
public:
	DateParser(const std::vector<Token>& tokens, bool complete, time_t now)
		: fTokens(tokens), fComplete(complete), fNow(now)
	{
	}

	time_t Parse(int* flags);

private:
	const Token* _At(size_t index) const
	{
		return index < fTokens.size() ? &fTokens[index] : nullptr;
	}
	bool _IsPunct(size_t index, char c) const
	{
		const Token* token = _At(index);
		return token != nullptr && token->kind == Token::kPunct && token->text[0] == c;
	}
	bool _IsWord(size_t index, const char* word) const
	{
		const Token* token = _At(index);
		return token != nullptr && token->kind == Token::kWord && token->text == word;
	}
	bool _IsNumber(size_t index, int minDigits, int maxDigits) const
	{
		const Token* token = _At(index);
		return token != nullptr && token->kind == Token::kNumber && token->digits >= minDigits
			&& token->digits <= maxDigits;
	}
	bool _AtEnd(size_t index) const { return index >= fTokens.size() && fComplete; }
	bool _Month(size_t index, int* month) const
	{
		const Token* token = _At(index);
		return token != nullptr && token->kind == Token::kWord
			&& FindName(kMonths, std::size(kMonths), token->text, month);
	}

	bool _Relative(time_t* result, int* flags);
	bool _Iso(Fields& fields);
	bool _Slashed(Fields& fields);
	bool _Textual(Fields& fields);
	bool _TimeAndZone(size_t& index, Fields& fields, bool timeRequired);
	bool _Time(size_t& index, Fields& fields);
	bool _Zone(size_t& index, Fields& fields);
	bool _Year(size_t index, int64* year) const;
	time_t _Build(const Fields& fields) const;

	const std::vector<Token>& fTokens;
	bool fComplete;  // every token of the text is in fTokens
	time_t fNow;
};

time_t
DateParser::Parse(int* flags)
{
	*flags = 0;
	time_t result;
	if (_Relative(&result, flags))
		return result;

	Fields fields;
	bool parsed = false;
	for (auto form : {&DateParser::_Iso, &DateParser::_Slashed, &DateParser::_Textual}) {
		fields = Fields();
		if ((this->*form)(fields)) {
			parsed = true;
			break;
		}
	}
	if (!parsed)
		return -1;
	if (fields.year < 0) {
		struct tm now;
		localtime_r(&fNow, &now);
		fields.year = now.tm_year + 1900;
		*flags |= PARSEDATE_RELATIVE_TIME;
	}
	if (fields.hour < 0)
		*flags |= PARSEDATE_DAY_RELATIVE_TIME;
	return _Build(fields);
}

time_t
DateParser::_Build(const Fields& fields) const
{
	if (fields.year < 1 || fields.year > 9999 || fields.month < 1 || fields.month > 12
		|| fields.day < 1 || fields.day > DaysInMonth(fields.year, fields.month))
		return -1;
	int hour = fields.hour < 0 ? 0 : fields.hour;
	if (hour > 23 || fields.minute < 0 || fields.minute > 59 || fields.second < 0
		|| fields.second > 60)
		return -1;

	if (fields.hasZone) {
		int64 days = DaysFromCivil(fields.year, fields.month, fields.day);
		return time_t(days * 86400 + hour * 3600 + fields.minute * 60 + fields.second
			- fields.zoneMinutes * 60);
	}
	struct tm local = {};
	local.tm_year = int(fields.year - 1900);
	local.tm_mon = fields.month - 1;
	local.tm_mday = fields.day;
	local.tm_hour = hour;
	local.tm_min = fields.minute;
	local.tm_sec = fields.second;
	local.tm_isdst = -1;
	return mktime(&local);
}

// Two-digit years below 50 are this century's, the others the last one's;
// three digits count from 1900, as old mailers wrote them.
bool
DateParser::_Year(size_t index, int64* year) const
{
	const Token* token = _At(index);
	if (token == nullptr || token->kind != Token::kNumber)
		return false;
	switch (token->digits) {
		case 2:
			*year = token->value < 50 ? 2000 + token->value : 1900 + token->value;
			return true;
		case 3:
			*year = 1900 + token->value;
			return true;
		case 4:
			*year = token->value;
			return true;
		default:
			return false;
	}
}

// hh:mm[:ss[.fraction]] [am|pm|a.m.|p.m.]
bool
DateParser::_Time(size_t& index, Fields& fields)
{
	size_t i = index;
	if (!_IsNumber(i, 1, 2) || !_IsPunct(i + 1, ':') || !_IsNumber(i + 2, 2, 2))
		return false;
	int hour = int(_At(i)->value);
	int minute = int(_At(i + 2)->value);
	int second = 0;
	i += 3;
	if (_IsPunct(i, ':') && _IsNumber(i + 1, 2, 2)) {
		second = int(_At(i + 1)->value);
		i += 2;
		if (_IsPunct(i, '.') && _IsNumber(i + 1, 1, 18))
			i += 2;
	}

	int half = 0;  // 1 am, 2 pm
	if (_IsWord(i, "am") || _IsWord(i, "pm")) {
		half = _IsWord(i, "am") ? 1 : 2;
		i++;
	} else if ((_IsWord(i, "a") || _IsWord(i, "p")) && _IsPunct(i + 1, '.') && _IsWord(i + 2, "m")) {
		half = _IsWord(i, "a") ? 1 : 2;
		i += 3;
		if (_IsPunct(i, '.'))
			i++;
	}
	if (half != 0) {
		if (hour < 1 || hour > 12)
			return false;
		hour = hour % 12 + (half == 2 ? 12 : 0);
	}
	fields.hour = hour;
	fields.minute = minute;
	fields.second = second;
	index = i;
	return true;
}

// +hhmm, -hhmm, +hh[:mm], a zone name ("GMT+0100" too), a military letter, or
// any other word, read as UTC.
bool
DateParser::_Zone(size_t& index, Fields& fields)
{
	size_t i = index;
	auto offset = [&](size_t at, int* minutes) -> size_t {
		if (!(_IsPunct(at, '+') || _IsPunct(at, '-')) || !_IsNumber(at + 1, 1, 4))
			return 0;
		int sign = _IsPunct(at, '-') ? -1 : 1;
		const Token* number = _At(at + 1);
		int hours;
		int mins = 0;
		size_t used = 2;
		if (number->digits >= 3) {
			hours = int(number->value / 100);
			mins = int(number->value % 100);
		} else {
			hours = int(number->value);
			if (_IsPunct(at + 2, ':') && _IsNumber(at + 3, 2, 2)) {
				mins = int(_At(at + 3)->value);
				used = 4;
			}
		}
		if (hours > 23 || mins > 59)
			return 0;
		*minutes = sign * (hours * 60 + mins);
		return used;
	};

	int minutes = 0;
	if (size_t used = offset(i, &minutes)) {
		i += used;
	} else if (const Token* token = _At(i); token != nullptr && token->kind == Token::kWord) {
		const std::string& name = token->text;
		i++;
		if (!FindName(kZones, std::size(kZones), name, &minutes)) {
			minutes = 0;
			if (name.size() == 1) {
				// Military zones: A to I are +1 to +9, K to M +10 to +12, N to Y
				// -1 to -12.
				char letter = name[0];
				if (letter >= 'a' && letter <= 'i')
					minutes = (letter - 'a' + 1) * 60;
				else if (letter >= 'k' && letter <= 'm')
					minutes = (letter - 'k' + 10) * 60;
				else if (letter >= 'n' && letter <= 'y')
					minutes = -(letter - 'n' + 1) * 60;
			}
		}
		if (name == "gmt" || name == "utc" || name == "ut") {
			int shifted;
			if (size_t used = offset(i, &shifted)) {
				minutes = shifted;
				i += used;
			}
		}
	} else {
		return false;
	}
	fields.hasZone = true;
	fields.zoneMinutes = minutes;
	index = i;
	return true;
}

// After the date: an optional time, then (after a time) an optional zone.
// Anything after a zone is ignored; otherwise the text must end.
bool
DateParser::_TimeAndZone(size_t& index, Fields& fields, bool timeRequired)
{
	if (!_Time(index, fields))
		return !timeRequired && _AtEnd(index);
	if (_Zone(index, fields))
		return true;
	return _AtEnd(index);
}

// 2026-12-01, 2026/12/01, then [T| ]10:00[:00] and a zone.
bool
DateParser::_Iso(Fields& fields)
{
	if (!_IsNumber(0, 4, 4) || !(_IsPunct(1, '-') || _IsPunct(1, '/')) || !_IsNumber(2, 1, 2)
		|| !_IsPunct(3, _At(1)->text[0]) || !_IsNumber(4, 1, 2))
		return false;
	fields.year = _At(0)->value;
	fields.month = int(_At(2)->value);
	fields.day = int(_At(4)->value);
	size_t index = 5;
	bool timeRequired = false;
	if (_IsWord(index, "t")) {
		index++;
		timeRequired = true;
	}
	return _TimeAndZone(index, fields, timeRequired);
}

// Month first: 12/01/2026 or 12/01/26, then a time and a zone.
bool
DateParser::_Slashed(Fields& fields)
{
	if (!_IsNumber(0, 1, 2) || !_IsPunct(1, '/') || !_IsNumber(2, 1, 2) || !_IsPunct(3, '/')
		|| !(_IsNumber(4, 2, 2) || _IsNumber(4, 4, 4)))
		return false;
	fields.month = int(_At(0)->value);
	fields.day = int(_At(2)->value);
	_Year(4, &fields.year);
	size_t index = 5;
	return _TimeAndZone(index, fields, false);
}

// Forms with a month name: RFC 822 and its relatives ("Tue, 1 Dec 2026
// 10:00:00 +0100", "01-Dec-26 10:00 GMT"), month first ("Dec 1, 2026"), and
// ctime ("Tue Dec  1 10:00:00 2026", also with a zone before the year, or
// with no year at all).
bool
DateParser::_Textual(Fields& fields)
{
	size_t i = 0;
	if (const Token* token = _At(i); token != nullptr && token->kind == Token::kWord
		&& IsWeekday(token->text)) {
		i++;
		if (_IsPunct(i, ',') || _IsPunct(i, '.'))
			i++;
	}

	auto skipSeparator = [&] {
		if (_IsPunct(i, '-') || _IsPunct(i, '.') || _IsPunct(i, ','))
			i++;
	};
	// A number followed by ':' is the hour of the time, not a year.
	auto yearHere = [&] { return !_IsPunct(i + 1, ':') && _Year(i, &fields.year); };

	bool monthFirst;
	if (_IsNumber(i, 1, 2) && _Month(i + 1, &fields.month)) {
		monthFirst = false;
		fields.day = int(_At(i)->value);
		i += 2;
	} else if (_IsNumber(i, 1, 2) && (_IsPunct(i + 1, '-') || _IsPunct(i + 1, '.'))
		&& _Month(i + 2, &fields.month)) {
		monthFirst = false;
		fields.day = int(_At(i)->value);
		i += 3;
	} else if (_Month(i, &fields.month)) {
		monthFirst = true;
		i++;
		skipSeparator();
		if (!_IsNumber(i, 1, 2))
			return false;
		fields.day = int(_At(i)->value);
		i++;
		if (_IsWord(i, "st") || _IsWord(i, "nd") || _IsWord(i, "rd") || _IsWord(i, "th"))
			i++;
	} else {
		return false;
	}
	skipSeparator();
	if (yearHere())
		i++;
	if (_IsWord(i, "at"))
		i++;

	if (!_Time(i, fields))
		return _AtEnd(i);
	bool zoned = _Zone(i, fields);
	// ctime puts the year after the time (and after the zone, if any).
	if (monthFirst && fields.year < 0 && _IsNumber(i, 4, 4)) {
		fields.year = _At(i)->value;
		i++;
	}
	if (!zoned && _Zone(i, fields))
		zoned = true;
	return zoned || _AtEnd(i);
}

// "now", "today", "yesterday", "tomorrow" (local midnight), optionally with a
// time of day, and offsets: "+2 days", "-3 hours", "in 3 days", "2 weeks ago",
// "an hour ago", "last week", "next month".
bool
DateParser::_Relative(time_t* result, int* resultFlags)
{
	int relativeFlags = 0;
	int* flags = &relativeFlags;
	int dayOffset = 0;
	bool dayWord = false;
	bool anything = false;
	int64 years = 0;
	int64 months = 0;
	int64 days = 0;
	int64 seconds = 0;
	Fields time;
	size_t i = 0;

	if (_IsWord(i, "now")) {
		i++;
		anything = true;
		*flags |= PARSEDATE_MINUTE_RELATIVE_TIME;
	} else if (_IsWord(i, "today") || _IsWord(i, "yesterday") || _IsWord(i, "tomorrow")) {
		dayOffset = _IsWord(i, "yesterday") ? -1 : _IsWord(i, "tomorrow") ? 1 : 0;
		dayWord = true;
		anything = true;
		i++;
		_Time(i, time);
	}

	while (i < fTokens.size()) {
		if (_IsWord(i, "in") && i + 1 < fTokens.size())
			i++;
		int64 amount;
		if ((_IsPunct(i, '+') || _IsPunct(i, '-')) && _IsNumber(i + 1, 1, 9)) {
			amount = _At(i + 1)->value * (_IsPunct(i, '-') ? -1 : 1);
			i += 2;
		} else if (_IsNumber(i, 1, 9)) {
			amount = _At(i)->value;
			i++;
		} else if (_IsWord(i, "last") || _IsWord(i, "next") || _IsWord(i, "this")) {
			amount = _IsWord(i, "last") ? -1 : _IsWord(i, "next") ? 1 : 0;
			i++;
		} else if (_IsWord(i, "a") || _IsWord(i, "an")) {
			amount = 1;
			i++;
		} else {
			return false;
		}
		const Token* unit = _At(i);
		if (unit == nullptr || unit->kind != Token::kWord)
			return false;
		std::string name = unit->text;
		if (name.size() > 1 && name.back() == 's')
			name.pop_back();
		i++;
		if (_IsWord(i, "ago")) {
			amount = -amount;
			i++;
		}
		if (name == "year") {
			years += amount;
		} else if (name == "month") {
			months += amount;
		} else if (name == "fortnight") {
			days += amount * 14;
		} else if (name == "week") {
			days += amount * 7;
		} else if (name == "day") {
			days += amount;
		} else if (name == "hour") {
			seconds += amount * 3600;
		} else if (name == "minute" || name == "min") {
			seconds += amount * 60;
		} else if (name == "second" || name == "sec") {
			seconds += amount;
		} else {
			return false;
		}
		if (seconds != 0)
			*flags |= PARSEDATE_MINUTE_RELATIVE_TIME;
		anything = true;
	}
	if (!anything || !fComplete)
		return false;

	*flags |= PARSEDATE_RELATIVE_TIME;
	if (time.hour < 0 && (*flags & PARSEDATE_MINUTE_RELATIVE_TIME) == 0)
		*flags |= PARSEDATE_DAY_RELATIVE_TIME;
	if (!dayWord && years == 0 && months == 0 && days == 0) {
		*result = fNow + time_t(seconds);
		*resultFlags = relativeFlags;
		return true;
	}
	// Calendar steps keep the wall-clock time across daylight saving changes.
	struct tm local;
	localtime_r(&fNow, &local);
	if (dayWord) {
		local.tm_hour = time.hour < 0 ? 0 : time.hour;
		local.tm_min = time.hour < 0 ? 0 : time.minute;
		local.tm_sec = time.hour < 0 ? 0 : time.second;
	}
	int64 year = local.tm_year + years;
	int64 month = local.tm_mon + months;
	int64 day = local.tm_mday + dayOffset + days;
	if (year < -1900 || year > 8000 || month < -120000 || month > 120000 || day < -4000000
		|| day > 4000000)
		return false;
	local.tm_year = int(year);
	local.tm_mon = int(month);
	local.tm_mday = int(day);
	local.tm_isdst = -1;
	time_t base = mktime(&local);
	if (base == -1)
		return false;
	*result = base + time_t(seconds);
	*resultFlags = relativeFlags;
	return true;
}

}  // namespace

time_t
parsedate_etc(const char* text, time_t now, int* flags)
{
	int ignored;
	if (flags == nullptr)
		flags = &ignored;
	*flags = PARSEDATE_INVALID_DATE;
	if (text == nullptr)
		return -1;
	if (now == -1)
		now = time(nullptr);
	std::vector<Token> tokens;
	bool complete = Tokenize(text, tokens);
	if (tokens.empty())
		return -1;
	DateParser parser(tokens, complete, now);
	time_t result = parser.Parse(flags);
	if (result == -1)
		*flags = PARSEDATE_INVALID_DATE;
	return result;
}

time_t
parsedate(const char* text, time_t now)
{
	return parsedate_etc(text, now, nullptr);
}
