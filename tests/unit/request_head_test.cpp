// SPDX-License-Identifier: MIT
#include "server/request_head.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace pexom {

namespace {

struct UrlCase {
    std::string_view text;
    HeadError error;
    const char* host;
    uint16_t port;
    const char* path;
    const char* query;
    bool pathWarning;
};

TEST(RequestUrl, SplitsHostPortPathAndQuery) {
    constexpr HeadError kOk = HeadError::None;
    constexpr HeadError kBadHost = HeadError::InvalidHost;
    constexpr HeadError kBadPort = HeadError::InvalidPort;
    const UrlCase cases[] = {
        {"host:8080/a/b?x=1 HTTP/1.1\r\n", kOk, "host", 8080, "/a/b", "?x=1", false},
        {"host/cgi=1 HTTP/1.0", kOk, "host", 80, "/cgi", "=1", false},
        {"host/a=b?c HTTP/1.0", kOk, "host", 80, "/a=b", "?c", false},  // '?' wins
        {"host/a?b=c=d HTTP/1.0", kOk, "host", 80, "/a", "?b=c=d", false},
        {"host HTTP/1.0", kOk, "host", 80, "/", "", false},
        {"host:8080 HTTP/1.0", kOk, "host", 8080, "/", "", false},
        {"host/a b HTTP/1.0", kOk, "host", 80, "/a b", "", false},
        {"host:8080\t/x HTTP/1.0", kOk, "host", 8080, "/x", "", false},
        {"user:pw@host.net/x HTTP/1.0", kOk, "host.net", 80, "/x", "", false},
        {"user:pw@host.net:8080/x HTTP/1.0", kOk, "host.net", 8080, "/x", "", false},
        {"host:80/ HTTP/1.0", kOk, "host", 80, "/", "", false},
        {"host:65530/ HTTP/1.0", kOk, "host", 65530, "/", "", false},
        // The text ends at a NUL: its blank is not the URL's end.
        {std::string_view("host/a HTTP/1.0\0 x", 18), kOk, "host", 80, "/a", "", false},
        // A path that does not begin with '/' is only warned about.
        {"host#top HTTP/1.0", kOk, "host", 80, "#top", "", true},
        {"host?x=1 HTTP/1.0", kOk, "host", 80, "", "?x=1", true},
        {"-host/ HTTP/1.0", kBadHost, "", 80, "", "", false},
        {".host/ HTTP/1.0", kBadHost, "", 80, "", "", false},
        {"/path HTTP/1.0", kBadHost, "", 80, "", "", false},
        {" HTTP/1.0", kBadHost, "", 80, "", "", false},
        {"host:79/ HTTP/1.0", kBadPort, "host", 80, "", "", false},
        {"host:65531/ HTTP/1.0", kBadPort, "host", 80, "", "", false},
        {"host:0/ HTTP/1.0", kBadPort, "host", 80, "", "", false},
        {"host:/ HTTP/1.0", kBadPort, "host", 80, "", "", false},
        {"host: HTTP/1.0", kBadPort, "host", 80, "", "", false},
        {"host:8x/ HTTP/1.0", kBadPort, "host", 80, "", "", false},
        {"host:8080?x=1 HTTP/1.0", kBadPort, "host", 80, "", "", false},
        {"host:73616/ HTTP/1.0", kBadPort, "host", 80, "", "", false},  // 8080 if wrapped
        {"host:99999999999999999999/ HTTP/1.0", kBadPort, "host", 80, "", "", false},
        // IPv6 literals, kept as written with their brackets.
        {"[2001:db8::1]:8080/x HTTP/1.1", kOk, "[2001:db8::1]", 8080, "/x", "", false},
        {"[::1]/a?b=1 HTTP/1.1", kOk, "[::1]", 80, "/a", "?b=1", false},
        {"[::FFFF:10.1.2.3] HTTP/1.1", kOk, "[::FFFF:10.1.2.3]", 80, "/", "", false},
        {"user:pw@[::1]:8080/x HTTP/1.1", kOk, "[::1]", 8080, "/x", "", false},
        {"[::1]:79/ HTTP/1.1", kBadPort, "[::1]", 80, "", "", false},
        {"[2001:db8::1::2]/ HTTP/1.1", kBadHost, "", 80, "", "", false},
        {"[10.1.2.3]/ HTTP/1.1", kBadHost, "", 80, "", "", false},
        {"[::1/ HTTP/1.1", kBadHost, "", 80, "", "", false},
        {"[]/ HTTP/1.1", kBadHost, "", 80, "", "", false},
        {"[fe80::1%25eth0]/ HTTP/1.1", kBadHost, "", 80, "", "", false},
        {"[../..]/ HTTP/1.1", kBadHost, "", 80, "", "", false},
        {"2001:db8::1/ HTTP/1.1", kBadPort, "2001", 80, "", "", false},
        {"host/no-version", HeadError::NoUrlEnd, "", 80, "", "", false},
        {"", HeadError::NoUrlEnd, "", 80, "", "", false},
    };
    for (const auto& c : cases) {
        std::string_view text = c.text;
        std::string_view beforeNul = text.substr(0, text.find('\0'));
        RequestUrl url = ParseRequestUrl(text);
        EXPECT_EQ(url.m_error, c.error) << text;
        EXPECT_EQ(url.m_host, c.host) << text;
        if (c.error != HeadError::None) {
            continue;
        }
        EXPECT_EQ(url.m_length, beforeNul.rfind(' ')) << text;
        EXPECT_EQ(url.m_port, c.port) << text;
        EXPECT_EQ(url.m_path, c.path) << text;
        EXPECT_EQ(url.m_query, c.query) << text;
        EXPECT_EQ(url.m_pathWarning, c.pathWarning) << text;
    }
}

struct TakeHostCase {
    const char* text;
    size_t end;
    const char* host;  // the host afterwards
};

TEST(RequestUrl, TakeHostReturnsTheOffsetPastTheHostName) {
    const TakeHostCase cases[] = {
        {"host.net/x", 8, "host.net"},
        {"host:8080/", 4, "host"},
        {"user:pw@host.net/x", 16, "host.net"},
        {"user:pw@/x", 0, "previous"},  // no host: the previous one stays
        {"-x/", 0, "previous"},
    };
    for (const auto& c : cases) {
        std::string host = "previous";
        EXPECT_EQ(TakeHost(c.text, host), c.end) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
    }
}

struct ConnectCase {
    const char* text;
    ConnectError error;
    const char* host;
    uint16_t port;
    const char* version;
};

TEST(ConnectTarget, ReadsHostPortAndVersion) {
    const ConnectCase cases[] = {
        {"example.net:443 HTTP/1.1\r\n", ConnectError::None, "example.net", 443, "1.1"},
        {"user:pw@example.net:8443 HTTP/1.0\r\n", ConnectError::None, "example.net", 8443, "1.0"},
        {"example.net:443 junk HTTP/1.1\r\n", ConnectError::None, "example.net", 443, "1.1"},
        {":443 HTTP/1.1\r\n", ConnectError::NoHost, "", 0, ""},
        {"[::1]:443 HTTP/1.1\r\n", ConnectError::None, "[::1]", 443, "1.1"},
        {"[2001:db8::a]:8443 HTTP/1.0\r\n", ConnectError::None, "[2001:db8::a]", 8443, "1.0"},
        {"[::1] HTTP/1.1\r\n", ConnectError::NoPort, "[::1]", 0, ""},
        {"[::g]:443 HTTP/1.1\r\n", ConnectError::NoHost, "", 0, ""},
        {"::1:443 HTTP/1.1\r\n", ConnectError::NoHost, "", 0, ""},
        {"example.net HTTP/1.1\r\n", ConnectError::NoPort, "example.net", 0, ""},
        {"example.net:79 HTTP/1.1\r\n", ConnectError::InvalidPort, "example.net", 0, ""},
        {"example.net:65531 HTTP/1.1\r\n", ConnectError::InvalidPort, "example.net", 0, ""},
        {"example.net:x HTTP/1.1\r\n", ConnectError::InvalidPort, "example.net", 0, ""},
        {"example.net:443\r\n", ConnectError::NoVersion, "example.net", 443, ""},
    };
    for (const auto& c : cases) {
        ConnectTarget target = ParseConnectTarget(c.text);
        EXPECT_EQ(target.m_error, c.error) << c.text;
        EXPECT_EQ(target.m_host, c.host) << c.text;
        EXPECT_EQ(target.m_port, c.port) << c.text;
        EXPECT_STREQ(target.m_httpVersion.data(), c.version) << c.text;
        EXPECT_EQ(target.m_text + "\r\n", c.text) << "the target as sent, without its line end";
    }
}

struct HeadCase {
    const char* name;
    const char* requestLine;
    std::vector<std::string> headerLines;
    Method method;
    const char* shown;
    const char* version;
    std::optional<int64_t> bodyLength = std::nullopt;
    bool noCache = false;
    int noCacheLines = 0;
};

TEST(RequestHead, ReadsTheRequestLineAndTheHeaderLines) {
    const std::vector<std::string> plain = {"Host: h\r\n", "\r\n"};
    const HeadCase cases[] = {
        {"get", "GET http://h/a HTTP/1.1\r\n", plain, Method::Get, "GET http://h/a", "1.1"},
        {"method in any case", "post http://h/a HTTP/1.0\r\n", plain, Method::Post,
         "post http://h/a", "1.0"},
        {"head asks for a fresh copy", "HEAD http://h/ HTTP/1.1\r\n", plain, Method::Head,
         "HEAD http://h/", "1.1", std::nullopt, true},
        {"password masked", "GET http://u:secret@h/ HTTP/1.1\r\n", plain, Method::Get,
         "GET http://u:***@h/", "1.1"},
        {"no version is 1.0", "GET http://h/a\r\n", plain, Method::Get, "GET http://h/a", "1.0"},
        {"version read at the end", "GET http://h/a HTTP/x HTTP/1.0\n", plain, Method::Get,
         "GET http://h/a HTTP/x", "1.0"},
        {"lengths that agree",
         "POST http://h/ HTTP/1.1\r\n",
         {"Content-Length: 5\r\n", "content-length:\t5 \r\n", "\r\n"},
         Method::Post,
         "POST http://h/",
         "1.1",
         5},
        {"pragma lines counted",
         "POST http://h/ HTTP/1.1\r\n",
         {"Pragma: no-cache\r\n", "Pragma: no-cache, x\r\n", "\r\n"},
         Method::Post,
         "POST http://h/",
         "1.1",
         std::nullopt,
         true,
         2},
        {"no note of a HEAD's pragma",
         "HEAD http://h/ HTTP/1.1\r\n",
         {"Pragma: no-cache\r\n"},
         Method::Head,
         "HEAD http://h/",
         "1.1",
         std::nullopt,
         true},
        {"no colon is a name",
         "GET http://h/ HTTP/1.1\r\n",
         {"NoColonHere\r\n", "\r\n"},
         Method::Get,
         "GET http://h/",
         "1.1"},
        // The next head in the queue is not this one's.
        {"stops at the blank line",
         "POST http://h/ HTTP/1.1\r\n",
         {"Content-Length: 5\r\n", "\r\n", "Transfer-Encoding: chunked\r\n"},
         Method::Post,
         "POST http://h/",
         "1.1",
         5},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<std::string> lines(c.headerLines.begin(), c.headerLines.end());
        RequestHead head = ParseRequestHead(c.requestLine, lines);
        EXPECT_EQ(head.m_error, HeadError::None);
        EXPECT_EQ(head.m_method, c.method);
        EXPECT_EQ(head.m_shown, c.shown);
        EXPECT_STREQ(head.m_httpVersion.data(), c.version);
        EXPECT_EQ(head.m_bodyLength, c.bodyLength);
        EXPECT_EQ(head.m_noCache, c.noCache);
        EXPECT_EQ(head.m_noCacheLines, c.noCacheLines);
    }
}

struct RefusedCase {
    const char* requestLine;
    std::vector<std::string> headerLines;
    HeadError error;
};

TEST(RequestHead, NamesWhyAHeadIsRefused) {
    const std::string get = "GET http://h/ HTTP/1.1\r\n";
    const std::string post = "POST http://h/ HTTP/1.1\r\n";
    const RefusedCase cases[] = {
        {"GET /a HTTP/1.1\r\n", {}, HeadError::UnsupportedMethod},
        {"PUT http://h/a HTTP/1.1\r\n", {}, HeadError::UnsupportedMethod},
        {"connect h:443 HTTP/1.1\r\n", {}, HeadError::UnsupportedMethod},
        {"\r\n", {}, HeadError::UnsupportedMethod},
        {"\rGET http://h/ HTTP/1.1\r\n", {}, HeadError::MalformedLine},
        {"GET http://h/ HTTP/1.10\r\n", {}, HeadError::MalformedLine},
        {"GET http://h/ HTTP/1.1 junk\r\n", {}, HeadError::MalformedLine},
        {"GET http://-h/ HTTP/1.1\r\n", {}, HeadError::InvalidHost},
        {"GET http://h:1/ HTTP/1.1\r\n", {}, HeadError::InvalidPort},
        {post.c_str(),
         {"Content-Length: 5\r\n", "Content-Length: 6\r\n"},
         HeadError::InvalidLength},
        {post.c_str(), {"Content-Length: x\r\n"}, HeadError::InvalidLength},
        {post.c_str(), {"Content-Length: +5\r\n"}, HeadError::InvalidLength},
        {post.c_str(), {"Content-Length: 5, 5\r\n"}, HeadError::InvalidLength},
        {post.c_str(), {"Content-Length: 99999999999999999999\r\n"}, HeadError::InvalidLength},
        {post.c_str(), {"Transfer-Encoding: chunked\r\n"}, HeadError::CodedBody},
        {get.c_str(), {"Host: h\r\n", "host: h\r\n"}, HeadError::TwoHosts},
        {get.c_str(), {"A: b\r\n", " c\r\n"}, HeadError::AmbiguousLine},
        {get.c_str(), {"Content-Length : 5\r\n"}, HeadError::AmbiguousLine},
        {get.c_str(), {"Transfer-Encoding\x0b: chunked\r\n"}, HeadError::AmbiguousLine},
        {get.c_str(), {"\x01Transfer-Encoding: chunked\r\n"}, HeadError::AmbiguousLine},
        {get.c_str(), {"X-Caf\xc3\xa9: v\r\n"}, HeadError::AmbiguousLine},
        {get.c_str(), {": v\r\n"}, HeadError::AmbiguousLine},
        {get.c_str(), {"A: b\rContent-Length: 5\r\n"}, HeadError::AmbiguousLine},
        {get.c_str(), {"\r\r\n"}, HeadError::AmbiguousLine},
        {get.c_str(), {std::string("A: \0b\r\n", 7)}, HeadError::AmbiguousLine},
        // The first line that refuses the head names why.
        {post.c_str(),
         {"Transfer-Encoding: chunked\r\n", "Content-Length: x\r\n"},
         HeadError::CodedBody},
    };
    for (const RefusedCase& c : cases) {
        std::deque<std::string> lines(c.headerLines.begin(), c.headerLines.end());
        EXPECT_EQ(ParseRequestHead(c.requestLine, lines).m_error, c.error)
            << c.requestLine << (c.headerLines.empty() ? "" : c.headerLines[0]);
    }
}

TEST(RequestHead, CollectsTheOptionsOfEveryConnectionLine) {
    std::deque<std::string> lines = {"Connection: X-A, keep-alive\r\n", "X-A: 1\r\n",
                                     "connection:Upgrade\r\n", "\r\n"};
    RequestHead head = ParseRequestHead("GET http://h/ HTTP/1.1\r\n", lines);
    EXPECT_EQ(head.m_connectionOptions, (std::vector<std::string>{"X-A", "keep-alive", "Upgrade"}));
    EXPECT_TRUE(head.m_keepAlive);

    const char* const keptOrNot[][2] = {{"Proxy-Connection: Keep-Alive\r\n", "kept"},
                                        {"Connection: close\r\n", ""},
                                        {"Connection: keep-alive-ish\r\n", ""},
                                        {"X-Keep: keep-alive\r\n", ""}};
    for (const auto& [line, kept] : keptOrNot) {
        std::deque<std::string> one = {line, "\r\n"};
        EXPECT_EQ(ParseRequestHead("GET http://h/ HTTP/1.0\r\n", one).m_keepAlive, *kept != '\0')
            << line;
    }
}

TEST(RequestHead, KeepsTheLineForARelayAndReadsAConnectTarget) {
    std::deque<std::string> none;
    EXPECT_EQ(ParseRequestHead("GET http://h/a?q HTTP/1.1\r\n", none).m_line,
              "GET http://h/a?q HTTP/1.1\r\n");
    EXPECT_EQ(ParseRequestHead("GET http://h/a\r\n", none).m_line, "GET http://h/a HTTP/1.0\r\n");

    // A CONNECT's header lines are not read, so they cannot refuse it.
    std::deque<std::string> coded = {"Transfer-Encoding: chunked\r\n", "\r\n"};
    RequestHead connect = ParseRequestHead("CONNECT h.net:443 HTTP/1.1\r\n", coded);
    EXPECT_EQ(connect.m_method, Method::Connect);
    EXPECT_EQ(connect.m_error, HeadError::None);
    EXPECT_EQ(connect.m_target.m_host, "h.net");
    EXPECT_EQ(connect.m_target.m_port, 443);
}

struct SessionCase {
    const char* line;
    HeadError error;
    Method method;
    const char* shown;
    const char* path;
};

// Inside an inspected session a request names a path only; it reads as the session's https://
// URL, and no form of it can name another server.
TEST(RequestHead, InsideASessionAPathStandsForTheSessionsHttpsUrl) {
    const SessionOrigin origin{"site.test", 443};
    const SessionOrigin otherPort{"site.test", 8443};
    const SessionCase cases[] = {
        {"GET /a/b.html?q=1 HTTP/1.1\r\n", HeadError::None, Method::Get,
         "GET https://site.test/a/b.html?q=1", "/a/b.html"},
        {"POST /form HTTP/1.1\r\n", HeadError::None, Method::Post, "POST https://site.test/form",
         "/form"},
        {"HEAD / HTTP/1.1\r\n", HeadError::None, Method::Head, "HEAD https://site.test/", "/"},
        {"GET https://other.test/ HTTP/1.1\r\n", HeadError::UnsupportedMethod, Method::Get, "", ""},
        {"GET http://other.test/ HTTP/1.1\r\n", HeadError::UnsupportedMethod, Method::Get, "", ""},
        {"CONNECT other.test:443 HTTP/1.1\r\n", HeadError::UnsupportedMethod, Method::Get, "", ""},
        {"GET * HTTP/1.1\r\n", HeadError::UnsupportedMethod, Method::Get, "", ""},
        {"PUT /a HTTP/1.1\r\n", HeadError::UnsupportedMethod, Method::Get, "", ""},
        {"GET //other.test/a HTTP/1.1\r\n", HeadError::None, Method::Get,
         "GET https://site.test//other.test/a", "//other.test/a"},
    };
    std::deque<std::string> lines = {"Host: other.test\r\n", "\r\n"};
    for (const SessionCase& c : cases) {
        RequestHead head = ParseRequestHead(c.line, lines, &origin);
        EXPECT_EQ(head.m_error, c.error) << c.line;
        if (c.error != HeadError::None) {
            continue;
        }
        EXPECT_EQ(head.m_method, c.method) << c.line;
        EXPECT_EQ(head.m_shown, c.shown);
        EXPECT_EQ(head.m_url.m_host, "site.test") << c.line;
        EXPECT_EQ(head.m_url.m_port, 443) << c.line;
        EXPECT_EQ(head.m_url.m_path, c.path);
    }
    RequestHead named = ParseRequestHead("GET /a HTTP/1.1\r\n", lines, &otherPort);
    EXPECT_EQ(named.m_shown, "GET https://site.test:8443/a");
    EXPECT_EQ(named.m_url.m_port, 8443);
    // Outside a session the same line is no proxy request.
    EXPECT_EQ(ParseRequestHead("GET /a HTTP/1.1\r\n", lines).m_error, HeadError::UnsupportedMethod);
}

struct ServerCase {
    const char* line;
    bool same;
};

TEST(RequestHead, AKeptServerServesOnlyItsOwnHostAndPort) {
    const ServerCase cases[] = {
        {"GET http://kept.net/a HTTP/1.1\r\n", true},
        {"GET http://kept.net:80/a HTTP/1.1\r\n", true},
        {"GET http://kept.net HTTP/1.1\r\n", true},
        {"GET http://kept.net:8080/a HTTP/1.1\r\n", false},
        {"GET http://kept.network/a HTTP/1.1\r\n", false},
        {"GET http://other.net/a HTTP/1.1\r\n", false},
        {"CONNECT kept.net:80 HTTP/1.1\r\n", false},
    };
    for (const ServerCase& c : cases) {
        EXPECT_EQ(NamesServer(c.line, "kept.net", 80), c.same) << c.line;
    }
    const ServerCase literals[] = {
        {"GET http://[::1]:8080/a HTTP/1.1\r\n", true},
        {"GET http://[::1]/a HTTP/1.1\r\n", false},
        {"GET http://[::10]:8080/a HTTP/1.1\r\n", false},
    };
    for (const ServerCase& c : literals) {
        EXPECT_EQ(NamesServer(c.line, "[::1]", 8080), c.same) << c.line;
    }
    EXPECT_FALSE(NamesServer("GET http://kept.net/ HTTP/1.1\r\n", "", 80));
}

}  // namespace

}  // namespace pexom
