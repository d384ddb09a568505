// SPDX-License-Identifier: MIT
#include "config/settings_table.h"

#include "config/access_rule.h"
#include "platform/ip_address.h"

namespace pexom {

namespace {

constexpr SettingEdit kPortEdit{5, 9};
constexpr SettingEdit kHostEdit{200, 199};
constexpr SettingEdit kNetworkEdit{100, 999};
constexpr SettingEdit kFolderEdit{200, 199};
constexpr std::string_view kDefaultChargeList = "400,400,400,400,400,400,400,400,400,400,400,400";

template <int Index>
std::string FolderText(const Settings& s) {
    return s.m_cacheDir[Index];
}

constexpr SettingRow BoolRow(SettingKey id, std::string_view key, bool Settings::*flag,
                             SettingWrite write = SettingWrite::Always, int whenOn = 0,
                             int whenOff = 0) {
    SettingRow row{id, key, SettingType::Bool, "false", write, {}, {}, flag, nullptr};
    row.m_messages.m_whenOn = whenOn;
    row.m_messages.m_whenOff = whenOff;
    return row;
}

constexpr SettingRow FolderRow(SettingKey id, int index, std::string (*text)(const Settings&)) {
    SettingMessages messages;
    messages.m_value = 5128;
    messages.m_invalid = 5145;
    messages.m_badEntry = 5165;
    return {id,
            kCacheFolderKeys[index],
            SettingType::Folder,
            kMissingValue,
            SettingWrite::WhenSet,
            kFolderEdit,
            messages,
            nullptr,
            text};
}

constexpr SettingMessages PortMessages(int missing, int invalid, int value) {
    SettingMessages messages;
    messages.m_missing = missing;
    messages.m_invalid = invalid;
    messages.m_value = value;
    messages.m_badEntry = 5166;
    messages.m_badRange = 5167;
    return messages;
}

constexpr SettingMessages ViaProxyMessages() {
    SettingMessages messages;
    messages.m_value = 5115;  // the relay server and port, once both are read
    return messages;
}

constexpr SettingMessages HostMessages() {
    SettingMessages messages;
    messages.m_invalid = 5140;
    messages.m_badEntry = 5157;
    return messages;
}

constexpr SettingMessages AccessMessages() {
    SettingMessages messages;
    messages.m_invalid = 5170;
    messages.m_value = 5169;
    messages.m_badEntry = 5172;
    return messages;
}

constexpr std::array<SettingRow, static_cast<size_t>(SettingKey::Count)> kRows = {{
    {SettingKey::Port, "port", SettingType::Port, kMissingValue, SettingWrite::Always, kPortEdit,
     PortMessages(5116, 5137, 5114), nullptr,
     [](const Settings& s) { return std::to_string(s.m_port); }},
    BoolRow(SettingKey::ViaPpp, "via-ppp", &Settings::m_viaPpp, SettingWrite::Always, 5124, 5125),
    {SettingKey::ViaProxy,
     "via-proxy",
     SettingType::Bool,
     "false",
     SettingWrite::Always,
     {},
     ViaProxyMessages(),
     &Settings::m_viaProxy,
     nullptr},
    {SettingKey::RelayProxyServer, "relayproxyserver", SettingType::Host, kMissingValue,
     SettingWrite::Always, kHostEdit, HostMessages(), nullptr,
     [](const Settings& s) {
         return IsUsableRelayServer(s.m_relayProxyServer) ? s.m_relayProxyServer
                                                          : std::string(kMissingValue);
     }},
    {SettingKey::RelayProxyPort, "relayproxyport", SettingType::Port, kMissingValue,
     SettingWrite::Always, kPortEdit, PortMessages(5117, 5141, 0), nullptr,
     [](const Settings& s) { return std::to_string(s.m_relayProxyPort); }},
    {SettingKey::AccessControl, "access_control", SettingType::AccessRule, "localhost",
     SettingWrite::Always, kNetworkEdit, AccessMessages(), nullptr,
     [](const Settings& s) { return FormatAccessRule(s.m_accessRule); }},
    BoolRow(SettingKey::LogFile, "logfile", &Settings::m_logFile),
    BoolRow(SettingKey::TaskTray, "tasktray", &Settings::m_taskTray),
    BoolRow(SettingKey::DetectActiveX, "detect_activex", &Settings::m_detectActiveX,
            SettingWrite::Always, 5174),
    BoolRow(SettingKey::DetectWinOpen, "detect_winopen", &Settings::m_detectWinOpen,
            SettingWrite::Always, 5175),
    BoolRow(SettingKey::DetectRefreshUrl, "detect_refreshurl", &Settings::m_detectRefreshUrl,
            SettingWrite::Always, 5176),
    BoolRow(SettingKey::CheckEachScripts, "check_each_scripts", &Settings::m_checkEachScripts),
    BoolRow(SettingKey::ProhibitAds, "prohibit_ads", &Settings::m_prohibitAds, SettingWrite::Always,
            5127),
    BoolRow(SettingKey::Fixer, "fixer", &Settings::m_fixer, SettingWrite::Always, 5186),
    BoolRow(SettingKey::InspectHttps, "inspect_https", &Settings::m_inspectHttps),
    FolderRow(SettingKey::CacheDir0, 0, FolderText<0>),
    FolderRow(SettingKey::CacheDir1, 1, FolderText<1>),
    FolderRow(SettingKey::CacheDir2, 2, FolderText<2>),
    FolderRow(SettingKey::CacheDir3, 3, FolderText<3>),
    FolderRow(SettingKey::CacheDir4, 4, FolderText<4>),
    BoolRow(SettingKey::WatchPpp, "watch_ppp", &Settings::m_watchPpp, SettingWrite::Never),
    {SettingKey::PppChargeAm,
     "ppp_charge_am",
     SettingType::ChargeList,
     kDefaultChargeList,
     SettingWrite::Never,
     {},
     {},
     nullptr,
     [](const Settings& s) { return FormatChargeList(s, 0, kChargeListEntries); }},
    {SettingKey::PppChargePm,
     "ppp_charge_pm",
     SettingType::ChargeList,
     kDefaultChargeList,
     SettingWrite::Never,
     {},
     {},
     nullptr,
     [](const Settings& s) { return FormatChargeList(s, kChargeListEntries, kChargeListEntries); }},
    // Older names of the detections.
    BoolRow(SettingKey::ProhibitPopup, "prohibit_popup", nullptr, SettingWrite::Never, 5126),
    BoolRow(SettingKey::AvoidScripts, "avoid_scripts", nullptr, SettingWrite::Never, 5126),
}};

}  // namespace

std::span<const SettingRow> SettingsTable() {
    return kRows;
}

const SettingRow& SettingsRow(SettingKey id) {
    return kRows[static_cast<size_t>(id)];
}

const SettingRow& CacheFolderRow(int index) {
    return kRows[static_cast<size_t>(SettingKey::CacheDir0) + static_cast<size_t>(index)];
}

bool IsUsableRelayServer(std::string_view text) {
    return (!text.empty() &&
            ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z') ||
             (text[0] >= '0' && text[0] <= '9'))) ||
           HostLiteralAddress(text).has_value();
}

std::string SettingText(const SettingRow& row, const Settings& settings) {
    if (row.m_text != nullptr) {
        return row.m_text(settings);
    }
    if (row.m_flag != nullptr) {
        return settings.*row.m_flag ? "true" : "false";
    }
    return {};
}

std::string FormatChargeList(const Settings& settings, size_t first, size_t count) {
    std::string text;
    for (size_t i = first; i < first + count && i < settings.m_pppCharge.size(); ++i) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(settings.m_pppCharge[i]);
    }
    return text;
}

}  // namespace pexom
