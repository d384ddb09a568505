// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "config/settings_table.h"
#include "platform/ini_file.h"

namespace pexom {

inline constexpr std::string_view kSettingsSection = "general";

// The settings path with everything after the first '.' of its file name replaced by "log"
// (".log" appended to a name without a dot).
std::string LogFilePathFromSettingsPath(std::string_view settingsPath);

// "true" or "false" in any case; any other value reports 5173 and gives the default.
bool ReadBoolKey(const IniFile& file, std::string_view key, std::string_view fallback);

// Stores the numbers of a charge list ("100, 200;300", "100 200 300") into entries, at most
// entries.size() of them, and returns how many were stored. A number too large for an int ends
// the list there: it is invalid, never wrapped.
size_t ParsePppChargeList(std::string_view text, std::span<int> entries);

// Takes the hold on g_settings.m_iniPath: the file must exist and be writable, and is then
// kept open with a lock, so a second copy of pexom on the same file cannot start.
bool HoldSettingsFile();
void ReleaseSettingsFile();
// Whether another process holds the settings file now (a pexom already running on it).
bool IsSettingsFileHeldElsewhere();

// Reads tasktray alone, before the front-end chooses how to show itself.
void LoadTaskTraySetting();

// Reads every key of section "general" into g_settings and g_runtimeModes, in the fixed order
// whose log lines the user sees, opening the log file as soon as logfile is read. The cache
// folders are read by the caller, which also takes care of the hold.
void ReadSettingsKeys(const IniFile& file);

// The keys of section "general" whose text in the file is not a valid value for them (booleans,
// ports, the access rule, the cache folders); a missing key is valid.
std::vector<SettingKey> InvalidSettingKeys(const IniFile& file);

// The text SaveSettings writes into section "general".
std::string ComposeSettingsSection(const Settings& settings);

// Releases the hold and, when g_settings is dirty, rewrites section "general". A failed write
// is ignored; the hold is not taken again.
void SaveSettings();

}  // namespace pexom
