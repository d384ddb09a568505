// SPDX-License-Identifier: MIT
#include "http/gzip_body.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "relay_test_client.h"

namespace pexom {

namespace {

// Raw deflate (windowBits -15) or a whole gzip member (31) of text.
std::string Deflate(std::string_view text, int windowBits) {
    z_stream stream{};
    EXPECT_EQ(
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    std::string out(deflateBound(&stream, text.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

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

// A client that has read the head of a gzip HTML page without chunks.
class GzipBodyTest : public testing::Test {
  protected:
    void SetUp() override {
        client.m_responseState = 1;
        client.m_contentKind = 2;
        ASSERT_EQ(t.Head({"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "\r\n"}), 0);
        ASSERT_EQ(t.Received(), "HTTP/1.1 200 OK\r\n\r\n");
    }

    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
};

TEST_F(GzipBodyTest, MemberFromZlibIsDecodedAndEndsTheConnection) {
    std::string page = Page();
    EXPECT_EQ(t.FeedGzip(Deflate(page, 31)), 11);
    EXPECT_EQ(t.Received(), page);
    EXPECT_TRUE(t.PeerClosed());
    EXPECT_FALSE(client.m_clientSocket.IsOpen());
}

TEST_F(GzipBodyTest, OptionalHeaderFieldsAreSkipped) {
    std::string page = Page();
    std::string body = GzipHeader({std::string(200, 'e'), "page.html", "a comment", true}) +
                       Deflate(page, -15) + kTrailer;
    EXPECT_EQ(t.FeedGzip(body), 11);
    EXPECT_EQ(t.Received(), page);
}

TEST_F(GzipBodyTest, HeaderSplitAcrossInputsWaitsForTheRest) {
    std::string header = GzipHeader({"", "name.txt", "", false});
    EXPECT_EQ(t.FeedGzip(header.substr(0, 12)), 0);
    EXPECT_EQ(client.m_inflater.next_out, nullptr);
    EXPECT_EQ(client.m_inflater.avail_in, 12u);
    EXPECT_EQ(t.FeedGzip(header.substr(12) + Deflate("hello", -15) + kTrailer), 11);
    EXPECT_EQ(t.Received(), "hello");
}

TEST_F(GzipBodyTest, HeaderLongerThanTheInputBufferIsAGzipError) {
    std::string body = GzipHeader({"", std::string(5000, 'n'), "", false}) + Deflate("x", -15);
    EXPECT_EQ(t.FeedGzip(body), 12);
    EXPECT_EQ(client.m_inflateStatus, Z_DATA_ERROR);
}

TEST_F(GzipBodyTest, WrongMagicIsAGzipError) {
    EXPECT_EQ(t.FeedGzip("<html>not compressed</html>"), 12);
    EXPECT_EQ(client.m_inflateStatus, -6);
    EXPECT_EQ(t.Received(), "");
}

TEST_F(GzipBodyTest, CorruptDeflateDataIsAGzipError) {
    EXPECT_EQ(t.FeedGzip(GzipHeader({}) + "\xff\xff\xff\xff garbage"), 12);
    EXPECT_LT(client.m_inflateStatus, 0);
}

TEST_F(GzipBodyTest, TruncatedStreamWaitsForMore) {
    std::string page = Page();
    std::string deflated = Deflate(page, -15);
    EXPECT_EQ(t.FeedGzip(GzipHeader({}) + deflated.substr(0, deflated.size() - 3)), 0);
    EXPECT_EQ(client.m_inflateStatus, 0);
    std::string sent = t.Received();
    EXPECT_LT(sent.size(), page.size());
    EXPECT_EQ(sent, page.substr(0, sent.size()));
    EXPECT_FALSE(t.PeerClosed());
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
    ASSERT_EQ(t.FeedGzip(GzipHeader({}) + StoredBlockHeader(5000, false)), 0);
    // Exactly one full output buffer, and no input left for the next inflate call.
    ASSERT_EQ(t.FeedGzip(data.substr(0, kMaxReceive)), 0);
    EXPECT_EQ(client.m_inflateStatus, 0);
    EXPECT_EQ(t.FeedGzip(data.substr(kMaxReceive) + StoredBlockHeader(0, true) + kTrailer), 11);
    EXPECT_EQ(t.Received(), data);
}

TEST_F(GzipBodyTest, NoProgressWithInputPendingIsAGzipError) {
    ASSERT_EQ(t.FeedGzip(GzipHeader({}) + StoredBlockHeader(100, false)), 0);
    // A scanner that keeps a whole buffer back leaves inflate no room to copy stored bytes.
    client.m_remoteRemain = static_cast<int>(kMaxReceive);
    EXPECT_EQ(t.FeedGzip(std::string(100, 's')), 12);
    EXPECT_EQ(client.m_inflateStatus, Z_BUF_ERROR);
}

TEST_F(GzipBodyTest, EveryTwoWaySplitGivesThePage) {
    std::string page = Page();
    std::string body =
        GzipHeader({std::string(20, 'e'), "n.html", "c", false}) + Deflate(page, -15) + kTrailer;
    for (size_t cut = 1; cut < body.size(); ++cut) {
        RecordingDesktop desktop2;
        RelayTestClient fresh;
        fresh.client->m_responseState = 1;
        fresh.client->m_contentKind = 2;
        fresh.Head({"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "\r\n"});
        int first = fresh.FeedGzip(body.substr(0, cut));
        int result = first != 0 ? first : fresh.FeedGzip(body.substr(cut));
        EXPECT_EQ(result, 11) << "cut at " << cut;
        EXPECT_EQ(fresh.Received(), "HTTP/1.1 200 OK\r\n\r\n" + page) << "cut at " << cut;
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(GzipBodyTest, OneByteAtATime) {
    std::string page = Page();
    std::string body = GzipHeader({"", "n.html", "", true}) + Deflate(page, -15) + kTrailer;
    int result = 0;
    for (size_t i = 0; i < body.size() && result == 0; ++i) {
        result = t.FeedGzip(body.substr(i, 1));
    }
    EXPECT_EQ(result, 11);
    EXPECT_EQ(t.Received(), page);
}

// A chunked gzip page: the server's chunks carry the compressed bytes.
std::string Chunked(std::string_view body, size_t chunkSize) {
    std::string framed;
    for (size_t at = 0; at < body.size(); at += chunkSize) {
        std::string_view piece = body.substr(at, chunkSize);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        framed += size;
        framed += piece;
        framed += "\r\n";
    }
    return framed + "0\r\n\r\n";
}

class ChunkedGzipTest : public testing::Test {
  protected:
    void SetUp() override {
        client.m_responseState = 1;
        client.m_contentKind = 1;
        ASSERT_EQ(t.Head({"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n",
                          "Content-Encoding: gzip\r\n", "\r\n"}),
                  0);
        ASSERT_EQ(t.Received(), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    }

    void ExpectBody(const std::string& payload) {
        bool ended = false;
        EXPECT_EQ(Dechunk(t.Received(), ended), payload);
        EXPECT_TRUE(ended);
        EXPECT_EQ(client.m_responseState, 0);
        EXPECT_EQ(client.m_inflateStatus, 0);
    }

    RecordingDesktop desktop;
    RelayTestClient t;
    ProxyClient& client = *t.client;
};

TEST_F(ChunkedGzipTest, BodyEndsWithTheLastChunkAndIgnoresWhatFollowsTheStream) {
    std::string page = Page();
    t.FeedChunked(Chunked(Deflate(page, 31) + "junk after the stream", 700));
    ExpectBody(page);
    EXPECT_FALSE(t.PeerClosed());
}

TEST_F(ChunkedGzipTest, LongHeaderInOneBigChunkStaysWithinTheInputBuffer) {
    // The first receive leaves the header incomplete in the compressed-input buffer; the next
    // fills the raw buffer, with more chunk data than the room left behind that header.
    std::string text = Incompressible(8000);
    std::string body =
        GzipHeader({"", std::string(3500, 'n'), "", false}) + Deflate(text, -15) + kTrailer;
    std::string framed = Chunked(body, body.size());
    t.FeedChunked(std::string_view(framed).substr(0, 3000));
    EXPECT_EQ(client.m_inflater.next_out, nullptr);
    t.FeedChunked(std::string_view(framed).substr(3000));
    ExpectBody(text);
}

TEST_F(ChunkedGzipTest, GzipErrorInsideAChunkEndsTheRelay) {
    t.FeedChunked("6\r\nabcdef\r\n");
    EXPECT_EQ(client.m_inflateStatus, -6);
}

}  // namespace

}  // namespace pexom
