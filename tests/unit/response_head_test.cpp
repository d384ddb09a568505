// SPDX-License-Identifier: MIT
#include "http/response_head.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "relay_test_client.h"
#include "temp_dir.h"

namespace pexom {

namespace {

TEST(ReasonPhraseTest, KnownAndUnknownCodes) {
    EXPECT_STREQ(ReasonPhrase(100), "Continue");
    EXPECT_STREQ(ReasonPhrase(203), "Non-Authoritative Information");
    EXPECT_STREQ(ReasonPhrase(302), "Moved Temporarily");
    EXPECT_STREQ(ReasonPhrase(408), "Request Time-out");
    EXPECT_STREQ(ReasonPhrase(505), "HTTP Version not supported");
    for (int code : {-1, 0, 207, 306, 416, 418, 506, 999}) {
        EXPECT_STREQ(ReasonPhrase(code), "Unknown") << code;
    }
}

struct HeadCase {
    const char* name;
    std::vector<std::string_view> lines;
    std::string sent;  // exactly what the client receives
    int state;         // m_responseState afterwards
    int64_t remain;    // m_contentRemain afterwards
    bool chunked = false;
    std::vector<std::string> log = {};  // lines that must have been logged, once each
    int kind = 2;
    int64_t presetRemain = -1;  // -3: a 2ch browser
};

const HeadCase kHeadCases[] = {
    {"LengthReemitted",
     {"HTTP/1.1 200 OK\r\n", "Content-Type: text/html\r\n", "content-length: 1234\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1234\r\n\r\n",
     3,
     1234,
     false,
     {"reason code from remote server: 200 (OK)"}},
    {"BareLineEnds",
     {"HTTP/1.0 200 OK\n", "Server: x\n", "Content-Length:7\n", "\n"},
     "HTTP/1.0 200 OK\nServer: x\nContent-Length: 7\r\n\n",
     3,
     7},
    {"LengthBeyondTwoGiB",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 5000000000\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n",
     3,
     5000000000},
    {"ContinueThenOk",
     {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n"},
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n",
     3,
     5,
     false,
     {"Header continues...", "reason code from remote server: 100 (Continue)"}},
    {"ChunkedWinsOverLength",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding:  Chunked\r\n", "Content-Length: 1234\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nTransfer-Encoding:  Chunked\r\n\r\n",
     3,
     -1,
     true},
    {"UnknownTransferCoding",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: compress\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: compress\r\n\r\n",
     3,
     -1,
     false,
     {"ERROR: unknown transfer-encoding: compress"}},
    {"InvalidLengthDropped",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: none\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\n\r\n",
     3,
     -1,
     false,
     {"ERROR: Content-length is invalid!"}},
    {"LengthTooLargeEvenFor64Bits",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 99999999999999999999\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\n\r\n",
     3,
     -1,
     false,
     {"ERROR: Content-length is invalid!"}},
    {"NoContentKeepsLength",
     {"HTTP/1.1 204 No Content\r\n", "Content-Length: 10\r\n", "\r\n"},
     "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n",
     0,
     -1},
    {"NotModifiedWithoutCopyKeepsLength",
     {"HTTP/1.1 304 Not Modified\r\n", "Content-Length: 10\r\n", "\r\n"},
     "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n",
     0,
     -1},
    {"SgmlLineDropped",
     {"HTTP/1.1 200 OK\r\n", "X-Info: sgml-open\r\n", "Content-Length: 3\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n",
     3,
     3},
    {"StatusWithoutNumber",
     {"HTTP/1.1 OK\r\n", "\r\n"},
     "HTTP/1.1 OK\r\n\r\n",
     0,
     -1,
     false,
     {"reason code from remote server: -1 (Unknown)"}},
    {"GzipTextDecodedWithoutLength",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\n\r\n",
     3,
     100},
    {"GzipImagePassedCompressed",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding:\tGZIP\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 100\r\n\r\n",
     3,
     100,
     false,
     {},
     10},
    {"DeflateForwarded",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: deflate\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n",
     3,
     -1},
    {"TwoChannelGzipGetsFakeLength",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nContent-Length: 999999\r\n\r\n",
     3,
     -3,
     false,
     {"fake content-length sent for 2ch."},
     1,
     -3},
    {"TwoChannelPlainLengthUnread",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
     3,
     -3,
     false,
     {},
     2,
     -3},
};

class ResponseHeadTest : public testing::TestWithParam<HeadCase> {};

TEST_P(ResponseHeadTest, ClientReceivesRewrittenHead) {
    const HeadCase& c = GetParam();
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    client.m_responseState = 1;
    client.m_requestState = 1;
    client.m_contentKind = c.kind;
    client.m_contentRemain = c.presetRemain;
    std::vector<std::string_view> lines = c.lines;
    for (std::string_view line : lines) {
        ASSERT_EQ(t.Line(line), 0) << line;
    }
    EXPECT_EQ(t.Received(), c.sent);
    EXPECT_EQ(client.m_responseState, c.state);
    EXPECT_EQ(client.m_contentRemain, c.remain);
    EXPECT_EQ(client.m_chunked, c.chunked);
    if (c.state == 0) {
        // A bodiless response makes the client ready for its next request at once.
        EXPECT_EQ(client.m_requestState, 0);
        EXPECT_FALSE(t.PeerClosed());
    }
    for (const std::string& line : c.log) {
        EXPECT_EQ(CountLogLines(desktop, line), 1) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Heads, ResponseHeadTest, testing::ValuesIn(kHeadCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ResponseHeadEndTest, ZeroLengthKeepsConnectionUnlessOldBrowser) {
    for (bool closeAfterHeaders : {false, true}) {
        RecordingDesktop desktop;
        RelayTestClient t;
        t.client->m_responseState = 1;
        t.client->m_closeAfterHeaders = closeAfterHeaders;
        int result = t.Head({"HTTP/1.1 200 OK\r\n", "Content-Length: 0\r\n", "\r\n"});
        EXPECT_EQ(t.Received(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(t.client->m_responseState, 0);
        EXPECT_EQ(result, closeAfterHeaders ? 11 : 0);
        EXPECT_EQ(t.PeerClosed(), closeAfterHeaders);
        EXPECT_EQ(t.client->m_clientSocket.IsOpen(), !closeAfterHeaders);
    }
}

TEST(ResponseHeadEndTest, GzipTextPreparesDecoding) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    client.m_responseState = 1;
    client.m_contentKind = 2;
    ASSERT_EQ(t.Head({"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "\r\n"}), 0);
    EXPECT_TRUE(client.m_gzip);
    EXPECT_EQ(client.m_inflateStatus, 0);
    EXPECT_EQ(client.m_inflater.next_out, nullptr);
    EXPECT_EQ(client.m_inflater.avail_in, 0u);
    EXPECT_NE(client.m_inflater.state, nullptr);
}

TEST(ResponseHeadStatusTest, RemoteNotFoundIsReplaced) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    client.m_remoteSocket = Socket(fds[0]);
    Socket server(fds[1]);
    client.m_responseState = 1;
    client.m_remoteRemain = 20;
    EXPECT_EQ(t.Line("HTTP/1.1 404 Not Found\r\n"), 2);
    EXPECT_EQ(t.Received(), "");
    EXPECT_FALSE(client.m_remoteSocket.IsOpen());
    EXPECT_EQ(client.m_remoteRemain, 0);
    EXPECT_EQ(CountLogLines(desktop, "reason code from remote server: 404 (Not Found)"), 1);
}

TEST(ResponseHeadStatusTest, NotModifiedOnCachedCopyIsServedFromIt) {
    RecordingDesktop desktop;
    TempDir folder;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    client.m_remoteSocket = Socket(fds[0]);
    Socket server(fds[1]);
    ASSERT_TRUE(CreateEmptyFile(folder.File("copy")));
    client.m_cached.reset(std::fopen(folder.File("copy").c_str(), "rb"));
    client.m_responseState = 1;
    t.Line("HTTP/1.1 304 Not Modified\r\n");
    EXPECT_FALSE(client.m_remoteSocket.IsOpen());
    EXPECT_EQ(t.Received().find("304"), std::string::npos);
}

TEST(ResponseHeadStatusTest, ScanFlagsFollowSettingsExceptForOkAndContinue) {
    struct Case {
        const char* status;
        bool armed;
        bool expected;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n", false, false},
        {"HTTP/1.1 100 Continue\r\n", true, true},
        {"HTTP/1.1 302 Found\r\n", false, true},
        {"HTTP/1.1 500 Oops\r\n", false, true},
    };
    for (const Case& c : cases) {
        RecordingDesktop desktop;
        g_settings.m_detectActiveX = g_settings.m_detectWinOpen = true;
        g_settings.m_detectRefreshUrl = true;
        RelayTestClient t;
        ProxyClient& client = *t.client;
        client.m_responseState = 1;
        client.m_scanActiveX = client.m_scanWinOpen = client.m_scanRefresh = c.armed;
        t.Line(c.status);
        EXPECT_EQ(client.m_scanActiveX, c.expected) << c.status;
        EXPECT_EQ(client.m_scanWinOpen, c.expected) << c.status;
        EXPECT_EQ(client.m_scanRefresh, c.expected) << c.status;
    }
}

TEST(ResponseHeadStatusTest, HeaderLinesSwitchScanningOff) {
    struct Case {
        const char* line;
        bool scanned;
    };
    const Case cases[] = {
        {"Content-Type: text/html\r\n", true},
        {"Content-Type: application/x-javascript\r\n", true},
        {"Content-Type: image/png\r\n", false},
        {"Content-Encoding: deflate\r\n", false},
        {"Content-Encoding: gzip\r\n", true},
        {"X-Note: image/png\r\n", true},
    };
    for (const Case& c : cases) {
        RecordingDesktop desktop;
        RelayTestClient t;
        ProxyClient& client = *t.client;
        client.m_responseState = 2;
        client.m_scanActiveX = client.m_scanWinOpen = client.m_scanRefresh = true;
        t.Line(c.line);
        EXPECT_EQ(client.m_scanActiveX, c.scanned) << c.line;
        EXPECT_EQ(client.m_scanWinOpen, c.scanned) << c.line;
        EXPECT_EQ(client.m_scanRefresh, c.scanned) << c.line;
    }
}

TEST(ResponseHeadStatusTest, LineOutsideAResponseIsLoggedNotForwarded) {
    RecordingDesktop desktop;
    RelayTestClient t;
    t.client->m_responseState = 0;
    EXPECT_EQ(t.Line("stray bytes\r\n"), 0);
    EXPECT_EQ(t.Received(), "");
    EXPECT_EQ(CountLogLines(desktop, "ERROR: unexpected data from remote host: stray bytes"), 1);
}

TEST(ClientSocketTest, TcpClientSocketSendsWithoutDelay) {
    RecordingDesktop desktop;
    Socket tcp;
    ASSERT_FALSE(Socket::CreateTcp4(tcp).Failed());
    ProxyClient client(0, std::move(tcp), true);
    int on = 0;
    socklen_t size = sizeof on;
    ASSERT_EQ(::getsockopt(client.m_clientSocket.Fd(), IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
    EXPECT_NE(on, 0);
}

}  // namespace

}  // namespace pexom
