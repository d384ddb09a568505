// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "relay_test_client.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// A client that has just read the head of a chunked response.
void EnterChunkedBody(ProxyClient& client) {
    client.m_responseState = 3;
    client.m_chunked = true;
    client.m_contentRemain = -1;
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
        {"NegativeSize", "-5\r\n", "", false, "ERROR: data chunk is too huge."},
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
    EXPECT_EQ(t.client->m_responseState, c.ended ? 0 : 3) << how;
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
    EnterChunkedBody(*t.client);
    t.FeedChunked(c.input);
    CheckOutcome(c, desktop, t, "whole");
}

TEST_P(ChunkedDecoderTest, SplitAtEveryOffset) {
    const ChunkCase& c = GetParam();
    RecordingDesktop desktop;
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
        desktop.lines.clear();
        RelayTestClient t;
        EnterChunkedBody(*t.client);
        t.FeedChunked(std::string_view(c.input).substr(0, cut));
        t.FeedChunked(std::string_view(c.input).substr(cut));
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
    EnterChunkedBody(*t.client);
    for (char byte : c.input) {
        t.FeedChunked(std::string_view(&byte, 1));
    }
    CheckOutcome(c, desktop, t, "byte by byte");
}

INSTANTIATE_TEST_SUITE_P(Bodies, ChunkedDecoderTest, testing::ValuesIn(ChunkCases()),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ChunkedDecoderEdgeTest, WholeBodyIsReframedExactly) {
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(*t.client);
    t.FeedChunked("1F4\r\n" + std::string(500, 'x') + "\r\n0\r\n\r\n");
    EXPECT_EQ(t.Received(), "1f4\r\n" + std::string(500, 'x') + "\r\n0\r\n\r\n");
}

TEST(ChunkedDecoderEdgeTest, SizeLineSplitWaitsForItsLineFeed) {
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(*t.client);
    t.FeedChunked("1f");
    EXPECT_EQ(t.client->m_chunkLeft, 0);
    EXPECT_EQ(t.client->m_chunkFill, 2);
    t.FeedChunked("4\r\n");
    EXPECT_EQ(t.client->m_chunkLeft, 500);
    EXPECT_EQ(t.client->m_chunkFill, 0);
}

TEST(ChunkedDecoderEdgeTest, HundredBytesWithoutLineFeedStillWait) {
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(*t.client);
    t.FeedChunked(std::string(100, '0'));
    EXPECT_EQ(CountErrors(desktop), 0);
    EXPECT_EQ(t.client->m_chunkFill, 100);
    t.FeedChunked("0");
    EXPECT_EQ(CountLogLines(desktop, "ERROR: data chunk is broken"), 1);
    EXPECT_EQ(t.client->m_chunkFill, 0);
}

TEST(ChunkedDecoderEdgeTest, LargestChunkIsAccepted) {
    RecordingDesktop desktop;
    RelayTestClient t;
    EnterChunkedBody(*t.client);
    constexpr size_t kLimit = 10485760;
    t.FeedChunked("A00000\r\n");
    EXPECT_EQ(t.client->m_chunkLeft, static_cast<int>(kLimit));
    t.FeedChunked(std::string(kLimit, 'z') + "\r\n0\r\n\r\n");
    EXPECT_EQ(CountErrors(desktop), 0);
    bool ended = false;
    EXPECT_EQ(Dechunk(t.Received(), ended).size(), kLimit);
    EXPECT_TRUE(ended);
}

TEST(ChunkedDecoderEdgeTest, CacheFileGetsPlainBodyAndIsDeletedWhenFramingBreaks) {
    RecordingDesktop desktop;
    TempDir folder;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    EnterChunkedBody(client);
    client.m_cachePath = folder.File("page.html");
    client.m_store.reset(std::fopen(client.m_cachePath.c_str(), "wb"));
    ASSERT_TRUE(client.m_store);
    t.FeedChunked("3\r\nabc\r\n4\r\ndefg\r\n");
    std::fflush(client.m_store.get());
    EXPECT_EQ(ReadWholeFile(client.m_cachePath).value_or("?"), "abcdefg");
    t.FeedChunked("A00001\r\n");
    EXPECT_FALSE(client.m_store);
    EXPECT_FALSE(PathExists(folder.File("page.html")));
    EXPECT_EQ(CountLogLines(desktop, "ERROR: cache file is deleted since data chunk is broken."),
              1);
    // The response stays in the body state: later bytes are read as size lines again.
    EXPECT_EQ(client.m_responseState, 3);
    EXPECT_EQ(client.m_chunkLeft, 0);
}

TEST(ContentLengthTest, BodyInPiecesFinishesExactlyAtItsLength) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    client.m_responseState = 3;
    client.m_contentRemain = 10;
    t.FeedPlain("hello");
    EXPECT_EQ(client.m_contentRemain, 5);
    EXPECT_EQ(client.m_responseState, 3);
    t.FeedPlain("world");
    EXPECT_EQ(t.Received(), "helloworld");
    EXPECT_EQ(client.m_responseState, 0);
    EXPECT_EQ(client.m_remoteRemain, 0);
    EXPECT_EQ(CountLogLines(desktop, "< remote content received successfully >"), 1);
    EXPECT_FALSE(t.PeerClosed());
}

TEST(ContentLengthTest, CountsBeyondTwoGiB) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    client.m_responseState = 3;
    client.m_contentRemain = 3'000'000'000;
    t.FeedPlain(std::string(4092, 'b'));
    EXPECT_EQ(client.m_contentRemain, 3'000'000'000 - 4092);
    EXPECT_EQ(t.Received().size(), 4092u);
    EXPECT_EQ(client.m_responseState, 3);
}

TEST(ContentLengthTest, OverrunIsRelayedAndStopsCounting) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    client.m_responseState = 3;
    client.m_contentRemain = 1000;
    t.FeedPlain(std::string(1100, 'o'));
    EXPECT_EQ(t.Received(), std::string(1100, 'o'));
    EXPECT_EQ(client.m_contentRemain, -2);
    EXPECT_EQ(client.m_responseState, 3);
    EXPECT_EQ(CountLogLines(desktop, "remote data exceeds content-length."), 1);
    t.FeedPlain("more");
    EXPECT_EQ(t.Received(), "more");
    EXPECT_EQ(CountLogLines(desktop, "remote data exceeds content-length."), 1);
}

TEST(SendBodyTest, CacheFileGetsBytesEvenWhenClientHasGone) {
    RecordingDesktop desktop;
    TempDir folder;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    client.m_chunked = true;
    client.m_cachePath = folder.File("file");
    client.m_store.reset(std::fopen(client.m_cachePath.c_str(), "wb"));
    client.SendBody("abc", 3);
    client.SendBody("", 0);
    client.CloseSocket(client.m_clientSocket);
    client.SendBody("def", 3);
    std::fflush(client.m_store.get());
    EXPECT_EQ(ReadWholeFile(client.m_cachePath).value_or("?"), "abcdef");
    EXPECT_EQ(t.Received(), "3\r\nabc\r\n");
}

TEST(FinishResponseTest, BrokenChunkWithoutCacheFileLogsOnlyTheFraming) {
    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
    client.m_chunkFill = 7;
    client.DiscardBrokenChunk();
    EXPECT_EQ(client.m_chunkFill, 0);
    EXPECT_EQ(client.m_line[0], '\0');
    EXPECT_TRUE(desktop.lines.empty());
}

}  // namespace

}  // namespace pexom
