// SPDX-License-Identifier: MIT
#include "filter/script_alerts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config/settings.h"
#include "filter/scan_state.h"
#include "lists/list_files.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "recording_desktop.h"
#include "temp_dir.h"

namespace pexom {

namespace {

struct DecisionCase {
    const char* name;
    std::vector<std::string> filtering;
    std::vector<std::string> nonFiltering;
    const char* host;
    ScriptDecision decision;
    bool scriptsAllowed;
};

class Decision : public testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, LooksUpTheUrlItsStarredHostAndItsDomain) {
    RecordingDesktop desktop;
    for (const std::string& entry : GetParam().filtering) {
        g_lists.m_filtering.Insert(entry);
    }
    for (const std::string& entry : GetParam().nonFiltering) {
        g_lists.m_nonFiltering.Insert(entry);
    }
    ScanFlags flags;
    EXPECT_EQ(LookupScriptDecision(GetParam().host, "/dir/page.html", flags), GetParam().decision);
    EXPECT_EQ(flags.m_scriptsAllowed, GetParam().scriptsAllowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Decision,
    testing::Values(
        DecisionCase{"Nothing", {}, {}, "www.example.com", ScriptDecision::None, false},
        DecisionCase{"Filtering",
                     {"www.example.com/dir/"},
                     {},
                     "www.example.com",
                     ScriptDecision::AlwaysFilter,
                     false},
        DecisionCase{"NonFiltering",
                     {},
                     {"www.example.com/"},
                     "www.example.com",
                     ScriptDecision::NeverFilter,
                     false},
        DecisionCase{"FilteringFirst",
                     {"www.example.com/"},
                     {"www.example.com/"},
                     "www.example.com",
                     ScriptDecision::AlwaysFilter,
                     false},
        DecisionCase{"OtherDirectory",
                     {"www.example.com/other/"},
                     {},
                     "www.example.com",
                     ScriptDecision::None,
                     false},
        DecisionCase{"StarredFirstLabel",
                     {"*.example.com/"},
                     {},
                     "www.example.com",
                     ScriptDecision::AlwaysFilter,
                     false},
        DecisionCase{"StarredNotTwoLabelsDeep",
                     {"*.example.com/"},
                     {},
                     "a.b.example.com",
                     ScriptDecision::None,
                     false},
        DecisionCase{"FilteringDomain",
                     {"*.example.com"},
                     {},
                     "a.b.example.com",
                     ScriptDecision::AlwaysFilter,
                     false},
        DecisionCase{"NonFilteringDomainAllowsScriptsOnly",
                     {},
                     {"*.example.com"},
                     "a.b.example.com",
                     ScriptDecision::None,
                     true},
        DecisionCase{"DomainNotForItsOwnHost",
                     {"*.example.com"},
                     {},
                     "example.com",
                     ScriptDecision::None,
                     false},
        DecisionCase{
            "HostWithoutDot", {"*.localhost"}, {}, "localhost", ScriptDecision::None, false}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(AlertTexts, UrlPrefixAndDetail) {
    EXPECT_EQ(AlertUrlText("www.example.com", "/dir/page.html"),
              "http://www.example.com/dir/page.html");
    EXPECT_EQ(AlertUrlText("h", std::string(2000, 'p')).size(), 1023u);
    EXPECT_EQ(AlertUrlText("www.example.com", "/a", 8080), "http://www.example.com:8080/a");
    EXPECT_EQ(AlertUrlText("www.example.com", "/a", 443, true), "https://www.example.com/a");
    EXPECT_EQ(AlertUrlText("www.example.com", "/a", 8443, true), "https://www.example.com:8443/a");
    EXPECT_EQ(AlertUrlText("www.example.com", "/a", 443), "http://www.example.com:443/a");
    EXPECT_EQ(ProposedPrefix("http://www.example.com/dir/page.html"), "www.example.com/dir/");
    EXPECT_EQ(ProposedPrefix("http://www.example.com/"), "www.example.com/");
    EXPECT_EQ(ProposedPrefix("http://www.example.com:8080/a/b?x=/y"), "www.example.com/a/");
    EXPECT_EQ(ProposedPrefix("https://www.example.com:8443/a/b"), "www.example.com/a/");

    std::string tag = "<OBJECT classid=\"clsid:00000000-1111-2222-3333-444444444444\" width=1>";
    EXPECT_EQ(ActiveXDetail(tag + "<param>"), tag);
    EXPECT_EQ(ActiveXDetail("createInstance(\"x\")"), "createInstance(\"x\")");  // 32 or fewer
    EXPECT_EQ(ActiveXDetail("o.createInstance(\"Some.Long.Name\", 1)\n...>"),
              "o.createInstance(\"Some.Long.Name\", 1)");
    EXPECT_EQ(ActiveXDetail("<OBJECT id=x classid=\"clsid:0-1\"\r\n width=1>"),
              "<OBJECT id=x classid=\"clsid:0-1\"");
    EXPECT_EQ(ActiveXDetail(std::string(400, 'x')).size(), 255u);
}

class Alerts : public testing::Test {
  protected:
    Alerts() { g_settings.m_iniPath = m_dir.File("pexom.ini"); }

    ScanFlags Scanning() {
        ScanFlags flags;
        flags.m_scanActiveX = flags.m_scanWinOpen = flags.m_scanRefresh = true;
        return flags;
    }
    std::optional<std::string> ListFile(const char* name) {
        return ReadWholeFile(m_dir.File(name));
    }

    RecordingDesktop m_desktop;
    TempDir m_dir;
};

TEST_F(Alerts, AskScriptShowsTheJavaScriptAlertAndFreesTheSlot) {
    ScanFlags flags = Scanning();
    ScriptAlerts alerts("www.example.com", "/dir/page.html");
    m_desktop.alertAnswers = {{ScriptAlertButton::Enable, StandingDecision::None, {}}};
    EXPECT_FALSE(alerts.AskScript(kWindowOpenMessage, flags));
    EXPECT_TRUE(alerts.AskScript(kRefreshMessage, flags));
    ASSERT_EQ(m_desktop.alerts.size(), 2u);
    const auto& winOpen = m_desktop.alerts[0];
    EXPECT_EQ(winOpen.dialog, ScriptAlertDialog::JavaScript);
    EXPECT_EQ(winOpen.title, "pexom JavaScript alert");
    EXPECT_EQ(winOpen.url, "http://www.example.com/dir/page.html");
    EXPECT_EQ(winOpen.proposedPrefix, "www.example.com/dir/");
    EXPECT_EQ(winOpen.firstLine, "The page below wants to open a new window (window.open).");
    EXPECT_EQ(winOpen.secondLine, "Disable it?");
    EXPECT_EQ(winOpen.timeoutMs, 30000);
    EXPECT_EQ(m_desktop.alerts[1].firstLine,
              "The page below wants to replace itself with another address (meta refresh).");
    EXPECT_EQ(m_desktop.alerts[1].secondLine, "Disable it?");
    EXPECT_TRUE(TheAlertSlot().IsFree());
}

TEST_F(Alerts, AskActiveXShowsTheActiveXAlertWithItsDetail) {
    ScanFlags flags = Scanning();
    ScriptAlerts alerts("www.example.com", "/a.html");
    EXPECT_TRUE(
        alerts.AskActiveX("<OBJECT id=player classid=\"clsid:0-1\">rest of the page", flags));
    ASSERT_EQ(m_desktop.alerts.size(), 1u);
    EXPECT_EQ(m_desktop.alerts[0].dialog, ScriptAlertDialog::ActiveX);
    EXPECT_EQ(m_desktop.alerts[0].title, "pexom ActiveX alert");
    EXPECT_EQ(m_desktop.alerts[0].detail, "<OBJECT id=player classid=\"clsid:0-1\">");
    EXPECT_EQ(m_desktop.alerts[0].firstLine, "The page below wants to run an ActiveX control.");
    EXPECT_EQ(m_desktop.alerts[0].secondLine, "Disable it?");
    EXPECT_TRUE(TheAlertSlot().IsFree());
}

struct StandingCase {
    const char* name;
    ScriptAlertAnswer answer;
    const char* filtering;     // the file's content; null: no file
    const char* nonFiltering;  // the same
};

class Standing : public Alerts, public testing::WithParamInterface<StandingCase> {};

TEST_P(Standing, ConsistentAnswersAreAppendedToTheirList) {
    ScanFlags flags = Scanning();
    m_desktop.alertAnswers = {GetParam().answer};
    ScriptAlerts("www.example.com", "/dir/page.html").AskScript(kWindowOpenMessage, flags);
    auto expect = [&](const char* name, const char* content) {
        if (content == nullptr) {
            EXPECT_FALSE(ListFile(name).has_value()) << name;
        } else {
            EXPECT_EQ(ListFile(name), content) << name;
        }
    };
    expect("FilteringUrls.lst", GetParam().filtering);
    expect("NonFilteringUrls.lst", GetParam().nonFiltering);
    EXPECT_EQ(g_lists.m_filtering.Size(), GetParam().filtering == nullptr ? 0u : 1u);
    EXPECT_EQ(g_lists.m_nonFiltering.Size(), GetParam().nonFiltering == nullptr ? 0u : 1u);
}

using B = ScriptAlertButton;
using S = StandingDecision;

INSTANTIATE_TEST_SUITE_P(
    Cases, Standing,
    testing::Values(
        StandingCase{"DoNothing", {B::Disable, S::None, "www.example.com/"}, nullptr, nullptr},
        StandingCase{"AlwaysDisable",
                     {B::Disable, S::AlwaysDisable, "www.example.com/"},
                     "www.example.com/\r\n",
                     nullptr},
        StandingCase{"AlwaysEnable",
                     {B::Enable, S::AlwaysEnable, " *.example.com\t"},
                     nullptr,
                     "*.example.com\r\n"},
        StandingCase{"DisableWithAlwaysEnable",
                     {B::Disable, S::AlwaysEnable, "www.example.com/"},
                     nullptr,
                     nullptr},
        StandingCase{"EnableWithAlwaysDisable",
                     {B::Enable, S::AlwaysDisable, "www.example.com/"},
                     nullptr,
                     nullptr},
        StandingCase{"TypedWithSchemeAndPort",
                     {B::Disable, S::AlwaysDisable, "http://WWW.example.com:8080/a/"},
                     "www.example.com/a/\r\n",
                     nullptr},
        StandingCase{"OtherSchemeIsNotRecorded",
                     {B::Enable, S::AlwaysEnable, "ftp://www.example.com/"},
                     nullptr,
                     nullptr},
        StandingCase{"EmptyPrefix", {B::Disable, S::AlwaysDisable, "  "}, nullptr, nullptr},
        StandingCase{
            "PrefixWithLineEnd", {B::Disable, S::AlwaysDisable, "a/\r\nb/"}, nullptr, nullptr}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(Alerts, TheSecondClientWaitsThenFollowsTheDecisionTheFirstRecorded) {
    std::atomic<bool> release{false};
    m_desktop.alertAnswers = {{B::Disable, S::AlwaysDisable, "www.example.com/"}};
    m_desktop.whileAlertOpen = [&](const ScriptAlertRequest&) {
        while (!release) {
            SleepMs(1);
        }
    };
    ScanFlags first = Scanning();
    bool firstDisabled = false;
    std::thread asking([&] {
        firstDisabled =
            ScriptAlerts("www.example.com", "/a.html").AskScript(kWindowOpenMessage, first);
    });
    for (int i = 0; i < 5000 && TheAlertSlot().IsFree(); ++i) {
        SleepMs(1);
    }
    ScanFlags second = Scanning();
    bool secondDisabled = false;
    std::thread waiting([&] {
        secondDisabled = ScriptAlerts("www.example.com", "/b/c.html").AskActiveX("x", second);
    });
    for (int i = 0; i < 5000 && TheAlertSlot().Waiters() == 0; ++i) {
        SleepMs(1);
    }
    EXPECT_EQ(TheAlertSlot().Waiters(), 1);
    release = true;
    asking.join();
    waiting.join();
    EXPECT_TRUE(firstDisabled);
    EXPECT_TRUE(secondDisabled);
    EXPECT_EQ(m_desktop.alerts.size(), 1u);  // the second one was never asked
    EXPECT_TRUE(second.m_activeXDisabled && second.m_winOpenDisabled && second.m_refreshDisabled);
    EXPECT_TRUE(TheAlertSlot().IsFree());
}

TEST_F(Alerts, AWaiterFollowsAnEnableRecordedMeanwhile) {
    AlertSlot slot;
    ASSERT_EQ(slot.WaitAndClaim(), AlertSlot::Claim::AtOnce);
    ScanFlags flags = Scanning();
    bool disabled = true;
    std::thread waiting([&] {
        disabled =
            ScriptAlerts("www.example.com", "/b.html", slot).AskScript(kWindowOpenMessage, flags);
    });
    for (int i = 0; i < 5000 && slot.Waiters() == 0; ++i) {
        SleepMs(1);
    }
    g_lists.m_nonFiltering.Insert("www.example.com/");
    slot.Free();
    waiting.join();
    EXPECT_FALSE(disabled);
    EXPECT_TRUE(flags.m_scriptsAllowed);
    EXPECT_FALSE(flags.m_scanActiveX);
    EXPECT_TRUE(m_desktop.alerts.empty());
}

TEST_F(Alerts, AnotherAlertOpenTooLongMeansDisableWithoutAsking) {
    AlertSlot slot(std::chrono::milliseconds(20));
    ASSERT_EQ(slot.WaitAndClaim(), AlertSlot::Claim::AtOnce);
    ScanFlags flags = Scanning();
    EXPECT_TRUE(ScriptAlerts("www.example.com", "/", slot).AskScript(kWindowOpenMessage, flags));
    EXPECT_TRUE(m_desktop.alerts.empty());
    EXPECT_FALSE(slot.IsFree());  // still the other client's
}

TEST_F(Alerts, AnEnabledPageGoesThroughTheScannerUnchanged) {
    ScanSettings settings{true, true, true, true, false};
    ScanState state(true);
    ASSERT_TRUE(state.ArmScriptScan("www.example.com", "/p.html", false, 2, settings));
    ScriptAlerts alerts("www.example.com", "/p.html");
    m_desktop.alertAnswers = {{B::Enable, S::None, {}}, {B::Disable, S::None, {}}};
    std::string page = "w = window.open(u); x = open(v);\n<o classid=\"clsid:1\">";
    std::string held = page;
    EXPECT_EQ(state.ScanBody(std::span<char>(held.data(), held.size()), true, ClientLogger(2),
                             &alerts, settings),
              page.size());
    // Enable for window.open covers the bare call too; ActiveX is its own question.
    EXPECT_EQ(held, "w = window.open(u); x = open(v);\n<o classid=\"cls1d:1\">");
    ASSERT_EQ(m_desktop.alerts.size(), 2u);
    EXPECT_EQ(m_desktop.alerts[1].dialog, ScriptAlertDialog::ActiveX);
}

}  // namespace

}  // namespace pexom
