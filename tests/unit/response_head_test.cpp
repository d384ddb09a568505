// SPDX-License-Identifier: MIT
#include "http/response_head.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <array>

#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "http/line_buffer.h"
#include "relay_test_client.h"
#include "temp_dir.h"

namespace pexom {

namespace {

void SetScanFlags(ScanState& scan, bool armed) {
    ScanFlags& flags = scan.Flags();
    flags.m_scanActiveX = flags.m_scanWinOpen = flags.m_scanRefresh = armed;
}

std::array<bool, 3> ScanFlagsOf(const ScanState& scan) {
    const ScanFlags& flags = scan.Flags();
    return {flags.m_scanActiveX, flags.m_scanWinOpen, flags.m_scanRefresh};
}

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
    std::string sent;     // exactly what the client receives
    ResponseState state;  // afterwards
    BodyLength length;    // afterwards
    bool chunked = false;
    std::vector<std::string> log = {};  // lines that must have been logged, once each
    int kind = 2;
    bool keepServerLength = false;  // a 2ch browser
};

constexpr ResponseState kBody = ResponseState::Body;
constexpr ResponseState kIdle = ResponseState::Idle;
constexpr BodyLength kUnknown = BodyLength::Unknown();

const HeadCase kHeadCases[] = {
    {"LengthReemitted",
     {"HTTP/1.1 200 OK\r\n", "Content-Type: text/html\r\n", "content-length: 1234\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1234\r\n\r\n",
     kBody,
     BodyLength::Of(1234),
     false,
     {"reason code from remote server: 200 (OK)"}},
    {"BareLineEnds",
     {"HTTP/1.0 200 OK\n", "Server: x\n", "Content-Length:7\n", "\n"},
     "HTTP/1.0 200 OK\nServer: x\nContent-Length: 7\r\n\n",
     kBody,
     BodyLength::Of(7)},
    {"LengthBeyondTwoGiB",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 5000000000\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n",
     kBody,
     BodyLength::Of(5000000000)},
    {"ContinueThenOk",
     {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n"},
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n",
     kBody,
     BodyLength::Of(5),
     false,
     {"Header continues...", "reason code from remote server: 100 (Continue)"}},
    {"ChunkedWinsOverLength",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding:  Chunked\r\n", "Content-Length: 1234\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nTransfer-Encoding:  Chunked\r\n\r\n",
     kBody,
     kUnknown,
     true},
    {"UnknownTransferCoding",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: compress\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: compress\r\n\r\n",
     kBody,
     kUnknown,
     false,
     {"ERROR: unknown transfer-encoding: compress"}},
    {"NoContentKeepsLength",
     {"HTTP/1.1 204 No Content\r\n", "Content-Length: 10\r\n", "\r\n"},
     "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n",
     kIdle,
     kUnknown},
    {"NotModifiedWithoutCopyKeepsLength",
     {"HTTP/1.1 304 Not Modified\r\n", "Content-Length: 10\r\n", "\r\n"},
     "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n",
     kIdle,
     kUnknown},
    {"SgmlLineDropped",
     {"HTTP/1.1 200 OK\r\n", "X-Info: sgml-open\r\n", "Content-Length: 3\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n",
     kBody,
     BodyLength::Of(3)},
    {"StatusWithoutNumber",
     {"HTTP/1.1 OK\r\n", "\r\n"},
     "HTTP/1.1 OK\r\n\r\n",
     kIdle,
     kUnknown,
     false,
     {"reason code from remote server: -1 (Unknown)"}},
    {"GzipTextDecodedWithoutLength",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\n\r\n",
     kBody,
     BodyLength::Of(100)},
    {"GzipImagePassedCompressed",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding:\tGZIP\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Encoding: GZIP\r\nContent-Length: 100\r\n\r\n",
     kBody,
     BodyLength::Of(100),
     false,
     {},
     10},
    // Codings left on reach the client as the server named them, in one line.
    {"UnknownCodingOfAPagePassedOnWhole",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "Content-Encoding: compress\r\n",
      "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Encoding: gzip, compress\r\nContent-Length: 100\r\n\r\n",
     kBody,
     BodyLength::Of(100),
     false,
     {},
     2},
    {"StackOfAPageDecoded",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: x-gzip, br\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\n\r\n",
     kBody,
     BodyLength::Of(100),
     false,
     {},
     2},
    {"DeflateOfAPageDecoded",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: deflate\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\n\r\n",
     kBody,
     kUnknown},
    {"TwoChannelGzipGetsFakeLength",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nContent-Length: 999999\r\n\r\n",
     kBody,
     kUnknown,
     false,
     {"fake content-length sent for 2ch."},
     1,
     true},
    // A line the head ends at reaches the client as a blank line, whatever follows its CR.
    {"LineAfterCrEndsTheHeadForTheClientToo",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n", "\rX-Injected: 1\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n",
     kBody,
     BodyLength::Of(3)},
    {"ContinueEndsAtItsCrForTheClientToo",
     {"HTTP/1.1 100 Continue\r\n", "\rjunk\n", "HTTP/1.1 204 No Content\r\n", "\r\n"},
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n",
     kIdle,
     kUnknown},
    {"TabBeforeChunkedIsChunked",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding:\tchunked\r\n", "Content-Length: 5\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nTransfer-Encoding:\tchunked\r\n\r\n",
     kBody,
     kUnknown,
     true},
    // What a 100 response's head says of framing and coding is not the final response's.
    {"ContinueHeadFramingDoesNotCarryOver",
     {"HTTP/1.1 100 Continue\r\n", "Transfer-Encoding: chunked\r\n", "Content-Encoding: gzip\r\n",
      "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
     "HTTP/1.1 100 Continue\r\nTransfer-Encoding: chunked\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
     kBody,
     kUnknown},
    {"ContinueHeadLengthDoesNotCarryOver",
     {"HTTP/1.1 100 Continue\r\n", "Content-Length: 10\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
     kBody,
     kUnknown},
    // A fold is joined to its line with one space before the line is read or sent on.
    {"FoldsJoined",
     {"HTTP/1.1 200 OK\r\n", "X-A: 1\r\n", " two\r\n", "\t \tthree\r\n", "Content-Length:\r\n",
      " 4\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nX-A: 1 two three\r\nContent-Length: 4\r\n\r\n",
     kBody,
     BodyLength::Of(4)},
    {"FoldRightAfterTheStatusLineDropped",
     {"HTTP/1.1 200 OK\r\n", " X-A: 1\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\n\r\n",
     kBody,
     kUnknown},
    {"BlanksBeforeTheColonRemoved",
     {"HTTP/1.1 200 OK\r\n", "X-A \t: 1\r\n", "Content-Length : 2\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\n",
     kBody,
     BodyLength::Of(2)},
    // Hop-by-hop fields end at the proxy, also those a later Connection line names.
    {"HopByHopFieldsDropped",
     {"HTTP/1.1 200 OK\r\n", "X-Hop: 1\r\n", "Keep-Alive: timeout=5\r\n", "TE: trailers\r\n",
      "Upgrade: h2c\r\n", "HTTP2-Settings: AAMA\r\n", "Proxy-Connection: close\r\n",
      "X-Kept: k\r\n", "connection: close, x-hop\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nX-Kept: k\r\nConnection: close\r\n\r\n",
     kBody,
     kUnknown},
    {"ChunkedLastAmongCodings",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: gzip, chunked\r\n", "Content-Length: 5\r\n",
      "\r\n"},
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
     kBody,
     kUnknown,
     true},
    {"OtherCodingReadsToTheCloseWithoutTheLength",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked, br\r\n", "Content-Length: 5\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, br\r\n\r\n",
     kBody,
     kUnknown,
     false,
     {"ERROR: unknown transfer-encoding: chunked, br"}},
    {"TwoChannelLengthNeverBesideACoding",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 100\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
     kBody,
     kUnknown,
     true,
     {},
     2,
     true},
    {"TwoChannelNoFakeLengthBesideACoding",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "Transfer-Encoding: chunked\r\n",
      "\r\n"},
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
     kBody,
     kUnknown,
     true,
     {},
     1,
     true},
    {"TwoChannelPlainLengthUnread",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
     kBody,
     kUnknown,
     false,
     {},
     2,
     true},
};

class ResponseHeadTest : public testing::TestWithParam<HeadCase> {};

TEST_P(ResponseHeadTest, ClientReceivesRewrittenHead) {
    const HeadCase& c = GetParam();
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    client.m_response.m_state = ResponseState::StatusLine;
    client.m_input.m_state = RequestState::ReadingHead;
    client.m_request.m_kind = c.kind;
    client.m_request.m_keepServerLength = c.keepServerLength;
    std::vector<std::string_view> lines = c.lines;
    for (std::string_view line : lines) {
        ASSERT_EQ(t.Line(line), Answer::None) << line;
    }
    EXPECT_EQ(t.Received(), c.sent);
    EXPECT_EQ(client.m_response.m_state, c.state);
    EXPECT_EQ(client.m_body.Remaining(), c.length);
    EXPECT_EQ(client.m_body.FramingOf() == Framing::Chunked, c.chunked);
    if (c.state == ResponseState::Idle) {
        // A bodiless response makes the client ready for its next request at once.
        EXPECT_EQ(client.m_input.m_state, RequestState::Finished);
        EXPECT_FALSE(t.PeerClosed());
    }
    for (const std::string& line : c.log) {
        EXPECT_EQ(CountLogLines(desktop, line), 1) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Heads, ResponseHeadTest, testing::ValuesIn(kHeadCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Heads whose body or fields cannot be followed: the client is sent nothing of them, so that
// the proxy's own answer is all it gets.
TEST(ResponseHeadRefusedTest, NothingReachesTheClient) {
    struct Case {
        const char* name;
        std::vector<std::string_view> lines;
        const char* logged;
        bool keepServerLength = false;
    };
    const char* const invalidLength = "ERROR: Content-length is invalid!";
    const char* const malformed = "ERROR: malformed response header line.";
    // Lines of 4000 bytes, one more than the most a head may hold.
    const std::string longLine = "X-Long: " + std::string(4000 - 10, 'x') + "\r\n";
    const std::vector<std::string_view> largeHead(kMaxHeadBytes / 4000 + 1, longLine);
    const Case cases[] = {
        {"LengthWithoutDigits", {"Content-Length: none\r\n"}, invalidLength},
        {"LengthBeyond63Bits", {"Content-Length: 99999999999999999999\r\n"}, invalidLength},
        {"LengthsThatDiffer", {"Content-Length: 5\r\n", "Content-Length: 11\r\n"}, invalidLength},
        {"TwoChannelInvalidLength", {"Content-Length: 5x\r\n"}, invalidLength, true},
        {"VerticalTabBeforeTheColon", {"Transfer-Encoding\x0b: chunked\r\n"}, malformed},
        {"ControlByteBeforeTheName", {"\x01Transfer-Encoding: chunked\r\n"}, malformed},
        {"ByteOverAsciiInTheName", {"X-Caf\xc3\xa9: v\r\n"}, malformed},
        {"BadNameAfterAFold", {"X-A: 1\r\n", " more\r\n", "X-B\x7f: 2\r\n"}, malformed},
        {"HeadTooLarge", largeHead, "ERROR: too long head received!"},
    };
    for (const Case& c : cases) {
        RecordingDesktop desktop;
        RelayTestClient t;
        t.client->m_response.m_state = ResponseState::StatusLine;
        t.client->m_request.m_keepServerLength = c.keepServerLength;
        Answer result = t.Line("HTTP/1.1 200 OK\r\n");
        for (std::string_view line : c.lines) {
            if (result == Answer::None) {
                result = t.Line(line);
            }
        }
        if (result == Answer::None) {
            result = t.Line("\r\n");
        }
        EXPECT_EQ(result, Answer::BadAnswer) << c.name;
        EXPECT_EQ(t.client->m_response.m_state, ResponseState::Headers) << c.name;
        EXPECT_EQ(t.Received(), "") << c.name;
        EXPECT_EQ(CountLogLines(desktop, c.logged), 1) << c.name;
    }
}

TEST(ResponseHeadRefusedTest, SwitchOfProtocolsIsNeverFollowed) {
    RecordingDesktop desktop;
    RelayTestClient t;
    t.client->m_response.m_state = ResponseState::StatusLine;
    EXPECT_EQ(t.Line("HTTP/1.1 101 Switching Protocols\r\n"), Answer::BadAnswer);
    EXPECT_EQ(t.Received(), "");
}

// The answer to a HEAD tells the length and coding a GET would get; it is read as any other
// head, and ends at its blank line.
TEST(ResponseHeadEndTest, AnswerToAHeadKeepsItsLengthAndCoding) {
    RecordingDesktop desktop;
    RelayTestClient t;
    t.client->m_request.m_method = Method::Head;
    t.client->m_request.m_kind = 2;
    t.client->m_response.m_state = ResponseState::StatusLine;
    Answer result =
        t.Head({"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "Keep-Alive: 5\r\n",
                "X-A: 1\r\n", " 2\r\n", "Content-Length: 5\r\n", "\r\n"});
    EXPECT_EQ(result, Answer::None);
    EXPECT_EQ(t.Received(),
              "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nX-A: 1 2\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(t.client->m_response.m_state, ResponseState::Idle);
    EXPECT_FALSE(t.PeerClosed());
}

TEST(ResponseHeadEndTest, ZeroLengthKeepsConnectionUnlessOldBrowser) {
    for (bool closeAfterHeaders : {false, true}) {
        RecordingDesktop desktop;
        RelayTestClient t;
        t.client->m_response.m_state = ResponseState::StatusLine;
        t.client->m_request.m_closeAfterHeaders = closeAfterHeaders;
        Answer result = t.Head({"HTTP/1.1 200 OK\r\n", "Content-Length: 0\r\n", "\r\n"});
        EXPECT_EQ(t.Received(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(t.client->m_response.m_state, ResponseState::Idle);
        EXPECT_EQ(result, closeAfterHeaders ? Answer::TimedOut : Answer::None);
        EXPECT_EQ(t.PeerClosed(), closeAfterHeaders);
        EXPECT_EQ(t.client->m_sockets.Client().IsOpen(), !closeAfterHeaders);
    }
}

TEST(ResponseHeadEndTest, GzipTextPreparesDecoding) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    client.m_response.m_state = ResponseState::StatusLine;
    client.m_request.m_kind = 2;
    ASSERT_EQ(t.Head({"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "\r\n"}), Answer::None);
    EXPECT_TRUE(client.m_body.IsDecoding());
    EXPECT_FALSE(client.m_body.HasFailed());
    EXPECT_EQ(client.m_response.m_state, ResponseState::Body);
    EXPECT_EQ(t.Received(), "HTTP/1.1 200 OK\r\n\r\n");
    // The first body bytes are a gzip header still to be read, and decode from there.
    EXPECT_EQ(t.Feed(GzipOf("hello")), BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(t.Received(), "hello");
}

TEST(ResponseHeadStatusTest, RemoteNotFoundIsReplaced) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    client.m_sockets.SetRemote(Socket(fds[0]));
    Socket server(fds[1]);
    client.m_response.m_state = ResponseState::StatusLine;
    EXPECT_EQ(t.Line("HTTP/1.1 404 Not Found\r\n"), Answer::NotFound);
    EXPECT_EQ(t.Received(), "");
    EXPECT_FALSE(client.m_sockets.Remote().IsOpen());
    EXPECT_EQ(CountLogLines(desktop, "reason code from remote server: 404 (Not Found)"), 1);
}

TEST(ResponseHeadStatusTest, NotModifiedOnCachedCopyIsServedFromIt) {
    RecordingDesktop desktop;
    TempDir folder;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    client.m_sockets.SetRemote(Socket(fds[0]));
    Socket server(fds[1]);
    std::string file = UseCacheFolder(client, folder.Path(), "/copy");
    ASSERT_TRUE(CreateDirectories(ParentFolder(file)));
    ASSERT_TRUE(ReplaceFileContent(file, "cached"));
    client.m_cache.OpenCachedCopy();
    ASSERT_TRUE(client.m_cache.HasCachedCopy());
    client.m_connection.m_httpVersion = {'1', '.', '1', '\0'};
    client.m_response.m_state = ResponseState::StatusLine;
    EXPECT_EQ(t.Line("HTTP/1.1 304 Not Modified\r\n"), Answer::None);
    EXPECT_FALSE(client.m_sockets.Remote().IsOpen());
    // Nothing of the 304 reaches the client: the whole answer comes from the copy.
    std::string answer = t.Received();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\ncached")) << answer;
    EXPECT_TRUE(t.PeerClosed());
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
        client.m_response.m_state = ResponseState::StatusLine;
        SetScanFlags(client.m_scan, c.armed);
        t.Line(c.status);
        EXPECT_EQ(ScanFlagsOf(client.m_scan), (std::array{c.expected, c.expected, c.expected}))
            << c.status;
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
        // A coding the proxy cannot take off is known for one once the head has ended.
        {"Content-Encoding: compress\r\n", false},
        {"Content-Encoding: gzip, compress\r\n", false},
        {"Content-Encoding: deflate\r\n", true},
        {"Content-Encoding: br, zstd\r\n", true},
        {"X-Note: image/png\r\n", true},
    };
    for (const Case& c : cases) {
        RecordingDesktop desktop;
        RelayTestClient t;
        ProxyClient& client = *t.client;
        client.m_response.m_state = ResponseState::Headers;
        client.m_request.m_kind = 2;
        SetScanFlags(client.m_scan, true);
        t.Line(c.line);
        t.Line("\r\n");
        EXPECT_EQ(ScanFlagsOf(client.m_scan), (std::array{c.scanned, c.scanned, c.scanned}))
            << c.line;
    }
}

TEST(ResponseHeadStatusTest, LineOutsideAResponseIsLoggedNotForwarded) {
    RecordingDesktop desktop;
    RelayTestClient t;
    t.client->m_response.m_state = ResponseState::Idle;
    EXPECT_EQ(t.Line("stray bytes\r\n"), Answer::None);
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
    ASSERT_EQ(
        ::getsockopt(client.m_sockets.ClientSocket().Fd(), IPPROTO_TCP, TCP_NODELAY, &on, &size),
        0);
    EXPECT_NE(on, 0);
}

}  // namespace

}  // namespace pexom
