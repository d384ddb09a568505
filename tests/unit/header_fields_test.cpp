// SPDX-License-Identifier: MIT
#include "http/header_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pexom {

namespace {

struct LengthCase {
    const char* value;
    std::optional<int64_t> length;
};

TEST(HeaderFields, ContentLengthIsDigitsOnly) {
    const LengthCase cases[] = {
        {"5", 5},
        {" \t11 \t", 11},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-1", std::nullopt},
        {"+11", std::nullopt},
        {"5x", std::nullopt},
        {"0xb", std::nullopt},
        {"5, 11", std::nullopt},
        {"5 5", std::nullopt},
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(ContentLengthValue(c.value), c.length) << "[" << c.value << "]";
    }
}

struct NameCase {
    const char* line;
    bool token;
};

TEST(HeaderFields, NamesAreTokens) {
    const NameCase cases[] = {
        {"Content-Length: 5", true},
        {"X-!#$%&'*+-.^_`|~09az: v", true},
        {"NoColonHere\r\n", true},
        {"Name:: v", true},
        {": v", false},
        {"Content Length: 5", false},
        {"Content-Length : 5", false},
        {"Transfer-Encoding\x0b: chunked", false},
        {"X-Caf\xc3\xa9: v", false},
        {"X(1): v", false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(HasTokenName(c.line), c.token) << c.line;
    }
}

TEST(HeaderFields, BlanksBeforeTheColonAreTakenOut) {
    const std::pair<const char*, const char*> cases[] = {
        {"Content-Length : 2\r\n", "Content-Length: 2\r\n"},
        {"X-A \t \t: 1 : 2\r\n", "X-A: 1 : 2\r\n"},
        {"X-A: 1\r\n", "X-A: 1\r\n"},
        {"Content Length: 2\r\n", "Content Length: 2\r\n"},
        {"Transfer-Encoding\x0b: chunked\r\n", "Transfer-Encoding\x0b: chunked\r\n"},
        {" : v\r\n", ": v\r\n"},
        {"No colon \r\n", "No colon \r\n"},
    };
    for (const auto& [line, tidied] : cases) {
        std::string text = line;
        RemoveBlanksBeforeColon(text);
        EXPECT_EQ(text, tidied) << line;
    }
}

TEST(HeaderFields, ChunkedOnlyAsTheLastCoding) {
    const std::pair<const char*, bool> cases[] = {
        {"chunked", true},        {" \tChunked \t", true},
        {"gzip, chunked", true},  {"gzip,chunked,", true},
        {"chunked, gzip", false}, {"chunkedx", false},
        {"chunked;a=b", false},   {"", false},
        {"x-chunked", false},
    };
    for (const auto& [value, chunked] : cases) {
        EXPECT_EQ(IsChunkedLast(value), chunked) << value;
    }
}

struct HopCase {
    const char* line;
    bool hop;
};

TEST(HeaderFields, ACacheControlDirectiveIsNamedWithOrWithoutItsArgument) {
    struct Case {
        const char* value;
        bool noStore;
        bool isPrivate;
    } const cases[] = {
        {" no-store\r\n", true, false},
        {" max-age=60, No-Store", true, false},
        {" private=\"Set-Cookie\", max-age=0\r\n", false, true},
        {" PRIVATE ,no-store", true, true},
        {" public, max-age=600\r\n", false, false},
        {" no-store-later, privately", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamesDirective(c.value, "no-store"), c.noStore) << c.value;
        EXPECT_EQ(NamesDirective(c.value, "private"), c.isPrivate) << c.value;
    }
}

TEST(HeaderFields, HopByHopFieldsAreTheFixedOnesAndThoseConnectionNames) {
    std::vector<std::string> options;
    AddConnectionOptions(" X-Secret ,keep-alive,, ", options);
    ASSERT_EQ(options, (std::vector<std::string>{"X-Secret", "keep-alive"}));
    const HopCase cases[] = {
        {"Connection: close\r\n", true},  {"proxy-connection: keep-alive\r\n", true},
        {"Keep-Alive: 300\r\n", true},    {"TE: trailers\r\n", true},
        {"Upgrade: websocket\r\n", true}, {"HTTP2-Settings: AAMA\r\n", true},
        {"x-secret: s\r\n", true},        {"X-Secret-Not: s\r\n", false},
        {"Trailer: x\r\n", false},        {"Host: h\r\n", false},
        {"Keep-Alive\r\n", false},  // no field without its colon
    };
    for (const HopCase& c : cases) {
        EXPECT_EQ(IsHopByHopLine(c.line, options), c.hop) << c.line;
    }
}

}  // namespace

}  // namespace pexom
