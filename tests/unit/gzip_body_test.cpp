// SPDX-License-Identifier: MIT
#include "http/gzip_body.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "body_chain_run.h"
#include "http/body_pipeline.h"
#include "http/proxy_answers.h"
#include "relay_test_client.h"

namespace pexom {

namespace {

struct HeaderParts {
    std::string extra;
    std::string name;
    std::string comment;
    bool headerCrc = false;
};

// A gzip header written by hand, for the optional fields zlib's deflate never writes.
std::string GzipHeader(const HeaderParts& parts) {
    int flags = (parts.headerCrc ? 0x02 : 0) | (parts.extra.empty() ? 0 : 0x04) |
                (parts.name.empty() ? 0 : 0x08) | (parts.comment.empty() ? 0 : 0x10);
    std::string header = {'\x1f', '\x8b', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, 3};
    if (!parts.extra.empty()) {
        header += static_cast<char>(parts.extra.size() & 0xff);
        header += static_cast<char>(parts.extra.size() >> 8);
        header += parts.extra;
    }
    for (const std::string* text : {&parts.name, &parts.comment}) {
        if (!text->empty()) {
            header += *text;
            header += '\0';
        }
    }
    if (parts.headerCrc) {
        header += "\xAB\xCD";
    }
    return header;
}

// The eight trailer bytes are never checked; any will do.
const std::string kTrailer = "TRAILER!";

std::string Page() {
    std::string page = "<html><body>\n";
    for (int i = 0; i < 400; ++i) {
        page += "<p>line " + std::to_string(i * 7919 % 1000) + "</p>\n";
    }
    return page + "</body></html>";  // no line end at the very end
}

// Bytes deflate cannot shrink, so the compressed body is as long as the text.
std::string Incompressible(size_t size) {
    std::string text(size, '\0');
    uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return text;
}

TEST(GzipWrapperTest, HeaderLengthAndEveryShorterPrefix) {
    struct Case {
        const char* name;
        std::string header;
    };
    const Case cases[] = {
        {"Plain", GzipHeader({})},
        {"NameAndComment", GzipHeader({"", "page.html", "made by hand", false})},
        {"ExtraOf200Bytes", GzipHeader({std::string(200, 'e'), "", "", false})},
        {"ExtraOf300Bytes", GzipHeader({std::string(300, 'E'), "n", "", false})},
        {"EverythingWithHeaderCrc", GzipHeader({"xy", "name", "comment", true})},
    };
    for (const Case& c : cases) {
        // Copies on the heap, exactly as long as the bytes given: a read past them is seen.
        std::string held = c.header + "deflate data";
        auto whole = std::make_unique<unsigned char[]>(held.size());
        std::copy(held.begin(), held.end(), whole.get());
        GzipWrapper read = ReadGzipWrapper({whole.get(), held.size()});
        EXPECT_EQ(read.state, GzipWrapper::State::Complete) << c.name;
        EXPECT_EQ(read.length, c.header.size()) << c.name;
        for (size_t size = 0; size < c.header.size(); ++size) {
            auto prefix = std::make_unique<unsigned char[]>(size);
            std::copy_n(c.header.begin(), size, prefix.get());
            EXPECT_EQ(ReadGzipWrapper({prefix.get(), size}).state, GzipWrapper::State::NeedMore)
                << c.name << " with " << size << " bytes";
        }
    }
}

TEST(GzipWrapperTest, InvalidHeadersAreSeenAsSoonAsTheyShow) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"FirstMagicByte", "\x1e"},
        {"SecondMagicByte", "\x1f\x8c"},
        {"MethodNotDeflate", "\x1f\x8b\x07"},
        {"ReservedFlag", std::string("\x1f\x8b\x08\x20", 4)},
        {"HighReservedFlag", std::string("\x1f\x8b\x08\x80", 4)},
        {"PlainText", "<html>"},
    };
    for (const Case& c : cases) {
        auto bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(ReadGzipWrapper({bytes, c.bytes.size()}).state, GzipWrapper::State::Invalid)
            << c.name;
    }
}

// The bare chain of a gzip HTML page without chunks, as its head leaves it. Feed returns the
// step the bytes ended with.
class GzipBodyTest : public testing::Test {
  protected:
    BodyPipeline::Step Feed(std::string_view bytes) {
        run.Receive({bytes});
        return run.last;
    }

    RecordingDesktop desktop;
    ChainRun run{BodyPlan{.decoded = Coding::Gzip}};
};

TEST_F(GzipBodyTest, MemberFromZlibIsDecodedAndEndsTheBody) {
    std::string page = Page();
    EXPECT_EQ(Feed(Deflate(page, 31)), BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), page);
    EXPECT_EQ(run.sink.cache, page);
}

// Without framing the browser learns the end of a decoded body only from the closed
// connection: the relay closes it at the end of the stream, before the server closes its own.
TEST(GzipRelayTest, UnframedBodyEndsTheBrowserConnection) {
    RecordingDesktop desktop;
    std::string page = Page();
    RelayRun run("/page.html");
    run.ServerSends("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + Deflate(page, 31));
    EXPECT_TRUE(run.EndsWhileServerIsOpen());
    EXPECT_EQ(run.Finish(), "HTTP/1.1 200 OK\r\n\r\n" + page);
}

// A body that is not sound gzip ends the relay with the proxy's gzip error text after the head
// that has gone already, framed or not.
TEST(GzipRelayTest, BrokenStreamEndsWithTheGzipErrorText) {
    int status = 0;
    const std::string errorText = AnswerBody(Answer::GzipError, false, status);
    const std::pair<const char*, std::string> cases[] = {
        {"Unframed", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n<html>plain</html>"},
        {"InsideAChunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n"
         "6\r\nabcdef\r\n"},
    };
    for (const auto& [name, response] : cases) {
        SCOPED_TRACE(name);
        RecordingDesktop desktop;
        RelayRun run("/page.html");
        run.ServerSends(response);
        EXPECT_TRUE(run.EndsWhileServerIsOpen());
        std::string head = response.substr(0, response.find("\r\n\r\n") + 4);
        // The proxy drops the coding it decodes.
        head.erase(head.find("Content-Encoding: gzip\r\n"), 24);
        EXPECT_EQ(run.Finish(), head + errorText);
    }
}

TEST_F(GzipBodyTest, OptionalHeaderFieldsAreSkipped) {
    std::string page = Page();
    std::string body = GzipHeader({std::string(200, 'e'), "page.html", "a comment", true}) +
                       Deflate(page, -15) + kTrailer;
    EXPECT_EQ(Feed(body), BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), page);
}

TEST_F(GzipBodyTest, HeaderSplitAcrossInputsWaitsForTheRest) {
    std::string header = GzipHeader({"", "name.txt", "", false});
    EXPECT_EQ(Feed(header.substr(0, 12)), BodyPipeline::Step::Continue);
    EXPECT_EQ(run.ToClient(), "");
    EXPECT_EQ(Feed(header.substr(12) + Deflate("hello", -15) + kTrailer),
              BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), "hello");
}

TEST_F(GzipBodyTest, HeaderLongerThanTheInputBufferIsAGzipError) {
    std::string body = GzipHeader({"", std::string(5000, 'n'), "", false}) + Deflate("x", -15);
    EXPECT_EQ(Feed(body), BodyPipeline::Step::GzipFailed);
    EXPECT_TRUE(run.chain.HasFailed());
    EXPECT_EQ(run.ToClient(), "");
}

TEST_F(GzipBodyTest, WrongMagicIsAGzipError) {
    EXPECT_EQ(Feed("<html>not compressed</html>"), BodyPipeline::Step::GzipFailed);
    EXPECT_TRUE(run.chain.HasFailed());
    EXPECT_EQ(run.ToClient(), "");
}

TEST_F(GzipBodyTest, CorruptDeflateDataIsAGzipError) {
    EXPECT_EQ(Feed(GzipHeader({}) + "\xff\xff\xff\xff garbage"), BodyPipeline::Step::GzipFailed);
    EXPECT_TRUE(run.chain.HasFailed());
    EXPECT_EQ(run.ToClient(), "");
}

TEST_F(GzipBodyTest, TruncatedStreamWaitsForMore) {
    std::string page = Page();
    std::string deflated = Deflate(page, -15);
    EXPECT_EQ(Feed(GzipHeader({}) + deflated.substr(0, deflated.size() - 3)),
              BodyPipeline::Step::Continue);
    EXPECT_FALSE(run.chain.HasFailed());
    std::string sent = run.ToClient();
    EXPECT_LT(sent.size(), page.size());
    EXPECT_EQ(sent, page.substr(0, sent.size()));
}

// Stored deflate blocks copy their bytes unchanged, so where input ends decides exactly how
// much output a call makes.
std::string StoredBlockHeader(uint16_t length, bool last) {
    uint16_t inverse = static_cast<uint16_t>(~length);
    return {static_cast<char>(last ? 1 : 0), static_cast<char>(length & 0xff),
            static_cast<char>(length >> 8), static_cast<char>(inverse & 0xff),
            static_cast<char>(inverse >> 8)};
}

TEST_F(GzipBodyTest, InputUsedUpAtAnExactlyFullOutputCarriesOn) {
    std::string data(5000, 'd');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>('a' + i % 26);
    }
    ASSERT_EQ(Feed(GzipHeader({}) + StoredBlockHeader(5000, false)), BodyPipeline::Step::Continue);
    // Exactly one full output buffer, and no input left for the next inflate call.
    ASSERT_EQ(Feed(data.substr(0, kMaxReceive)), BodyPipeline::Step::Continue);
    EXPECT_FALSE(run.chain.HasFailed());
    EXPECT_EQ(Feed(data.substr(kMaxReceive) + StoredBlockHeader(0, true) + kTrailer),
              BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), data);
}

// A sink whose scanner keeps every byte back, as one waiting for the end of a tag might.
class KeepingSink final : public BodySink {
  public:
    size_t Scan(std::span<char>, bool) override { return 0; }
    void ToClient(std::span<const std::span<const char>>) override {}
    void ToCache(std::span<const char>) override {}
};

BodyPipeline::Step Receive(BodyPipeline& pipeline, std::string_view bytes) {
    std::span<char> room = pipeline.ReceiveRoom();
    EXPECT_GE(room.size(), bytes.size());
    std::copy(bytes.begin(), bytes.end(), room.begin());
    return pipeline.Received(bytes.size());
}

TEST(GzipPipelineTest, NoProgressWithInputPendingIsAGzipError) {
    KeepingSink sink;
    ClientLogger log(0);
    BodyPipeline pipeline(sink, log);
    ASSERT_TRUE(pipeline.Begin(BodyPlan{.decoded = Coding::Gzip}));
    ASSERT_EQ(
        Receive(pipeline, GzipHeader({}) + StoredBlockHeader(5000, false) + std::string(2000, 'k')),
        BodyPipeline::Step::Continue);
    ASSERT_EQ(pipeline.Held(), 2000u);
    // The held bytes and this input together overflow the buffer: inflate fills it and is left
    // with input it has no room for.
    EXPECT_EQ(Receive(pipeline, std::string(kMaxReceive - 2000 + 100, 's')),
              BodyPipeline::Step::GzipFailed);
    EXPECT_TRUE(pipeline.HasFailed());
    EXPECT_EQ(pipeline.Held(), kMaxReceive);
}

TEST_F(GzipBodyTest, EveryTwoWaySplitGivesThePage) {
    std::string page = Page();
    std::string body =
        GzipHeader({std::string(20, 'e'), "n.html", "c", false}) + Deflate(page, -15) + kTrailer;
    for (size_t cut = 1; cut < body.size(); ++cut) {
        ChainRun fresh(BodyPlan{.decoded = Coding::Gzip});
        std::string_view all(body);
        fresh.Receive({all.substr(0, cut), all.substr(cut)});
        EXPECT_EQ(fresh.last, BodyPipeline::Step::StreamEnded) << "cut at " << cut;
        EXPECT_EQ(fresh.ToClient(), page) << "cut at " << cut;
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(GzipBodyTest, OneByteAtATime) {
    std::string page = Page();
    std::string body = GzipHeader({"", "n.html", "", true}) + Deflate(page, -15) + kTrailer;
    BodyPipeline::Step result = BodyPipeline::Step::Continue;
    for (size_t i = 0; i < body.size() && result == BodyPipeline::Step::Continue; ++i) {
        result = Feed(body.substr(i, 1));
    }
    EXPECT_EQ(result, BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), page);
}

// A chunked gzip page: the server's chunks carry the compressed bytes.
std::string Chunked(std::string_view body, size_t chunkSize) {
    std::string framed;
    for (size_t at = 0; at < body.size(); at += chunkSize) {
        std::string_view piece = body.substr(at, chunkSize);
        char size[24];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        framed += size;
        framed += piece;
        framed += "\r\n";
    }
    return framed + "0\r\n\r\n";
}

// The bare chain of a chunked gzip page, as its head leaves it.
class ChunkedGzipTest : public testing::Test {
  protected:
    BodyPipeline::Step Feed(std::string_view bytes) {
        run.Receive({bytes});
        return run.last;
    }
    // The chunks fed, and the step they ended with.
    void ExpectBody(const std::string& payload, BodyPipeline::Step step) {
        bool ended = false;
        EXPECT_EQ(Dechunk(run.ToClient(), ended), payload);
        EXPECT_TRUE(ended);
        EXPECT_EQ(step, BodyPipeline::Step::LastChunk);
        EXPECT_EQ(run.sink.cache, payload);
        EXPECT_EQ(desktop.lines, std::vector<std::string>{});
    }

    RecordingDesktop desktop;
    ChainRun run{BodyPlan{.framing = Framing::Chunked, .decoded = Coding::Gzip}};
};

TEST_F(ChunkedGzipTest, BodyEndsWithTheLastChunkAndIgnoresWhatFollowsTheStream) {
    std::string page = Page();
    ExpectBody(page, Feed(Chunked(Deflate(page, 31) + "junk after the stream", 700)));
}

TEST_F(ChunkedGzipTest, LongHeaderInOneBigChunkStaysWithinTheInputBuffer) {
    // The first receive leaves the header incomplete in the compressed-input buffer; the next
    // fills the raw buffer, with more chunk data than the room left behind that header.
    std::string text = Incompressible(8000);
    std::string body =
        GzipHeader({"", std::string(3500, 'n'), "", false}) + Deflate(text, -15) + kTrailer;
    std::string framed = Chunked(body, body.size());
    EXPECT_EQ(Feed(std::string_view(framed).substr(0, 3000)), BodyPipeline::Step::Continue);
    EXPECT_EQ(run.ToClient(), "");  // the header has not ended: nothing is decoded yet
    ExpectBody(text, Feed(std::string_view(framed).substr(3000)));
}

TEST_F(ChunkedGzipTest, GzipErrorInsideAChunkEndsTheRelay) {
    EXPECT_EQ(Feed("6\r\nabcdef\r\n"), BodyPipeline::Step::GzipFailed);
    EXPECT_EQ(run.ToClient(), "");
}

}  // namespace

}  // namespace pexom
