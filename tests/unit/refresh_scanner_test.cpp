// SPDX-License-Identifier: MIT
#include "filter/refresh_scanner.h"

#include <gtest/gtest.h>

#include "scripted_asker.h"

namespace pexom {

namespace {

struct RefreshCase {
    const char* name;
    std::string text;
    std::string expected;
};

class RefreshRewrite : public testing::TestWithParam<RefreshCase> {};

TEST_P(RefreshRewrite, TurnsARefreshWithUrlIntoNofresh) {
    ScanFlags flags;
    flags.m_scanRefresh = true;
    std::string out =
        Scanned(GetParam().text, [&](std::span<char> text) { ScanRefresh(text, flags, nullptr); });
    EXPECT_EQ(out, GetParam().expected);
    EXPECT_EQ(flags.m_refreshDisabled, out != GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshRewrite,
    testing::Values(
        RefreshCase{"LowerCase", "<meta http-equiv=\"refresh\" content=\"0;url=/x\">",
                    "<meta http-equiv=\"nofresh\" content=\"0;url=/x\">"},
        RefreshCase{"UpperCase", "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"5; URL=/x\">",
                    "<META HTTP-EQUIV=\"nofresh\" CONTENT=\"5; URL=/x\">"},
        RefreshCase{"BlanksBeforeTheName", "< \tmeta http-equiv=refresh content=\"0;url=/\">",
                    "< \tmeta http-equiv=nofresh content=\"0;url=/\">"},
        RefreshCase{"NoUrl", "<meta http-equiv=\"refresh\" content=\"5\">",
                    "<meta http-equiv=\"refresh\" content=\"5\">"},
        RefreshCase{"RefreshBeforeHttpEquiv",
                    "<meta name=refresh content=\"0;url=/\" http-equiv=x>",
                    "<meta name=refresh content=\"0;url=/\" http-equiv=x>"},
        RefreshCase{"NotAMetaTag", "<a http-equiv=refresh href=\"url\">",
                    "<a http-equiv=refresh href=\"url\">"},
        RefreshCase{"TagNotClosed", "<meta http-equiv=refresh content=\"0;url=/\"",
                    "<meta http-equiv=refresh content=\"0;url=/\""},
        RefreshCase{"TwoTags",
                    "<p><meta http-equiv=refresh content=\"0,url=/a\"><meta http-equiv=refresh "
                    "content=\"0,url=/b\">",
                    "<p><meta http-equiv=nofresh content=\"0,url=/a\"><meta http-equiv=nofresh "
                    "content=\"0,url=/b\">"},
        // The lead byte 0x83 takes the "R" as its trail byte: no "refresh" in the tag.
        RefreshCase{"ShiftJisPairKeepsItsCase",
                    "<meta http-equiv=\"\x83Refresh\" content=\"0;url=/\">",
                    "<meta http-equiv=\"\x83Refresh\" content=\"0;url=/\">"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(RefreshScanner, EnableEndsTheRefreshCheckOfTheResponse) {
    ScanFlags flags;
    flags.m_scanRefresh = true;
    ScriptedAsker asker;
    asker.disable = {false};
    std::string text =
        "<meta http-equiv=refresh content=\"0,url=/a\"><meta http-equiv=refresh url>";
    EXPECT_EQ(Scanned(text, [&](std::span<char> t) { ScanRefresh(t, flags, &asker); }), text);
    ASSERT_EQ(asker.questions.size(), 1u);
    EXPECT_EQ(asker.questions[0].message, kRefreshMessage);
    EXPECT_FALSE(flags.m_scanRefresh);
}

}  // namespace

}  // namespace pexom
