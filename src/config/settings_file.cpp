// SPDX-License-Identifier: MIT
#include "config/settings_file.h"

#include <climits>
#include <cstdio>

#include "app/log.h"
#include "platform/files.h"
#include "text/ascii_case.h"

namespace {

constexpr size_t kValueBuffer = 2048;
constexpr int kMinPort = 80;
constexpr int kMaxPort = 65530;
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
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (value < kMinPort || value > kMaxPort) {
        return std::nullopt;
    }
    return value;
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

bool IsPortText(std::string_view text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    return i == text.size() || text[i] == '\t' || text[i] == ' ' || text[i] == '/';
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
    const std::string& path = g_settings.m_szIniPath;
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
    g_settings.m_bTaskTray =
        ReadBoolKey(IniFile::Load(g_settings.m_szIniPath), "tasktray", "false");
    HoldSettingsFile();
}

void ReadSettingsKeys(const IniFile& file) {
    Settings& s = g_settings;

    s.m_bLogFile = ReadBoolKey(file, "logfile", "false");
    if (s.m_bLogFile) {
        Log::OpenFile(LogFilePathFromSettingsPath(s.m_szIniPath));
    }

    std::string port = ReadKey(file, "port", kMissing);
    s.m_nPort = kDefaultPort;
    if (port == kMissing) {
        Log::Info(5116);
    } else if (auto valid = ValidPort(port)) {
        s.m_nPort = *valid;
    } else {
        Log::Error(5137);
    }
    Log::Info(5114, {s.m_nPort});

    s.m_bViaPpp = ReadBoolKey(file, "via-ppp", "false");
    Log::Info(s.m_bViaPpp ? 5124 : 5125);

    s.m_bViaProxy = ReadBoolKey(file, "via-proxy", "false");

    std::string server = ReadKey(file, "relayproxyserver", kMissing);
    if (server.empty() || !IsAsciiAlnum(server[0])) {
        if (s.m_bViaProxy) {
            Log::Error(5140);
            s.m_bViaProxy = false;
        }
        server.clear();
    }
    s.m_szRelayProxyServer = server;

    std::string relayPort = ReadKey(file, "relayproxyport", kMissing);
    s.m_nRelayProxyPort = kDefaultPort;
    if (relayPort == kMissing) {
        if (s.m_bViaProxy) {
            Log::Info(5117);
        }
    } else if (auto valid = ValidPort(relayPort)) {
        s.m_nRelayProxyPort = static_cast<uint16_t>(*valid);
    } else if (s.m_bViaProxy) {
        Log::Error(5141);
    }

    g_runtimeModes.m_nUpstreamChoice = -1;
    if (s.m_bViaProxy) {
        Log::Info(5115, {s.m_szRelayProxyServer, s.m_nRelayProxyPort});
        g_runtimeModes.m_nUpstreamChoice = 0;
    }

    std::string access = ReadKey(file, "access_control", "localhost");
    s.m_AccessRule = AccessRule{};
    if (auto rule = ParseAccessRule(access)) {
        s.m_AccessRule = *rule;
    } else {
        MessageCatalogue::ShowBox(BoxIcon::Warning, 5170, {access});
    }
    Log::Info(5169, {FormatAccessRule(s.m_AccessRule)});

    s.m_bDetectActiveX = ReadBoolKey(file, "detect_activex", "false");
    if (s.m_bDetectActiveX) {
        Log::Info(5174);
    }
    s.m_bDetectWinOpen = ReadBoolKey(file, "detect_winopen", "false");
    if (s.m_bDetectWinOpen) {
        Log::Info(5175);
    }
    s.m_bDetectRefreshUrl = ReadBoolKey(file, "detect_refreshurl", "false");
    if (s.m_bDetectRefreshUrl) {
        Log::Info(5176);
    }
    // Older names of the detections, read only while the newer keys leave them off.
    if (!s.m_bDetectWinOpen && ReadBoolKey(file, "prohibit_popup", "false")) {
        s.m_bDetectWinOpen = true;
        Log::Info(5126);
    }
    if (!s.m_bDetectActiveX && !s.m_bDetectWinOpen && !s.m_bDetectRefreshUrl &&
        ReadBoolKey(file, "avoid_scripts", "false")) {
        s.m_bDetectActiveX = true;
        s.m_bDetectWinOpen = true;
        Log::Info(5126);
    }

    s.m_bCheckEachScripts = ReadBoolKey(file, "check_each_scripts", "false");
    s.m_bProhibitAds = ReadBoolKey(file, "prohibit_ads", "false");
    if (s.m_bProhibitAds) {
        Log::Info(5127);
    }
    s.m_bTaskTray = ReadBoolKey(file, "tasktray", "false");
    s.m_bWatchPpp = ReadBoolKey(file, "watch_ppp", "false");
    s.m_bFixer = ReadBoolKey(file, "fixer", "false");
    if (s.m_bFixer) {
        Log::Info(5186);
    }

    s.m_anPppCharge = DefaultPppCharges();
    std::span<int> charges(s.m_anPppCharge);
    ParsePppChargeList(ReadKey(file, "ppp_charge_am", kDefaultChargeList),
                       charges.subspan(0, kChargeListEntries));
    ParsePppChargeList(ReadKey(file, "ppp_charge_pm", kDefaultChargeList),
                       charges.subspan(kChargeListEntries, kChargeListEntries));
}

std::string ComposeSettingsSection(const Settings& s) {
    bool serverValid = !s.m_szRelayProxyServer.empty() && IsAsciiAlnum(s.m_szRelayProxyServer[0]);
    std::string text;
    auto line = [&text](std::string_view key, std::string_view value) {
        text.append(key).append("=").append(value).append("\r\n");
    };
    line("port", std::to_string(s.m_nPort));
    line("via-ppp", BoolText(s.m_bViaPpp));
    line("via-proxy", BoolText(s.m_bViaProxy));
    line("relayproxyserver", serverValid ? std::string_view(s.m_szRelayProxyServer) : kMissing);
    line("relayproxyport", std::to_string(s.m_nRelayProxyPort));
    line("access_control", FormatAccessRule(s.m_AccessRule));
    line("logfile", BoolText(s.m_bLogFile));
    line("tasktray", BoolText(s.m_bTaskTray));
    line("detect_activex", BoolText(s.m_bDetectActiveX));
    line("detect_winopen", BoolText(s.m_bDetectWinOpen));
    line("detect_refreshurl", BoolText(s.m_bDetectRefreshUrl));
    line("check_each_scripts", BoolText(s.m_bCheckEachScripts));
    line("prohibit_ads", BoolText(s.m_bProhibitAds));
    line("fixer", BoolText(s.m_bFixer));
    for (int i = 0; i < kCacheFolderCount; ++i) {
        if (!s.m_aszCacheDir[i].empty()) {
            line(kCacheFolderKeys[i], s.m_aszCacheDir[i]);
        }
    }
    return text;
}

void SaveSettings() {
    ReleaseSettingsFile();
    if (!g_settings.m_bDirty || g_settings.m_szIniPath.empty()) {
        return;
    }
    // Hand-edited keys that the text does not hold keep their lines.
    ReplaceIniSection(g_settings.m_szIniPath, kSettingsSection, ComposeSettingsSection(g_settings),
                      {"watch_ppp", "ppp_charge_am", "ppp_charge_pm"});
}
