// SPDX-License-Identifier: MIT
#include "filter/scan_state.h"

#include <gtest/gtest.h>

#include <random>

#include "filter/safe_classes.h"
#include "lists/list_files.h"
#include "recording_desktop.h"
#include "scripted_asker.h"

namespace pexom {

namespace {

constexpr ScanSettings kAllOn{true, true, true, false, true};
constexpr size_t kMaxHeld = 4092;

// Arms a state for an HTML page of an ordinary host with every detection on.
ScanState Armed(const ScanSettings& settings = kAllOn, bool localClient = false) {
    ScanState state(localClient);
    EXPECT_TRUE(state.ArmScriptScan("www.example.com", "/index.html", false, 2, settings));
    return state;
}

// Feeds the body to the scanner in reads of the given sizes the way the body pipeline does:
// each read is added after the bytes held (at most 4092 in all), what the scanner lets go is
// sent, and what is left at the end goes as the end of the body.
std::string Relay(ScanState& state, std::string_view body, const std::vector<size_t>& reads,
                  const ScanSettings& settings = kAllOn, ScriptAsker* asker = nullptr) {
    ClientLogger log(7);
    std::string held;
    std::string sent;
    size_t at = 0;
    auto offer = [&](bool atEnd) {
        size_t go =
            state.ScanBody(std::span<char>(held.data(), held.size()), atEnd, log, asker, settings);
        EXPECT_LE(go, held.size());
        sent += held.substr(0, go);
        held.erase(0, go);
    };
    for (size_t read : reads) {
        size_t take = std::min({read, body.size() - at, kMaxHeld - held.size()});
        held += body.substr(at, take);
        at += take;
        offer(false);
    }
    held += body.substr(at);  // the test's reads may stop short of the body
    offer(true);
    return sent;
}

struct CutCase {
    const char* name;
    std::string held;
    bool atEnd;
    size_t go;
};

class CutPoint : public testing::TestWithParam<CutCase> {};

TEST_P(CutPoint, FallsAfterTheLastSeparatorOrAtTheEnd) {
    RecordingDesktop desktop;
    ScanState state = Armed();
    std::string held = GetParam().held;
    EXPECT_EQ(state.ScanBody(std::span<char>(held.data(), held.size()), GetParam().atEnd,
                             ClientLogger(1), nullptr, kAllOn),
              GetParam().go);
    EXPECT_EQ(state.NotTextCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutPoint,
    testing::Values(CutCase{"AfterSemicolon", "var a;var b", false, 6},
                    CutCase{"AfterLf", "<p>x\nmore", false, 5},
                    CutCase{"AfterCr", "line\rmore", false, 5},
                    CutCase{"AfterTagEnd", "<p>text", false, 3},
                    CutCase{"LastOfSeveral", "a;b>c\nd", false, 6},
                    CutCase{"NoSeparatorHeldBack", "window.op", false, 0},
                    CutCase{"AtTheEndOfTheBody", "window.op", true, 9},
                    CutCase{"TextEndsAtNul", std::string("ab;cd\0ef;", 9), false, 3},
                    CutCase{"NoSeparatorUpTo2048", std::string(2048, 'x'), false, 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(ScanBody, APieceUnder6BytesGoesUnscanned) {
    RecordingDesktop desktop;
    ScanState state = Armed();
    // The ";" of a piece below six bytes: the rewrite of ".moveTo" would need more of it.
    std::string held = "a;b";
    EXPECT_EQ(state.ScanBody(std::span<char>(held.data(), held.size()), false, ClientLogger(1),
                             nullptr, kAllOn),
              2u);
    std::string body = "\t.mov";
    EXPECT_EQ(Relay(state, body, {}), body);
}

TEST(ScanBody, BlocksWithoutSeparatorWarnOnceThenEndScanning) {
    RecordingDesktop desktop;
    ScanState state = Armed();
    ClientLogger log(0x1c);
    std::string block = std::string(1500, 'a') + " open(x) " + std::string(1500, 'b');
    std::string first = block;
    EXPECT_EQ(
        state.ScanBody(std::span<char>(first.data(), first.size()), false, log, nullptr, kAllOn),
        block.size());
    EXPECT_EQ(first, block);  // sent unscanned
    EXPECT_TRUE(state.IsScanning());
    EXPECT_EQ(Log::WindowLines(),
              std::vector<std::string>{"1c: WARNING: the data maybe not a text."});

    std::string second = block;
    EXPECT_EQ(
        state.ScanBody(std::span<char>(second.data(), second.size()), false, log, nullptr, kAllOn),
        block.size());
    EXPECT_FALSE(state.IsScanning());
    EXPECT_EQ(state.NotTextCount(), 2);
    EXPECT_EQ(Log::WindowLines().size(), 1u);
    std::string later = "x = open(y);";
    EXPECT_EQ(Relay(state, later, {later.size()}), later);
}

TEST(ScanBody, WithoutScanFlagsEverythingGoesAsItIs) {
    RecordingDesktop desktop;
    ScanState state;
    std::string body = "self.moveTo(0,0); x = open(u)";
    std::string held = body;
    EXPECT_EQ(state.ScanBody(std::span<char>(held.data(), held.size()), false, ClientLogger(1),
                             nullptr, kAllOn),
              body.size());
    EXPECT_EQ(held, body);
}

TEST(ScanBody, RunsTheScannersTheirFlagsAndSettingsAsk) {
    RecordingDesktop desktop;
    std::string body =
        "x = open(u); self.moveTo(0,0); a.createInstance(b);\n"
        "<meta http-equiv=refresh content=\"0,url=/\">";
    ScanState all = Armed();
    EXPECT_EQ(Relay(all, body, {body.size()}),
              "x = 1;//(u); self;//veTo(0,0); a.create1nstance(b);\n"
              "<meta http-equiv=nofresh content=\"0,url=/\">");

    ScanSettings onlyWinOpen{false, true, false, false, false};
    ScanState winOpen = Armed(onlyWinOpen);
    EXPECT_EQ(Relay(winOpen, body, {body.size()}, onlyWinOpen),
              "x = 1;//(u); self.moveTo(0,0); a.createInstance(b);\n"
              "<meta http-equiv=refresh content=\"0,url=/\">");
}

TEST(ScanBody, OnlyALocalClientIsAskedAndOnlyWhenChecking) {
    RecordingDesktop desktop;
    ScanSettings checking = kAllOn;
    checking.m_checkEachScripts = true;
    std::string body = "x = open(u);";

    ScriptedAsker asker;
    ScanState remote = Armed(checking, false);
    EXPECT_EQ(Relay(remote, body, {}, checking, &asker), "x = 1;//(u);");
    EXPECT_TRUE(asker.questions.empty());

    ScanState silent = Armed(kAllOn, true);
    Relay(silent, body, {}, kAllOn, &asker);
    EXPECT_TRUE(asker.questions.empty());

    asker.disable = {false};
    ScanState local = Armed(checking, true);
    EXPECT_EQ(Relay(local, body, {}, checking, &asker), body);
    EXPECT_EQ(asker.questions.size(), 1u);
}

struct ArmCase {
    const char* name;
    const char* host;
    bool head;
    int kind;
    ScanSettings settings;
    std::vector<std::string> filtering;
    std::vector<std::string> nonFiltering;
    bool armed;
    ScanFlags expected;
};

class Arming : public testing::TestWithParam<ArmCase> {};

TEST_P(Arming, FollowsTheSettingsTheKindTheHostAndTheLists) {
    RecordingDesktop desktop;
    const ArmCase& c = GetParam();
    for (const std::string& entry : c.filtering) {
        g_lists.m_filtering.Insert(entry);
    }
    for (const std::string& entry : c.nonFiltering) {
        g_lists.m_nonFiltering.Insert(entry);
    }
    ScanState state;
    EXPECT_EQ(state.ArmScriptScan(c.host, "/dir/page.html", c.head, c.kind, c.settings), c.armed);
    const ScanFlags& flags = state.Flags();
    EXPECT_EQ(flags.m_scanActiveX, c.expected.m_scanActiveX);
    EXPECT_EQ(flags.m_scanWinOpen, c.expected.m_scanWinOpen);
    EXPECT_EQ(flags.m_scanRefresh, c.expected.m_scanRefresh);
    EXPECT_EQ(flags.m_scriptsAllowed, c.expected.m_scriptsAllowed);
    EXPECT_EQ(flags.m_activeXDisabled, c.expected.m_activeXDisabled);
    EXPECT_EQ(flags.m_winOpenDisabled, c.expected.m_winOpenDisabled);
    EXPECT_EQ(flags.m_refreshDisabled, c.expected.m_refreshDisabled);
    EXPECT_EQ(flags.m_fix.m_popupFunction, c.expected.m_fix.m_popupFunction);
}

constexpr ScanSettings kWinOpenOnly{false, true, false, false, false};

// Flags by letters: A, W, R scan for ActiveX, window.open, refresh; s scripts allowed; a, w, r
// the kind disabled; D host rule D.
ScanFlags FlagsOf(std::string_view letters) {
    ScanFlags flags;
    for (char letter : letters) {
        switch (letter) {
            case 'A':
                flags.m_scanActiveX = true;
                break;
            case 'W':
                flags.m_scanWinOpen = true;
                break;
            case 'R':
                flags.m_scanRefresh = true;
                break;
            case 's':
                flags.m_scriptsAllowed = true;
                break;
            case 'a':
                flags.m_activeXDisabled = true;
                break;
            case 'w':
                flags.m_winOpenDisabled = true;
                break;
            case 'r':
                flags.m_refreshDisabled = true;
                break;
            case 'D':
                flags.m_fix.m_popupFunction = true;
                break;
            default:
                ADD_FAILURE() << "unknown flag letter " << letter;
        }
    }
    return flags;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arming,
    testing::Values(
        ArmCase{"Html", "www.example.com", false, 2, kAllOn, {}, {}, true, FlagsOf("AWR")},
        ArmCase{
            "StyleSheetKind", "www.example.com", false, 4, kAllOn, {}, {}, true, FlagsOf("AWR")},
        ArmCase{"ImageKind", "www.example.com", false, 5, kAllOn, {}, {}, false, {}},
        ArmCase{"NoDetection", "www.example.com", false, 2, {}, {}, {}, false, {}},
        ArmCase{"HeadRequest", "www.example.com", true, 2, kAllOn, {}, {}, false, {}},
        ArmCase{"SomeDetections",
                "www.example.com",
                false,
                2,
                kWinOpenOnly,
                {},
                {},
                true,
                FlagsOf("W")},
        ArmCase{"HostRule", "www.angelfire.com", false, 2, kAllOn, {}, {}, true, FlagsOf("AWRsD")},
        ArmCase{"NonFilteringUrl",
                "www.example.com",
                false,
                2,
                kAllOn,
                {},
                {"www.example.com/"},
                true,
                FlagsOf("WRs")},
        ArmCase{"FilteringUrl",
                "www.example.com",
                false,
                2,
                kAllOn,
                {"www.example.com/dir/"},
                {},
                true,
                FlagsOf("AWRawr")},
        ArmCase{"NonFilteringDomain",
                "a.www.example.com",
                false,
                2,
                kAllOn,
                {},
                {"*.example.com"},
                true,
                FlagsOf("AWRs")}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(ResponseHead, StatusTypeAndCodingReArmOrStopTheScan) {
    ScanState state;
    state.OnStatus(200, kAllOn);
    state.OnStatus(100, kAllOn);
    EXPECT_FALSE(state.IsScanning());  // as the request left them: not armed
    state.OnStatus(302, kWinOpenOnly);
    EXPECT_TRUE(state.Flags().m_scanWinOpen);
    EXPECT_FALSE(state.Flags().m_scanActiveX);
    state.OnStatus(-1, kAllOn);
    EXPECT_TRUE(state.Flags().m_scanActiveX && state.Flags().m_scanRefresh);

    state.OnContentType("Content-Type: text/html\r\n");
    state.OnContentType("Content-Type: application/x-javascript\r\n");
    EXPECT_TRUE(state.IsScanning());
    state.OnContentType("Content-Type: image/png\r\n");
    EXPECT_FALSE(state.IsScanning());

    state.OnStatus(500, kAllOn);
    state.StopScanning();
    EXPECT_FALSE(state.IsScanning());

    state.OnStatus(500, kAllOn);
    state.Flags().m_winOpenDisabled = true;
    state.Reset();
    EXPECT_FALSE(state.IsScanning());
    EXPECT_FALSE(state.Flags().m_winOpenDisabled);
}

// A page whose every pattern lies between separators, so that however the network cuts it, the
// scanner sees each one whole.
constexpr std::string_view kPage =
    "<html><head>\r\n"
    "<meta http-equiv=\"Refresh\" content=\"5, URL=http://example.com/next.html\">\r\n"
    "<script>\n"
    "var w = window.open(\"http://pop.example/\", \"x\");\n"
    "w2 = window.open (\"http://pop.example/2\");\n"
    "if (window.opener) { window.opener.focus(); }\n"
    "LinkWin=window.open(\"\",\"NewPage\",\"width=1\");\n"
    "window.open(\"\",\"vote\",\"width=1\");\n"
    "if(moe)window.open(\"http://a.example/\");\n"
    "x = open(\"http://b.example/\");\n"
    "open(\"http://c.example/\");\n"
    "document.open();\n"
    "self.resizeTo(100,100); top.moveTo(0,0);\n"
    "o.createInstance(\"y\");\n"
    "CreateObject(\"Unsafe.Thing\"); CreateObject(\"Safe.Control.1\");\n"
    "</script></head><body>\n"
    "<OBJECT classid=\"clsid:D27CDB6E-AE6D-11CF-96B8-444553540000\"></OBJECT>\n"
    "<OBJECT classid=\"CLSID:00000000-1111-2222-3333-444444444444\"></OBJECT>\n"
    "</body></html>\n";

constexpr std::string_view kNeutralised =
    "<html><head>\r\n"
    "<meta http-equiv=\"nofresh\" content=\"5, URL=http://example.com/next.html\">\r\n"
    "<script>\n"
    "var w = 1; //w.0pen(\"http://pop.example/\", \"x\");\n"
    "w2 = 1; //w.0pen (\"http://pop.example/2\");\n"
    "if (window.opener) { window.opener.focus(); }\n"
    "LinkWin=window.open(\"\",\"NewPage\",\"width=1\");\n"
    "window.open(\"\",\"vote\",\"width=1\");\n"
    "if( 0 )w1ndow.open(\"http://a.example/\");\n"
    "x = 1;//(\"http://b.example/\");\n"
    "1;//(\"http://c.example/\");\n"
    "document.open();\n"
    "self;//sizeTo(100,100); top;//veTo(0,0);\n"
    "o.create1nstance(\"y\");\n"
    "Create0bject(\"Unsafe.Thing\"); CreateObject(\"Safe.Control.1\");\n"
    "</script></head><body>\n"
    "<OBJECT classid=\"clsid:D27CDB6E-AE6D-11CF-96B8-444553540000\"></OBJECT>\n"
    "<OBJECT classid=\"CLS1D:00000000-1111-2222-3333-444444444444\"></OBJECT>\n"
    "</body></html>\n";

class SplitPage : public testing::Test {
  protected:
    SplitPage() {
        TheSafeClasses().AddClsid("D27CDB6E-AE6D-11CF-96B8-444553540000");
        TheSafeClasses().AddProgId("Safe.Control");
    }
    std::string RelayInReads(const std::vector<size_t>& reads) {
        ScanState state = Armed();
        return Relay(state, kPage, reads);
    }
    RecordingDesktop m_desktop;
};

TEST_F(SplitPage, OneBlockGivesThePartsRewrites) {
    EXPECT_EQ(RelayInReads({kPage.size()}), kNeutralised);
}

TEST_F(SplitPage, TwoReadsSplitAtEveryOffsetGiveTheSameBytes) {
    for (size_t split = 0; split <= kPage.size(); ++split) {
        ASSERT_EQ(RelayInReads({split, kPage.size() - split}), kNeutralised)
            << "split at " << split;
    }
}

TEST_F(SplitPage, RandomReadsAndOneByteReadsGiveTheSameBytes) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> size(1, 300);
        std::vector<size_t> reads;
        for (size_t total = 0; total < kPage.size(); total += reads.back()) {
            reads.push_back(size(random));
        }
        ASSERT_EQ(RelayInReads(reads), kNeutralised) << "seed " << seed;
    }
    EXPECT_EQ(RelayInReads(std::vector<size_t>(kPage.size(), 1)), kNeutralised);
}

}  // namespace

}  // namespace pexom
