// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace pexom {

// The keys of section "general", in the order the section is written; the keys that are only
// read (older names, hand-edited ones) come last.
enum class SettingKey {
    Port,
    ViaPpp,
    ViaProxy,
    RelayProxyServer,
    RelayProxyPort,
    AccessControl,
    LogFile,
    TaskTray,
    DetectActiveX,
    DetectWinOpen,
    DetectRefreshUrl,
    CheckEachScripts,
    ProhibitAds,
    Fixer,
    InspectHttps,
    CacheDir0,
    CacheDir1,
    CacheDir2,
    CacheDir3,
    CacheDir4,
    WatchPpp,
    PppChargeAm,
    PppChargePm,
    ProhibitPopup,
    AvoidScripts,
    Count
};

enum class SettingType { Bool, Port, Host, AccessRule, Folder, ChargeList };

// How a row goes into the written section.
enum class SettingWrite {
    Always,
    WhenSet,  // left out while empty
    Never,    // read only: hand-edited, or an older name
};

// The dialog's edit of a text setting: how long it may grow, how much of it the checks read.
struct SettingEdit {
    int m_maxLength = 0;
    int m_readLength = 0;
};

// The messages of a row; 0 where it has none.
struct SettingMessages {
    int m_whenOn = 0;   // bool: logged when read true (or, for an older name, when it takes effect)
    int m_whenOff = 0;  // bool: logged when read false
    int m_missing = 0;  // logged when the key is absent
    int m_invalid = 0;  // logged when the value is refused
    int m_value = 0;    // logged with the value in effect
    int m_badEntry = 0;  // shown by the dialog when the edit fails its first check
    int m_badRange = 0;  // shown by the dialog when the edit fails its second check
};

struct SettingRow {
    SettingKey m_id;
    std::string_view m_key;
    SettingType m_type;
    // The text that stands for a missing key ("*" where a missing key is told from an empty one).
    std::string_view m_default;
    SettingWrite m_write;
    SettingEdit m_edit;
    SettingMessages m_messages;
    bool Settings::*m_flag = nullptr;                  // bool rows with a field of their own
    std::string (*m_text)(const Settings&) = nullptr;  // the value's text; none for older names
};

inline constexpr std::string_view kMissingValue = "*";
inline constexpr int kChargeListEntries = 12;

// Every row, in SettingKey's order.
std::span<const SettingRow> SettingsTable();
const SettingRow& SettingsRow(SettingKey id);
const SettingRow& CacheFolderRow(int index);

// The relay server's rule: a host name starts with a letter or digit, or it is an address (an
// IPv6 one too, bare or in brackets: "::1", "[::1]"); anything else is unset.
bool IsUsableRelayServer(std::string_view text);

// The text a row writes for these settings; empty for a row without a value of its own.
std::string SettingText(const SettingRow& row, const Settings& settings);

// "400,400,...": count entries of the charges from first.
std::string FormatChargeList(const Settings& settings, size_t first, size_t count);

}  // namespace pexom
