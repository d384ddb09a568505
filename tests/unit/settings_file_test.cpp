// SPDX-License-Identifier: MIT
#include "config/settings_file.h"
#include "text/numbers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/files.h"
#include "recording_desktop.h"
#include "report/log.h"
#include "temp_dir.h"

namespace pexom {

namespace {

bool Contains(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

constexpr std::string_view kDefaultSection =
    "port=8080\r\nvia-ppp=false\r\nvia-proxy=false\r\nrelayproxyserver=*\r\n"
    "relayproxyport=8080\r\naccess_control=localhost\r\nlogfile=false\r\ntasktray=false\r\n"
    "detect_activex=false\r\ndetect_winopen=false\r\ndetect_refreshurl=false\r\n"
    "check_each_scripts=false\r\nprohibit_ads=false\r\nfixer=false\r\ninspect_https=false\r\n";

// ---------------------------------------------------------------------------------------------
// Small rules

struct LogPathCase {
    const char* name;
    std::string_view settings;
    std::string_view log;
};

void PrintTo(const LogPathCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.settings);
}

class LogPathTest : public ::testing::TestWithParam<LogPathCase> {};

TEST_P(LogPathTest, ReplacesEverythingAfterTheFirstDotOfTheFileName) {
    EXPECT_EQ(LogFilePathFromSettingsPath(GetParam().settings), GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LogPathTest,
    ::testing::Values(LogPathCase{"ConfigFolder", "/home/u/.config/pexom/pexom.ini",
                                  "/home/u/.config/pexom/pexom.log"},
                      LogPathCase{"FirstDotOfTheName", "/a/my.conf.ini", "/a/my.log"},
                      LogPathCase{"NoDot", "/cfg/settings", "/cfg/settings.log"},
                      LogPathCase{"DotInTheFolderOnly", "/etc.d/settings", "/etc.d/settings.log"},
                      LogPathCase{"UpperCaseExtension", "/Tools/PEXOM.INI", "/Tools/PEXOM.log"},
                      LogPathCase{"BareName", "pexom.ini", "pexom.log"},
                      LogPathCase{"DotFirst", "/a/.pexomrc", "/a/.log"},
                      LogPathCase{"DotLast", "/a/name.", "/a/name.log"}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct PortTextCase {
    const char* name;
    std::string_view text;
    bool expected;
};

void PrintTo(const PortTextCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.text);
}

class PortTextTest : public ::testing::TestWithParam<PortTextCase> {};

TEST_P(PortTextTest, DigitsThenAnEndTabBlankOrSlash) {
    EXPECT_EQ(IsPortText(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PortTextTest,
    ::testing::Values(
        PortTextCase{"Empty", "", false}, PortTextCase{"Digits", "8080", true},
        PortTextCase{"Zero", "0", true}, PortTextCase{"SlashEnds", "808/", true},
        PortTextCase{"BlankEnds", "80 x", true}, PortTextCase{"TabEnds", "80\tx", true},
        PortTextCase{"LetterAfter", "8080x", false}, PortTextCase{"LetterBefore", "x8080", false},
        PortTextCase{"BlankBefore", " 8080", false}, PortTextCase{"Minus", "-80", false},
        PortTextCase{"Plus", "+80", false}, PortTextCase{"ColonAfter", "80:", false}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct ChargeListCase {
    const char* name;
    std::string_view text;
    size_t capacity;
    std::vector<int> stored;
};

void PrintTo(const ChargeListCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.text);
}

class ChargeListTest : public ::testing::TestWithParam<ChargeListCase> {};

TEST_P(ChargeListTest, StoresTheLeadingNumbers) {
    const ChargeListCase& c = GetParam();
    std::array<int, 16> entries;
    entries.fill(-1);
    size_t count = ParsePppChargeList(c.text, std::span<int>(entries).first(c.capacity));
    ASSERT_EQ(count, c.stored.size()) << c.text;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i], i < count ? c.stored[i] : -1) << c.text << " entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ChargeListTest,
    ::testing::Values(ChargeListCase{"CommaAndSemicolon", "100, 200;300", 12, {100, 200, 300}},
                      ChargeListCase{"Blanks", "100 200 300", 12, {100, 200, 300}},
                      ChargeListCase{"TabsAndBlanks", " \t100\t,\t200", 12, {100, 200}},
                      ChargeListCase{"NegativeEnds", "100,-5", 12, {100}},
                      ChargeListCase{"EmptyEntriesSkipped", "400,,400", 12, {400, 400}},
                      ChargeListCase{"RunsOfSeparators", "1;;,;2", 12, {1, 2}},
                      ChargeListCase{"Empty", "", 12, {}},
                      ChargeListCase{"LetterFirst", "x1", 12, {}},
                      ChargeListCase{"PlusSign", "+5", 12, {}},
                      ChargeListCase{"LeadingZeros", "007", 12, {7}},
                      ChargeListCase{"LettersEndTheList", "12abc,13", 12, {12}},
                      ChargeListCase{"BeyondTwelve",
                                     "1,2,3,4,5,6,7,8,9,10,11,12,13",
                                     12,
                                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                      ChargeListCase{"BeyondTheCapacity", "1,2,3", 2, {1, 2}},
                      ChargeListCase{"LargestInt", "2147483647", 12, {2147483647}},
                      ChargeListCase{"BeyondIntEnds", "5,2147483648,6", 12, {5}},
                      ChargeListCase{"HugeNumber", "99999999999999999999999", 12, {}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// ---------------------------------------------------------------------------------------------
// Reading the keys

class SettingsKeysTest : public ::testing::Test {
  protected:
    void Load(const std::string& body) {
        ReadSettingsKeys(IniFile::FromText("[general]\r\n" + body));
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : m_desktop.boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }

    RecordingDesktop m_desktop;
};

TEST_F(SettingsKeysTest, FileWithoutKeysGivesTheDefaults) {
    g_runtimeModes.m_upstreamChoice = 3;
    Load("");
    const Settings& s = g_settings;
    EXPECT_EQ(m_desktop.lines,
              (std::vector<std::string>{"Port is not specified, default value will be used.",
                                        "Server port: 8080", "Dial-up connection is not checked.",
                                        "Access allowed: localhost"}));
    EXPECT_TRUE(m_desktop.boxes.empty());
    EXPECT_EQ(s.m_port, 8080);
    EXPECT_EQ(s.m_relayProxyPort, 8080);
    EXPECT_EQ(s.m_relayProxyServer, "");
    EXPECT_EQ(g_runtimeModes.m_upstreamChoice.load(), -1);
    EXPECT_EQ(s.m_accessRule.m_mode, AccessMode::Localhost);
    for (bool flag : {s.m_logFile, s.m_viaPpp, s.m_viaProxy, s.m_detectActiveX, s.m_detectWinOpen,
                      s.m_detectRefreshUrl, s.m_checkEachScripts, s.m_prohibitAds, s.m_taskTray,
                      s.m_watchPpp, s.m_fixer, s.m_inspectHttps}) {
        EXPECT_FALSE(flag);
    }
    EXPECT_EQ(s.m_pppCharge, DefaultPppCharges());
    EXPECT_FALSE(Log::IsFileOpen());
}

TEST_F(SettingsKeysTest, ReadingAgainStartsFromTheDefaults) {
    Load(
        "port=3128\r\nvia-proxy=true\r\nrelayproxyserver=p\r\nrelayproxyport=81\r\n"
        "access_control=open\r\nppp_charge_am=1\r\n");
    Load("");
    EXPECT_EQ(g_settings.m_port, 8080);
    EXPECT_EQ(g_settings.m_relayProxyPort, 8080);
    EXPECT_FALSE(g_settings.m_viaProxy);
    EXPECT_EQ(g_runtimeModes.m_upstreamChoice.load(), -1);
    EXPECT_EQ(g_settings.m_accessRule.m_mode, AccessMode::Localhost);
    EXPECT_EQ(g_settings.m_pppCharge, DefaultPppCharges());
}

struct PortCase {
    const char* name;
    std::string_view value;
    int expected;
    bool invalid;
};

void PrintTo(const PortCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.value);
}

class PortKeyTest : public SettingsKeysTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortKeyTest, ValidatesTheServerPort) {
    const PortCase& c = GetParam();
    Load("port=" + std::string(c.value) + "\r\n");
    EXPECT_EQ(g_settings.m_port, c.expected);
    EXPECT_TRUE(Contains(m_desktop.lines, "Server port: " + std::to_string(c.expected)));
    EXPECT_FALSE(Contains(m_desktop.lines, "Port is not specified, default value will be used."));
    if (c.invalid) {
        EXPECT_EQ(BoxTexts(),
                  std::vector<std::string>{"Port setting is invalid, default port will be used."});
        EXPECT_TRUE(Contains(m_desktop.lines,
                             "ERROR: Port setting is invalid, default port will be used."));
    } else {
        EXPECT_TRUE(m_desktop.boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, PortKeyTest,
    ::testing::Values(
        PortCase{"AboveTheRange", "65531", 8080, true}, PortCase{"BelowTheRange", "79", 8080, true},
        PortCase{"Highest", "65530", 65530, false}, PortCase{"Lowest", "80", 80, false},
        PortCase{"LeadingZero", "080", 80, false}, PortCase{"SixDigits", "123456", 8080, true},
        PortCase{"FiveDigitsTooLarge", "99999", 8080, true},
        PortCase{"SlashAndMore", "8080/x", 8080, true}, PortCase{"SlashEnds", "808/", 808, false},
        PortCase{"BlankEnds", "81 x", 81, false}, PortCase{"Common", "3128", 3128, false},
        PortCase{"Zero", "0", 8080, true}, PortCase{"Empty", "", 8080, true},
        PortCase{"Word", "http", 8080, true}, PortCase{"Negative", "-8080", 8080, true},
        PortCase{"ElevenDigits", "00000000080", 8080, true}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct RelayPortCase {
    const char* name;
    std::optional<std::string_view> value;  // none: key missing
    uint16_t expected;
    std::optional<std::string_view> report;  // the line it adds, if any
};

void PrintTo(const RelayPortCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.value);
}

class RelayPortTest : public SettingsKeysTest,
                      public ::testing::WithParamInterface<RelayPortCase> {};

TEST_P(RelayPortTest, ValidatesTheRelayPortWhenTheRelayIsUsed) {
    const RelayPortCase& c = GetParam();
    std::string body = "via-proxy=true\r\nrelayproxyserver=proxy.example\r\n";
    if (c.value) {
        body += "relayproxyport=" + std::string(*c.value) + "\r\n";
    }
    Load(body);
    EXPECT_EQ(g_settings.m_relayProxyPort, c.expected);
    EXPECT_TRUE(g_settings.m_viaProxy);
    EXPECT_EQ(g_runtimeModes.m_upstreamChoice.load(), 0);
    EXPECT_TRUE(Contains(m_desktop.lines, "Upstream proxy server is used: proxy.example:" +
                                              std::to_string(c.expected)));
    const std::string missing =
        "Upstream proxy server's port is not specified, default value will be used.";
    const std::string invalid =
        "ERROR: Upstream proxy server's port is invalid, default port will be used.";
    EXPECT_EQ(Contains(m_desktop.lines, missing), c.report && *c.report == missing);
    EXPECT_EQ(Contains(m_desktop.lines, invalid), c.report && *c.report == invalid);
    EXPECT_EQ(m_desktop.boxes.size(), c.report && *c.report == invalid ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RelayPortTest,
    ::testing::Values(
        RelayPortCase{"Common", "3128", 3128, std::nullopt},
        RelayPortCase{"Highest", "65530", 65530, std::nullopt},
        RelayPortCase{"Lowest", "80", 80, std::nullopt},
        RelayPortCase{"SlashEnds", "3128/", 3128, std::nullopt},
        RelayPortCase{"Missing", std::nullopt, 8080,
                      "Upstream proxy server's port is not specified, default value will be used."},
        RelayPortCase{"FarAbove", "70000", 8080,
                      "ERROR: Upstream proxy server's port is invalid, default port will be used."},
        RelayPortCase{"JustAbove", "65536", 8080,
                      "ERROR: Upstream proxy server's port is invalid, default port will be used."},
        RelayPortCase{"Below", "79", 8080,
                      "ERROR: Upstream proxy server's port is invalid, default port will be used."},
        RelayPortCase{
            "Empty", "", 8080,
            "ERROR: Upstream proxy server's port is invalid, default port will be used."}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(SettingsKeysTest, RelayPortIsQuietWithoutTheRelay) {
    Load("relayproxyserver=proxy.example\r\nrelayproxyport=70000\r\n");
    EXPECT_EQ(g_settings.m_relayProxyPort, 8080);
    EXPECT_TRUE(m_desktop.boxes.empty());
    Load("relayproxyserver=proxy.example\r\nrelayproxyport=3128\r\n");
    EXPECT_EQ(g_settings.m_relayProxyPort, 3128);
    EXPECT_EQ(g_settings.m_relayProxyServer, "proxy.example");
    EXPECT_EQ(g_runtimeModes.m_upstreamChoice.load(), -1);
    for (const auto& line : m_desktop.lines) {
        EXPECT_FALSE(line.starts_with("Upstream proxy")) << line;
    }
}

struct BadServerCase {
    const char* name;
    std::string_view lines;
};

void PrintTo(const BadServerCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.lines);
}

class BadServerTest : public SettingsKeysTest,
                      public ::testing::WithParamInterface<BadServerCase> {};

// A relay without a usable name turns the relay off; its port is then not reported at all.
TEST_P(BadServerTest, TurnsTheRelayOff) {
    Load("via-proxy=true\r\nrelayproxyport=70000\r\n" + std::string(GetParam().lines));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Upstream proxy's name is invalid!"});
    EXPECT_TRUE(Contains(m_desktop.lines, "ERROR: Upstream proxy's name is invalid!"));
    EXPECT_FALSE(g_settings.m_viaProxy);
    EXPECT_EQ(g_settings.m_relayProxyServer, "");
    EXPECT_EQ(g_runtimeModes.m_upstreamChoice.load(), -1);
    for (const auto& line : m_desktop.lines) {
        EXPECT_FALSE(line.starts_with("Upstream proxy server")) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, BadServerTest,
    ::testing::Values(BadServerCase{"Missing", ""}, BadServerCase{"Empty", "relayproxyserver=\r\n"},
                      BadServerCase{"Star", "relayproxyserver=*\r\n"},
                      BadServerCase{"MinusFirst", "relayproxyserver=-proxy\r\n"},
                      BadServerCase{"DotFirst", "relayproxyserver=.example\r\n"},
                      BadServerCase{"NonAscii", "relayproxyserver=\xc3\xa9t\xc3\xa9\r\n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(SettingsKeysTest, ServerMayStartWithADigitAndIsCutTo2047Characters) {
    Load("relayproxyserver=10.0.0.1\r\n");
    EXPECT_EQ(g_settings.m_relayProxyServer, "10.0.0.1");
    std::string longName = "p" + std::string(3000, 'x');
    Load("relayproxyserver=" + longName + "\r\n");
    EXPECT_EQ(g_settings.m_relayProxyServer, longName.substr(0, 2047));
    EXPECT_TRUE(m_desktop.boxes.empty());
}

struct BoolCase {
    const char* name;
    std::string_view key;
    std::string_view value;
    bool Settings::*member;
    bool expected;
    std::optional<std::string_view> line;  // a line this value must add
};

void PrintTo(const BoolCase& c, std::ostream* out) {
    *out << c.name << ": " << c.key << "=" << c.value;
}

class BoolKeyTest : public SettingsKeysTest, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(BoolKeyTest, AcceptsTrueAndFalseInAnyCase) {
    const BoolCase& c = GetParam();
    Load(std::string(c.key) + "=" + std::string(c.value) + "\r\n");
    EXPECT_EQ(g_settings.*c.member, c.expected);
    bool invalid = c.value != "" && ::strcasecmp(std::string(c.value).c_str(), "true") != 0 &&
                   ::strcasecmp(std::string(c.value).c_str(), "false") != 0;
    if (invalid) {
        std::string message = "Invalid value for the key '" + std::string(c.key) + "'.";
        EXPECT_EQ(BoxTexts(),
                  std::vector<std::string>{message + "\nPlease specify 'true' or 'false'."});
        EXPECT_TRUE(Contains(m_desktop.lines, "ERROR: " + message));
        EXPECT_TRUE(Contains(m_desktop.lines, "Please specify 'true' or 'false'."));
    } else {
        EXPECT_TRUE(m_desktop.boxes.empty());
    }
    if (c.line) {
        EXPECT_TRUE(Contains(m_desktop.lines, *c.line));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BoolKeyTest,
    ::testing::Values(
        BoolCase{"ViaPppUpper", "via-ppp", "TRUE", &Settings::m_viaPpp, true,
                 "Dial-up connection is checked."},
        BoolCase{"ViaPppFalse", "via-ppp", "False", &Settings::m_viaPpp, false,
                 "Dial-up connection is not checked."},
        BoolCase{"ViaPppYes", "via-ppp", "yes", &Settings::m_viaPpp, false, std::nullopt},
        BoolCase{"ActiveX", "detect_activex", "True", &Settings::m_detectActiveX, true,
                 "ActiveX detection is enabled."},
        BoolCase{"WinOpenMixedCase", "detect_winopen", "tRuE", &Settings::m_detectWinOpen, true,
                 "'window.open' detection is enabled."},
        BoolCase{"RefreshUrl", "detect_refreshurl", "true", &Settings::m_detectRefreshUrl, true,
                 "'refresh url=' detection is enabled."},
        BoolCase{"CheckEachScripts", "check_each_scripts", "TRUE", &Settings::m_checkEachScripts,
                 true, std::nullopt},
        BoolCase{"ProhibitAds", "prohibit_ads", "true", &Settings::m_prohibitAds, true,
                 "ADS URLs are rejected."},
        BoolCase{"ProhibitAdsOne", "prohibit_ads", "1", &Settings::m_prohibitAds, false,
                 std::nullopt},
        BoolCase{"TaskTray", "tasktray", "True", &Settings::m_taskTray, true, std::nullopt},
        BoolCase{"WatchPpp", "watch_ppp", "true", &Settings::m_watchPpp, true, std::nullopt},
        BoolCase{"Fixer", "fixer", "TRUE", &Settings::m_fixer, true, "Fixer mode is enabled."},
        BoolCase{"FixerOn", "fixer", "on", &Settings::m_fixer, false, std::nullopt},
        BoolCase{"InspectHttps", "inspect_https", "true", &Settings::m_inspectHttps, true,
                 std::nullopt},
        BoolCase{"ViaProxyTruely", "via-proxy", "truely", &Settings::m_viaProxy, false,
                 std::nullopt}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(ReadBoolKeyTest, BadValueGivesTheDefault) {
    RecordingDesktop desktop;
    IniFile file = IniFile::FromText("[general]\r\na=yes\r\nb=\r\n");
    EXPECT_TRUE(ReadBoolKey(file, "a", "true"));
    EXPECT_FALSE(ReadBoolKey(file, "b", "false"));
    EXPECT_TRUE(ReadBoolKey(file, "missing", "true"));
    EXPECT_FALSE(ReadBoolKey(file, "missing", "false"));
    ASSERT_EQ(desktop.boxes.size(), 2u);
    EXPECT_EQ(desktop.boxes[0].text,
              "Invalid value for the key 'a'.\nPlease specify 'true' or 'false'.");
    EXPECT_EQ(desktop.boxes[1].text,
              "Invalid value for the key 'b'.\nPlease specify 'true' or 'false'.");
}

struct LegacyCase {
    std::string_view name;
    std::string_view body;
    bool activeX, winOpen, refreshUrl;
    int disabledLines;  // how many times "Undesirable scripts are disabled." is logged
};

void PrintTo(const LegacyCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.body);
}

class LegacyKeysTest : public SettingsKeysTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyKeysTest, OlderKeysApplyOnlyWhileTheDetectionsAreOff) {
    const LegacyCase& c = GetParam();
    Load(std::string(c.body));
    EXPECT_EQ(g_settings.m_detectActiveX, c.activeX);
    EXPECT_EQ(g_settings.m_detectWinOpen, c.winOpen);
    EXPECT_EQ(g_settings.m_detectRefreshUrl, c.refreshUrl);
    EXPECT_EQ(std::count(m_desktop.lines.begin(), m_desktop.lines.end(),
                         "Undesirable scripts are disabled."),
              c.disabledLines);
    // An older key is not even read once the newer keys decide: its bad value goes unreported.
    EXPECT_TRUE(m_desktop.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LegacyKeysTest,
    ::testing::Values(
        LegacyCase{"PopupTurnsWindowOpenOn", "detect_winopen=false\r\nprohibit_popup=true\r\n",
                   false, true, false, 1},
        LegacyCase{"PopupNotReadWhenWindowOpenIsOn",
                   "detect_winopen=true\r\nprohibit_popup=yes\r\n", false, true, false, 0},
        LegacyCase{"AvoidScriptsTurnsTwoOn", "avoid_scripts=TRUE\r\n", true, true, false, 1},
        LegacyCase{"AvoidScriptsFalse", "avoid_scripts=false\r\n", false, false, false, 0},
        LegacyCase{"AvoidScriptsIgnoredAfterActiveX",
                   "detect_activex=true\r\navoid_scripts=yes\r\n", true, false, false, 0},
        LegacyCase{"AvoidScriptsIgnoredAfterRefresh",
                   "detect_refreshurl=true\r\navoid_scripts=yes\r\n", false, false, true, 0},
        LegacyCase{"AvoidScriptsIgnoredAfterPopup", "prohibit_popup=true\r\navoid_scripts=yes\r\n",
                   false, true, false, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct ChargeCase {
    std::string_view name;
    std::string_view body;
    std::vector<int> am;  // the first morning hours; the rest stay 400
    std::vector<int> pm;  // the first afternoon hours; the rest stay 400
};

void PrintTo(const ChargeCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.body);
}

class ChargeKeysTest : public SettingsKeysTest, public ::testing::WithParamInterface<ChargeCase> {};

TEST_P(ChargeKeysTest, FillsTheHoursTheListsReach) {
    const ChargeCase& c = GetParam();
    g_settings.m_pppCharge.fill(-1);
    Load(std::string(c.body));
    std::array<int, kPppChargeHours> expected = DefaultPppCharges();
    std::copy(c.am.begin(), c.am.end(), expected.begin());
    std::copy(c.pm.begin(), c.pm.end(), expected.begin() + 12);
    EXPECT_EQ(g_settings.m_pppCharge, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ChargeKeysTest,
    ::testing::Values(ChargeCase{"FiveMorningTwelveAfternoon",
                                 "ppp_charge_am=10,11,12,13,14\r\n"
                                 "ppp_charge_pm=20,21,22,23,24,25,26,27,28,29,30,31\r\n",
                                 {10, 11, 12, 13, 14},
                                 {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
                      ChargeCase{"ThirteenthMorningValueIgnored",
                                 "ppp_charge_am=1 2 3 4 5 6 7 8 9 10 11 12 13\r\n",
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                 {}},
                      ChargeCase{"NegativeEndsTheList", "ppp_charge_pm=100,-5,7\r\n", {}, {100}},
                      ChargeCase{"EmptyValue", "ppp_charge_am=\r\n", {}, {}},
                      ChargeCase{
                          "TooLargeIsNotWrapped", "ppp_charge_am=5;4294967696\r\n", {5}, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct AccessCase {
    const char* name;
    std::string_view value;
    std::string_view logged;
    bool box;
};

void PrintTo(const AccessCase& c, std::ostream* out) {
    *out << c.name << ": " << c.value;
}

class AccessKeyTest : public SettingsKeysTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessKeyTest, ParsesTheRuleAndLogsIt) {
    const AccessCase& c = GetParam();
    Load("access_control=" + std::string(c.value) + "\r\n");
    EXPECT_TRUE(Contains(m_desktop.lines, "Access allowed: " + std::string(c.logged)));
    if (c.box) {
        ASSERT_EQ(m_desktop.boxes.size(), 1u);
        EXPECT_EQ(m_desktop.boxes[0].text, "The access control address\n'" + std::string(c.value) +
                                               "'\nis not recognised; the setting is not used.");
        EXPECT_EQ(m_desktop.boxes[0].icon, BoxIcon::Warning);
        EXPECT_EQ(g_settings.m_accessRule.m_mode, AccessMode::Localhost);
    } else {
        EXPECT_TRUE(m_desktop.boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AccessKeyTest,
    ::testing::Values(AccessCase{"Localhost", "localhost", "localhost", false},
                      AccessCase{"Open", "open", "open", false},
                      AccessCase{"Network", "192.168.1.0/24", "192.168.1.0/24", false},
                      AccessCase{"Ipv6Network", "FD00::/8", "fd00::/8", false},
                      AccessCase{"Bogus", "bogus", "localhost", true},
                      AccessCase{"Ipv6PrefixTooLong", "fd00::/129", "localhost", true},
                      AccessCase{"Ipv6InBrackets", "[2001:db8::]/32", "localhost", true}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(SettingsKeysTest, LogFileOpensBeforeTheRestIsRead) {
    TempDir folder;
    ASSERT_FALSE(folder.Path().empty());
    g_settings.m_iniPath = folder.Path() + "/pexom.ini";
    Load("logfile=TRUE\r\nport=79\r\n");
    EXPECT_TRUE(g_settings.m_logFile);
    ASSERT_TRUE(Log::IsFileOpen());
    Log::CloseFile();
    std::string content = ReadWholeFile(folder.Path() + "/pexom.log").value_or("");
    EXPECT_TRUE(content.starts_with("\npexom ")) << content;
    EXPECT_NE(content.find("\nERROR: Port setting is invalid, default port will be used.\n"),
              std::string::npos)
        << content;
}

// ---------------------------------------------------------------------------------------------
// Writing the file

TEST(ComposeSettingsTest, DefaultsGiveTheFourteenKeys) {
    EXPECT_EQ(ComposeSettingsSection(Settings{}), kDefaultSection);
}

TEST(ComposeSettingsTest, EverySettingAndTheSetCacheFolders) {
    Settings s;
    s.m_port = 3128;
    s.m_viaPpp = s.m_viaProxy = s.m_logFile = s.m_taskTray = true;
    s.m_detectActiveX = s.m_detectWinOpen = s.m_detectRefreshUrl = true;
    s.m_checkEachScripts = s.m_prohibitAds = s.m_fixer = s.m_watchPpp = s.m_inspectHttps = true;
    s.m_relayProxyServer = "Proxy.Example";
    s.m_relayProxyPort = 65530;
    s.m_accessRule = *ParseAccessRule("10.1.0.0/16");
    s.m_pppCharge.fill(7);
    s.m_cacheDir[0] = "/var/Cache/";
    s.m_cacheDir[4] = "/srv/c4/";
    EXPECT_EQ(ComposeSettingsSection(s),
              "port=3128\r\nvia-ppp=true\r\nvia-proxy=true\r\nrelayproxyserver=Proxy.Example\r\n"
              "relayproxyport=65530\r\naccess_control=10.1.0.0/16\r\nlogfile=true\r\n"
              "tasktray=true\r\ndetect_activex=true\r\ndetect_winopen=true\r\n"
              "detect_refreshurl=true\r\ncheck_each_scripts=true\r\nprohibit_ads=true\r\n"
              "fixer=true\r\ninspect_https=true\r\ncachedir=/var/Cache/\r\ncachedir4=/srv/c4/\r\n");
}

TEST(ComposeSettingsTest, UnusableRelayServerIsWrittenAsMissing) {
    for (std::string server : {"", "-x", "*", "[::g]", ":1"}) {
        Settings s;
        s.m_relayProxyServer = server;
        EXPECT_NE(ComposeSettingsSection(s).find("\r\nrelayproxyserver=*\r\n"), std::string::npos)
            << server;
    }
    // An IPv6 address is a usable relay server, bare or in brackets.
    for (std::string server : {"::1", "[::1]", "fd00::2"}) {
        Settings s;
        s.m_relayProxyServer = server;
        EXPECT_NE(ComposeSettingsSection(s).find("\r\nrelayproxyserver=" + server + "\r\n"),
                  std::string::npos)
            << server;
    }
}

class SaveSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Path().empty());
        m_path = m_folder.Path() + "/pexom.ini";
        g_settings.m_iniPath = m_path;
    }
    std::string Content() const { return ReadWholeFile(m_path).value_or("<unreadable>"); }

    RecordingDesktop m_desktop;
    TempDir m_folder;
    std::string m_path;
};

TEST_F(SaveSettingsTest, JustCreatedFileGetsEveryKey) {
    ASSERT_TRUE(CreateEmptyFile(m_path));
    g_settings.m_dirty = true;
    ReadSettingsKeys(IniFile::Load(m_path));
    SaveSettings();
    EXPECT_EQ(Content(), "[general]\r\n" + std::string(kDefaultSection));
}

TEST_F(SaveSettingsTest, KeepsHandEditedKeysAndOtherSectionsAndReadsBack) {
    ASSERT_TRUE(ReplaceFileContent(
        m_path,
        "; my settings\r\n[lists]\r\nx=1\r\n[general]\r\nport=1\r\nwatch_ppp=true\r\n"
        "prohibit_popup=true\r\nppp_charge_am=100,200\r\navoid_scripts=true\r\n"
        "ppp_charge_pm=300\r\n[other]\r\nport=2\r\n"));
    // prohibit_popup turns window.open detection on, so avoid_scripts is never applied.
    ReadSettingsKeys(IniFile::Load(m_path));
    g_settings.m_port = 3128;
    g_settings.m_cacheDir[1] = m_folder.Path() + "/c1/";
    g_settings.m_dirty = true;
    SaveSettings();
    std::string expected =
        "; my settings\r\n[lists]\r\nx=1\r\n[general]\r\nport=3128\r\nvia-ppp=false\r\n"
        "via-proxy=false\r\nrelayproxyserver=*\r\nrelayproxyport=8080\r\n"
        "access_control=localhost\r\nlogfile=false\r\ntasktray=false\r\n"
        "detect_activex=false\r\ndetect_winopen=true\r\ndetect_refreshurl=false\r\n"
        "check_each_scripts=false\r\nprohibit_ads=false\r\nfixer=false\r\ninspect_https="
        "false\r\ncachedir1=" +
        m_folder.Path() +
        "/c1/\r\nwatch_ppp=true\r\nppp_charge_am=100,200\r\nppp_charge_pm=300\r\n"
        "[other]\r\nport=2\r\n";
    EXPECT_EQ(Content(), expected);

    SaveSettings();
    EXPECT_EQ(Content(), expected);

    ReadSettingsKeys(IniFile::Load(m_path));
    EXPECT_EQ(g_settings.m_port, 3128);
    EXPECT_TRUE(g_settings.m_watchPpp);
    EXPECT_EQ(g_settings.m_pppCharge[0], 100);
    EXPECT_EQ(g_settings.m_pppCharge[1], 200);
    EXPECT_EQ(g_settings.m_pppCharge[2], 400);
    EXPECT_EQ(g_settings.m_pppCharge[12], 300);
}

TEST_F(SaveSettingsTest, CleanSettingsLeaveTheFileAlone) {
    const std::string before = "[general]\r\nport=1\r\nprohibit_popup=true\r\n";
    ASSERT_TRUE(ReplaceFileContent(m_path, before));
    g_settings.m_port = 3128;
    SaveSettings();
    EXPECT_EQ(Content(), before);
}

TEST_F(SaveSettingsTest, NoPathWritesNothing) {
    g_settings.m_iniPath.clear();
    g_settings.m_dirty = true;
    SaveSettings();
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.Path()));
}

// ---------------------------------------------------------------------------------------------
// The hold

class HoldTest : public SaveSettingsTest {
  protected:
    bool OtherHolderGetsIn() {
        FileHold other;
        return !other.Acquire(m_path, FileHold::Mode::ReadShared).Failed();
    }
};

TEST_F(HoldTest, KeepsOtherHoldersOutUntilReleased) {
    ASSERT_TRUE(CreateEmptyFile(m_path));
    ASSERT_TRUE(HoldSettingsFile());
    EXPECT_FALSE(OtherHolderGetsIn());
    FileHold writer;
    EXPECT_TRUE(writer.Acquire(m_path, FileHold::Mode::WriteAppendExclusive).Failed());
    ReleaseSettingsFile();
    EXPECT_TRUE(OtherHolderGetsIn());
}

TEST_F(HoldTest, HoldingAgainReplacesTheHold) {
    ASSERT_TRUE(CreateEmptyFile(m_path));
    ASSERT_TRUE(HoldSettingsFile());
    EXPECT_TRUE(HoldSettingsFile());
    EXPECT_FALSE(OtherHolderGetsIn());
}

TEST_F(HoldTest, SecondCopyCannotHold) {
    ASSERT_TRUE(CreateEmptyFile(m_path));
    FileHold firstCopy;
    ASSERT_FALSE(firstCopy.Acquire(m_path, FileHold::Mode::ReadShared).Failed());
    EXPECT_FALSE(HoldSettingsFile());
}

TEST_F(HoldTest, MissingFileCannotBeHeld) {
    EXPECT_FALSE(HoldSettingsFile());
    EXPECT_FALSE(PathExists(m_path));  // proving the file must not create it
}

TEST_F(HoldTest, ReadOnlyFileCannotBeHeld) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any file";
    }
    ASSERT_TRUE(CreateEmptyFile(m_path));
    ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
    EXPECT_FALSE(HoldSettingsFile());
}

TEST_F(HoldTest, SavingReleasesTheHold) {
    ASSERT_TRUE(CreateEmptyFile(m_path));
    ASSERT_TRUE(HoldSettingsFile());
    SaveSettings();
    EXPECT_TRUE(OtherHolderGetsIn());
}

TEST_F(HoldTest, TaskTrayIsReadBetweenHolds) {
    ASSERT_TRUE(ReplaceFileContent(m_path, "[general]\r\ntasktray=TRUE\r\n"));
    ASSERT_TRUE(HoldSettingsFile());
    LoadTaskTraySetting();
    EXPECT_TRUE(g_settings.m_taskTray);
    EXPECT_FALSE(OtherHolderGetsIn());
}

}  // namespace

}  // namespace pexom
