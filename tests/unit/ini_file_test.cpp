// SPDX-License-Identifier: MIT
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "temp_dir.h"

namespace pexom {

namespace {

struct GetStringCase {
    std::string_view name;
    std::string_view text;
    std::string_view key;
    size_t bufferSize;
    std::string_view expected;  // "<fallback>" when the fallback must come back
};

void PrintTo(const GetStringCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.text);
}

class GetStringTest : public ::testing::TestWithParam<GetStringCase> {};

TEST_P(GetStringTest, ReadsTheKeyOfSectionGeneral) {
    const GetStringCase& c = GetParam();
    IniFile file = IniFile::FromText(std::string(c.text));
    EXPECT_EQ(file.GetString("general", c.key, "<fallback>", c.bufferSize), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lookup, GetStringTest,
    ::testing::Values(
        GetStringCase{"EmptyText", "", "port", 2048, "<fallback>"},
        GetStringCase{"MissingKey", "[general]\r\nvia-ppp=true\r\n", "port", 2048, "<fallback>"},
        GetStringCase{"OtherSection", "[other]\r\nport=1\r\n[general]\r\nx=2\r\n", "port", 2048,
                      "<fallback>"},
        GetStringCase{"BeforeAnySection", "port=1\r\n[general]\r\n", "port", 2048, "<fallback>"},
        GetStringCase{"AfterItsSectionEnds", "[general]\r\n[next]\r\nport=1\r\n", "port", 2048,
                      "<fallback>"},
        GetStringCase{"CrLfLines", "[general]\r\nport=3128\r\n", "port", 2048, "3128"},
        GetStringCase{"LfLinesNoFinalLineEnd", "[general]\nport=3128", "port", 2048, "3128"},
        GetStringCase{"NamesIgnoreCase", "[GENERAL]\r\nPort=81\r\n", "port", 2048, "81"},
        GetStringCase{"BlanksAroundNamesAndValue", "  [ general ]  \r\n\t port \t=  8 0 \t\r\n",
                      "port", 2048, "8 0"},
        GetStringCase{"FirstOccurrenceWins", "[general]\r\nport=1\r\nport=2\r\n", "port", 2048,
                      "1"},
        GetStringCase{"SectionSeenTwice", "[general]\r\na=1\r\n[x]\r\n[general]\r\nport=2\r\n",
                      "port", 2048, "2"},
        GetStringCase{"CommentsIgnored", "[general]\r\n;port=1\r\n#port=2\r\nport=3\r\n", "port",
                      2048, "3"},
        GetStringCase{"LineWithoutEquals", "[general]\r\nport\r\nport=4\r\n", "port", 2048, "4"},
        GetStringCase{"EqualsInValue", "[general]\r\nurl=a=b=c\r\n", "url", 2048, "a=b=c"},
        GetStringCase{"PresentButEmpty", "[general]\r\ncachedir=\r\n", "cachedir", 2048, ""},
        GetStringCase{"KeyIsNotAPrefix", "[general]\r\nportx=1\r\n", "port", 2048, "<fallback>"},
        GetStringCase{"ValueCutToTheBuffer", "[general]\r\nk=abcdef\r\n", "k", 4, "abc"},
        GetStringCase{"ValueThatJustFits", "[general]\r\nk=abc\r\n", "k", 4, "abc"},
        GetStringCase{"FallbackCutToo", "", "k", 5, "<fal"},
        GetStringCase{"CaseOfValueKept", "[general]\r\ncachedir=/Tmp/Cache\r\n", "cachedir", 260,
                      "/Tmp/Cache"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct ReplaceCase {
    std::string_view name;
    std::optional<std::string_view> before;  // none: no file yet
    std::string_view expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.before);
}

class ReplaceSectionTest : public ::testing::TestWithParam<ReplaceCase> {};

constexpr std::string_view kNewLines = "port=81\r\nfixer=true\r\n";

TEST_P(ReplaceSectionTest, ReplacesTheSectionAndKeepsTheRest) {
    const ReplaceCase& c = GetParam();
    TempDir folder;
    ASSERT_FALSE(folder.Path().empty());
    std::string path = folder.Path() + "/pexom.ini";
    if (c.before) {
        ASSERT_TRUE(ReplaceFileContent(path, *c.before));
    }
    ASSERT_TRUE(ReplaceIniSection(path, "general", kNewLines, {"watch_ppp", "ppp_charge_am"}));
    EXPECT_EQ(ReadWholeFile(path).value_or("<unreadable>"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplaceSectionTest,
    ::testing::Values(
        ReplaceCase{"MissingFile", std::nullopt, "[general]\r\nport=81\r\nfixer=true\r\n"},
        ReplaceCase{"EmptyFile", "", "[general]\r\nport=81\r\nfixer=true\r\n"},
        ReplaceCase{"OldKeysGo",
                    "[general]\r\nport=1\r\nprohibit_popup=true\r\n; note\r\nfixer=false\r\n",
                    "[general]\r\nport=81\r\nfixer=true\r\n"},
        ReplaceCase{
            "KeptKeysFollowTheNewLines",
            "[general]\r\nwatch_ppp=true\r\nport=1\r\nPPP_CHARGE_AM=10,20\r\n",
            "[general]\r\nport=81\r\nfixer=true\r\nwatch_ppp=true\r\nPPP_CHARGE_AM=10,20\r\n"},
        ReplaceCase{"TextBeforeAndOtherSectionsStay",
                    "; pexom settings\r\n\r\n[lists]\r\na=1\r\n[General]\r\nport=1\r\n\r\n"
                    "[other]\r\nport=2\r\nwatch_ppp=x\r\n",
                    "; pexom settings\r\n\r\n[lists]\r\na=1\r\n[General]\r\nport=81\r\n"
                    "fixer=true\r\n[other]\r\nport=2\r\nwatch_ppp=x\r\n"},
        ReplaceCase{"SectionAddedAfterTheOthers", "[other]\r\nb=2\r\n",
                    "[other]\r\nb=2\r\n[general]\r\nport=81\r\nfixer=true\r\n"},
        ReplaceCase{"LastLineWithoutLineEnd", "[other]\r\nb=2",
                    "[other]\r\nb=2\n[general]\r\nport=81\r\nfixer=true\r\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReplaceSectionTest, ReplacedFileReadsBackEveryKey) {
    TempDir folder;
    ASSERT_FALSE(folder.Path().empty());
    std::string path = folder.Path() + "/pexom.ini";
    ASSERT_TRUE(
        ReplaceFileContent(path, "[general]\r\nport=1\r\nwatch_ppp=true\r\n[other]\r\nport=2\r\n"));
    ASSERT_TRUE(ReplaceIniSection(path, "general", kNewLines, {"watch_ppp"}));
    ASSERT_TRUE(ReplaceIniSection(path, "general", kNewLines, {"watch_ppp"}));
    IniFile file = IniFile::Load(path);
    EXPECT_EQ(file.GetString("general", "port", "*", 2048), "81");
    EXPECT_EQ(file.GetString("general", "fixer", "*", 2048), "true");
    EXPECT_EQ(file.GetString("general", "watch_ppp", "*", 2048), "true");
    EXPECT_EQ(file.GetString("other", "port", "*", 2048), "2");
}

TEST(IniFileTest, MissingFileReadsAsEmpty) {
    TempDir folder;
    IniFile file = IniFile::Load(folder.Path() + "/absent.ini");
    EXPECT_EQ(file.GetString("general", "port", "*", 2048), "*");
}

}  // namespace

}  // namespace pexom
