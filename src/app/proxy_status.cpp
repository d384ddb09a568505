// SPDX-License-Identifier: MIT
#include "app/proxy_status.h"

#include <algorithm>

#include "config/offline_rule.h"
#include "config/settings.h"
#include "lists/list_files.h"
#include "report/statistics.h"
#include "server/https_inspection.h"
#include "server/server_state.h"

namespace pexom {

ProxyStatus CurrentStatus() {
    ProxyStatus status;
    // Off line wins: a non-cache mode does not matter while nothing is fetched.
    if (IsOffline()) {
        status.m_access = AccessState::Offline;
    } else if (g_runtimeModes.m_nonCache) {
        status.m_access = AccessState::NonCache;
    }
    int choice = g_runtimeModes.m_upstreamChoice;
    if (!g_settings.m_relayProxyServer.empty() && choice >= 0) {
        status.m_randomUpstream = g_runtimeModes.m_randomize;
        const RandomProxies& proxies = g_lists.m_randomProxies;
        if (choice == 0) {
            status.m_upstream =
                g_settings.m_relayProxyServer + ":" + std::to_string(g_settings.m_relayProxyPort);
        } else if (static_cast<size_t>(choice) <= proxies.size()) {
            const UpstreamProxy& proxy = proxies[static_cast<size_t>(choice) - 1];
            status.m_upstream = proxy.m_host + ":" + std::to_string(proxy.m_port);
        }
    }
    status.m_detections =
        g_settings.m_detectActiveX || g_settings.m_detectWinOpen || g_settings.m_detectRefreshUrl;
    // The listener is one of the server threads; every other one serves a client.
    status.m_activeConnections = std::max(0, g_serverState.m_threadCount.load() - 1);
    status.m_inspection = g_httpsInspection.IsUsable() ? InspectionState::On
                          : g_settings.m_inspectHttps  ? InspectionState::NoUsableCa
                                                       : InspectionState::Off;
    return status;
}

std::vector<std::string> StatusReportLines() {
    ProxyStatus status = CurrentStatus();
    const char* access = status.m_access == AccessState::Offline    ? "off line"
                         : status.m_access == AccessState::NonCache ? "non-cache"
                                                                    : "on line";
    std::string upstream = status.m_randomUpstream     ? "random upstream proxies"
                           : status.m_upstream.empty() ? "direct"
                                                       : "upstream " + status.m_upstream;
    std::vector<std::string> lines = {std::string("state: ") + access + ", " + upstream +
                                      ", detections " + (status.m_detections ? "on" : "off") +
                                      ", " + std::to_string(status.m_activeConnections) +
                                      " active connections"};
    for (std::string& line : StatisticsLines(g_statistics.Snapshot())) {
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace pexom
