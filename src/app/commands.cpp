// SPDX-License-Identifier: MIT
#include "app/commands.h"

#include <algorithm>

#include "app/log.h"
#include "config/settings.h"
#include "lists/list_files.h"

void CommandOffline() {
    bool now = !g_runtimeModes.m_bOffline.load();
    g_runtimeModes.m_bOffline = now;
    Log::Info(now ? 5121 : 5120);
}

void CommandNonCache() {
    bool now = !g_runtimeModes.m_bNonCache.load();
    g_runtimeModes.m_bNonCache = now;
    Log::Info(now ? 5123 : 5122);
}

void CommandRandomize() {
    bool now = !g_runtimeModes.m_bRandomize.load() && !g_lists.m_RandomProxies.empty();
    g_runtimeModes.m_bRandomize = now;
    if (!now) {
        Log::Info(5159);
    }
    LogUpstreamChoice();
}

void CommandUpstream(int choice) {
    if (g_runtimeModes.m_nUpstreamChoice.exchange(choice) != choice) {
        LogUpstreamChoice();
    }
}

bool IsUpstreamChoiceOffered(int choice) {
    int offered = std::min(kOfferedRandomProxies, static_cast<int>(g_lists.m_RandomProxies.size()));
    return !g_settings.m_szRelayProxyServer.empty() && choice >= -1 && choice <= offered;
}

bool IsRandomizeOffered() {
    return !g_settings.m_szRelayProxyServer.empty() && g_runtimeModes.m_nUpstreamChoice != -1 &&
           !g_lists.m_RandomProxies.empty();
}

void LogUpstreamChoice() {
    int choice = g_runtimeModes.m_nUpstreamChoice;
    bool randomize = g_runtimeModes.m_bRandomize;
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
        Log::Info(5180, {g_settings.m_szRelayProxyServer, g_settings.m_nRelayProxyPort});
        return;
    }
    const auto& proxies = g_lists.m_RandomProxies;
    if (static_cast<size_t>(choice) <= proxies.size()) {
        const UpstreamProxy& proxy = proxies[static_cast<size_t>(choice) - 1];
        Log::Info(5180, {proxy.m_strHost, proxy.m_wPort});
    }
}
