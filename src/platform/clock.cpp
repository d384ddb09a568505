// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <chrono>
#include <thread>

#include "platform/wait_hook.h"

namespace pexom {

void SleepMs(int milliseconds) {
    BeforeWait();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t TickCountMs() {
    auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

int64_t UnixTimeNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

LocalTime ToLocalTime(std::time_t t) {
    std::tm broken{};
    localtime_r(&t, &broken);
    return LocalTime{broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday,
                     broken.tm_hour,        broken.tm_min,     broken.tm_sec};
}

LocalTime LocalTimeNow() {
    return ToLocalTime(std::time(nullptr));
}

long TimeZoneOffset(std::time_t t) {
    // Break t down as UTC and read it back as local time: the difference is the offset.
    std::tm utc{};
    gmtime_r(&t, &utc);
    utc.tm_isdst = 0;
    std::time_t asLocal = std::mktime(&utc);
    return static_cast<long>(t - asLocal);
}

}  // namespace pexom
