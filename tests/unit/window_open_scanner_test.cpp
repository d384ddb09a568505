// SPDX-License-Identifier: MIT
#include "filter/window_open_scanner.h"

#include <gtest/gtest.h>

#include "scripted_asker.h"

namespace pexom {

namespace {

struct WindowOpenCase {
    const char* name;
    std::string text;
    std::string expected;
    bool scriptsAllowed = false;
    bool whiteSpaceBefore = false;
};

class WindowOpenRewrite : public testing::TestWithParam<WindowOpenCase> {};

TEST_P(WindowOpenRewrite, NeutralisesInPlaceKeepingTheLength) {
    const WindowOpenCase& c = GetParam();
    ScanFlags flags;
    flags.m_scanWinOpen = true;
    flags.m_scriptsAllowed = c.scriptsAllowed;
    std::string out = Scanned(c.text, [&](std::span<char> text) {
        ScanWindowOpen(text, flags, nullptr, c.whiteSpaceBefore);
    });
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(out.size(), c.text.size());
    EXPECT_EQ(flags.m_winOpenDisabled, out != c.text && c.text.find("moe") == std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowOpenRewrite,
    testing::Values(
        WindowOpenCase{"Call", "w=window.open(u);", "w=1; //w.0pen(u);"},
        WindowOpenCase{"BlanksBeforeParenthesis", "window.open \t(u)", "1; //w.0pen \t(u)"},
        WindowOpenCase{"TwoCalls", "window.open(a);window.open(b)",
                       "1; //w.0pen(a);1; //w.0pen(b)"},
        WindowOpenCase{"Opener", "if(window.opener)x();", "if(window.opener)x();"},
        WindowOpenCase{"NoParenthesisAtTheEnd", "f(window.open", "f(window.open"},
        WindowOpenCase{"VoteWindow", "window.open(\"\",\"vote\",f);",
                       "window.open(\"\",\"vote\",f);"},
        WindowOpenCase{"LinkWinPage", " LinkWin=window.open(\"\",\"NewPage\",f);",
                       " LinkWin=window.open(\"\",\"NewPage\",f);"},
        WindowOpenCase{"LinkWinOtherName", "LinkWin=window.open(\"\",\"Other\");",
                       "LinkWin=1; //w.0pen(\"\",\"Other\");"},
        WindowOpenCase{"LinkWinCutShort", "LinkWin=window.open(\"\",\"NewPag",
                       "LinkWin=1; //w.0pen(\"\",\"NewPag"},
        WindowOpenCase{"BareOpen", "x = open(u);", "x = 1;//(u);"},
        WindowOpenCase{"BareOpenBlanks", "x =\topen\n(u);", "x =\t1;//\n(u);"},
        WindowOpenCase{"MethodOpen", "doc.open(u);", "doc.open(u);"},
        WindowOpenCase{"WordEndingInOpen", "x = reopen(u);", "x = reopen(u);"},
        WindowOpenCase{"OpenWithoutCall", "x = open;", "x = open;"},
        WindowOpenCase{"OpenAtTheStart", "open(u);", "open(u);"},
        WindowOpenCase{"OpenAtTheStartAfterWhiteSpace", "open(u);", "1;//(u);", false, true},
        WindowOpenCase{"Moe", "if(moe)window.open(u);", "if( 0 )w1ndow.open(u);"},
        WindowOpenCase{"MoeWithScriptsAllowed", "if(moe)window.open(u);window.open(v);",
                       "if( 0 )w1ndow.open(u);window.open(v);", true},
        WindowOpenCase{"ScriptsAllowed", "window.open(u); open(v)", "window.open(u); open(v)",
                       true}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(WindowOpenScanner, AsksOnceAndDisablesTheRestOfTheResponse) {
    ScanFlags flags;
    flags.m_scanWinOpen = true;
    ScriptedAsker asker;
    std::string out = Scanned("window.open(a); open(b)",
                              [&](std::span<char> text) { ScanWindowOpen(text, flags, &asker); });
    EXPECT_EQ(out, "1; //w.0pen(a); 1;//(b)");
    ASSERT_EQ(asker.questions.size(), 1u);
    EXPECT_FALSE(asker.questions[0].activeX);
    EXPECT_EQ(asker.questions[0].message, kWindowOpenMessage);
    EXPECT_TRUE(flags.m_winOpenDisabled);
}

TEST(WindowOpenScanner, EnableAllowsScriptsForTheResponse) {
    ScanFlags flags;
    flags.m_scanWinOpen = true;
    ScriptedAsker asker;
    asker.disable = {false};
    std::string text = "window.open(a); open(b); window.open(c)";
    EXPECT_EQ(Scanned(text, [&](std::span<char> t) { ScanWindowOpen(t, flags, &asker); }), text);
    EXPECT_EQ(asker.questions.size(), 1u);
    EXPECT_TRUE(flags.m_scriptsAllowed);
    EXPECT_FALSE(flags.m_winOpenDisabled);
}

TEST(WindowOpenScanner, AnAlreadyDisabledKindIsNotAskedAgain) {
    ScanFlags flags;
    flags.m_scanWinOpen = true;
    flags.m_winOpenDisabled = true;
    ScriptedAsker asker;
    EXPECT_EQ(
        Scanned("window.open(a)", [&](std::span<char> t) { ScanWindowOpen(t, flags, &asker); }),
        "1; //w.0pen(a)");
    EXPECT_TRUE(asker.questions.empty());
}

}  // namespace

}  // namespace pexom
