// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace pexom {

enum class AccessState { Online, Offline, NonCache };

enum class InspectionState {
    Off,         // inspect_https is off
    On,          // on, with a usable local CA
    NoUsableCa,  // on, but the CA could not be used: every CONNECT is a tunnel
};

// What the front-ends show at a glance, read from the modes, the settings and the server.
struct ProxyStatus {
    AccessState m_access = AccessState::Online;
    std::string m_upstream;         // "host:port" of the upstream in use; empty: direct
    bool m_randomUpstream = false;  // the upstream changes among the random proxies
    bool m_detections = false;      // any of the three script detections is on
    int m_activeConnections = 0;
    InspectionState m_inspection = InspectionState::Off;
};

ProxyStatus CurrentStatus();

// The console's words for the status and the counters since start, one line each.
std::vector<std::string> StatusReportLines();

}  // namespace pexom
