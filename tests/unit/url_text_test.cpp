// SPDX-License-Identifier: MIT
#include "text/url_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/shift_jis.h"

namespace pexom {

namespace {

TEST(IsHostCharTest, AcceptsExactlyTheSixtyFiveHostCharacters) {
    const char* hostChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
    int accepted = 0;
    for (int byte = 1; byte < 256; ++byte) {
        char c = static_cast<char>(byte);
        bool expected = std::strchr(hostChars, c) != nullptr;
        EXPECT_EQ(IsHostChar(c), expected) << "byte " << byte;
        accepted += IsHostChar(c) ? 1 : 0;
    }
    EXPECT_FALSE(IsHostChar('\0'));
    EXPECT_EQ(accepted, 65);
}

TEST(ShiftJisTest, ByteClassesMatchTheCodePageRanges) {
    for (int byte = 0; byte < 256; ++byte) {
        auto c = static_cast<unsigned char>(byte);
        bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        bool trail = (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
        bool katakana = byte >= 0xA6 && byte <= 0xDF;
        EXPECT_EQ(IsLeadByte(c), lead) << "byte " << byte;
        EXPECT_EQ(IsTrailByte(c), trail) << "byte " << byte;
        EXPECT_EQ(IsSingleByteKatakana(c), katakana) << "byte " << byte;
    }
}

struct AuthorityCase {
    const char* text;
    size_t start;
    size_t length;
};

TEST(ParseAuthorityTest, FindsTheHostNameAfterOptionalUserInformation) {
    const AuthorityCase cases[] = {
        {"host", 0, 4},
        {"host/x", 0, 4},
        {"h_1.example-x.com:80/", 0, 17},
        {"host:8080/", 0, 4},  // a colon followed by a port, not by '@'
        {"user:pw@host.net/x", 8, 8},
        {"user:pw@host:8080/", 8, 4},
        {"user:@host/", 6, 4},     // empty password
        {"a:b@-x.net/", 4, 6},     // after user information the host may begin with '-'
        {"user:pw@", 8, 0},        // user information and no host
        {"user@host/", 0, 4},      // user information is recognised only with a colon
        {"user:p w@host/", 0, 4},  // the password run ends at the blank, not at '@'
        {"user:pw#@host/", 0, 4},
        {"-host/", 0, 0},
        {".host/", 0, 0},
        {"_host/", 0, 0},
        {"/path", 0, 0},
        {"", 0, 0},
        {"[2001:db8::1]:8080/", 0, 13},
        {"[::1]", 0, 5},
        {"user:pw@[::1]/", 8, 5},
        {"[::1", 0, 0},
        {"[]/", 0, 0},
        {"[::1/x]/", 0, 0},
        {"[::1 ]/", 0, 0},
    };
    for (const auto& c : cases) {
        size_t start = 99;
        EXPECT_EQ(ParseAuthority(c.text, start), c.length) << c.text;
        EXPECT_EQ(start, c.start) << c.text;
    }
}

struct HostPortCase {
    const char* text;
    bool valid;
    const char* host;
    uint16_t port;
};

TEST(ParseHostPortTest, SplitsRandomProxyEntries) {
    const HostPortCase cases[] = {
        {"relay:8080", true, "relay", 8080},
        {"relay.example.net:3128", true, "relay.example.net", 3128},
        {"relay:8080x", true, "relay", 8080},  // only the leading digits count
        {"relay:0", true, "relay", 0},
        {"relay:65535", true, "relay", 65535},
        {"relay:65536", false, "", 0},
        {"relay:70000", false, "", 0},
        {"relay:73616", false, "", 0},  // would be 8080 if wrapped to 16 bits
        {"relay:99999999999999999999", false, "", 0},
        {"relay:08080", false, "", 0},
        {"relay:00", false, "", 0},
        {"relay:x8080", false, "", 0},
        {"a:b:8080", false, "", 0},
        {"[::1]:3128", true, "[::1]", 3128},
        {"[2001:db8::2]:8080", true, "[2001:db8::2]", 8080},
        {"::1:3128", false, "", 0},
        {"[::1]x:3128", false, "", 0},
        {":8080", false, "", 0},
        {"host:", false, "", 0},
        {"host", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        auto result = ParseHostPort(c.text);
        ASSERT_EQ(result.has_value(), c.valid) << c.text;
        if (result) {
            EXPECT_EQ(result->host, c.host) << c.text;
            EXPECT_EQ(result->port, c.port) << c.text;
        }
    }
}

struct HexPairCase {
    const char* text;
    int value;
};

TEST(HexPairValueTest, DecodesTwoHexDigitsOfEitherCase) {
    const HexPairCase cases[] = {
        {"00", 0},
        {"41", 0x41},
        {"4a", 0x4A},
        {"4A", 0x4A},
        {"aF", 0xAF},
        {"fe", 0xFE},
        {"7f", 0x7F},
        {"09", 9},
        {"415", 0x41},  // only the first two characters
                        // count
        {"FF", 255},    // the failure mark itself
        {"ff", 255},
        {"4", 255},
        {"", 255},
        {"zz", 255},
        {"g0", 255},
        {"0g", 255},
        {" 4", 255},
        {"-1", 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexPairValue(c.text), c.value) << '"' << c.text << '"';
    }
}

struct DecodeCase {
    std::string text;
    std::string decoded;
    bool valid;
};

TEST(UrlDecodeInPlaceTest, DecodesEscapesAndDropsInvalidPieces) {
    using namespace std::string_literals;
    const DecodeCase cases[] = {
        {"", "", true},
        {"plain/path?a=1", "plain/path?a=1", true},
        {"%41%62", "Ab", true},
        {"a%2fb%2Fc", "a/b/c", true},
        {"%7F", "\x7F", true},
        // A broken escape drops only its '%'; what follows is read as it is.
        {"%4", "4", false},
        {"%4x", "4x", false},
        {"%zzab", "zzab", false},
        {"%FF", "FF", false},
        {"%", "", false},
        {"%8%41", "8A", false},
        // Shift JIS pairs, escaped or raw, stay whole.
        {"%82%A0", "\x82\xA0", true},
        {"\x82\xA0", "\x82\xA0", true},
        {"%e0%40x", "\xE0\x40x", true},
        {"%FC%FC", "\xFC\xFC", true},
        {"%82A", "\x82\x41", true},  // an ASCII trail byte belongs to the pair
        {"\x82%zz", "\x82zz", false},
        // A lead byte without a valid trail byte is dropped together with that byte.
        {"%82", "", false},
        {"x%82", "x", false},
        {"%82 x", "x", false},
        {"%9F%7Fx", "x", false},
        // Control characters and bytes from 128 up that are not lead bytes.
        {"a%0D%0Ab", "ab", false},
        {"a\tb", "ab", false},
        {"a%00b", "ab", false},
        {"a\xB1\x62", "ab", false},  // single-byte katakana
        {"%80%A0%FD", "", false},
        {"ab\0cd"s, "ab", true},  // decoding stops at a NUL
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(UrlDecodeInPlace(text), c.valid) << c.text;
        EXPECT_EQ(text, c.decoded) << c.text;
    }
}

struct LowerCaseCase {
    const char* text;
    const char* lowered;
};

TEST(LowerCaseMbcsTest, LowersSingleBytesAndKeepsPairsWhole) {
    const LowerCaseCase cases[] = {
        {"", ""},
        {"Hello World/INDEX.HTML", "hello world/index.html"},
        {"ABC\x83\x41", "abc\x83\x41"},  // the trail byte 'A' stays upper-case
        {"\xE0ZZ", "\xE0Zz"},
        {"\x81\x81Q", "\x81\x81q"},  // a trail byte with a lead byte's value ends the pair
        {"\xB1Q", "\xB1q"},          // single-byte katakana is not a lead byte
        {"AB\x82", "ab"},            // a lead byte at the very end is dropped
        {"\x82", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LowerCaseMbcs(c.text), c.lowered) << c.text;
    }
}

struct MaskCase {
    const char* text;
    const char* masked;
};

TEST(MaskPasswordTest, HidesOnlyThePasswordOfTheUrl) {
    const MaskCase cases[] = {
        {"GET http://user:secret@host.net/a", "GET http://user:***@host.net/a"},
        {"GET http://user:@host/", "GET http://user:***@host/"},
        {"GET http://host:8080/a", "GET http://host:8080/a"},  // a port, no user information
        {"GET http://user@host/", "GET http://user@host/"},    // not user information here
        {"GET /local", "GET /local"},
        {"POST http://a:b@h/x?p=http://c:d@e/", "POST http://a:***@h/x?p=http://c:d@e/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskPassword(c.text), c.masked) << c.text;
    }
}

}  // namespace

}  // namespace pexom
