// SPDX-License-Identifier: MIT
#include "filter/host_rules.h"

#include <gtest/gtest.h>

#include "scripted_asker.h"

namespace pexom {

namespace {

struct HostCase {
    const char* name;
    const char* host;
    HostRuleFlags expected;
};

class HostRuleChoice : public testing::TestWithParam<HostCase> {};

TEST_P(HostRuleChoice, FollowsTheHostWords) {
    HostRuleFlags flags = HostRulesFor(GetParam().host);
    const HostRuleFlags& expected = GetParam().expected;
    EXPECT_EQ(flags.m_showPopup, expected.m_showPopup);
    EXPECT_EQ(flags.m_frames, expected.m_frames);
    EXPECT_EQ(flags.m_openPrefix, expected.m_openPrefix);
    EXPECT_EQ(flags.m_popupFunction, expected.m_popupFunction);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRuleChoice,
    testing::Values(HostCase{"ShowPopup", "members.tripod.com", {true, true, false, false}},
                    HostCase{"Frames", "www.geocities.com", {false, true, false, false}},
                    HostCase{
                        "FramesByTheHostStart", "members.example.net", {false, true, false, false}},
                    HostCase{"StartWordInside", "www.members.example.net", {}},
                    HostCase{"OpenPrefix", "www.fortunecity.com", {false, false, true, false}},
                    HostCase{"PopupFunction", "www.angelfire.com", {false, false, false, true}},
                    HostCase{"CaseCounts", "www.Tripod.com", {}},
                    HostCase{"Other", "www.example.com", {}}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct RewriteCase {
    const char* name;
    HostRuleFlags flags;
    std::string text;
    std::string expected;
};

class HostRuleRewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(HostRuleRewrite, RewritesTheFirstOccurrenceInPlace) {
    const RewriteCase& c = GetParam();
    std::string out = Scanned(c.text, [&](std::span<char> text) { ApplyHostRules(text, c.flags); });
    EXPECT_EQ(out, c.expected);
}

constexpr HostRuleFlags kA{true, false, false, false};
constexpr HostRuleFlags kB{false, true, false, false};
constexpr HostRuleFlags kC{false, false, true, false};
constexpr HostRuleFlags kD{false, false, false, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRuleRewrite,
    testing::Values(
        RewriteCase{"ShowPopupFirstOnly", kA, "TripodShowPopup();TripodShowPopup();",
                    "//////ShowPopup();TripodShowPopup();"},
        RewriteCase{"ShowPopupNeedsItsFlag", kB, "TripodShowPopup();", "TripodShowPopup();"},
        RewriteCase{"FramePair", kB, "<IFRAME src=x></IFRAME>", "<!--AME src=x></IFRA-->"},
        RewriteCase{"FrameWithoutItsEnd", kB, "<IFRAME src=x>", "<IFRAME src=x>"},
        RewriteCase{"DocumentWrite", kB, "document.write(a);document.write(b)",
                    "//cument.write(a);document.write(b)"},
        RewriteCase{"RelativeImage", kB, "<IMG src=\"/b.gif\" width=1>",
                    "<!-- src=\"/b.gif\" width-->"},
        RewriteCase{"AbsoluteImage", kB, "<IMG src=\"http://visit.geocities.com/c.gif\">",
                    "<!-- src=\"http://visit.geocities.com/c.gi-->"},
        RewriteCase{"RelativeImageFirst", kB,
                    "<IMG src=\"http://visit.geocities.com/c\"><IMG src=\"/d\">",
                    "<IMG src=\"http://visit.geocities.com/c\"><!-- src=\"/-->"},
        RewriteCase{"ImageWithoutEnd", kB, "<IMG src=\"/b.gif\"", "<IMG src=\"/b.gif\""},
        RewriteCase{"OpenPrefix", kC, "window.open(\"http://ad.fortunecity.com/x\");",
                    "1; //w.0pen(\"http://ad.fortunecity.com/x\");"},
        RewriteCase{"SecondOpenPrefix", kC, "window.open(\"http://www.fortunecity.com/popup/x\");",
                    "1; //w.0pen(\"http://www.fortunecity.com/popup/x\");"},
        RewriteCase{"FirstOpenPrefixWins", kC,
                    "window.open(\"http://www.fortunecity.com/popup/x\");"
                    "window.open(\"http://ad.fortunecity.com/y\");",
                    "window.open(\"http://www.fortunecity.com/popup/x\");"
                    "1; //w.0pen(\"http://ad.fortunecity.com/y\");"},
        RewriteCase{"PopupFunction", kD, "function popup(u){}", "//////// popup(u){}"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

}  // namespace pexom
