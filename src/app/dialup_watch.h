// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <ctime>
#include <string>

#include "config/settings.h"

namespace pexom {

// The watch over dial-up connections; touched only by the listener thread.
struct DialupWatch {
    std::time_t m_connectedSince = 0;  // when the current connection was first seen; 0 none
};

extern DialupWatch g_dialupWatch;

// One watch step, run on the listener's idle turns while watch_ppp is set: logs a connection
// that appeared and, when it ends, the connection's charge.
void PollDialup();

// "PPP charge: A + B = SUM yen" for a connection from start to now, one amount per local
// hour at that hour's yen-per-hour rate; "" when it lasted less than 10 seconds.
std::string PppChargeLine(std::time_t start, std::time_t now,
                          const std::array<int, kPppChargeHours>& tariff);

// Logs the charge of a connection that ran from start until now (window and file).
void ReportPppCharge(std::time_t start);

}  // namespace pexom
