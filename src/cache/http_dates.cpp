// SPDX-License-Identifier: MIT
#include "cache/http_dates.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace pexom {

namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr TimeValue kSecondsPerDay = 86400;
// Numbers are read no further than this, so that nothing overflows; any date built from such a
// number is out of range anyway.
constexpr int64_t kNumberLimit = 1000000000;

constexpr size_t kNone = std::string_view::npos;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The decimal digits from pos on, stopping at the first other character.
int64_t DigitsAt(std::string_view t, size_t pos) {
    int64_t value = 0;
    for (; pos < t.size() && IsDigit(t[pos]); ++pos) {
        if (value < kNumberLimit) {
            value = value * 10 + (t[pos] - '0');
        }
    }
    return value;
}

size_t FirstDigitFrom(std::string_view t, size_t pos) {
    return t.find_first_of("0123456789", pos);
}

// The month whose name the three characters at pos spell, or -1.
int MonthAt(std::string_view t, size_t pos) {
    if (pos == kNone || pos + 3 > t.size()) {
        return -1;
    }
    for (size_t m = 0; m < kMonths.size(); ++m) {
        if (t.substr(pos, 3) == kMonths[m]) {
            return static_cast<int>(m);
        }
    }
    return -1;
}

// One "%d" of the C scanners: white space, an optional sign, at least one digit.
bool ScanNumber(std::string_view t, size_t& pos, int64_t& value) {
    while (pos < t.size() && IsSpace(t[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
        negative = t[pos] == '-';
        ++pos;
    }
    if (pos >= t.size() || !IsDigit(t[pos])) {
        return false;
    }
    value = DigitsAt(t, pos);
    while (pos < t.size() && IsDigit(t[pos])) {
        ++pos;
    }
    if (negative) {
        value = -value;
    }
    return true;
}

bool ScanLiteral(std::string_view t, size_t& pos, char c) {
    if (pos < t.size() && t[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

struct TimeOfDay {
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
};

// Reads "H:M:S" from pos; fields that are not there stay 0. True when all three were read.
bool ScanTimeOfDay(std::string_view t, size_t& pos, TimeOfDay& time) {
    return ScanNumber(t, pos, time.hour) && ScanLiteral(t, pos, ':') &&
           ScanNumber(t, pos, time.minute) && ScanLiteral(t, pos, ':') &&
           ScanNumber(t, pos, time.second);
}

// Days from 1970-01-01 to the first of the month (month 0..11) of a proleptic Gregorian year.
int64_t DaysFromCivil(int64_t year, int month) {
    int64_t m = month + 1;
    year -= m <= 2 ? 1 : 0;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int64_t year;
    int month;  // 0..11
    int day;    // 1..31
};

CivilDate CivilFromDays(int64_t days) {
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t mp = (5 * dayOfYear + 2) / 153;
    int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 2 : mp - 10);
    int64_t year = yearOfEra + era * 400 + (month <= 1 ? 1 : 0);
    return {year, month, day};
}

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

bool ParseHttpDate(std::string_view text, TimeValue& value) {
    value = kNoTime;
    std::string_view t = text.substr(0, text.find('\0'));

    // Only the table order decides which weekday name is taken, not its place in the text.
    size_t p = kNone;
    for (std::string_view name : kWeekdays) {
        p = t.find(name);
        if (p != kNone) {
            break;
        }
    }
    if (p == kNone) {
        return false;
    }

    int64_t day = 0;
    int month = -1;
    int64_t year = 0;
    TimeOfDay time;
    if (t.find(',', p) != kNone) {
        // "Sun, 06 Nov 1994 08:49:37 GMT" and "Sunday, 06-Nov-94 08:49:37 GMT"
        size_t dayAt = FirstDigitFrom(t, p);
        if (dayAt == kNone) {
            return false;
        }
        day = DigitsAt(t, dayAt);
        size_t monthAt = t.find_first_of("ADFJMNOS", dayAt);
        month = MonthAt(t, monthAt);
        if (month < 0) {
            return false;
        }
        size_t yearAt = FirstDigitFrom(t, monthAt);
        if (yearAt == kNone) {
            return false;
        }
        year = DigitsAt(t, yearAt);
        size_t blank = t.find(' ', yearAt);
        if (blank == kNone) {
            return false;
        }
        ScanTimeOfDay(t, blank, time);
    } else {
        // "Sun Nov  6 08:49:37 1994"
        size_t blank = t.find(' ', p);
        if (blank == kNone) {
            return false;
        }
        size_t monthAt = blank + 1;
        month = MonthAt(t, monthAt);
        if (month < 0) {
            return false;
        }
        size_t dayAt = FirstDigitFrom(t, monthAt);
        if (dayAt == kNone) {
            return false;
        }
        day = DigitsAt(t, dayAt);
        size_t pos = t.find(' ', dayAt);
        if (pos == kNone) {
            return false;
        }
        // The year follows the time of day here: a date without it is no date.
        if (!ScanTimeOfDay(t, pos, time) || !ScanNumber(t, pos, year)) {
            return false;
        }
    }

    if (year < 70) {
        year += 2000;
    } else if (year < 1900) {
        year += 1900;
    }
    // Fields out of their ranges carry over into the next larger one, as the C library's
    // conversion does.
    TimeValue result = (DaysFromCivil(year, month) + day - 1) * kSecondsPerDay + time.hour * 3600 +
                       time.minute * 60 + time.second;
    if (result < 0 || result > kLatestTime) {
        return false;
    }
    value = result;
    return true;
}

HttpDateText FormatHttpDate(TimeValue t) {
    int64_t days = FloorDiv(t, kSecondsPerDay);
    int64_t secondOfDay = t - days * kSecondsPerDay;
    CivilDate date = CivilFromDays(days);
    int64_t weekday = FloorDiv(days + 4, 7);  // 1970-01-01 was a Thursday
    weekday = days + 4 - weekday * 7;

    HttpDateText text;
    int written =
        std::snprintf(text.m_text, sizeof text.m_text, "%s, %02d %s %lld %02d:%02d:%02d GMT",
                      kWeekdays[static_cast<size_t>(weekday)].data(), date.day,
                      kMonths[static_cast<size_t>(date.month)].data(),
                      static_cast<long long>(date.year), static_cast<int>(secondOfDay / 3600),
                      static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    text.m_length =
        written < 0 ? 0 : std::min(static_cast<size_t>(written), sizeof text.m_text - 1);
    return text;
}

}  // namespace pexom
