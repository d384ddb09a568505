// SPDX-License-Identifier: MIT
#include "cache/http_dates.h"

#include <gtest/gtest.h>

#include <string>

namespace pexom {

namespace {

constexpr TimeValue kExample = 784111777;  // 1994-11-06 08:49:37 UTC

struct ParseCase {
    const char* name;
    std::string text;
    bool parses;
    TimeValue value;  // when it parses
};

class ParseHttpDateTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHttpDateTest, ReadsTheDateOrFailsWithNoTime) {
    const ParseCase& c = GetParam();
    TimeValue value = 12345;
    EXPECT_EQ(ParseHttpDate(c.text, value), c.parses);
    EXPECT_EQ(value, c.parses ? c.value : kNoTime);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseHttpDateTest,
    ::testing::Values(
        ParseCase{"Rfc1123Line", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n", true,
                  kExample},
        ParseCase{"Rfc850Line", "Last-Modified: Sunday, 06-Nov-94 08:49:37 GMT\r\n", true,
                  kExample},
        ParseCase{"AsctimeLine", "Last-Modified: Sun Nov  6 08:49:37 1994\r\n", true, kExample},
        ParseCase{"BareDate", "Sun, 06 Nov 1994 08:49:37 GMT", true, kExample},
        ParseCase{"WrongWeekdayIsIgnored", "Fri, 06 Nov 1994 08:49:37 GMT", true, kExample},
        ParseCase{"OtherZoneReadAsUtc", "Sun, 06 Nov 1994 08:49:37 +0900", true, kExample},
        // "Sun" comes first in the table: the date is looked for after it, where none follows.
        ParseCase{"TableOrderNotPositionPicksTheWeekday", "Mon, 06 Nov 1994 08:49:37 GMT Sun",
                  false, 0},
        ParseCase{"Epoch", "Thu, 01 Jan 1970 00:00:00 GMT", true, 0},
        ParseCase{"TwoDigitYear70Is1970", "Thursday, 01-Jan-70 00:00:00 GMT", true, 0},
        ParseCase{"TwoDigitYear01Is2001", "Sunday, 09-Sep-01 01:46:40 GMT", true, 1000000000},
        ParseCase{"TwoDigitYear69Is2069", "Tuesday, 01-Jan-69 00:00:00 GMT", true, 3124224000},
        ParseCase{"After2038", "Tue, 19 Jan 2038 03:14:08 GMT", true, 2147483648},
        ParseCase{"LastSecondOfYear9999", "Fri, 31 Dec 9999 23:59:59 GMT", true, kLatestTime},
        ParseCase{"MissingTimeCountsAsMidnight", "Sun, 06 Nov 1994 GMT", true, 784080000},
        ParseCase{"FieldsCarryOver", "Sun, 31 Nov 1994 24:00:00 GMT", true, 786326400},
        ParseCase{"Before1970", "Wed, 31 Dec 1969 23:59:59 GMT", false, 0},
        ParseCase{"Year10000", "Sat, 01 Jan 10000 00:00:00 GMT", false, 0},
        ParseCase{"LowerCaseMonth", "Sun, 06 nov 1994 08:49:37 GMT", false, 0},
        ParseCase{"NoWeekday", "06 Nov 1994 08:49:37 GMT", false, 0},
        ParseCase{"NoDay", "Sun, Nov", false, 0}, ParseCase{"NoYear", "Sun, 06 Nov", false, 0},
        ParseCase{"NoBlankAfterYear", "Sun, 06 Nov 1994", false, 0},
        ParseCase{"AsctimeWithoutYear", "Sun Nov  6 08:49:37", false, 0},
        ParseCase{"AsctimeUnknownMonth", "Sun Xyz  6 08:49:37 1994", false, 0},
        ParseCase{"EndsAtNul", std::string("Sun, 06 Nov 1994\0 08:49:37 GMT", 30), false, 0},
        ParseCase{"HugeNumbers", "Sun, 99999999999999999999 Nov 1994 08:49:37 GMT", false, 0},
        ParseCase{"Empty", "", false, 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct FormatCase {
    const char* name;
    TimeValue value;
    const char* text;
};

class FormatHttpDateTest : public ::testing::TestWithParam<FormatCase> {};

// Formatting writes the first form, and reading that text back gives the same value.
TEST_P(FormatHttpDateTest, WritesRfc1123AndReadsBack) {
    const FormatCase& c = GetParam();
    std::string text(FormatHttpDate(c.value).View());
    EXPECT_EQ(text, c.text);
    TimeValue back = kNoTime;
    EXPECT_TRUE(ParseHttpDate(text, back));
    EXPECT_EQ(back, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatHttpDateTest,
    ::testing::Values(FormatCase{"Epoch", 0, "Thu, 01 Jan 1970 00:00:00 GMT"},
                      FormatCase{"Billion", 1000000000, "Sun, 09 Sep 2001 01:46:40 GMT"},
                      FormatCase{"Example", kExample, "Sun, 06 Nov 1994 08:49:37 GMT"},
                      FormatCase{"LeapDay", 951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
                      FormatCase{"After2038", 2147483648, "Tue, 19 Jan 2038 03:14:08 GMT"},
                      FormatCase{"Year9999", kLatestTime, "Fri, 31 Dec 9999 23:59:59 GMT"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(HttpDateRoundTripTest, EveryFewDaysOverTheRange) {
    for (TimeValue t = 0; t <= kLatestTime; t += 86400 * 37 + 3607) {
        TimeValue back = kNoTime;
        ASSERT_TRUE(ParseHttpDate(FormatHttpDate(t).View(), back)) << t;
        ASSERT_EQ(back, t);
    }
}

}  // namespace

}  // namespace pexom
