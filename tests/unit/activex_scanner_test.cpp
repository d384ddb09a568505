// SPDX-License-Identifier: MIT
#include "filter/activex_scanner.h"

#include <gtest/gtest.h>

#include "scripted_asker.h"

namespace pexom {

namespace {

constexpr const char* kSafeId = "D27CDB6E-AE6D-11CF-96B8-444553540000";

SafeClasses SafeFixture() {
    SafeClasses safe;
    safe.AddClsid(kSafeId);
    safe.AddProgId("Safe.Control");
    return safe;
}

struct ActiveXCase {
    const char* name;
    std::string text;
    std::string expected;
};

class ActiveXRewrite : public testing::TestWithParam<ActiveXCase> {};

TEST_P(ActiveXRewrite, BreaksUnknownClassesInPlace) {
    SafeClasses safe = SafeFixture();
    ScanFlags flags;
    flags.m_scanActiveX = true;
    std::string out = Scanned(
        GetParam().text, [&](std::span<char> text) { ScanActiveX(text, flags, nullptr, safe); });
    EXPECT_EQ(out, GetParam().expected);
    EXPECT_EQ(flags.m_activeXDisabled, out != GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActiveXRewrite,
    testing::Values(
        ActiveXCase{"CreateInstance", "a.createInstance(b);a.createInstance(c)",
                    "a.create1nstance(b);a.create1nstance(c)"},
        ActiveXCase{"SafeProgId", "CreateObject(\"Safe.Control\")",
                    "CreateObject(\"Safe.Control\")"},
        ActiveXCase{"SafeProgIdWithVersion", "CreateObject(\"Safe.Control.1\")",
                    "CreateObject(\"Safe.Control.1\")"},
        ActiveXCase{"ProgIdInOtherCase", "CreateObject(\"safe.control\")",
                    "Create0bject(\"safe.control\")"},
        ActiveXCase{"UnknownProgId", "CreateObject(\"Shell.App\")", "Create0bject(\"Shell.App\")"},
        ActiveXCase{"ProgIdByName", "CreateObject(name)", "Create0bject(name)"},
        ActiveXCase{"SafeClassId",
                    "<OBJECT classid=\"clsid:D27CDB6E-AE6D-11CF-96B8-444553540000\">",
                    "<OBJECT classid=\"clsid:D27CDB6E-AE6D-11CF-96B8-444553540000\">"},
        ActiveXCase{"SafeClassIdInLowerCase",
                    "<OBJECT classid=\"CLSID:d27cdb6e-ae6d-11cf-96b8-444553540000\">",
                    "<OBJECT classid=\"CLSID:d27cdb6e-ae6d-11cf-96b8-444553540000\">"},
        ActiveXCase{"BlankAfterTheColon",
                    "<OBJECT classid=\"clsid: D27CDB6E-AE6D-11CF-96B8-444553540000\">",
                    "<OBJECT classid=\"cls1d: D27CDB6E-AE6D-11CF-96B8-444553540000\">"},
        ActiveXCase{"UnknownClassId", "<OBJECT classid=\"clsid:0-1\">",
                    "<OBJECT classid=\"cls1d:0-1\">"},
        ActiveXCase{"UpperCasePreferred", "<o classid=\"clsid:1\"><o classid=\"CLSID:2\">",
                    "<o classid=\"clsid:1\"><o classid=\"CLS1D:2\">"},
        ActiveXCase{"LowerCaseAfterUpperCase", "<o classid=\"CLSID:1\"><o classid=\"clsid:2\">",
                    "<o classid=\"CLS1D:1\"><o classid=\"cls1d:2\">"},
        ActiveXCase{"MixedCaseNotFound", "<o classid=\"ClSid:1\">", "<o classid=\"ClSid:1\">"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(ActiveXScanner, AsksWithTheObjectTagOrTheMatch) {
    SafeClasses safe = SafeFixture();
    ScanFlags flags;
    flags.m_scanActiveX = true;
    ScriptedAsker asker;
    asker.disable = {true, true};
    std::string out = Scanned("x.createInstance(y);<p><OBJECT id=x classid=\"clsid:BAD\">",
                              [&](std::span<char> t) { ScanActiveX(t, flags, &asker, safe); });
    // The first Disable is the kind's decision for the rest of the response.
    ASSERT_EQ(asker.questions.size(), 1u);
    EXPECT_EQ(asker.questions[0].context,
              "createInstance(y);<p><OBJECT id=x classid=\"clsid:BAD\">");
    EXPECT_EQ(out, "x.create1nstance(y);<p><OBJECT id=x classid=\"cls1d:BAD\">");

    ScanFlags second;
    second.m_scanActiveX = true;
    Scanned("<p><OBJECT id=x classid=\"clsid:BAD\">",
            [&](std::span<char> t) { ScanActiveX(t, second, &asker, safe); });
    ASSERT_EQ(asker.questions.size(), 2u);
    EXPECT_EQ(asker.questions[1].context, "<OBJECT id=x classid=\"clsid:BAD\">");
}

TEST(ActiveXScanner, EnableEndsTheActiveXChecksOfTheResponse) {
    SafeClasses safe = SafeFixture();
    ScanFlags flags;
    flags.m_scanActiveX = true;
    ScriptedAsker asker;
    asker.disable = {false};
    std::string text = "a.createInstance(b);CreateObject(\"X\");<o classid=\"clsid:1\">";
    EXPECT_EQ(Scanned(text, [&](std::span<char> t) { ScanActiveX(t, flags, &asker, safe); }), text);
    EXPECT_EQ(asker.questions.size(), 1u);
    EXPECT_FALSE(flags.m_scanActiveX);
}

}  // namespace

}  // namespace pexom
