// SPDX-License-Identifier: MIT
// The content decoders alone, each coding's sound, cut and corrupt streams; a stack of them;
// and the relay of coded pages: gzip's optional header fields, its checks, and how a broken
// stream ends the answer.
#include "http/content_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "body_chain_run.h"
#include "coded_bodies.h"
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

// A gzip header written by hand, for the optional fields zlib's deflate never writes; its CRC
// is the right one unless wrongHeaderCrc.
std::string GzipHeader(const HeaderParts& parts, bool wrongHeaderCrc = false) {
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
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.data()),
                          static_cast<uInt>(header.size()));
        if (wrongHeaderCrc) {
            crc ^= 1;
        }
        header += static_cast<char>(crc & 0xff);
        header += static_cast<char>((crc >> 8) & 0xff);
    }
    return header;
}

// A whole member of text with the given header.
std::string GzipMemberWith(const HeaderParts& parts, std::string_view text) {
    return GzipHeader(parts) + RawDeflated(text) + GzipTrailer(text);
}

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

// One decoder fed the pieces in turn into a buffer's room, as the pipeline feeds it.
struct DecoderRun {
    std::string output;
    DecodeState state = DecodeState::Running;
};

DecoderRun DecodeWhole(Coding coding, const std::vector<std::string>& pieces) {
    DecoderRun run;
    std::unique_ptr<ContentDecoder> decoder = MakeContentDecoder(coding);
    EXPECT_NE(decoder, nullptr);
    if (!decoder) {
        return run;
    }
    std::array<unsigned char, kMaxReceive> room{};
    for (const std::string& piece : pieces) {
        auto input = std::span(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        do {
            DecodeProgress progress = decoder->Decode(input, room);
            run.output.append(reinterpret_cast<const char*>(room.data()), progress.produced);
            input = input.subspan(progress.consumed);
            run.state = progress.state;
            if (progress.consumed == 0 && progress.produced == 0) {
                break;
            }
        } while (run.state == DecodeState::Running);
        if (run.state != DecodeState::Running) {
            break;
        }
    }
    return run;
}

std::string Flipped(std::string bytes, size_t fromEnd) {
    bytes[bytes.size() - fromEnd] = static_cast<char>(bytes[bytes.size() - fromEnd] ^ 0x55);
    return bytes;
}

// A zstd frame header alone (RFC 8878 section 3.1.1.1): no content size, no checksum, a
// window of 2^windowLog bytes.
std::string ZstdFrameHeader(int windowLog) {
    return std::string("\x28\xb5\x2f\xfd\x00", 5) + static_cast<char>((windowLog - 10) << 3);
}

// Each coding from its own library: sound streams end with exactly the text; a stream cut short
// waits for more; a failed check or corrupt data fails, wherever it shows.
TEST(ContentDecoderTest, EveryCodingsStreamsEndFailOrWait) {
    const std::string page = Page();
    const std::string gzip = Encoded(Coding::Gzip, page);
    const std::string zlib = Encoded(Coding::Deflate, page);
    const std::string br = Encoded(Coding::Brotli, page);
    const std::string zstd = Encoded(Coding::Zstd, page);
    struct Case {
        const char* name;
        Coding coding;
        std::vector<std::string> pieces;
        DecodeState state;
        bool wholeText;  // the output is the page (else a prefix of it, maybe empty)
    };
    const Case cases[] = {
        {"Gzip", Coding::Gzip, {gzip}, DecodeState::StreamEnded, true},
        {"GzipWithEveryOptionalField",
         Coding::Gzip,
         {GzipMemberWith({"xy", "name", "comment", true}, page)},
         DecodeState::StreamEnded,
         true},
        {"GzipLongNameAcrossPieces",
         Coding::Gzip,
         {GzipHeader({"", std::string(6000, 'n'), "", false}).substr(0, 4000),
          GzipHeader({"", std::string(6000, 'n'), "", false}).substr(4000) + RawDeflated(page) +
              GzipTrailer(page)},
         DecodeState::StreamEnded,
         true},
        {"GzipWhatFollowsTheMemberIsNotBody",
         Coding::Gzip,
         {gzip + Encoded(Coding::Gzip, "2nd")},
         DecodeState::StreamEnded,
         true},
        {"GzipWrongCrc", Coding::Gzip, {Flipped(gzip, 8)}, DecodeState::Failed, true},
        {"GzipWrongLength", Coding::Gzip, {Flipped(gzip, 4)}, DecodeState::Failed, true},
        {"GzipWrongHeaderCrc",
         Coding::Gzip,
         {GzipHeader({"", "", "", true}, true) + RawDeflated(page) + GzipTrailer(page)},
         DecodeState::Failed,
         false},
        {"GzipWrongMagic", Coding::Gzip, {"\x1f\x8c" + gzip.substr(2)}, DecodeState::Failed, false},
        {"GzipReservedFlag",
         Coding::Gzip,
         {std::string("\x1f\x8b\x08\x20", 4) + gzip.substr(4)},
         DecodeState::Failed,
         false},
        {"GzipPlainText", Coding::Gzip, {"<html>plain</html>"}, DecodeState::Failed, false},
        {"GzipTrailerCut",
         Coding::Gzip,
         {gzip.substr(0, gzip.size() - 3)},
         DecodeState::Running,
         true},
        {"GzipDataCut",
         Coding::Gzip,
         {gzip.substr(0, gzip.size() / 2)},
         DecodeState::Running,
         false},
        {"DeflateInTheZlibFormat", Coding::Deflate, {zlib}, DecodeState::StreamEnded, true},
        {"DeflateBare", Coding::Deflate, {RawDeflated(page)}, DecodeState::StreamEnded, true},
        {"DeflateFirstByteAlone",
         Coding::Deflate,
         {zlib.substr(0, 1), zlib.substr(1)},
         DecodeState::StreamEnded,
         true},
        {"DeflateBareFirstByteAlone",
         Coding::Deflate,
         {RawDeflated(page).substr(0, 1), RawDeflated(page).substr(1)},
         DecodeState::StreamEnded,
         true},
        {"DeflateWrongAdler", Coding::Deflate, {Flipped(zlib, 1)}, DecodeState::Failed, true},
        // A preset dictionary is nothing a server can share with a browser.
        {"DeflateWithADictionary",
         Coding::Deflate,
         {std::string("\x78\xbb\x00\x00\x00\x01", 6)},
         DecodeState::Failed,
         false},
        {"DeflateCut",
         Coding::Deflate,
         {zlib.substr(0, zlib.size() - 2)},
         DecodeState::Running,
         true},
        {"Brotli", Coding::Brotli, {br}, DecodeState::StreamEnded, true},
        {"BrotliInPieces",
         Coding::Brotli,
         {br.substr(0, 1), br.substr(1, 9), br.substr(10)},
         DecodeState::StreamEnded,
         true},
        {"BrotliCut", Coding::Brotli, {br.substr(0, br.size() / 2)}, DecodeState::Running, false},
        {"BrotliCorrupt", Coding::Brotli, {std::string(40, '\xff')}, DecodeState::Failed, false},
        {"Zstd", Coding::Zstd, {zstd}, DecodeState::StreamEnded, true},
        {"ZstdWhatFollowsTheFrameIsNotBody",
         Coding::Zstd,
         {zstd + "trailing"},
         DecodeState::StreamEnded,
         true},
        {"ZstdWrongChecksum", Coding::Zstd, {Flipped(zstd, 1)}, DecodeState::Failed, false},
        {"ZstdCut", Coding::Zstd, {zstd.substr(0, zstd.size() / 2)}, DecodeState::Running, false},
        {"ZstdCorrupt",
         Coding::Zstd,
         {"\x28\xb5\x2f\xfd" + std::string(40, '\xff')},
         DecodeState::Failed,
         false},
        {"ZstdWindowOf8MiB", Coding::Zstd, {ZstdFrameHeader(23)}, DecodeState::Running, false},
        // A frame asking for a larger window is refused before its memory is taken.
        {"ZstdWindowOver8MiB", Coding::Zstd, {ZstdFrameHeader(24)}, DecodeState::Failed, false},
    };
    for (const Case& c : cases) {
        DecoderRun run = DecodeWhole(c.coding, c.pieces);
        EXPECT_EQ(run.state, c.state) << c.name;
        if (c.wholeText) {
            EXPECT_EQ(run.output, page) << c.name;
        } else {
            EXPECT_LT(run.output.size(), page.size()) << c.name;
            EXPECT_EQ(run.output, page.substr(0, run.output.size())) << c.name;
        }
    }
}

// A stack is taken off from the last coding applied; it ends when every stream has ended, and
// any stream's failure fails it.
TEST(ContentDecodingTest, StackedCodingsComeOffInTurn) {
    const std::string page = Page();
    auto feed = [](const CodingStack& stack, std::string_view coded, size_t piece) {
        ContentDecoding decoding;
        EXPECT_TRUE(decoding.Begin(stack));
        std::string output;
        std::array<unsigned char, 100> room{};  // smaller than the stages' buffers
        auto input = std::span(reinterpret_cast<const unsigned char*>(coded.data()), coded.size());
        while (decoding.State() == DecodeState::Running) {
            auto offered = input.first(std::min(piece, input.size()));
            DecodeProgress progress = decoding.Decode(offered, room);
            output.append(reinterpret_cast<const char*>(room.data()), progress.produced);
            input = input.subspan(progress.consumed);
            if (progress.consumed == 0 && progress.produced == 0 && offered.empty()) {
                break;
            }
        }
        return std::pair(decoding.State(), output);
    };
    const CodingStack twice = {Coding::Gzip, Coding::Gzip};
    const CodingStack all = {Coding::Deflate, Coding::Zstd, Coding::Brotli, Coding::Gzip};
    for (size_t piece : {size_t{1}, size_t{7}, size_t{5000}}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(feed(twice, Encoded(twice, page), piece),
                  std::pair(DecodeState::StreamEnded, page));
        EXPECT_EQ(feed(all, Encoded(all, page), piece), std::pair(DecodeState::StreamEnded, page));
        // Only the outer member ends: the inner one was cut before it was coded again.
        std::string innerCut = Encoded(Coding::Gzip, Encoded(Coding::Gzip, page).substr(0, 50));
        EXPECT_EQ(feed(twice, innerCut, piece).first, DecodeState::Running);
        // The inner member ends, the outer one's check fails.
        EXPECT_EQ(feed(twice, Flipped(Encoded(twice, page), 8), piece).first, DecodeState::Failed);
        // Taken off in the wrong order: brotli is not the outer coding.
        EXPECT_EQ(feed({Coding::Brotli, Coding::Gzip},
                       Encoded(CodingStack{Coding::Gzip, Coding::Brotli}, page), piece)
                      .first,
                  DecodeState::Failed);
    }
}

// The chain the head of a gzip HTML page without chunks chooses, fed as the relay feeds it.
class GzipBodyTest : public testing::Test {
  protected:
    static inline const BodyPlan kPlan{.decoded = {Coding::Gzip}};

    // The step the bytes end with.
    BodyPipeline::Step Feed(std::string_view bytes) {
        run.Receive({bytes});
        return run.last;
    }

    RecordingDesktop desktop;
    ChainRun run{kPlan};
};

TEST_F(GzipBodyTest, MemberFromZlibIsDecodedAndEndsTheBody) {
    std::string page = Page();
    EXPECT_EQ(Feed(Deflate(page, 31)), BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), Neutralised(page));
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

// A body that is not sound in its coding ends the relay with the proxy's decoding error text
// after the head that has gone already, framed or not, whatever the coding.
TEST(GzipRelayTest, BrokenStreamEndsWithTheGzipErrorText) {
    const std::string errorText = AnswerPage("gzip stream extraction error", {});
    const std::string brokenBr =
        Encoded(Coding::Brotli, Page()).substr(0, 20) + std::string(30, '\xff');
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"Unframed", "gzip", "<html>plain</html>"},
        {"BrotliCorrupt", "br", brokenBr},
        {"ZstdWrongChecksum", "zstd", Flipped(Encoded(Coding::Zstd, "<p>short</p>"), 1)},
        {"GzipWrongCrc", "gzip", Flipped(Encoded(Coding::Gzip, "<p>short</p>"), 8)},
    };
    for (const auto& [name, coding, body] : cases) {
        SCOPED_TRACE(name);
        RecordingDesktop desktop;
        RelayRun run("/page.html");
        run.ServerSends("HTTP/1.1 200 OK\r\nContent-Encoding: " + coding + "\r\n\r\n" + body);
        EXPECT_TRUE(run.EndsWhileServerIsOpen());
        std::string received = run.Finish();
        // The proxy drops the coding it decodes; what decoded before the fault has gone.
        ASSERT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n\r\n")) << received;
        EXPECT_TRUE(received.ends_with(errorText)) << received;
    }
    RecordingDesktop desktop;
    RelayRun chunked("/page.html");
    std::string response =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n"
        "6\r\nabcdef\r\n";
    chunked.ServerSends(response);
    EXPECT_TRUE(chunked.EndsWhileServerIsOpen());
    EXPECT_EQ(chunked.Finish(),
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + errorText);
}

TEST_F(GzipBodyTest, OptionalHeaderFieldsAreSkipped) {
    std::string page = Page();
    EXPECT_EQ(Feed(GzipMemberWith({std::string(200, 'e'), "page.html", "a comment", true}, page)),
              BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), Neutralised(page));
}

TEST_F(GzipBodyTest, HeaderSplitAcrossInputsWaitsForTheRest) {
    std::string member = GzipMemberWith({"", "name.txt", "", false}, "hello");
    EXPECT_EQ(Feed(member.substr(0, 12)), BodyPipeline::Step::Continue);
    EXPECT_EQ(run.ToClient(), "");
    EXPECT_EQ(Feed(member.substr(12)), BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), "hello");
}

TEST_F(GzipBodyTest, WrongMagicIsAGzipError) {
    EXPECT_EQ(Feed("<html>not compressed</html>"), BodyPipeline::Step::DecodingFailed);
    EXPECT_TRUE(run.chain.HasFailed());
    EXPECT_EQ(run.ToClient(), "");
}

TEST_F(GzipBodyTest, CorruptDeflateDataIsAGzipError) {
    EXPECT_EQ(Feed(GzipHeader({}) + "\xff\xff\xff\xff garbage"),
              BodyPipeline::Step::DecodingFailed);
    EXPECT_TRUE(run.chain.HasFailed());
    EXPECT_EQ(run.ToClient(), "");
}

TEST_F(GzipBodyTest, TruncatedStreamWaitsForMore) {
    std::string page = Page();
    std::string deflated = RawDeflated(page);
    EXPECT_EQ(Feed(GzipHeader({}) + deflated.substr(0, deflated.size() - 3)),
              BodyPipeline::Step::Continue);
    EXPECT_FALSE(run.chain.HasFailed());
    EXPECT_FALSE(run.chain.IsWholeAtClose());
    std::string sent = run.ToClient();
    EXPECT_LT(sent.size(), page.size());
    EXPECT_EQ(sent, Neutralised(page).substr(0, sent.size()));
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
    // Exactly one full output buffer, and no input left for the next decoding call.
    ASSERT_EQ(Feed(data.substr(0, kMaxReceive)), BodyPipeline::Step::Continue);
    EXPECT_FALSE(run.chain.HasFailed());
    EXPECT_EQ(Feed(data.substr(kMaxReceive) + StoredBlockHeader(0, true) + GzipTrailer(data)),
              BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), Neutralised(data));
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
    ASSERT_TRUE(pipeline.Begin(BodyPlan{.decoded = {Coding::Gzip}}));
    ASSERT_EQ(
        Receive(pipeline, GzipHeader({}) + StoredBlockHeader(5000, false) + std::string(2000, 'k')),
        BodyPipeline::Step::Continue);
    ASSERT_EQ(pipeline.Held(), 2000u);
    // The held bytes and this input together overflow the buffer: the decoder fills it and is
    // left with input it has no room for.
    EXPECT_EQ(Receive(pipeline, std::string(kMaxReceive - 2000 + 100, 's')),
              BodyPipeline::Step::DecodingFailed);
    EXPECT_TRUE(pipeline.HasFailed());
    EXPECT_EQ(pipeline.Held(), kMaxReceive);
}

TEST_F(GzipBodyTest, EveryTwoWaySplitGivesThePage) {
    std::string page = Page();
    std::string body = GzipMemberWith({std::string(20, 'e'), "n.html", "c", true}, page);
    for (size_t cut = 1; cut < body.size(); ++cut) {
        ChainRun fresh(kPlan);
        fresh.Receive({std::string_view(body).substr(0, cut), std::string_view(body).substr(cut)});
        EXPECT_EQ(fresh.last, BodyPipeline::Step::StreamEnded) << "cut at " << cut;
        EXPECT_EQ(fresh.ToClient(), Neutralised(page)) << "cut at " << cut;
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(GzipBodyTest, OneByteAtATime) {
    std::string page = Page();
    std::string body = GzipMemberWith({"", "n.html", "", true}, page);
    BodyPipeline::Step result = BodyPipeline::Step::Continue;
    for (size_t i = 0; i < body.size() && result == BodyPipeline::Step::Continue; ++i) {
        result = Feed(body.substr(i, 1));
    }
    EXPECT_EQ(result, BodyPipeline::Step::StreamEnded);
    EXPECT_EQ(run.ToClient(), Neutralised(page));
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

// The chain of a chunked gzip text: the client gets the decoded bytes in chunks of its own.
class ChunkedGzipTest : public testing::Test {
  protected:
    BodyPipeline::Step Feed(std::string_view bytes) {
        run.Receive({bytes});
        return run.last;
    }

    // The chunks fed, and the step they ended with.
    void ExpectBody(const std::string& payload, BodyPipeline::Step step) {
        bool ended = false;
        EXPECT_EQ(Dechunk(run.ToClient(), ended), Neutralised(payload));
        EXPECT_TRUE(ended);
        EXPECT_EQ(step, BodyPipeline::Step::LastChunk);
    }

    RecordingDesktop desktop;
    ChainRun run{BodyPlan{.framing = Framing::Chunked, .decoded = {Coding::Gzip}}};
};

TEST_F(ChunkedGzipTest, BodyEndsWithTheLastChunkAndIgnoresWhatFollowsTheStream) {
    std::string page = Page();
    ExpectBody(page, Feed(Chunked(Deflate(page, 31) + "junk after the stream", 700)));
}

TEST_F(ChunkedGzipTest, LongHeaderInOneBigChunkIsReadAcrossReceives) {
    // The first receive leaves the header incomplete; the next fills the raw buffer with more
    // chunk data than the room the coded input has left.
    std::string text = Incompressible(8000);
    std::string body = GzipMemberWith({"", std::string(3500, 'n'), "", false}, text);
    std::string framed = Chunked(body, body.size());
    EXPECT_EQ(Feed(std::string_view(framed).substr(0, 3000)), BodyPipeline::Step::Continue);
    EXPECT_EQ(run.ToClient(), "");  // the header has not ended: nothing is decoded yet
    ExpectBody(text, Feed(std::string_view(framed).substr(3000)));
}

TEST_F(ChunkedGzipTest, GzipErrorInsideAChunkEndsTheRelay) {
    EXPECT_EQ(Feed("6\r\nabcdef\r\n"), BodyPipeline::Step::DecodingFailed);
    EXPECT_EQ(run.ToClient(), "");
}

}  // namespace

}  // namespace pexom
