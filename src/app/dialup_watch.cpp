// SPDX-License-Identifier: MIT
#include "app/dialup_watch.h"

#include <cstdint>

#include "platform/dialup_source.h"
#include "report/log.h"

namespace pexom {

DialupWatch g_dialupWatch;

namespace {

constexpr std::time_t kShortestCharged = 10;  // seconds
constexpr std::time_t kSecondsPerHour = 3600;
// The line never outgrows this; the amounts that do not fit are summed but not listed.
constexpr size_t kLineLimit = 4096;
constexpr size_t kTailRoom = 48;  // " + ...", " = SUM" and " yen"

// The start of the local hour after t.
std::time_t NextLocalHour(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour += 1;  // mktime rolls hour 24 into the next day
    local.tm_min = 0;
    local.tm_sec = 0;
    // tm_isdst stays as localtime_r gave it, so the repeated hour at the end of summer time
    // still ends one hour later rather than two.
    std::time_t next = std::mktime(&local);
    if (next <= t) {
        next = t - t % kSecondsPerHour + kSecondsPerHour;
    }
    return next;
}

}  // namespace

std::string PppChargeLine(std::time_t start, std::time_t now,
                          const std::array<int, kPppChargeHours>& tariff) {
    if (now - start < kShortestCharged) {
        return "";
    }
    std::string line = "PPP charge:";
    int64_t sum = 0;
    int segments = 0;
    bool shortened = false;
    for (std::time_t t = start; t < now;) {
        std::tm local{};
        localtime_r(&t, &local);
        int rate = tariff[static_cast<size_t>(local.tm_hour)];
        std::time_t next = NextLocalHour(t);
        if (next > now) {
            next = now;
        }
        int64_t amount = static_cast<int64_t>(next - t) * rate / kSecondsPerHour;
        std::string segment = (segments == 0 ? " " : " + ") + std::to_string(amount);
        if (!shortened && line.size() + segment.size() + kTailRoom > kLineLimit) {
            line += " + ...";
            shortened = true;
        }
        if (!shortened) {
            line += segment;
        }
        sum += amount;
        ++segments;
        t = next;
    }
    if (segments > 1) {
        line += " = " + std::to_string(sum);
    }
    line += " yen";
    return line;
}

void ReportPppCharge(std::time_t start) {
    std::string line = PppChargeLine(start, std::time(nullptr), ServingSettings().m_pppCharge);
    if (!line.empty()) {
        Log::AddLine(line);
    }
}

void PollDialup() {
    bool connected = IsDialupConnected() != 0;
    if (connected && g_dialupWatch.m_connectedSince == 0) {
        Log::AddLine("PPP connection detected");
        g_dialupWatch.m_connectedSince = std::time(nullptr);
    } else if (!connected && g_dialupWatch.m_connectedSince != 0) {
        Log::AddLine("PPP disconnected");
        ReportPppCharge(g_dialupWatch.m_connectedSince);
        g_dialupWatch.m_connectedSince = 0;
    }
}

}  // namespace pexom
