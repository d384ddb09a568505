// SPDX-License-Identifier: MIT
#include "server/request_rules.h"

#include <gtest/gtest.h>

#include "recording_desktop.h"

namespace pexom {

namespace {

struct HeaderCase {
    const char* line;
    bool viaRelay;
    bool noCache;
    bool noStore;
    const char* sent;  // null: dropped
    bool noStoreAfter;
};

TEST(RequestHeaders, RulesForEachLine) {
    const HeaderCase cases[] = {
        // Pragma goes directly, stays through a relay; a list loses its no-cache.
        {"Pragma: no-cache\r\n", false, true, false, nullptr, false},
        {"pragma:   NO-CACHE\r\n", false, true, false, nullptr, false},
        {"Pragma: no-cache\r\n", true, true, false, "Pragma: no-cache\r\n", false},
        {"Pragma: no-cache, x\r\n", false, true, false, "Pragma:  x\r\n", false},
        {"Pragma: private\r\n", false, false, false, "Pragma: private\r\n", false},
        // Hop-by-hop fields end here, directly or through a relay; so does the client's Host.
        {"Proxy-Connection: keep-alive\r\n", false, false, false, nullptr, false},
        {"Connection: close\r\n", true, false, false, nullptr, false},
        {"X-Named: 1\r\n", false, false, false, nullptr, false},
        {"Upgrade: websocket\r\n", false, false, false, nullptr, false},
        {"Host: elsewhere\r\n", true, false, false, nullptr, false},
        // Conditional lines and ranges.
        {"If-Modified-Since: x\r\n", false, false, false, nullptr, false},
        {"If-None-Match: \"e\"\r\n", false, true, true, nullptr, true},
        {"If-None-Match: \"e\"\r\n", false, false, true, "If-None-Match: \"e\"\r\n", true},
        {"Range: bytes=0-9\r\n", false, false, false, nullptr, false},
        {"Range: bytes=0-9\r\n", false, true, false, "Range: bytes=0-9\r\n", true},
        {"Range: bytes=0-9\r\n", false, false, true, "Range: bytes=0-9\r\n", true},
        // The proxy asks for the codings itself, in any case of the name.
        {"Accept-Encoding: gzip, deflate\r\n", false, false, false, nullptr, false},
        {"accept-encoding: br\r\n", false, false, false, nullptr, false},
        // Credentials meant for a proxy never reach an origin server.
        {"Proxy-Authorization: Basic eA==\r\n", false, false, false, nullptr, false},
        {"Proxy-Authorization: Basic eA==\r\n", true, false, false,
         "Proxy-Authorization: Basic eA==\r\n", false},
        {"X-Other: h\r\n", false, false, false, "X-Other: h\r\n", false},
    };
    RecordingDesktop desktop;
    for (const HeaderCase& c : cases) {
        RequestRecord request;
        request.m_viaRelay = c.viaRelay;
        request.m_noCache = c.noCache;
        request.m_noStore = c.noStore;
        auto sent = RewriteRequestHeader(request, {"x-named"}, c.line);
        if (c.sent == nullptr) {
            EXPECT_FALSE(sent.has_value()) << c.line << " -> " << *sent;
        } else {
            ASSERT_TRUE(sent.has_value()) << c.line;
            EXPECT_EQ(*sent, c.sent);
        }
        EXPECT_EQ(request.m_noStore, c.noStoreAfter) << c.line;
    }
}

// The browser's codings are kept for the proxy's own Accept-Encoding, less those it cannot read.
TEST(RequestHeaders, BrowsersCodingsAreKeptForTheProxysOffer) {
    RequestRecord request;
    EXPECT_FALSE(RewriteRequestHeader(request, {}, "Accept-Encoding: gzip, deflate, br\r\n"));
    EXPECT_FALSE(RewriteRequestHeader(request, {}, "ACCEPT-ENCODING: zstd, dcb\r\n"));
    EXPECT_EQ(request.m_acceptedCodings, "gzip, deflate, br, zstd");
}

struct AgentCase {
    const char* line;
    bool closeAfterHeaders;
    bool keepServerLength;  // a 2ch browser: the server's Content-Length is left unread
};

TEST(RequestHeaders, UserAgentRules) {
    const AgentCase cases[] = {
        {"User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)\r\n", false, false},
        {"User-Agent: Mozilla/4.78 [ja]\r\n", true, false},
        {"User-Agent: mozilla/4.61\r\n", true, false},
        {"User-Agent: Monazilla/1.00 (Katjusha/2.0)\r\n", false, true},
        {"User-Agent: Monazilla/1.00 gikoNavi/beta\r\n", false, true},
        {"User-Agent: Mozilla/4.0 gikoNavi\r\n", false, false},  // a 4.x agent is never 2ch
        {"User-Agent: Mozilla/5.0\r\n", false, false},
    };
    RecordingDesktop desktop;
    for (const AgentCase& c : cases) {
        RequestRecord request;
        auto sent = RewriteRequestHeader(request, {}, c.line);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(*sent, c.line);
        EXPECT_EQ(request.m_closeAfterHeaders, c.closeAfterHeaders) << c.line;
        EXPECT_EQ(request.m_keepServerLength, c.keepServerLength) << c.line;
    }
}

}  // namespace

}  // namespace pexom
