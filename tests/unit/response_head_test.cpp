// SPDX-License-Identifier: MIT
// The response head as a whole relay reads it: the browser's request and the server's answer
// over socket pairs, what the browser receives and the log, and where the head leaves the body.
#include "http/response_head.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "coded_bodies.h"
#include "config/settings.h"
#include "http/line_buffer.h"
#include "platform/files.h"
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
    std::string sent;     // exactly what the client receives
    ResponseState state;  // afterwards
    BodyLength length;    // afterwards
    bool chunked = false;
    std::vector<std::string> log = {};  // lines that must have been logged, once each
    int kind = 2;
    bool keepServerLength = false;  // a 2ch browser
    CodingStack decoded = {};       // the codings the proxy takes off, in the order applied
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
     BodyLength::Of(100),
     false,
     {},
     2,
     false,
     {Coding::Gzip}},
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
     2,
     false,
     {Coding::Gzip, Coding::Brotli}},
    {"DeflateOfAPageDecoded",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: deflate\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\n\r\n",
     kBody,
     kUnknown,
     false,
     {},
     2,
     false,
     {Coding::Deflate}},
    {"TwoChannelGzipGetsFakeLength",
     {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "Content-Length: 100\r\n", "\r\n"},
     "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nContent-Length: 999999\r\n\r\n",
     kBody,
     kUnknown,
     false,
     {"fake content-length sent for 2ch."},
     1,
     true,
     {Coding::Gzip}},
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
     true,
     {Coding::Gzip}},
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

// A request path of the resource kind; the proxy takes the kind from the path.
std::string PathOfKind(int kind) {
    switch (kind) {
        case 1:
            return "/notes.txt";
        case 10:
            return "/picture.bmp";
        default:
            return "/page.html";
    }
}

// The request of a browser of the case: a 2ch browser names itself in its User-Agent line.
BrowserRequest RequestOf(const HeadCase& c) {
    return BrowserRequest{
        .path = PathOfKind(c.kind),
        .headers = c.keepServerLength ? "User-Agent: Monazilla/1.00 (Katjusha)\r\n" : ""};
}

// The bytes as one chunk of a chunked body.
std::string Chunk(std::string_view bytes) {
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + std::string(bytes) + "\r\n";
}

const std::string kOutOfTurn = "ERROR: unexpected data from remote host.";

void PrintTo(const HeadCase& c, std::ostream* out) {
    *out << c.name;
}

class ResponseHeadTest : public testing::TestWithParam<HeadCase> {};

// The head the client gets, and where it leaves the body: a bodiless answer or a body of a
// counted length is over once its bytes have come (a byte more is the server talking out of
// turn), a chunked one at its last chunk; a body without a length goes on to the close.
TEST_P(ResponseHeadTest, ClientReceivesRewrittenHead) {
    const HeadCase& c = GetParam();
    RecordingDesktop desktop;
    RelayRun run(RequestOf(c));
    std::string head;
    for (std::string_view line : c.lines) {
        head += line;
    }
    run.ServerSends(head);
    ASSERT_TRUE(run.BrowserGets(c.sent)) << run.Received();
    // A decoded body is sent coded; the client gets it decoded, and its announced length counts
    // the coded bytes.
    const std::string payload = "the body";
    std::string served = Encoded(c.decoded, payload);
    bool endsAtLength = c.length.IsCounted() && c.length.Due() <= 4096 && c.decoded.IsEmpty();
    std::string received;
    if (c.chunked) {
        run.ServerSends(Chunk(served) + "0\r\n\r\n");
        EXPECT_TRUE(run.EndsWhileServerIsOpen());  // a chunked answer ends the connection
        received = run.Finish();
        ASSERT_TRUE(received.starts_with(c.sent)) << received;
        bool ended = false;
        EXPECT_EQ(Dechunk(received.substr(c.sent.size()), ended), payload);
        EXPECT_TRUE(ended);
    } else if (c.state == kIdle || endsAtLength) {
        // The answer is over before the server's next byte comes, which is then out of turn.
        std::string body(endsAtLength ? static_cast<size_t>(c.length.Due()) : 0, 'b');
        run.ServerSends(body);
        ASSERT_TRUE(run.BrowserGets(c.sent + body));
        run.ServerSends("X");
        EXPECT_TRUE(desktop.WaitForLine("00: " + kOutOfTurn));
        EXPECT_EQ(run.BrowserLeaves(), c.sent + body);
    } else {
        // Without a length the body goes on to the server's close (a decoded one to the end of
        // its stream).
        run.ServerSends(served);
        EXPECT_EQ(run.Finish(), c.sent + payload);
    }
    EXPECT_EQ(CountLogLines(desktop, kOutOfTurn), c.state == kIdle || endsAtLength ? 1 : 0);
    EXPECT_EQ(CountLogLines(desktop, "< remote content received successfully >"),
              c.chunked || endsAtLength ? 1 : 0);
    for (const std::string& line : c.log) {
        EXPECT_EQ(CountLogLines(desktop, line), 1) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Heads, ResponseHeadTest, testing::ValuesIn(kHeadCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The body of the proxy's own answer, as the browser gets it for a GET of a page.
std::string OwnAnswerBody(Answer answer) {
    return MakeAnswer(answer, {}, kDefaultResourceKind).body;
}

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
        SCOPED_TRACE(c.name);
        RecordingDesktop desktop;
        RelayRun run(BrowserRequest{
            .headers = c.keepServerLength ? "User-Agent: Monazilla/1.00 (Katjusha)\r\n" : ""});
        std::string head = "HTTP/1.1 200 OK\r\n";
        for (std::string_view line : c.lines) {
            head += line;
        }
        run.ServerSends(head + "\r\n");
        EXPECT_TRUE(run.EndsWhileServerIsOpen());
        std::string received = run.Finish();
        EXPECT_EQ(received.find("200 OK"), std::string::npos) << received.substr(0, 200);
        EXPECT_TRUE(received.ends_with(OwnAnswerBody(Answer::BadAnswer)))
            << received.substr(0, 200);
        EXPECT_EQ(CountLogLines(desktop, c.logged), 1);
    }
}

TEST(ResponseHeadRefusedTest, SwitchOfProtocolsIsNeverFollowed) {
    RecordingDesktop desktop;
    RelayRun run("/page.html");
    run.ServerSends("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n");
    EXPECT_TRUE(run.EndsWhileServerIsOpen());
    std::string received = run.Finish();
    EXPECT_EQ(received.find("101"), std::string::npos) << received;
    EXPECT_TRUE(received.ends_with(OwnAnswerBody(Answer::BadAnswer))) << received;
}

// The answer to a HEAD tells the length and coding a GET would get; it is read as any other
// head, and ends at its blank line: what follows is no body of it.
TEST(ResponseHeadEndTest, AnswerToAHeadKeepsItsLengthAndCoding) {
    RecordingDesktop desktop;
    RelayRun run(BrowserRequest{.method = "HEAD"});
    run.ServerSends(
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nKeep-Alive: 5\r\nX-A: 1\r\n 2\r\n"
        "Content-Length: 5\r\n\r\n");
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nX-A: 1 2\r\nContent-Length: 5\r\n\r\n";
    ASSERT_TRUE(run.BrowserGets(head));
    run.ServerSends("X");
    EXPECT_TRUE(desktop.WaitForLine("00: " + kOutOfTurn));
    EXPECT_EQ(run.BrowserLeaves(), head);
}

TEST(ResponseHeadEndTest, ZeroLengthKeepsConnectionUnlessOldBrowser) {
    for (bool oldBrowser : {false, true}) {
        SCOPED_TRACE(oldBrowser ? "old browser" : "browser");
        RecordingDesktop desktop;
        // A Mozilla/4 browser of a version with a digit after "4." wants the connection closed.
        RelayRun run(BrowserRequest{.headers = oldBrowser ? "User-Agent: Mozilla/4.06 [en]\r\n"
                                                          : "User-Agent: x\r\n"});
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        run.ServerSends(head);
        ASSERT_TRUE(run.BrowserGets(head));
        if (oldBrowser) {
            EXPECT_TRUE(run.EndsWhileServerIsOpen());
        } else {
            // The connection is ready for the next request: the server's next byte is out of
            // turn, not a body.
            run.ServerSends("X");
            EXPECT_TRUE(desktop.WaitForLine("00: " + kOutOfTurn));
        }
        EXPECT_EQ(run.BrowserLeaves(), head);
    }
}

TEST(ResponseHeadEndTest, GzipTextIsDecodedFromTheFirstBodyByte) {
    RecordingDesktop desktop;
    RelayRun run("/page.html");
    run.ServerSends("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + GzipOf("hello"));
    EXPECT_TRUE(run.EndsWhileServerIsOpen());
    EXPECT_EQ(run.Finish(), "HTTP/1.1 200 OK\r\n\r\nhello");
}

TEST(ResponseHeadStatusTest, RemoteNotFoundIsReplaced) {
    RecordingDesktop desktop;
    RelayRun run("/page.html");
    run.ServerSends("HTTP/1.1 404 Not Found\r\n");
    EXPECT_TRUE(run.ServerSeesClose());
    std::string received = run.BrowserLeaves();
    // The server's status line is not relayed: the answer is pexom's own, with its own head.
    EXPECT_EQ(received.find("HTTP/1.1 404"), std::string::npos) << received;
    EXPECT_TRUE(received.starts_with("HTTP/1.0 404 Not Found\r\n")) << received;
    EXPECT_TRUE(received.ends_with(OwnAnswerBody(Answer::NotFound))) << received;
    EXPECT_EQ(CountLogLines(desktop, "reason code from remote server: 404 (Not Found)"), 1);
}

TEST(ResponseHeadStatusTest, NotModifiedOnCachedCopyIsServedFromIt) {
    RecordingDesktop desktop;
    TempDir folder;
    std::string file = UseCacheFolder(folder.Path(), "/copy.html");
    ASSERT_TRUE(CreateDirectories(ParentFolder(file)));
    ASSERT_TRUE(ReplaceFileContent(file, "cached"));
    RelayRun run("/copy.html");
    run.ServerSends("HTTP/1.1 304 Not Modified\r\n\r\n");
    EXPECT_TRUE(run.ServerSeesClose());
    // Nothing of the 304 reaches the client: the whole answer comes from the copy, and ends
    // with the connection.
    std::string answer = run.BrowserLeaves();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\ncached")) << answer;
}

// Bytes of a server that has no request to answer are logged and never reach the client: its
// connection is dropped.
TEST(ResponseHeadStatusTest, BytesOutsideAResponseAreLoggedNotForwarded) {
    RecordingDesktop desktop;
    RelayRun run("/page.html");
    const std::string answer = "HTTP/1.1 204 No Content\r\n\r\n";
    run.ServerSends(answer);
    ASSERT_TRUE(run.BrowserGets(answer));
    run.ServerSends("HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(run.ServerSeesClose());
    EXPECT_EQ(run.BrowserLeaves(), answer);
    EXPECT_EQ(CountLogLines(desktop, kOutOfTurn), 1);
}

// The status line and the header lines re-arm or stop the page's scan as they come; the scan
// shows in the page the client gets, its pop-up made harmless.
TEST(ResponseHeadScanTest, StatusAndFieldsDecideWhetherThePageIsScanned) {
    struct Case {
        const char* name;
        const char* path;
        std::string head;  // all but the blank line that ends it
        bool scanned;
        CodingStack coded = {};  // the page is sent with these codings
    };
    const Case cases[] = {
        {"Page", "/page.html", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", true},
        {"ScriptType", "/page.html",
         "HTTP/1.1 200 OK\r\nContent-Type: application/x-javascript\r\n", true},
        {"ImageType", "/page.html", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n", false},
        {"ImageNamedInAnotherField", "/page.html", "HTTP/1.1 200 OK\r\nX-Note: image/png\r\n",
         true},
        // A coding the proxy cannot take off leaves the page as it is; one it can is scanned.
        {"UnknownCoding", "/page.html", "HTTP/1.1 200 OK\r\nContent-Encoding: compress\r\n", false},
        {"UnknownAmongKnownCodings", "/page.html",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip, compress\r\n", false},
        {"Gzip",
         "/page.html",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n",
         true,
         {Coding::Gzip}},
        {"Deflate",
         "/page.html",
         "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n",
         true,
         {Coding::Deflate}},
        {"BrotliThenZstd",
         "/page.html",
         "HTTP/1.1 200 OK\r\nContent-Encoding: br, zstd\r\n",
         true,
         {Coding::Brotli, Coding::Zstd}},
        {"ImagePath", "/picture.bmp", "HTTP/1.1 200 OK\r\n", false},
        // Another status re-arms the scan from the settings whatever the path; a 100 does not.
        {"ImagePathRedirected", "/picture.bmp", "HTTP/1.1 302 Found\r\n", true},
        {"ImagePathServerError", "/picture.bmp", "HTTP/1.1 500 Oops\r\n", true},
        {"ImagePathAfterContinue", "/picture.bmp",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", false},
    };
    const std::string page = "<script>\nw = window.open(\"a\");\n</script>\n";
    const std::string rewritten = "<script>\nw = 1; //w.0pen(\"a\");\n</script>\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDesktop desktop;
        g_settings.m_detectActiveX = g_settings.m_detectWinOpen = true;
        g_settings.m_detectRefreshUrl = g_settings.m_fixer = true;
        RelayRun run(c.path);
        run.ServerSends(c.head + "\r\n" + Encoded(c.coded, page));
        if (!c.coded.IsEmpty()) {
            // A decoded page without framing ends with its stream.
            EXPECT_TRUE(run.EndsWhileServerIsOpen());
        }
        std::string received = run.Finish();
        EXPECT_TRUE(received.ends_with("\r\n\r\n" + (c.scanned ? rewritten : page))) << received;
    }
}

TEST(ClientSocketTest, TcpClientSocketSendsWithoutDelay) {
    RecordingDesktop desktop;
    Socket tcp;
    ASSERT_FALSE(Socket::CreateTcp4(tcp).Failed());
    int fd = tcp.Fd();
    ProxyClient client(0, std::move(tcp), true);
    int on = 0;
    socklen_t size = sizeof on;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
    EXPECT_NE(on, 0);
}

}  // namespace

}  // namespace pexom
