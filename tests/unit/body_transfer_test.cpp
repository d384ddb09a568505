// SPDX-License-Identifier: MIT
// The framing of a body: the chunk decoder and the length count on the bare chain, and what the
// connection makes of their steps (the cache file, the server's connection) in a relay.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "body_chain_run.h"
#include "cache/cache_entry.h"
#include "filter/scan_state.h"
#include "platform/files.h"
#include "relay_test_client.h"
#include "server/client_body_sink.h"
#include "temp_dir.h"

namespace pexom {

namespace {

const BodyPlan kChunked{.framing = Framing::Chunked};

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

// The files under folder, as paths relative to it.
std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
        }
    }
    return files;
}

void CheckOutcome(const ChunkCase& c, const RecordingDesktop& desktop, ChainRun& run,
                  const std::string& how) {
    bool ended = false;
    EXPECT_EQ(Dechunk(run.ToClient(), ended), c.payload) << how;
    EXPECT_EQ(ended, c.ended) << how;
    EXPECT_EQ(run.last == BodyPipeline::Step::LastChunk, c.ended) << how;
    EXPECT_EQ(run.sink.cache, c.payload) << how;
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
    ChainRun run(kChunked);
    run.Receive({c.input});
    CheckOutcome(c, desktop, run, "whole");
}

TEST_P(ChunkedDecoderTest, SplitAtEveryOffset) {
    const ChunkCase& c = GetParam();
    RecordingDesktop desktop;
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
        desktop.lines.clear();
        ChainRun run(kChunked);
        std::string_view all(c.input);
        run.Receive({all.substr(0, cut), all.substr(cut)});
        CheckOutcome(c, desktop, run, "cut at " + std::to_string(cut));
        if (HasFailure()) {
            return;
        }
    }
}

TEST_P(ChunkedDecoderTest, OneByteAtATime) {
    const ChunkCase& c = GetParam();
    RecordingDesktop desktop;
    ChainRun run(kChunked);
    for (size_t at = 0; at < c.input.size(); ++at) {
        run.Receive({std::string_view(c.input).substr(at, 1)});
    }
    CheckOutcome(c, desktop, run, "byte by byte");
}

INSTANTIATE_TEST_SUITE_P(Bodies, ChunkedDecoderTest, testing::ValuesIn(ChunkCases()),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ChunkedDecoderEdgeTest, WholeBodyIsReframedExactly) {
    RecordingDesktop desktop;
    ChainRun run(kChunked);
    run.Receive({"1F4\r\n" + std::string(500, 'x') + "\r\n0\r\n\r\n"});
    EXPECT_EQ(run.ToClient(), "1f4\r\n" + std::string(500, 'x') + "\r\n0\r\n\r\n");
}

TEST(ChunkedDecoderEdgeTest, SizeLineSplitWaitsForItsLineFeed) {
    RecordingDesktop desktop;
    ChainRun run(kChunked);
    run.Receive({"1f"});
    EXPECT_EQ(run.ToClient(), "");
    run.Receive({"4\r\n"});
    EXPECT_EQ(run.ToClient(), "");
    // The size read is 0x1f4: exactly 500 bytes make one chunk, and the body is still open.
    run.Receive({std::string(500, 'x')});
    EXPECT_EQ(run.ToClient(), "1f4\r\n" + std::string(500, 'x') + "\r\n");
    EXPECT_EQ(run.last, BodyPipeline::Step::Continue);
    run.Receive({"\r\n0\r\n\r\n"});
    EXPECT_EQ(run.ToClient(), "0\r\n\r\n");
    EXPECT_EQ(run.last, BodyPipeline::Step::LastChunk);
    EXPECT_EQ(CountErrors(desktop), 0);
}

TEST(ChunkedDecoderEdgeTest, HundredBytesWithoutLineFeedStillWait) {
    RecordingDesktop desktop;
    ChainRun run(kChunked);
    run.Receive({std::string(100, '0')});
    EXPECT_EQ(CountErrors(desktop), 0);
    run.Receive({"0"});
    EXPECT_EQ(CountLogLines(desktop, "ERROR: data chunk is broken"), 1);
    // The 101 bytes were dropped: one more byte is far from the limit again.
    run.Receive({"0"});
    EXPECT_EQ(CountErrors(desktop), 1);
    run.Receive({"\r\n\r\n"});
    EXPECT_EQ(run.ToClient(), "0\r\n\r\n");
    EXPECT_EQ(run.last, BodyPipeline::Step::LastChunk);
}

TEST(ChunkedDecoderEdgeTest, LargestChunkIsAccepted) {
    RecordingDesktop desktop;
    ChainRun run(kChunked);
    constexpr size_t kLimit = 10485760;
    run.Receive({"A00000\r\n"});
    EXPECT_EQ(CountErrors(desktop), 0);
    run.Receive({std::string(kLimit, 'z') + "\r\n0\r\n\r\n"});
    EXPECT_EQ(CountErrors(desktop), 0);
    bool ended = false;
    EXPECT_EQ(Dechunk(run.ToClient(), ended).size(), kLimit);
    EXPECT_TRUE(ended);
}

// Nothing held: an empty piece goes nowhere, and is never an end chunk for the client.
TEST(ChunkedDecoderEdgeTest, NothingHeldSendsNoEmptyChunk) {
    RecordingDesktop desktop;
    ChainRun run(kChunked);
    run.Receive({"3\r\nabc\r\n"});
    EXPECT_EQ(run.chain.DeliverHeld(false), BodyPipeline::Step::Continue);
    run.Receive({"3\r\ndef\r\n0\r\n\r\n"});
    EXPECT_EQ(run.ToClient(), "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n");
}

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(ChunkedRelayTest, CacheFileGetsThePlainBody) {
    RecordingDesktop desktop;
    TempDir folder;
    std::string file = UseCacheFolder(folder.Path(), "/page.html");
    RelayRun run("/page.html");
    run.ServerSends(kChunkedHead + "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n");
    EXPECT_TRUE(run.EndsWhileServerIsOpen());  // a chunked response ends the connection
    run.Finish();
    EXPECT_EQ(ReadWholeFile(file).value_or("?"), "abcdefg");
    EXPECT_EQ(CountLogLines(desktop, "< remote content received successfully >"), 1);
}

TEST(ChunkedRelayTest, CacheFileIsDeletedWhenFramingBreaks) {
    RecordingDesktop desktop;
    TempDir folder;
    std::string file = UseCacheFolder(folder.Path(), "/page.html");
    RelayRun run("/page.html");
    run.ServerSends(kChunkedHead + "3\r\nabc\r\n4\r\ndefg\r\n");
    ASSERT_TRUE(run.BrowserGets("defg\r\n"));
    EXPECT_FALSE(FilesUnder(folder.Path()).empty());  // being stored
    run.ServerSends("A00001\r\n");
    // The response goes on: later bytes are read as size lines again, and the client gets them.
    run.ServerSends("2\r\nok\r\n0\r\n\r\n");
    EXPECT_TRUE(run.EndsWhileServerIsOpen());
    std::string received = run.Finish();
    EXPECT_TRUE(received.ends_with("defg\r\n2\r\nok\r\n0\r\n\r\n")) << received;
    // Nothing is left under any name, not even the body written so far.
    EXPECT_EQ(FilesUnder(folder.Path()), std::vector<std::string>{});
    EXPECT_EQ(CountLogLines(desktop, "ERROR: cache file is deleted since data chunk is broken."),
              1);
}

TEST(ChunkedRelayTest, BrokenChunkWithoutCacheFileLogsOnlyTheFraming) {
    RecordingDesktop desktop;
    RelayRun run("/page.html");
    run.ServerSends(kChunkedHead + "7\r\nabc");
    ASSERT_TRUE(run.BrowserGets("abc"));
    run.ServerSends("defg\r\nzz\r\n");
    // The broken bytes are gone: what comes next is read from a fresh size line.
    run.ServerSends("0\r\n\r\n");
    EXPECT_TRUE(run.EndsWhileServerIsOpen());
    std::string received = run.Finish();
    ASSERT_TRUE(received.starts_with(kChunkedHead)) << received;
    bool ended = false;
    EXPECT_EQ(Dechunk(received.substr(kChunkedHead.size()), ended), "abcdefg");
    EXPECT_TRUE(ended);
    EXPECT_EQ(desktop.lines,
              (std::vector<std::string>{"00: method: GET http://origin.test/page.html",
                                        "00: reason code from remote server: 200 (OK)",
                                        "00: ERROR: data chunk is broken",
                                        "00: < remote content received successfully >"}));
}

// The sink of a real connection, whose client has gone: the cache file still gets every byte.
TEST(ClientBodySinkTest, CacheFileGetsBytesEvenWhenClientHasGone) {
    RecordingDesktop desktop;
    TempDir folder;
    std::string file = UseCacheFolder(folder.Path(), "/file");
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    Socket browser(ends[1]);
    ClientSockets sockets{Socket(ends[0])};
    ScanState scan(true);
    CacheEntry cache;
    Connection connection(0, true);
    connection.m_host = "origin.test";
    RequestRecord request;
    request.m_path = "/file";
    ClientLogger log(0);
    ASSERT_TRUE(
        cache.MakeCachePath(CacheUrl{"origin.test", "/file", "", 80}, request.m_noStore, log));
    ASSERT_TRUE(cache.StartCacheFile());
    ClientBodySink sink(sockets, scan, cache, connection, request, log);
    BodyPipeline chain(sink, log);
    ASSERT_TRUE(chain.Begin(kChunked));

    auto receive = [&](std::string_view bytes) {
        std::span<char> room = chain.ReceiveRoom();
        std::copy(bytes.begin(), bytes.end(), room.begin());
        return chain.Received(bytes.size());
    };
    EXPECT_EQ(receive("3\r\nabc\r\n"), BodyPipeline::Step::Continue);
    sockets.FlushClient();
    sockets.CloseClient();
    EXPECT_EQ(receive("3\r\ndef\r\n0\r\n\r\n"), BodyPipeline::Step::LastChunk);
    EXPECT_EQ(cache.FinishCacheFile(), FinishResult::Finished);
    EXPECT_EQ(ReadWholeFile(file).value_or("?"), "abcdef");
    std::string toBrowser(64, '\0');
    ssize_t got = ::recv(browser.Fd(), toBrowser.data(), toBrowser.size(), MSG_DONTWAIT);
    EXPECT_EQ(toBrowser.substr(0, got > 0 ? static_cast<size_t>(got) : 0), "3\r\nabc\r\n");
}

TEST(ContentLengthTest, BodyInPiecesFinishesExactlyAtItsLength) {
    RecordingDesktop desktop;
    ChainRun run(BodyPlan{.framing = Framing::Length, .length = 10});
    run.Receive({"hello"});
    EXPECT_EQ(run.chain.Remaining(), BodyLength::Of(5));
    EXPECT_EQ(run.last, BodyPipeline::Step::Continue);
    run.Receive({"world"});
    EXPECT_EQ(run.ToClient(), "helloworld");
    EXPECT_EQ(run.last, BodyPipeline::Step::Complete);
    EXPECT_EQ(run.chain.Held(), 0u);
    EXPECT_EQ(desktop.lines, std::vector<std::string>{});
}

TEST(ContentLengthTest, CountsBeyondTwoGiB) {
    RecordingDesktop desktop;
    ChainRun run(BodyPlan{.framing = Framing::Length, .length = 3'000'000'000});
    run.Receive({std::string(4092, 'b')});
    EXPECT_EQ(run.chain.Remaining(), BodyLength::Of(3'000'000'000 - 4092));
    EXPECT_EQ(run.ToClient().size(), 4092u);
    EXPECT_EQ(run.last, BodyPipeline::Step::Continue);
}

TEST(ContentLengthRelayTest, OverrunEndsTheBodyAtItsLengthAndDropsTheServer) {
    RecordingDesktop desktop;
    RelayRun run("/page.html");
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    run.ServerSends(head + std::string(1000, 'o') + "HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(run.ServerSeesClose());
    // The bytes past the length never reach the client, where they would begin its next answer.
    EXPECT_EQ(run.BrowserLeaves(), head + std::string(1000, 'o'));
    EXPECT_EQ(CountLogLines(desktop, "remote data exceeds content-length."), 1);
    EXPECT_EQ(CountLogLines(desktop, "< remote content received successfully >"), 1);
}

}  // namespace

}  // namespace pexom
