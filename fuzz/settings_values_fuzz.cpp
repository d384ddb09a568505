// SPDX-License-Identifier: MIT
// The settings file's readers: the ini reader's lookups and its section rewrite, the access rule
// and the charge lists, each read back from what is written for it.
#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>

#include "config/access_rule.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/settings_table.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "scratch_file.h"

using namespace pexom;
using pexom::fuzz::Check;

namespace {

// The address one above this one, none at the top of the family's space.
std::optional<IpAddress> Next(IpAddress address) {
    for (size_t i = address.Size(); i-- > 0;) {
        if (++address.bytes[i] != 0) {
            return address;
        }
    }
    return std::nullopt;
}

void CheckAccessRule(std::string_view text) {
    auto rule = ParseAccessRule(text);
    if (!rule) {
        return;
    }
    Check(rule->AdmitsAddress(IpAddress::Loopback(IpFamily::V4)) &&
              rule->AdmitsAddress(IpAddress::Loopback(IpFamily::V6)),
          "the machine itself is always admitted", text);
    if (rule->m_mode == AccessMode::Network) {
        const AccessNetwork& network = rule->m_network;
        int bits = static_cast<int>(network.low.Size() * 8);
        Check(network.prefix >= 1 && network.prefix <= bits, "a prefix fits its family", text);
        for (int bit = 0; bit < bits; ++bit) {
            auto mask = static_cast<uint8_t>(0x80 >> (bit % 8));
            bool high = (network.high.bytes[static_cast<size_t>(bit / 8)] & mask) != 0;
            bool low = (network.low.bytes[static_cast<size_t>(bit / 8)] & mask) != 0;
            Check(bit < network.prefix ? high == low : high, "the network's top has every host bit",
                  text);
        }
        Check(rule->AdmitsAddress(network.low) && rule->AdmitsAddress(network.high),
              "a network admits its own addresses", text);
        auto above = Next(network.high);
        if (above && !above->IsLoopback()) {
            Check(!rule->AdmitsAddress(*above), "a network admits nothing above it", text);
        }
    }
    std::string written = FormatAccessRule(*rule);
    auto again = ParseAccessRule(written);
    Check(again && *again == *rule, "a written access rule reads back", written);
}

void CheckChargeList(std::string_view text) {
    std::array<int, kChargeListEntries> entries{};
    size_t stored = ParsePppChargeList(text, entries);
    Check(stored <= entries.size(), "a charge list holds at most its entries", text);
    std::string written;
    for (size_t i = 0; i < stored; ++i) {
        Check(entries[i] >= 0, "a charge is never negative", text);
        written += (i > 0 ? "," : "") + std::to_string(entries[i]);
    }
    std::array<int, kChargeListEntries> again{};
    Check(
        ParsePppChargeList(written, again) == stored &&
            std::equal(entries.begin(), entries.begin() + static_cast<long>(stored), again.begin()),
        "a written charge list reads back", text);
}

void CheckIni(std::string_view text, std::string_view section, std::string_view key,
              size_t bufferSize) {
    IniFile file = IniFile::FromText(std::string(text));
    std::string value = file.GetString(section, key, "*fallback*", bufferSize);
    Check(bufferSize == 0 || value.size() < bufferSize, "a value fits its buffer", text);
    Check(value.find('\n') == std::string::npos, "a value is within one line", text);
    std::string whole = file.GetString(section, key, "*fallback*", 0);
    Check(whole.starts_with(value), "a cut value is the start of the whole", text);

    // The section rewrite over the same text as a file.
    const std::string& path = pexom::fuzz::ScratchFile();
    Check(ReplaceFileContent(path, text), "the scratch file is written");
    IniFile before = IniFile::Load(path);
    std::string keptBefore = before.GetString(kSettingsSection, "keepme", "*none*", 0);
    std::string otherBefore = before.GetString(section, key, "*none*", 0);
    Check(ReplaceIniSection(path, kSettingsSection, "port=8080\r\nlogfile=on\r\n", {"keepme"}),
          "a section is rewritten");
    IniFile after = IniFile::Load(path);
    Check(after.GetString(kSettingsSection, "port", "", 0) == "8080" &&
              after.GetString(kSettingsSection, "LOGFILE", "", 0) == "on",
          "the written keys read back", text);
    Check(after.GetString(kSettingsSection, "keepme", "*none*", 0) == keptBefore,
          "a kept key keeps its value", text);
    Check(after.GetString(kSettingsSection, "dropme", "*none*", 0) == "*none*",
          "the section's other keys go", text);
    bool sameSection = IniFile::FromText("[general]\nx=1\n").GetString(section, "x", "*", 0) == "1";
    if (!sameSection) {
        Check(after.GetString(section, key, "*none*", 0) == otherBefore,
              "other sections stay as they were", text);
    }
}

// Lines that could name the log file switch, so that no reading opens a log file.
std::string WithoutLogFileLines(std::string_view text) {
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end + 1 - at);
        bool names = false;
        for (size_t i = 0; i + 7 <= line.size() && !names; ++i) {
            names = pexom::fuzz::HasPrefixNoCase(line.substr(i), "logfile");
        }
        if (!names) {
            kept += line;
        }
        at = end + 1;
    }
    return kept;
}

// Every key of the section read, written back and read again gives the same settings.
void CheckSettingsSection(std::string_view text) {
    std::string safe = WithoutLogFileLines(text);
    ResetSettings();
    g_settings.m_iniPath = pexom::fuzz::ScratchFile();
    ReadSettingsKeys(IniFile::FromText(safe));
    Check(!g_settings.m_logFile, "no log file is asked for", safe);
    std::string written = ComposeSettingsSection(g_settings);
    ResetSettings();
    g_settings.m_iniPath = pexom::fuzz::ScratchFile();
    ReadSettingsKeys(IniFile::FromText("[" + std::string(kSettingsSection) + "]\r\n" + written));
    Check(ComposeSettingsSection(g_settings) == written, "written settings read back the same",
          written);
    ResetSettings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t choice = input.Byte();
    std::string_view section = input.Field(40);
    std::string_view key = input.Field(40);
    std::string_view text = input.Rest();

    CheckAccessRule(text.substr(0, 64));
    CheckAccessRule(key);
    CheckChargeList(text.substr(0, 200));
    ReadBoolKey(IniFile::FromText(std::string(text)), key, "false");
    if ((choice & 1) != 0) {
        CheckIni(text, section, key, choice >> 2);
    }
    if ((choice & 2) != 0) {
        CheckSettingsSection(text);
    }
    return 0;
}
