// SPDX-License-Identifier: MIT
#include "config/settings_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cache/cache_folders.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "recording_desktop.h"
#include "report/log.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// The keys of a written section, in their order.
std::vector<std::string> KeysOf(const std::string& section) {
    std::vector<std::string> keys;
    size_t start = 0;
    while (start < section.size()) {
        size_t end = section.find("\r\n", start);
        std::string line = section.substr(start, end - start);
        keys.push_back(line.substr(0, line.find('=')));
        start = end == std::string::npos ? section.size() : end + 2;
    }
    return keys;
}

// Every row that has a value of its own, as a file would hold it: the written section, then
// the read-only keys as a hand edit adds them.
std::string FileText(const Settings& settings) {
    std::string text = "[general]\r\n" + ComposeSettingsSection(settings);
    for (const SettingRow& row : SettingsTable()) {
        std::string value = SettingText(row, settings);
        if (row.m_write == SettingWrite::Never && !value.empty()) {
            text.append(row.m_key).append("=").append(value).append("\r\n");
        }
    }
    return text;
}

struct RoundTripCase {
    const char* name;
    bool flags;
    std::function<void(Settings&, const std::string& folder)> fill;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {
  protected:
    void TearDown() override {
        Log::CloseFile();
        ResetSettings();
    }
    RecordingDesktop m_desktop;
    TempDir m_folder;
};

TEST_P(SettingsRoundTripTest, EveryRowReadsBackWhatItWrites) {
    ASSERT_FALSE(m_folder.Path().empty());
    Settings written;
    written.m_iniPath = m_folder.Path() + "/pexom.ini";
    for (const SettingRow& row : SettingsTable()) {
        if (row.m_flag != nullptr) {
            written.*row.m_flag = GetParam().flags;
        }
    }
    GetParam().fill(written, m_folder.Path() + "/");

    ResetSettings();
    g_settings.m_iniPath = written.m_iniPath;
    IniFile file = IniFile::FromText(FileText(written));
    ReadSettingsKeys(file);
    for (int index = 0; index < kCacheFolderCount; ++index) {
        ReadCacheFolder(file, index);
    }
    for (const SettingRow& row : SettingsTable()) {
        EXPECT_EQ(SettingText(row, g_settings), SettingText(row, written)) << row.m_key;
    }
    EXPECT_TRUE(m_desktop.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsRoundTripTest,
    ::testing::Values(RoundTripCase{"EverythingOnAndSet", true,
                                    [](Settings& s, const std::string& folder) {
                                        s.m_port = 3128;
                                        s.m_relayProxyServer = "relay.example";
                                        s.m_relayProxyPort = 8081;
                                        s.m_accessRule = ParseAccessRule("192.168.1.0/24").value();
                                        for (int i = 0; i < kPppChargeHours; ++i) {
                                            s.m_pppCharge[i] = 10 * i + 1;
                                        }
                                        for (std::string& dir : s.m_cacheDir) {
                                            dir = folder;
                                        }
                                    }},
                      RoundTripCase{"EverythingOffOrUnset", false,
                                    [](Settings& s, const std::string& folder) {
                                        s.m_port = 65530;
                                        s.m_relayProxyPort = 1024;
                                        s.m_accessRule = ParseAccessRule("open").value();
                                        s.m_pppCharge[0] = 0;
                                        s.m_pppCharge[23] = 2147483647;
                                        s.m_cacheDir[3] = folder;
                                    }}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(SettingsTableTest, CoversEveryWrittenKeyInItsOrder) {
    Settings settings;
    for (std::string& dir : settings.m_cacheDir) {
        dir = "/set/";
    }
    std::vector<std::string> written;
    std::vector<std::string> readOnly;
    for (const SettingRow& row : SettingsTable()) {
        (row.m_write == SettingWrite::Never ? readOnly : written).emplace_back(row.m_key);
    }
    EXPECT_EQ(KeysOf(ComposeSettingsSection(settings)), written);
    EXPECT_EQ(readOnly, (std::vector<std::string>{"watch_ppp", "ppp_charge_am", "ppp_charge_pm",
                                                  "prohibit_popup", "avoid_scripts"}));
}

TEST(SettingsTableTest, RowsStandInTheirKeysPlaces) {
    for (size_t i = 0; i < SettingsTable().size(); ++i) {
        const SettingRow& row = SettingsTable()[i];
        EXPECT_EQ(static_cast<size_t>(row.m_id), i) << row.m_key;
        EXPECT_EQ(&SettingsRow(row.m_id), &row) << row.m_key;
    }
    for (int index = 0; index < kCacheFolderCount; ++index) {
        EXPECT_EQ(CacheFolderRow(index).m_key, kCacheFolderKeys[index]);
    }
}

TEST(SettingsTableTest, ChargeListDefaultIsTheFreshCharges) {
    Settings fresh;
    for (SettingKey key : {SettingKey::PppChargeAm, SettingKey::PppChargePm}) {
        EXPECT_EQ(SettingsRow(key).m_default, SettingText(SettingsRow(key), fresh));
    }
}

}  // namespace

}  // namespace pexom
