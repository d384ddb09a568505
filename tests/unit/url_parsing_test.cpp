// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recording_desktop.h"
#include "server/request_rules.h"

namespace pexom {

namespace {

constexpr const char* kBadHost = "00: error: invalid hostname.";
constexpr const char* kBadPort = "00: error: invalid port.";
constexpr const char* kPathWarning = "00: warning: path does not start with '/'.";

class RequestUrlTest : public ::testing::Test {
  protected:
    // Parses a copy of text and checks that only the last blank was overwritten.
    bool Parse(const std::string& text) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        bool result = ParseRequestUrl(buffer.data(), connection, request, log);
        std::string expected = text;
        auto lastBlank = expected.rfind(' ');
        if (lastBlank != std::string::npos) {
            expected[lastBlank] = '\0';
        }
        EXPECT_EQ(std::string(buffer.data(), text.size()), expected) << text;
        return result;
    }

    RecordingDesktop desktop;
    ClientLogger log{0};
    Connection connection{0, false};
    RequestRecord request;
};

struct UrlCase {
    const char* text;
    bool valid;
    const char* host;
    uint16_t port;
    const char* path;
    const char* query;
    const char* logLine;  // nullptr: nothing logged
};

TEST_F(RequestUrlTest, SplitsHostPortPathAndQuery) {
    const UrlCase cases[] = {
        {"host:8080/a/b?x=1 HTTP/1.1\r\n", true, "host", 8080, "/a/b", "?x=1", nullptr},
        {"host/cgi=1 HTTP/1.0", true, "host", 80, "/cgi", "=1", nullptr},
        {"host/a=b?c HTTP/1.0", true, "host", 80, "/a=b", "?c", nullptr},  // '?' wins
        {"host/a?b=c=d HTTP/1.0", true, "host", 80, "/a", "?b=c=d", nullptr},
        {"host HTTP/1.0", true, "host", 80, "/", "", nullptr},
        {"host:8080 HTTP/1.0", true, "host", 8080, "/", "", nullptr},
        {"host/a b HTTP/1.0", true, "host", 80, "/a b", "", nullptr},
        {"host:8080\t/x HTTP/1.0", true, "host", 8080, "/x", "", nullptr},
        {"user:pw@host.net/x HTTP/1.0", true, "host.net", 80, "/x", "", nullptr},
        {"user:pw@host.net:8080/x HTTP/1.0", true, "host.net", 8080, "/x", "", nullptr},
        {"host:80/ HTTP/1.0", true, "host", 80, "/", "", nullptr},
        {"host:65530/ HTTP/1.0", true, "host", 65530, "/", "", nullptr},
        // A path that does not begin with '/' is only warned about.
        {"host#top HTTP/1.0", true, "host", 80, "#top", "", kPathWarning},
        {"host?x=1 HTTP/1.0", true, "host", 80, "", "?x=1", kPathWarning},
        {"-host/ HTTP/1.0", false, "", 80, "", "", kBadHost},
        {".host/ HTTP/1.0", false, "", 80, "", "", kBadHost},
        {"/path HTTP/1.0", false, "", 80, "", "", kBadHost},
        {" HTTP/1.0", false, "", 80, "", "", kBadHost},
        {"host:79/ HTTP/1.0", false, "host", 80, "", "", kBadPort},
        {"host:65531/ HTTP/1.0", false, "host", 80, "", "", kBadPort},
        {"host:0/ HTTP/1.0", false, "host", 80, "", "", kBadPort},
        {"host:/ HTTP/1.0", false, "host", 80, "", "", kBadPort},
        {"host: HTTP/1.0", false, "host", 80, "", "", kBadPort},
        {"host:8x/ HTTP/1.0", false, "host", 80, "", "", kBadPort},
        {"host:8080?x=1 HTTP/1.0", false, "host", 80, "", "", kBadPort},
        {"host:73616/ HTTP/1.0", false, "host", 80, "", "", kBadPort},  // 8080 if wrapped
        {"host:99999999999999999999/ HTTP/1.0", false, "host", 80, "", "", kBadPort},
        {"host/no-version", false, "", 80, "", "", nullptr},  // no blank: nothing logged
        {"", false, "", 80, "", "", nullptr},
    };
    for (const auto& c : cases) {
        desktop.lines.clear();
        connection.m_host.clear();
        bool result = Parse(c.text);
        EXPECT_EQ(result, c.valid) << c.text;
        EXPECT_EQ(connection.m_host, c.host) << c.text;
        if (c.logLine == nullptr) {
            EXPECT_TRUE(desktop.lines.empty()) << c.text;
        } else {
            EXPECT_EQ(desktop.lines, std::vector<std::string>{c.logLine}) << c.text;
        }
        if (c.valid) {
            EXPECT_EQ(connection.m_port, c.port) << c.text;
            EXPECT_EQ(request.m_path, c.path) << c.text;
            EXPECT_EQ(request.m_query, c.query) << c.text;
        }
    }
}

TEST_F(RequestUrlTest, RefusesAnAbsentText) {
    EXPECT_FALSE(ParseRequestUrl(nullptr, connection, request, log));
    EXPECT_TRUE(desktop.lines.empty());
}

TEST_F(RequestUrlTest, NextRequestOnTheConnectionStartsFromDefaults) {
    ASSERT_TRUE(Parse("first.example:8080/a?q=1 HTTP/1.1"));
    ASSERT_EQ(connection.m_port, 8080);
    // No reset in between: the parser itself must not carry the port or query over.
    ASSERT_TRUE(Parse("second.example/b HTTP/1.1"));
    EXPECT_EQ(connection.m_host, "second.example");
    EXPECT_EQ(connection.m_port, 80);
    EXPECT_EQ(request.m_path, "/b");
    EXPECT_EQ(request.m_query, "");
}

struct TakeHostCase {
    const char* text;
    size_t end;
    const char* host;  // the host afterwards
};

TEST_F(RequestUrlTest, TakeHostReturnsTheOffsetPastTheHostName) {
    const TakeHostCase cases[] = {
        {"host.net/x", 8, "host.net"},
        {"host:8080/", 4, "host"},
        {"user:pw@host.net/x", 16, "host.net"},
        {"user:pw@/x", 0, "previous"},  // no host: the previous one stays
        {"-x/", 0, "previous"},
    };
    for (const auto& c : cases) {
        connection.m_host = "previous";
        EXPECT_EQ(TakeHost(c.text, connection.m_host), c.end) << c.text;
        EXPECT_EQ(connection.m_host, c.host) << c.text;
    }
}

}  // namespace

}  // namespace pexom
