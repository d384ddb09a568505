// SPDX-License-Identifier: MIT
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pexom {

namespace {

struct DecimalCase {
    const char* name;
    const char* text;
    uint32_t limit;
    std::optional<uint32_t> expected;
};

void PrintTo(const DecimalCase& c, std::ostream* out) {
    *out << c.name << " \"" << c.text << '"';
}

class LeadingDecimalTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(LeadingDecimalTest, ReadsDigitsAndNeverWraps) {
    EXPECT_EQ(LeadingDecimal(GetParam().text, GetParam().limit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, LeadingDecimalTest,
    testing::Values(DecimalCase{"Port", "8080", kMaxServerPort, 8080},
                    DecimalCase{"StopsAtTheFirstOther", "443/path", kMaxServerPort, 443},
                    DecimalCase{"AtTheLimit", "65530", kMaxServerPort, 65530},
                    DecimalCase{"JustAbove", "65531", kMaxServerPort, 65531},
                    DecimalCase{"LongNumberReadsAsLimitPlusOne", "99999999999999999999",
                                kMaxServerPort, kMaxServerPort + 1},
                    DecimalCase{"LeadingZeros", "0080", kMaxServerPort, 80},
                    DecimalCase{"NoDigit", "x80", kMaxServerPort, std::nullopt},
                    DecimalCase{"Empty", "", kMaxServerPort, std::nullopt},
                    DecimalCase{"Blank", " 80", kMaxServerPort, std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ServerPortTest, TheRangeIsEightyTo65530) {
    EXPECT_FALSE(IsServerPort(79));
    EXPECT_TRUE(IsServerPort(80));
    EXPECT_TRUE(IsServerPort(65530));
    EXPECT_FALSE(IsServerPort(65531));
}

TEST(LineEndTest, OnlyTrailingCrAndLfGo) {
    EXPECT_EQ(WithoutLineEnd("line\r\n"), "line");
    EXPECT_EQ(WithoutLineEnd("line\n\r\n"), "line");
    EXPECT_EQ(WithoutLineEnd("li\rne\n"), "li\rne");
    EXPECT_EQ(WithoutLineEnd("\r\n"), "");
    EXPECT_EQ(WithoutLineEnd("line "), "line ");
}

}  // namespace

}  // namespace pexom
