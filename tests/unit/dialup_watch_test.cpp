// SPDX-License-Identifier: MIT
#include "app/dialup_watch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "config/offline_rule.h"
#include "config/settings.h"
#include "platform/dialup_source.h"
#include "recording_desktop.h"
#include "saved_variable.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// ---- The charge line ----

struct Clock {
    int day;  // of January 2024 unless month is given
    int hour;
    int minute;
    int second;
    int month = 1;
};

std::time_t LocalAt(const Clock& clock) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = clock.month - 1;
    local.tm_mday = clock.day;
    local.tm_hour = clock.hour;
    local.tm_min = clock.minute;
    local.tm_sec = clock.second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

struct ChargeCase {
    const char* name;
    Clock start;
    Clock end;
    int baseRate;
    std::vector<std::pair<int, int>> rates;  // hour, rate over the base
    const char* expected;
};

const ChargeCase kChargeCases[] = {
    {"NineSecondsChargeNothing", {15, 10, 0, 0}, {15, 10, 0, 9}, 400, {}, ""},
    {"TenSecondsAreCharged", {15, 10, 0, 0}, {15, 10, 0, 10}, 400, {}, "PPP charge: 1 yen"},
    {"ThreeHoursWithTheirOwnRates",
     {15, 10, 40, 0},
     {15, 12, 10, 0},
     999,
     {{10, 400}, {11, 400}, {12, 300}},
     "PPP charge: 133 + 400 + 50 = 583 yen"},
    {"InsideOneHourHasNoSum", {15, 12, 0, 5}, {15, 12, 30, 5}, 400, {}, "PPP charge: 200 yen"},
    {"AWholeHourIsOneSegment", {15, 10, 0, 0}, {15, 11, 0, 0}, 400, {}, "PPP charge: 400 yen"},
    {"MidnightRollsIntoTheNextDay",
     {15, 23, 30, 0},
     {16, 0, 30, 0},
     999,
     {{23, 300}, {0, 100}},
     "PPP charge: 150 + 50 = 200 yen"},
    {"FreeHourIsStillShown",
     {15, 10, 30, 0},
     {15, 11, 30, 0},
     400,
     {{10, 0}},
     "PPP charge: 0 + 200 = 200 yen"},
};

// Local hours must be the zone's: a half-hour zone catches hours taken from UTC.
class ChargeLine : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void TearDown() override { tzset(); }

    SavedVariable m_savedZone{"TZ"};
};

TEST_P(ChargeLine, FollowsTheLocalHourlyTariff) {
    for (const auto& each : kChargeCases) {
        SCOPED_TRACE(each.name);
        std::array<int, kPppChargeHours> tariff{};
        tariff.fill(each.baseRate);
        for (auto [hour, rate] : each.rates) {
            tariff[static_cast<size_t>(hour)] = rate;
        }
        EXPECT_EQ(PppChargeLine(LocalAt(each.start), LocalAt(each.end), tariff), each.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, ChargeLine, testing::Values("UTC0", "JST-9", "IST-5:30"),
                         [](const auto& tested) {
                             std::string name = tested.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(ChargeLineSummerTime, EveryWallClockHourIsOneSegment) {
    SavedVariable savedZone("TZ");
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    std::array<int, kPppChargeHours> tariff{};
    tariff.fill(400);
    tariff[2] = 800;
    // 02:00 to 03:00 happens twice when summer time ends: each time is one hour at its rate.
    EXPECT_EQ(PppChargeLine(LocalAt({27, 1, 30, 0, 10}), LocalAt({27, 3, 30, 0, 10}), tariff),
              "PPP charge: 200 + 800 + 800 + 200 = 2000 yen");
    // 02:00 to 03:00 never happens when it begins.
    EXPECT_EQ(PppChargeLine(LocalAt({31, 1, 30, 0, 3}), LocalAt({31, 3, 30, 0, 3}), tariff),
              "PPP charge: 200 + 200 = 400 yen");
    tzset();
}

TEST(ChargeLineLimit, AVeryLongConnectionIsShortenedButFullySummed) {
    std::array<int, kPppChargeHours> tariff{};
    tariff.fill(400);
    constexpr int kHours = 1000;
    std::time_t start = LocalAt({1, 0, 0, 0});
    std::string line = PppChargeLine(start, start + kHours * 3600, tariff);
    EXPECT_LE(line.size(), 4096u);
    EXPECT_EQ(line.rfind("PPP charge: 400 + 400 + ", 0), 0u) << line;
    EXPECT_NE(line.find(" + ... = "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" = " + std::to_string(kHours * 400) + " yen")) << line;
}

// ---- The interface folder ----

class DialupSource : public testing::Test {
  protected:
    DialupSource() { setenv(kSysfsNetVariable, m_folder.Path().c_str(), 1); }

    void AddInterface(const std::string& name, const std::string& flags) {
        std::filesystem::create_directory(m_folder.File(name));
        std::ofstream(m_folder.File(name) + "/flags") << flags << "\n";
    }
    void RemoveInterface(const std::string& name) {
        std::filesystem::remove_all(m_folder.File(name));
    }

    SavedVariable m_savedFolder{kSysfsNetVariable};
    TempDir m_folder;
};

TEST_F(DialupSource, CountsDialupInterfacesThatAreUp) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> interfaces;
        int expected;
    };
    const Case cases[] = {
        {"None", {}, 0},
        {"OneUp", {{"ppp0", "0x1091"}}, 1},
        {"OneDown", {{"ppp0", "0x1090"}}, 0},
        {"OtherKindsIgnored", {{"eth0", "0x1003"}, {"lo", "0x9"}, {"wlan0", "0x1003"}}, 0},
        {"TwoUp", {{"ppp0", "0x1091"}, {"ppp1", "0x11"}, {"eth0", "0x1003"}}, 2},
        {"OnlyTheUpOnesCount", {{"ppp0", "0x1091"}, {"ppp1", "0x1090"}, {"ppp2", "0x1"}}, 2},
        {"ThreeUpAreTooMany", {{"ppp0", "0x1091"}, {"ppp1", "0x1091"}, {"ppp2", "0x1091"}}, 0},
        {"UnreadableFlagsCountAsDown", {{"ppp0", ""}, {"ppp1", "garbage"}}, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        for (const auto& [name, flags] : each.interfaces) {
            AddInterface(name, flags);
        }
        EXPECT_EQ(IsDialupConnected(), each.expected);
        for (const auto& [name, flags] : each.interfaces) {
            RemoveInterface(name);
        }
    }
}

TEST_F(DialupSource, AnInterfaceWithoutFlagsIsDown) {
    std::filesystem::create_directory(m_folder.File("ppp0"));
    EXPECT_EQ(IsDialupConnected(), 0);
}

TEST_F(DialupSource, AMissingFolderIsUnreadableAndAnswersNone) {
    EXPECT_TRUE(DialupSourceReadable());
    std::string missing = m_folder.File("missing");
    setenv(kSysfsNetVariable, missing.c_str(), 1);
    EXPECT_FALSE(DialupSourceReadable());
    EXPECT_EQ(IsDialupConnected(), 0);
}

// ---- The watch and the off-line rule ----

class DialupWatchTest : public DialupSource {
  protected:
    std::vector<std::string> TakeLines() { return std::exchange(m_desktop.lines, {}); }

    RecordingDesktop m_desktop;  // also forgets any connection seen by an earlier test
};

TEST_F(DialupWatchTest, LogsAConnectionOnceAndItsEnd) {
    PollDialup();
    EXPECT_TRUE(TakeLines().empty());

    std::time_t before = std::time(nullptr);
    AddInterface("ppp0", "0x1091");
    PollDialup();
    PollDialup();
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"PPP connection detected"});
    EXPECT_GE(g_dialupWatch.m_connectedSince, before);
    EXPECT_LE(g_dialupWatch.m_connectedSince, std::time(nullptr));

    // A second link changes nothing: the watch only tells connected from not.
    AddInterface("ppp1", "0x1091");
    PollDialup();
    EXPECT_TRUE(TakeLines().empty());

    RemoveInterface("ppp0");
    RemoveInterface("ppp1");
    PollDialup();
    PollDialup();
    // Shorter than ten seconds: no charge line.
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"PPP disconnected"});
    EXPECT_EQ(g_dialupWatch.m_connectedSince, 0);
}

TEST_F(DialupWatchTest, TheEndOfALongerConnectionIsChargedFromTheSettings) {
    g_settings.m_pppCharge.fill(0);  // the default tariff would charge a few yen
    AddInterface("ppp0", "0x1091");
    PollDialup();
    TakeLines();
    g_dialupWatch.m_connectedSince -= 60;

    RemoveInterface("ppp0");
    PollDialup();
    auto lines = TakeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "PPP disconnected");
    // An hour may begin during the minute.
    EXPECT_TRUE(lines[1] == "PPP charge: 0 yen" || lines[1] == "PPP charge: 0 + 0 = 0 yen")
        << lines[1];
}

TEST_F(DialupWatchTest, OfflineByModeOrByMissingDialupLink) {
    struct Case {
        const char* name;
        bool offlineMode;
        bool viaPpp;
        bool linkUp;
        bool expected;
    };
    const Case cases[] = {
        {"OnLine", false, false, false, false},
        {"OffLineMode", true, false, true, true},
        {"ViaPppWithoutLink", false, true, false, true},
        {"ViaPppWithLink", false, true, true, false},
        {"OffLineModeWinsOverLink", true, true, true, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        g_runtimeModes.m_offline = each.offlineMode;
        g_settings.m_viaPpp = each.viaPpp;
        if (each.linkUp) {
            AddInterface("ppp0", "0x1091");
        }
        EXPECT_EQ(IsOffline(), each.expected);
        RemoveInterface("ppp0");
    }
}

}  // namespace

}  // namespace pexom
