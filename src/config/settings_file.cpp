// SPDX-License-Identifier: MIT
#include "config/settings_file.h"

#include <climits>
#include <cstdio>

#include "platform/files.h"
#include "report/log.h"
#include "text/ascii_case.h"
#include "text/numbers.h"

namespace pexom {

namespace {

constexpr size_t kValueBuffer = 2048;
constexpr size_t kMaxPortText = 5;
constexpr size_t kChargeListEntries = 12;
constexpr std::string_view kMissing = "*";
constexpr std::string_view kDefaultChargeList = "400,400,400,400,400,400,400,400,400,400,400,400";

// Only the front-end's thread takes, drops and checks the hold.
FileHold g_settingsHold;

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string ReadKey(const IniFile& file, std::string_view key, std::string_view fallback,
                    size_t buffer = kValueBuffer) {
    return file.GetString(kSettingsSection, key, fallback, buffer);
}

// The port of a port key's text, none when the text is not a valid port.
std::optional<int> ValidPort(std::string_view text) {
    if (text.size() > kMaxPortText || !IsPortText(text)) {
        return std::nullopt;
    }
    auto value = LeadingDecimal(text, kMaxServerPort);
    if (!value || !IsServerPort(*value)) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

const char* BoolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string LogFilePathFromSettingsPath(std::string_view settingsPath) {
    std::string path(settingsPath);
    auto slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto dot = path.find('.', nameStart);
    if (dot == std::string::npos) {
        return path + ".log";
    }
    return path.substr(0, dot + 1) + "log";
}

bool ReadBoolKey(const IniFile& file, std::string_view key, std::string_view fallback) {
    std::string value = ReadKey(file, key, fallback);
    if (EqualsNoCase(value, "true")) {
        return true;
    }
    if (EqualsNoCase(value, "false")) {
        return false;
    }
    Log::Error(5173, {key});
    return fallback == "true";
}

size_t ParsePppChargeList(std::string_view text, std::span<int> entries) {
    size_t stored = 0;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
    };
    while (stored < entries.size()) {
        skipBlanks();
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            break;
        }
        long long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            if (value > INT_MAX) {
                return stored;  // out of range: the list ends before it
            }
            ++i;
        }
        entries[stored++] = static_cast<int>(value);
        skipBlanks();
        while (i < text.size() && (text[i] == ',' || text[i] == ';')) {
            ++i;
        }
    }
    return stored;
}

bool HoldSettingsFile() {
    g_settingsHold.Release();
    const std::string& path = g_settings.m_iniPath;
    if (!IsWritableFile(path)) {
        return false;
    }
    return !g_settingsHold.Acquire(path, FileHold::Mode::ReadShared).Failed();
}

void ReleaseSettingsFile() {
    g_settingsHold.Release();
}

void LoadTaskTraySetting() {
    ReleaseSettingsFile();
    g_settings.m_taskTray = ReadBoolKey(IniFile::Load(g_settings.m_iniPath), "tasktray", "false");
    HoldSettingsFile();
}

void ReadSettingsKeys(const IniFile& file) {
    Settings& s = g_settings;

    s.m_logFile = ReadBoolKey(file, "logfile", "false");
    if (s.m_logFile) {
        Log::OpenFile(LogFilePathFromSettingsPath(s.m_iniPath));
    }

    std::string port = ReadKey(file, "port", kMissing);
    s.m_port = kDefaultPort;
    if (port == kMissing) {
        Log::Info(5116);
    } else if (auto valid = ValidPort(port)) {
        s.m_port = *valid;
    } else {
        Log::Error(5137);
    }
    Log::Info(5114, {s.m_port});

    s.m_viaPpp = ReadBoolKey(file, "via-ppp", "false");
    Log::Info(s.m_viaPpp ? 5124 : 5125);

    s.m_viaProxy = ReadBoolKey(file, "via-proxy", "false");

    std::string server = ReadKey(file, "relayproxyserver", kMissing);
    if (server.empty() || !IsAsciiAlnum(server[0])) {
        if (s.m_viaProxy) {
            Log::Error(5140);
            s.m_viaProxy = false;
        }
        server.clear();
    }
    s.m_relayProxyServer = server;

    std::string relayPort = ReadKey(file, "relayproxyport", kMissing);
    s.m_relayProxyPort = kDefaultPort;
    if (relayPort == kMissing) {
        if (s.m_viaProxy) {
            Log::Info(5117);
        }
    } else if (auto valid = ValidPort(relayPort)) {
        s.m_relayProxyPort = static_cast<uint16_t>(*valid);
    } else if (s.m_viaProxy) {
        Log::Error(5141);
    }

    g_runtimeModes.m_upstreamChoice = -1;
    if (s.m_viaProxy) {
        Log::Info(5115, {s.m_relayProxyServer, s.m_relayProxyPort});
        g_runtimeModes.m_upstreamChoice = 0;
    }

    std::string access = ReadKey(file, "access_control", "localhost");
    s.m_accessRule = AccessRule{};
    if (auto rule = ParseAccessRule(access)) {
        s.m_accessRule = *rule;
    } else {
        MessageCatalogue::ShowBox(BoxIcon::Warning, 5170, {access});
    }
    Log::Info(5169, {FormatAccessRule(s.m_accessRule)});

    s.m_detectActiveX = ReadBoolKey(file, "detect_activex", "false");
    if (s.m_detectActiveX) {
        Log::Info(5174);
    }
    s.m_detectWinOpen = ReadBoolKey(file, "detect_winopen", "false");
    if (s.m_detectWinOpen) {
        Log::Info(5175);
    }
    s.m_detectRefreshUrl = ReadBoolKey(file, "detect_refreshurl", "false");
    if (s.m_detectRefreshUrl) {
        Log::Info(5176);
    }
    // Older names of the detections, read only while the newer keys leave them off.
    if (!s.m_detectWinOpen && ReadBoolKey(file, "prohibit_popup", "false")) {
        s.m_detectWinOpen = true;
        Log::Info(5126);
    }
    if (!s.m_detectActiveX && !s.m_detectWinOpen && !s.m_detectRefreshUrl &&
        ReadBoolKey(file, "avoid_scripts", "false")) {
        s.m_detectActiveX = true;
        s.m_detectWinOpen = true;
        Log::Info(5126);
    }

    s.m_checkEachScripts = ReadBoolKey(file, "check_each_scripts", "false");
    s.m_prohibitAds = ReadBoolKey(file, "prohibit_ads", "false");
    if (s.m_prohibitAds) {
        Log::Info(5127);
    }
    s.m_taskTray = ReadBoolKey(file, "tasktray", "false");
    s.m_watchPpp = ReadBoolKey(file, "watch_ppp", "false");
    s.m_fixer = ReadBoolKey(file, "fixer", "false");
    if (s.m_fixer) {
        Log::Info(5186);
    }

    s.m_pppCharge = DefaultPppCharges();
    std::span<int> charges(s.m_pppCharge);
    ParsePppChargeList(ReadKey(file, "ppp_charge_am", kDefaultChargeList),
                       charges.subspan(0, kChargeListEntries));
    ParsePppChargeList(ReadKey(file, "ppp_charge_pm", kDefaultChargeList),
                       charges.subspan(kChargeListEntries, kChargeListEntries));
}

std::string ComposeSettingsSection(const Settings& s) {
    bool serverValid = !s.m_relayProxyServer.empty() && IsAsciiAlnum(s.m_relayProxyServer[0]);
    std::string text;
    auto line = [&text](std::string_view key, std::string_view value) {
        text.append(key).append("=").append(value).append("\r\n");
    };
    line("port", std::to_string(s.m_port));
    line("via-ppp", BoolText(s.m_viaPpp));
    line("via-proxy", BoolText(s.m_viaProxy));
    line("relayproxyserver", serverValid ? std::string_view(s.m_relayProxyServer) : kMissing);
    line("relayproxyport", std::to_string(s.m_relayProxyPort));
    line("access_control", FormatAccessRule(s.m_accessRule));
    line("logfile", BoolText(s.m_logFile));
    line("tasktray", BoolText(s.m_taskTray));
    line("detect_activex", BoolText(s.m_detectActiveX));
    line("detect_winopen", BoolText(s.m_detectWinOpen));
    line("detect_refreshurl", BoolText(s.m_detectRefreshUrl));
    line("check_each_scripts", BoolText(s.m_checkEachScripts));
    line("prohibit_ads", BoolText(s.m_prohibitAds));
    line("fixer", BoolText(s.m_fixer));
    for (int i = 0; i < kCacheFolderCount; ++i) {
        if (!s.m_cacheDir[i].empty()) {
            line(kCacheFolderKeys[i], s.m_cacheDir[i]);
        }
    }
    return text;
}

void SaveSettings() {
    ReleaseSettingsFile();
    if (!g_settings.m_dirty || g_settings.m_iniPath.empty()) {
        return;
    }
    // Hand-edited keys that the text does not hold keep their lines.
    ReplaceIniSection(g_settings.m_iniPath, kSettingsSection, ComposeSettingsSection(g_settings),
                      {"watch_ppp", "ppp_charge_am", "ppp_charge_pm"});
}

}  // namespace pexom
