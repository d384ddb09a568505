// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ctime>

namespace pexom {

struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

void SleepMs(int milliseconds);
// Milliseconds of a steady clock, wrapping at 2^32 like a system tick count.
uint32_t TickCountMs();

// Seconds since 1970 UTC, now.
int64_t UnixTimeNow();

LocalTime ToLocalTime(std::time_t t);
LocalTime LocalTimeNow();

// Local time minus UTC at the given moment, in seconds.
long TimeZoneOffset(std::time_t t);

}  // namespace pexom
