// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "relay_test_client.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// A client that has just read the head of a chunked response.
void EnterChunkedBody(RelayTestClient& t) {
    t.EnterBody(Framing::Chunked);
}

struct ChunkCase {
    const char* name;
    std::string input;
    std::string payload;  // what the client gets inside its own chunks
    bool ended;           // the body ended with "0\r\n\r\n"
    std::string error;    // the one error line logged, if any
};

const std::vector<ChunkCase>& ChunkCases() {
    static const std::vector<ChunkCase> cases = {
        {"OneChunk", "5\r\nhello\r\n0\r\n\r\n", "hello", true, ""},
        {"ThreeChunks", "3\r\nabc\r\n4\r\ndefg\r\n1\r\nh\r\n0\r\n\r\n", "abcdefgh", true, ""},
        {"Extension", "5;name=value\r\nhello\r\n0;last\r\n\r\n", "hello", true, ""},
        {"UpperCaseSize", "A\r\n0123456789\r\n0\r\n\r\n", "0123456789", true, ""},
        {"BareLineFeeds", "3\nabc\n0\n\n", "abc", true, ""},
        {"SizeNeedsThreeDigits", "1f4\r\n" + std::string(500, 'x') + "\r\n0\r\n\r\n",
         std::string(500, 'x'), true, ""},
        {"LargerThanABuffer", "1130\r\n" + std::string(4400, 'y') + "\r\n0\r\n\r\n",
         std::string(4400, 'y'), true, ""},
        {"TrailerNotForwarded", "2\r\nok\r\n0\r\nX-Trailer: 1\r\n\r\n", "ok", true, ""},
        {"NoLastChunkYet", "4\r\nopen\r\n", "open", false, ""},
        {"GarbageWithoutLineFeed", std::string(150, 'g'), "", false, "ERROR: data chunk is broken"},
        {"SizeWithoutDigits", "zz\r\n", "", false, "ERROR: data chunk is broken"},
        {"SizeOneAboveLimit", "A00001\r\n", "", false, "ERROR: data chunk is too huge."},
        // A size is hexadecimal digits from the line's first byte: a server or a browser could
        // read another size in anything else.
        {"NegativeSize", "-5\r\n", "", false, "ERROR: data chunk is broken"},
        {"PlusSign", "+b\r\n", "", false, "ERROR: data chunk is broken"},
        {"HexPrefix", "0xb\r\n", "", false, "ERROR: data chunk is broken"},
        {"BlankBeforeTheDigits", " b\r\n", "", false, "ERROR: data chunk is broken"},
        {"JunkAfterTheDigits", "5 x\r\n", "", false, "ERROR: data chunk is broken"},
        {"BlanksBeforeTheLineEndOrAnExtension", "3 \r\nabc\r\n2\t;x\r\nde\r\n0 \r\n\r\n", "abcde",
         true, ""},
        {"SizeBeyond64Bits", "ffffffffffffffffffffffff\r\n", "", false,
         "ERROR: data chunk is too huge."},
        {"BrokenAfterGoodChunk", "3\r\nabc\r\nqq\r\n", "abc", false, "ERROR: data chunk is broken"},
    };
    return cases;
}

int CountErrors(const RecordingDesktop& desktop) {
    int errors = 0;
    for (const std::string& line : desktop.lines) {
        errors += line.find("ERROR") != std::string::npos;
    }
    return errors;
}

void CheckOutcome(const ChunkCase& c, const RecordingDesktop& desktop, RelayTestClient& t,
                  const std::string& how) {
    bool ended = false;
    EXPECT_EQ(Dechunk(t.Received(), ended), c.payload) << how;
    EXPECT_EQ(ended, c.ended) << how;
    EXPECT_EQ(t.client->m_response.m_state, c.ended ? ResponseState::Idle : ResponseState::Body)
        << how;
    EXPECT_EQ(CountLogLines(desktop, "< remote content received successfully >"), c.ended ? 1 : 0)
        << how;
    if (c.error.empty()) {
        EXPECT_EQ(CountErrors(desktop), 0) << how;
    } else {
        EXPECT_EQ(CountLogLines(desktop, c.error), 1) << how;
        EXPECT_EQ(CountErrors(desktop), 1) << how;
    }
}

class ChunkedDecoderTest : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkedDecoderTest, Whole) {
    const ChunkCase& c = GetParam();
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(t);
    t.Feed(c.input);
    CheckOutcome(c, desktop, t, "whole");
}

TEST_P(ChunkedDecoderTest, SplitAtEveryOffset) {
    const ChunkCase& c = GetParam();
    RecordingDesktop desktop;
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
        desktop.lines.clear();
        RelayTestClient t;
        EnterChunkedBody(t);
        t.Feed(std::string_view(c.input).substr(0, cut));
        t.Feed(std::string_view(c.input).substr(cut));
        CheckOutcome(c, desktop, t, "cut at " + std::to_string(cut));
        if (HasFailure()) {
            return;
        }
    }
}

TEST_P(ChunkedDecoderTest, OneByteAtATime) {
    const ChunkCase& c = GetParam();
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(t);
    for (char byte : c.input) {
        t.Feed(std::string_view(&byte, 1));
    }
    CheckOutcome(c, desktop, t, "byte by byte");
}

INSTANTIATE_TEST_SUITE_P(Bodies, ChunkedDecoderTest, testing::ValuesIn(ChunkCases()),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ChunkedDecoderEdgeTest, WholeBodyIsReframedExactly) {
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(t);
    t.Feed("1F4\r\n" + std::string(500, 'x') + "\r\n0\r\n\r\n");
    EXPECT_EQ(t.Received(), "1f4\r\n" + std::string(500, 'x') + "\r\n0\r\n\r\n");
}

TEST(ChunkedDecoderEdgeTest, SizeLineSplitWaitsForItsLineFeed) {
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(t);
    t.Feed("1f");
    EXPECT_EQ(t.Received(), "");
    t.Feed("4\r\n");
    EXPECT_EQ(t.Received(), "");
    // The size read is 0x1f4: exactly 500 bytes make one chunk, and the body is still open.
    t.Feed(std::string(500, 'x'));
    EXPECT_EQ(t.Received(), "1f4\r\n" + std::string(500, 'x') + "\r\n");
    EXPECT_EQ(t.client->m_response.m_state, ResponseState::Body);
    t.Feed("\r\n0\r\n\r\n");
    EXPECT_EQ(t.Received(), "0\r\n\r\n");
    EXPECT_EQ(CountErrors(desktop), 0);
}

TEST(ChunkedDecoderEdgeTest, HundredBytesWithoutLineFeedStillWait) {
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(t);
    t.Feed(std::string(100, '0'));
    EXPECT_EQ(CountErrors(desktop), 0);
    t.Feed("0");
    EXPECT_EQ(CountLogLines(desktop, "ERROR: data chunk is broken"), 1);
    // The 101 bytes were dropped: one more byte is far from the limit again.
    t.Feed("0");
    EXPECT_EQ(CountErrors(desktop), 1);
    t.Feed("\r\n\r\n");
    EXPECT_EQ(t.Received(), "0\r\n\r\n");
    EXPECT_EQ(CountLogLines(desktop, "< remote content received successfully >"), 1);
}

TEST(ChunkedDecoderEdgeTest, LargestChunkIsAccepted) {
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(t);
    constexpr size_t kLimit = 10485760;
    t.Feed("A00000\r\n");
    EXPECT_EQ(CountErrors(desktop), 0);
    t.Feed(std::string(kLimit, 'z') + "\r\n0\r\n\r\n");
    EXPECT_EQ(CountErrors(desktop), 0);
    bool ended = false;
    EXPECT_EQ(Dechunk(t.Received(), ended).size(), kLimit);
    EXPECT_TRUE(ended);
}

TEST(ChunkedDecoderEdgeTest, CacheFileGetsThePlainBody) {
    RecordingDesktop desktop;
    TempDir folder;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    EnterChunkedBody(t);
    std::string file = UseCacheFolder(client, folder.Path(), "/page.html");
    ASSERT_TRUE(client.m_cache.StartCacheFile());
    t.Feed("3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n");
    EXPECT_EQ(ReadWholeFile(file).value_or("?"), "abcdefg");
    EXPECT_EQ(client.m_response.m_state, ResponseState::Idle);
}

TEST(ChunkedDecoderEdgeTest, CacheFileIsDeletedWhenFramingBreaks) {
    RecordingDesktop desktop;
    TempDir folder;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    EnterChunkedBody(t);
    std::string file = UseCacheFolder(client, folder.Path(), "/page.html");
    ASSERT_TRUE(client.m_cache.StartCacheFile());
    t.Feed("3\r\nabc\r\n4\r\ndefg\r\n");
    EXPECT_TRUE(client.m_cache.IsStoring());
    t.Feed("A00001\r\n");
    EXPECT_FALSE(client.m_cache.IsStoring());
    EXPECT_FALSE(PathExists(file));
    // Nothing is left under any name, not even the body written so far.
    EXPECT_TRUE(std::filesystem::is_empty(ParentFolder(file)));
    EXPECT_EQ(CountLogLines(desktop, "ERROR: cache file is deleted since data chunk is broken."),
              1);
    // The response stays in the body state: later bytes are read as size lines again.
    EXPECT_EQ(client.m_response.m_state, ResponseState::Body);
    t.Received();
    t.Feed("2\r\nok\r\n0\r\n\r\n");
    EXPECT_EQ(t.Received(), "2\r\nok\r\n0\r\n\r\n");
    EXPECT_EQ(client.m_response.m_state, ResponseState::Idle);
}

TEST(ContentLengthTest, BodyInPiecesFinishesExactlyAtItsLength) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    t.EnterBody(Framing::Length, 10);
    t.Feed("hello");
    EXPECT_EQ(client.m_body.Remaining(), BodyLength::Of(5));
    EXPECT_EQ(client.m_response.m_state, ResponseState::Body);
    t.Feed("world");
    EXPECT_EQ(t.Received(), "helloworld");
    EXPECT_EQ(client.m_response.m_state, ResponseState::Idle);
    EXPECT_EQ(client.m_body.Held(), 0u);
    EXPECT_EQ(CountLogLines(desktop, "< remote content received successfully >"), 1);
    EXPECT_FALSE(t.PeerClosed());
}

TEST(ContentLengthTest, CountsBeyondTwoGiB) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    t.EnterBody(Framing::Length, 3'000'000'000);
    t.Feed(std::string(4092, 'b'));
    EXPECT_EQ(client.m_body.Remaining(), BodyLength::Of(3'000'000'000 - 4092));
    EXPECT_EQ(t.Received().size(), 4092u);
    EXPECT_EQ(client.m_response.m_state, ResponseState::Body);
}

TEST(ContentLengthTest, OverrunEndsTheBodyAtItsLengthAndDropsTheServer) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    t.EnterBody(Framing::Length, 1000);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    client.m_sockets.SetRemote(Socket(fds[0]));
    Socket server(fds[1]);
    t.Feed(std::string(1000, 'o') + "HTTP/1.1 200 OK\r\n");
    // The bytes past the length never reach the client, where they would begin its next answer.
    EXPECT_EQ(t.Received(), std::string(1000, 'o'));
    EXPECT_EQ(client.m_response.m_state, ResponseState::Idle);
    EXPECT_FALSE(client.m_sockets.Remote().IsOpen());
    EXPECT_EQ(CountLogLines(desktop, "remote data exceeds content-length."), 1);
    EXPECT_EQ(CountLogLines(desktop, "< remote content received successfully >"), 1);
    EXPECT_FALSE(t.PeerClosed());
}

TEST(SendBodyTest, CacheFileGetsBytesEvenWhenClientHasGone) {
    RecordingDesktop desktop;
    TempDir folder;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    EnterChunkedBody(t);
    std::string file = UseCacheFolder(client, folder.Path(), "/file");
    ASSERT_TRUE(client.m_cache.StartCacheFile());
    t.Feed("3\r\nabc\r\n");
    // Nothing held: an empty piece goes nowhere, and is never an end chunk for the client.
    client.m_body.DeliverHeld(false);
    client.m_sockets.CloseClient();
    t.Feed("3\r\ndef\r\n0\r\n\r\n");
    EXPECT_EQ(ReadWholeFile(file).value_or("?"), "abcdef");
    EXPECT_EQ(t.Received(), "3\r\nabc\r\n");
}

TEST(FinishResponseTest, BrokenChunkWithoutCacheFileLogsOnlyTheFraming) {
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(t);
    t.Feed("7\r\nabc");
    t.Received();
    desktop.lines.clear();
    t.Feed("defg\r\nzz\r\n");
    EXPECT_EQ(desktop.lines, std::vector<std::string>{"00: ERROR: data chunk is broken"});
    EXPECT_EQ(t.Received(), "4\r\ndefg\r\n");
    // The broken bytes are gone: what comes next is read from a fresh size line.
    t.Feed("0\r\n\r\n");
    EXPECT_EQ(t.Received(), "0\r\n\r\n");
}

}  // namespace

}  // namespace pexom
