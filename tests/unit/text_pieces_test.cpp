// SPDX-License-Identifier: MIT
#include "text/text_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pexom {

namespace {

struct BlanksCase {
    const char* name;
    std::string_view text;
    std::string_view skipped;  // SkipBlanks
    std::string_view trimmed;  // TrimBlanks
};

void PrintTo(const BlanksCase& c, std::ostream* out) {
    *out << c.name;
}

class BlanksTest : public testing::TestWithParam<BlanksCase> {};

TEST_P(BlanksTest, OnlySpacesAndTabsAtTheEndsGo) {
    EXPECT_EQ(SkipBlanks(GetParam().text), GetParam().skipped);
    EXPECT_EQ(TrimBlanks(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    TextPieces, BlanksTest,
    testing::Values(BlanksCase{"Empty", "", "", ""}, BlanksCase{"OnlyBlanks", " \t \t", "", ""},
                    BlanksCase{"NoBlanks", "a b", "a b", "a b"},
                    BlanksCase{"SpacesAndTabsBothEnds", " \t a b\t \t", "a b\t \t", "a b"},
                    BlanksCase{"InnerBlanksStay", "a \t b", "a \t b", "a \t b"},
                    BlanksCase{"LineEndsAreNotBlanks", "\r a\r\n", "\r a\r\n", "\r a\r\n"},
                    BlanksCase{"OtherWhiteSpaceIsNot", "\v\fa \n", "\v\fa \n", "\v\fa \n"},
                    BlanksCase{"NulIsNotABlank", std::string_view(" \0 ", 3),
                               std::string_view("\0 ", 2), std::string_view("\0", 1)},
                    BlanksCase{"HighBytesAreNot", " \xA0x\xA0 ", "\xA0x\xA0 ", "\xA0x\xA0"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ContainsTest, FindsAPartAnywhereWithItsCase) {
    EXPECT_TRUE(Contains("Accept-Encoding: gzip", "Accept-Encoding"));
    EXPECT_TRUE(Contains("/x/ads/y", "/ads/"));
    EXPECT_TRUE(Contains("advertise", "advertise"));
    EXPECT_TRUE(Contains("anything", ""));
    EXPECT_FALSE(Contains("accept-encoding: gzip", "Accept-Encoding"));
    EXPECT_FALSE(Contains("/ads", "/ads/"));
    EXPECT_FALSE(Contains("", "a"));
}

struct CutCase {
    const char* name;
    std::string_view text;
    size_t limit;
    std::string_view expected;
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name << " at " << c.limit;
}

class CutUtf8Test : public testing::TestWithParam<CutCase> {};

TEST_P(CutUtf8Test, NeverEndsInsideACharacter) {
    EXPECT_EQ(CutUtf8(GetParam().text, GetParam().limit), GetParam().expected);
}

// "é" is two bytes, "あ" three, "𝄞" four.
INSTANTIATE_TEST_SUITE_P(
    TextPieces, CutUtf8Test,
    testing::Values(
        CutCase{"ShortTextWhole", "abc", 5, "abc"}, CutCase{"ExactlyTheLimit", "abc", 3, "abc"},
        CutCase{"AsciiCutAtTheLimit", "abcdef", 4, "abcd"}, CutCase{"LimitZero", "abc", 0, ""},
        CutCase{"EmptyText", "", 0, ""}, CutCase{"BeforeATwoByteCharacter", "ab\xC3\xA9", 2, "ab"},
        CutCase{"InsideATwoByteCharacter", "ab\xC3\xA9", 3, "ab"},
        CutCase{"AfterATwoByteCharacter", "ab\xC3\xA9x", 4, "ab\xC3\xA9"},
        CutCase{"InsideAThreeByteOneIn", "a\xE3\x81\x82", 2, "a"},
        CutCase{"InsideAThreeByteTwoIn", "a\xE3\x81\x82", 3, "a"},
        CutCase{"InsideAFourByteThreeIn", "a\xF0\x9D\x84\x9E", 4, "a"},
        CutCase{"WholeCharactersBeforeKept", "\xE3\x81\x82\xE3\x81\x82", 5, "\xE3\x81\x82"},
        CutCase{"OnlyContinuationBytes", "\x80\x80\x80", 2, ""}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace

}  // namespace pexom
