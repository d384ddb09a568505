// SPDX-License-Identifier: MIT
#include "config/settings_file.h"

#include <climits>
#include <cstdio>

#include "config/settings_table.h"
#include "platform/files.h"
#include "report/log.h"
#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

constexpr size_t kValueBuffer = 2048;
constexpr size_t kMaxPortText = 5;

// Only the front-end's thread takes, drops and checks the hold.
FileHold g_settingsHold;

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

enum class PortState { Missing, Invalid, Valid };
struct PortRead {
    PortState m_state = PortState::Missing;
    int m_value = kDefaultPort;  // the default unless valid
};

PortRead ReadPort(const IniFile& file, const SettingRow& row) {
    std::string text = ReadKey(file, row.m_key, row.m_default);
    if (text == row.m_default) {
        return {};
    }
    if (auto valid = ValidPort(text)) {
        return {PortState::Valid, *valid};
    }
    return {PortState::Invalid, kDefaultPort};
}

// A bool row into its field, with the row's message for the value read.
void ReadFlag(const IniFile& file, SettingKey id) {
    const SettingRow& row = SettingsRow(id);
    bool value = ReadBoolKey(file, row.m_key, row.m_default);
    g_settings.*row.m_flag = value;
    int message = value ? row.m_messages.m_whenOn : row.m_messages.m_whenOff;
    if (message != 0) {
        Log::Info(message);
    }
}

// An older name: its message is logged only when it takes effect.
bool ReadOlderFlag(const IniFile& file, SettingKey id) {
    const SettingRow& row = SettingsRow(id);
    if (!ReadBoolKey(file, row.m_key, row.m_default)) {
        return false;
    }
    Log::Info(row.m_messages.m_whenOn);
    return true;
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
    while (stored < entries.size()) {
        text = SkipBlanks(text);
        if (text.empty() || text.front() < '0' || text.front() > '9') {
            break;
        }
        long long value = 0;
        while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
            value = value * 10 + (text.front() - '0');
            if (value > INT_MAX) {
                return stored;  // out of range: the list ends before it
            }
            text.remove_prefix(1);
        }
        entries[stored++] = static_cast<int>(value);
        text = SkipBlanks(text);
        while (!text.empty() && (text.front() == ',' || text.front() == ';')) {
            text.remove_prefix(1);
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

bool IsSettingsFileHeldElsewhere() {
    return !g_settingsHold.IsHeld() && IsFileHeldElsewhere(g_settings.m_iniPath);
}

void LoadTaskTraySetting() {
    ReleaseSettingsFile();
    IniFile file = IniFile::Load(g_settings.m_iniPath);
    const SettingRow& row = SettingsRow(SettingKey::TaskTray);
    g_settings.m_taskTray = ReadBoolKey(file, row.m_key, row.m_default);
    HoldSettingsFile();
}

void ReadSettingsKeys(const IniFile& file) {
    Settings& s = g_settings;

    ReadFlag(file, SettingKey::LogFile);
    if (s.m_logFile && !Log::IsFileOpen()) {
        Log::OpenFile(LogFilePathFromSettingsPath(s.m_iniPath));
    }

    const SettingRow& portRow = SettingsRow(SettingKey::Port);
    PortRead port = ReadPort(file, portRow);
    s.m_port = port.m_value;
    if (port.m_state == PortState::Missing) {
        Log::Info(portRow.m_messages.m_missing);
    } else if (port.m_state == PortState::Invalid) {
        Log::Error(portRow.m_messages.m_invalid);
    }
    Log::Info(portRow.m_messages.m_value, {s.m_port});

    ReadFlag(file, SettingKey::ViaPpp);
    ReadFlag(file, SettingKey::ViaProxy);

    // A relay server that cannot be a host name turns the relay off.
    const SettingRow& serverRow = SettingsRow(SettingKey::RelayProxyServer);
    std::string server = ReadKey(file, serverRow.m_key, serverRow.m_default);
    if (!IsUsableRelayServer(server)) {
        if (s.m_viaProxy) {
            Log::Error(serverRow.m_messages.m_invalid);
            s.m_viaProxy = false;
        }
        server.clear();
    }
    s.m_relayProxyServer = server;

    // The relay port's faults matter only while the relay is used.
    const SettingRow& relayPortRow = SettingsRow(SettingKey::RelayProxyPort);
    PortRead relayPort = ReadPort(file, relayPortRow);
    s.m_relayProxyPort = static_cast<uint16_t>(relayPort.m_value);
    if (s.m_viaProxy && relayPort.m_state == PortState::Missing) {
        Log::Info(relayPortRow.m_messages.m_missing);
    } else if (s.m_viaProxy && relayPort.m_state == PortState::Invalid) {
        Log::Error(relayPortRow.m_messages.m_invalid);
    }

    g_runtimeModes.m_upstreamChoice = -1;
    if (s.m_viaProxy) {
        Log::Info(SettingsRow(SettingKey::ViaProxy).m_messages.m_value,
                  {s.m_relayProxyServer, s.m_relayProxyPort});
        g_runtimeModes.m_upstreamChoice = 0;
    }

    const SettingRow& accessRow = SettingsRow(SettingKey::AccessControl);
    std::string access = ReadKey(file, accessRow.m_key, accessRow.m_default);
    s.m_accessRule = AccessRule{};
    if (auto rule = ParseAccessRule(access)) {
        s.m_accessRule = *rule;
    } else {
        MessageCatalogue::ShowBox(BoxIcon::Warning, accessRow.m_messages.m_invalid, {access});
    }
    Log::Info(accessRow.m_messages.m_value, {FormatAccessRule(s.m_accessRule)});

    ReadFlag(file, SettingKey::DetectActiveX);
    ReadFlag(file, SettingKey::DetectWinOpen);
    ReadFlag(file, SettingKey::DetectRefreshUrl);
    // Older names of the detections, read only while the newer keys leave them off.
    if (!s.m_detectWinOpen && ReadOlderFlag(file, SettingKey::ProhibitPopup)) {
        s.m_detectWinOpen = true;
    }
    if (!s.m_detectActiveX && !s.m_detectWinOpen && !s.m_detectRefreshUrl &&
        ReadOlderFlag(file, SettingKey::AvoidScripts)) {
        s.m_detectActiveX = true;
        s.m_detectWinOpen = true;
    }

    for (SettingKey key :
         {SettingKey::CheckEachScripts, SettingKey::ProhibitAds, SettingKey::TaskTray,
          SettingKey::WatchPpp, SettingKey::Fixer, SettingKey::InspectHttps}) {
        ReadFlag(file, key);
    }

    s.m_pppCharge = DefaultPppCharges();
    std::span<int> charges(s.m_pppCharge);
    const SettingRow& amRow = SettingsRow(SettingKey::PppChargeAm);
    ParsePppChargeList(ReadKey(file, amRow.m_key, amRow.m_default),
                       charges.subspan(0, kChargeListEntries));
    const SettingRow& pmRow = SettingsRow(SettingKey::PppChargePm);
    ParsePppChargeList(ReadKey(file, pmRow.m_key, pmRow.m_default),
                       charges.subspan(kChargeListEntries, kChargeListEntries));
}

std::vector<SettingKey> InvalidSettingKeys(const IniFile& file) {
    std::vector<SettingKey> invalid;
    for (const SettingRow& row : SettingsTable()) {
        std::string text = ReadKey(file, row.m_key, row.m_default);
        if (text == row.m_default) {
            continue;  // missing: the default is what the file says
        }
        bool valid = true;
        switch (row.m_type) {
            case SettingType::Bool:
                valid = row.m_flag == nullptr || EqualsNoCase(text, "true") ||
                        EqualsNoCase(text, "false");
                break;
            case SettingType::Port:
                valid = ValidPort(text).has_value();
                break;
            case SettingType::AccessRule:
                valid = ParseAccessRule(text).has_value();
                break;
            case SettingType::Folder:
                valid = IsDirectory(text);
                break;
            case SettingType::Host:
            case SettingType::ChargeList:
                break;
        }
        if (!valid) {
            invalid.push_back(row.m_id);
        }
    }
    return invalid;
}

std::string ComposeSettingsSection(const Settings& s) {
    std::string text;
    for (const SettingRow& row : SettingsTable()) {
        if (row.m_write == SettingWrite::Never) {
            continue;
        }
        std::string value = SettingText(row, s);
        if (row.m_write == SettingWrite::WhenSet && value.empty()) {
            continue;
        }
        text.append(row.m_key).append("=").append(value).append("\r\n");
    }
    return text;
}

void SaveSettings() {
    ReleaseSettingsFile();
    if (!g_settings.m_dirty || g_settings.m_iniPath.empty()) {
        return;
    }
    // Hand-edited keys that the text does not hold keep their lines; older names go.
    ReplaceIniSection(
        g_settings.m_iniPath, kSettingsSection, ComposeSettingsSection(g_settings),
        {SettingsRow(SettingKey::WatchPpp).m_key, SettingsRow(SettingKey::PppChargeAm).m_key,
         SettingsRow(SettingKey::PppChargePm).m_key});
}

}  // namespace pexom
