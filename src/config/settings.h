// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/access_rule.h"

namespace pexom {

inline constexpr int kDefaultPort = 8080;
inline constexpr int kCacheFolderCount = 5;  // index 0 the general folder, 1..4 the numbered ones
inline constexpr int kPppChargeHours = 24;
inline constexpr int kDefaultPppCharge = 400;  // yen per hour

// The settings keys of the cache folders, by folder index.
inline constexpr std::array<std::string_view, kCacheFolderCount> kCacheFolderKeys = {
    "cachedir", "cachedir1", "cachedir2", "cachedir3", "cachedir4"};

constexpr std::array<int, kPppChargeHours> DefaultPppCharges() {
    std::array<int, kPppChargeHours> charges{};
    charges.fill(kDefaultPppCharge);
    return charges;
}

// The configuration record: one field per key of section "general". g_settings is the
// front-end's thread's own: only it reads and writes it. The other threads read the copy it
// publishes (ServingSettings).
struct Settings {
    std::string m_iniPath;
    bool m_logFile = false;
    int m_port = kDefaultPort;
    bool m_viaPpp = false;
    bool m_viaProxy = false;
    std::string m_relayProxyServer;
    uint16_t m_relayProxyPort = kDefaultPort;
    AccessRule m_accessRule;
    bool m_detectActiveX = false;
    bool m_detectWinOpen = false;
    bool m_detectRefreshUrl = false;
    bool m_checkEachScripts = false;
    bool m_prohibitAds = false;
    bool m_taskTray = false;
    bool m_watchPpp = false;
    bool m_fixer = false;
    bool m_inspectHttps = false;  // look inside CONNECT tunnels to verified HTTPS servers
    std::array<int, kPppChargeHours> m_pppCharge = DefaultPppCharges();
    std::array<std::string, kCacheFolderCount> m_cacheDir;  // a set folder ends with '/'
    bool m_dirty = false;  // differs from the file: rewritten at exit
};

// The switches the user flips while the server runs; never stored. Written by the front-end's
// thread, read by client threads without locks.
struct RuntimeModes {
    std::atomic<bool> m_offline{false};
    std::atomic<bool> m_nonCache{false};
    std::atomic<bool> m_randomize{false};
    // -1 direct; 0 the relay proxy of the settings; k >= 1 the k-th random proxy.
    std::atomic<int> m_upstreamChoice{-1};
};

extern Settings g_settings;
extern RuntimeModes g_runtimeModes;

// Back to the values of a fresh start, nothing published (for tests and the next load).
void ResetSettings();

// Publishes a copy of g_settings for the other threads (the front-end's thread only). A copy once
// published never changes, so a thread reading one needs no lock; a new set replaces it whole.
void PublishSettings();
void PublishSettings(const Settings& settings);
// Takes the settings published last as the calling thread's, for what it does until its next
// call: a client thread takes them when a request starts, so one request reads one set of
// settings from its start to its end; the listener at every turn.
void FollowSettings();
// The settings of the calling thread: the set it took last; g_settings on a thread that never
// took one (the front-end's, and the tests of single parts) or when none was published.
const Settings& ServingSettings();

}  // namespace pexom
