// SPDX-License-Identifier: MIT
#include "app/commands.h"

#include <algorithm>

#include "config/settings.h"
#include "lists/list_files.h"
#include "report/log.h"

namespace pexom {

void CommandOffline() {
    bool now = !g_runtimeModes.m_offline.load();
    g_runtimeModes.m_offline = now;
    Log::Info(now ? 5121 : 5120);
}

void CommandNonCache() {
    bool now = !g_runtimeModes.m_nonCache.load();
    g_runtimeModes.m_nonCache = now;
    Log::Info(now ? 5123 : 5122);
}

void CommandRandomize() {
    bool now = !g_runtimeModes.m_randomize.load() && !g_lists.m_randomProxies.empty();
    g_runtimeModes.m_randomize = now;
    if (!now) {
        Log::Info(5159);
    }
    LogUpstreamChoice();
}

void CommandUpstream(int choice) {
    if (g_runtimeModes.m_upstreamChoice.exchange(choice) != choice) {
        LogUpstreamChoice();
    }
}

bool IsUpstreamChoiceOffered(int choice) {
    int offered = std::min(kOfferedRandomProxies, static_cast<int>(g_lists.m_randomProxies.size()));
    return !g_settings.m_relayProxyServer.empty() && choice >= -1 && choice <= offered;
}

bool IsRandomizeOffered() {
    return !g_settings.m_relayProxyServer.empty() && g_runtimeModes.m_upstreamChoice != -1 &&
           !g_lists.m_randomProxies.empty();
}

void LogUpstreamChoice() {
    int choice = g_runtimeModes.m_upstreamChoice;
    bool randomize = g_runtimeModes.m_randomize;
    if (choice < 0) {
        Log::Info(5179);
        if (randomize) {
            Log::Info(5181);
        }
        return;
    }
    if (randomize) {
        Log::Info(5158);
        return;
    }
    if (choice == 0) {
        Log::Info(5180, {g_settings.m_relayProxyServer, g_settings.m_relayProxyPort});
        return;
    }
    const auto& proxies = g_lists.m_randomProxies;
    if (static_cast<size_t>(choice) <= proxies.size()) {
        const UpstreamProxy& proxy = proxies[static_cast<size_t>(choice) - 1];
        Log::Info(5180, {proxy.m_host, proxy.m_port});
    }
}

}  // namespace pexom
