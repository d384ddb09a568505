// SPDX-License-Identifier: MIT
// The body chain for every framing and coding: what the client and the cache file get, the step
// the chain ends with and the log lines, each worked out from the case. The bare chain is fed
// with a recording sink (whole, split at every offset, one byte at a time); the relay of a whole
// response shows the client's head and framing.
#include "http/body_pipeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "body_chain_run.h"
#include "coded_bodies.h"
#include "recording_desktop.h"
#include "relay_test_client.h"

namespace pexom {

namespace {

std::string PageText() {
    std::string text;
    for (int line = 0; line < 60; ++line) {
        text += "<p>line " + std::to_string(line) + " of the page;</p>\n";
    }
    return text;
}

// The server's chunks of 500 bytes, so that size lines fall inside receives; the zero-size
// chunk is the last.
std::vector<std::string> ChunksOf(std::string_view data) {
    std::vector<std::string> chunks;
    for (size_t at = 0; at < data.size(); at += 500) {
        std::string_view part = data.substr(at, 500);
        char size[24];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        chunks.push_back(size + std::string(part) + "\r\n");
    }
    chunks.emplace_back("0\r\n\r\n");
    return chunks;
}

std::string Chunked(std::string_view data) {
    std::string framed;
    for (const std::string& chunk : ChunksOf(data)) {
        framed += chunk;
    }
    return framed;
}

// How the server codes the page: the codings its head names, in the order applied.
struct CodedAs {
    const char* name;
    CodingStack codings;
    bool bareDeflate = false;  // deflate data without the zlib format's wrapper
};

const CodedAs kCodedAs[] = {
    {"Identity", {}},
    {"Gzip", {Coding::Gzip}},
    {"Deflate", {Coding::Deflate}},
    {"BareDeflate", {Coding::Deflate}, true},
    {"Brotli", {Coding::Brotli}},
    {"Zstd", {Coding::Zstd}},
    {"GzipTwice", {Coding::Gzip, Coding::Gzip}},
    {"DeflateThenBrotli", {Coding::Deflate, Coding::Brotli}},
};

std::string CodedPage(const CodedAs& coded) {
    return coded.bareDeflate ? RawDeflated(PageText()) : Encoded(coded.codings, PageText());
}

struct ChainCase {
    Framing framing;
    CodedAs coded;
    size_t holdBack;
};

std::string Name(const ChainCase& c) {
    return std::string(ToString(c.framing)) + c.coded.name + "HoldBack" +
           std::to_string(c.holdBack);
}

bool IsCoded(const ChainCase& c) {
    return !c.coded.codings.IsEmpty();
}

// The server's body bytes for the case.
std::string ServerBody(const ChainCase& c) {
    std::string coded = CodedPage(c.coded);
    return c.framing == Framing::Chunked ? Chunked(coded) : coded;
}

BodyPlan PlanOf(const ChainCase& c) {
    std::string coded = CodedPage(c.coded);
    return BodyPlan{.framing = c.framing,
                    .length = c.framing == Framing::Length ? static_cast<int64_t>(coded.size()) : 0,
                    .decoded = c.coded.codings};
}

// How the body ends: its last chunk, the end of its stream, its length used up, or (Continue)
// only the server's close.
BodyPipeline::Step FinalStep(const ChainCase& c) {
    if (c.framing == Framing::Chunked) {
        return BodyPipeline::Step::LastChunk;
    }
    if (IsCoded(c)) {
        return BodyPipeline::Step::StreamEnded;
    }
    return c.framing == Framing::Length ? BodyPipeline::Step::Complete
                                        : BodyPipeline::Step::Continue;
}

void CheckRun(const ChainCase& c, ChainRun& run, const RecordingDesktop& desktop,
              const std::string& how) {
    std::string page = PageText();
    EXPECT_EQ(run.last, FinalStep(c)) << how;
    // The cache file gets the page as the server sent it, the client the scanner's rewrite.
    EXPECT_EQ(run.sink.cache, page) << how;
    if (c.framing == Framing::Chunked) {
        bool ended = false;
        EXPECT_EQ(Dechunk(run.sink.client, ended), Neutralised(page)) << how;
        EXPECT_TRUE(ended) << how;
    } else {
        EXPECT_EQ(run.sink.client, Neutralised(page)) << how;
    }
    if (c.framing == Framing::Length && !IsCoded(c)) {
        EXPECT_EQ(run.unread, 0u) << how;  // the length ends it exactly
    }
    if (c.framing == Framing::Chunked) {
        // The last chunk's size line ends it; the blank line after it is not waited for.
        EXPECT_LE(run.unread, 2u) << how;
    }
    if (FinalStep(c) == BodyPipeline::Step::Continue) {
        EXPECT_TRUE(run.wholeAtClose) << how;
    }
    if (c.framing == Framing::Length) {
        // A decoded body's length counts the compressed bytes, which the chain does not count.
        int64_t left = IsCoded(c) ? PlanOf(c).length : 0;
        EXPECT_EQ(run.chain.Remaining(), BodyLength::Of(left)) << how;
    }
    EXPECT_EQ(run.chain.Held(), 0u) << how;
    EXPECT_EQ(desktop.lines, std::vector<std::string>{}) << how;
}

std::vector<ChainCase> ChainCases() {
    std::vector<ChainCase> cases;
    for (Framing framing : {Framing::Length, Framing::Chunked, Framing::UntilClose}) {
        for (const CodedAs& coded : kCodedAs) {
            for (size_t holdBack : {0, 7}) {
                cases.push_back({framing, coded, holdBack});
            }
        }
    }
    return cases;
}

class BodyChainTest : public testing::TestWithParam<ChainCase> {};

TEST_P(BodyChainTest, Whole) {
    RecordingDesktop desktop;
    std::string body = ServerBody(GetParam());
    ChainRun run(PlanOf(GetParam()), GetParam().holdBack);
    run.Feed({body});
    CheckRun(GetParam(), run, desktop, "whole");
}

TEST_P(BodyChainTest, SplitAtEveryOffset) {
    RecordingDesktop desktop;
    std::string body = ServerBody(GetParam());
    for (size_t cut = 1; cut < body.size(); ++cut) {
        desktop.lines.clear();
        ChainRun run(PlanOf(GetParam()), GetParam().holdBack);
        std::string_view all(body);
        run.Feed({all.substr(0, cut), all.substr(cut)});
        CheckRun(GetParam(), run, desktop, "cut at " + std::to_string(cut));
        if (HasFailure()) {
            return;
        }
    }
}

TEST_P(BodyChainTest, OneByteAtATime) {
    RecordingDesktop desktop;
    std::string body = ServerBody(GetParam());
    std::vector<std::string_view> bytes;
    for (size_t at = 0; at < body.size(); ++at) {
        bytes.push_back(std::string_view(body).substr(at, 1));
    }
    ChainRun run(PlanOf(GetParam()), GetParam().holdBack);
    run.Feed(bytes);
    CheckRun(GetParam(), run, desktop, "byte by byte");
}

INSTANTIATE_TEST_SUITE_P(FramingCodingHold, BodyChainTest, testing::ValuesIn(ChainCases()),
                         [](const auto& tested) { return Name(tested.param); });

// Bytes past a length are dropped, never taken for the next answer; a receive that ends
// exactly at the length completes the body without a word.
TEST(BodyChainLengthTest, OverrunIsCutAtTheLengthWhereverTheReceivesFall) {
    const std::string body = "0123<56789";
    const std::string sent = body + "<HTTP/1.1 200 OK\r\n";
    for (size_t cut = 1; cut <= sent.size(); ++cut) {
        RecordingDesktop desktop;
        ChainRun run(BodyPlan{.framing = Framing::Length, .length = 10}, 3);
        std::string_view all(sent);
        run.Feed({all.substr(0, cut), all.substr(cut)});
        bool exact = cut == body.size();
        EXPECT_EQ(run.last, exact ? BodyPipeline::Step::Complete : BodyPipeline::Step::Overrun)
            << cut;
        EXPECT_EQ(run.sink.client, Neutralised(body)) << cut;
        EXPECT_EQ(run.sink.cache, body) << cut;
        std::vector<std::string> lines;
        if (!exact) {
            lines.push_back("00: remote data exceeds content-length.");
        }
        EXPECT_EQ(desktop.lines, lines) << cut;
    }
}

// A copy held in memory (the cache file's blocks) is fed as receives of it would be, past the
// room of one receive: the length ends it, nothing is lost or sent twice.
TEST(BodyChainLengthTest, AFedCopyOfManyBuffersGoesWholeAndEndsAtItsLength) {
    RecordingDesktop desktop;
    std::string page;
    while (page.size() <= 2 * kMaxReceive) {
        page += PageText();
    }
    ChainRun run(BodyPlan{.framing = Framing::Length, .length = static_cast<int64_t>(page.size())},
                 7);
    EXPECT_EQ(run.chain.Feed(page), BodyPipeline::Step::Complete);
    EXPECT_EQ(run.sink.client, Neutralised(page));
    EXPECT_EQ(run.sink.cache, page);
    EXPECT_EQ(run.chain.Held(), 0u);
}

// One count for both ways a plain body moves: what goes in bulk is counted off the length the
// 4 KiB path then finishes.
TEST(BodyChainBulkTest, BulkAndReceivesShareOneCount) {
    RecordingDesktop desktop;
    ChainRun run(BodyPlan{.framing = Framing::Length, .length = 10000}, 0);
    EXPECT_EQ(run.chain.BulkLimit(), 10000u);
    EXPECT_EQ(run.chain.MovedInBulk(5000), BodyPipeline::Step::Continue);
    EXPECT_EQ(run.chain.BulkLimit(), 5000u);
    EXPECT_EQ(run.chain.MovedInBulk(1000), BodyPipeline::Step::Continue);
    // No more than a buffer left: the rest takes the 4 KiB path.
    EXPECT_EQ(run.chain.BulkLimit(), 0u);
    std::string rest(4000, 'r');
    run.Feed({rest});
    EXPECT_EQ(run.last, BodyPipeline::Step::Complete);
    EXPECT_EQ(run.sink.client, rest);

    ChainRun bulkEnds(BodyPlan{.framing = Framing::Length, .length = 6000}, 0);
    EXPECT_EQ(bulkEnds.chain.MovedInBulk(6000), BodyPipeline::Step::Complete);
}

TEST(BodyChainBulkTest, OnlyBytesNoStageMustSeeMoveInBulk) {
    struct Case {
        const char* name;
        BodyPlan plan;
        size_t limit;
    };
    const Case cases[] = {
        {"UntilClose", BodyPlan{}, SIZE_MAX},
        {"LongLength", BodyPlan{.framing = Framing::Length, .length = 4093}, 4093},
        {"LengthOfABuffer", BodyPlan{.framing = Framing::Length, .length = 4092}, 0},
        {"Chunked", BodyPlan{.framing = Framing::Chunked}, 0},
        {"Decoded", BodyPlan{.decoded = {Coding::Brotli}}, 0},
        // A coding left on is not the chain's to take off: the bytes pass as they came.
        {"CodingPassedOn", BodyPlan{.codingPassedOn = true}, SIZE_MAX},
    };
    for (const Case& c : cases) {
        RecordingDesktop desktop;
        ChainRun run(c.plan, 0);
        EXPECT_EQ(run.chain.BulkLimit(), c.limit) << c.name;
    }
    // Bytes the scanner holds back must go before any that would pass them.
    RecordingDesktop desktop;
    ChainRun held(BodyPlan{}, 7);
    std::span<char> room = held.chain.ReceiveRoom();
    std::string text = "<p>some text";
    std::copy(text.begin(), text.end(), room.begin());
    EXPECT_EQ(held.chain.Received(text.size()), BodyPipeline::Step::Continue);
    EXPECT_EQ(held.chain.Held(), 7u);
    EXPECT_EQ(held.chain.BulkLimit(), 0u);
}

// What a head with these Content-Encoding values says of its body.
BodyAnnounced AnnouncedWith(std::initializer_list<std::string_view> contentCodings) {
    BodyAnnounced head;
    for (std::string_view value : contentCodings) {
        head.AddContentCoding(value);
    }
    return head;
}

TEST(ChooseBodyTest, FramingAndCodingFromTheHead) {
    struct Case {
        const char* name;
        std::vector<const char*> transferCodings;  // the values of Transfer-Encoding lines
        std::vector<const char*> lengths;          // the values of Content-Length lines
        std::vector<const char*> contentCodings;   // the values of Content-Encoding lines
        bool text;
        std::optional<BodyPlan> plan;  // none: the body's end cannot be known
    };
    const BodyPlan chunked{.framing = Framing::Chunked};
    const BodyPlan untilClose{.framing = Framing::UntilClose};
    const Case cases[] = {
        {"Nothing", {}, {}, {}, true, BodyPlan{}},
        {"Length", {}, {" 12\r\n"}, {}, true, BodyPlan{Framing::Length, 12}},
        {"TwoLengthsThatAgree", {}, {"2", " 2 "}, {}, true, BodyPlan{Framing::Length, 2}},
        {"TwoLengthsThatDiffer", {}, {"5", "11"}, {}, true, std::nullopt},
        {"ALengthThenAnInvalidOne", {}, {"5", "5x"}, {}, true, std::nullopt},
        {"InvalidThenAValidOne", {}, {"-1", "5"}, {}, true, std::nullopt},
        {"ListOfLengths", {}, {"5, 11"}, {}, true, std::nullopt},
        {"ChunksWinOverALength", {" chunked\r\n"}, {"12"}, {}, true, chunked},
        {"ChunkedLastAmongCodings", {"gzip, chunked"}, {"5"}, {}, true, chunked},
        {"ChunkedInCapitalsAfterATab", {"\tCHUNKED"}, {}, {}, true, chunked},
        {"ChunkedBeforeAnotherCoding", {"chunked, gzip"}, {"2"}, {}, true, untilClose},
        {"OtherCodingReadsToTheClose", {"br"}, {"2"}, {}, true, untilClose},
        {"TheLastLineDecides", {"chunked", "gzip"}, {}, {}, true, untilClose},
        {"EmptyElementsCountForNothing", {"gzip, chunked, ,"}, {}, {}, true, chunked},
        {"ChunkedWithAParameterIsNotChunked", {"chunked;x=1"}, {}, {}, true, untilClose},
        // The coding frames the body: the invalid length is never read.
        {"CodingLeavesAnInvalidLengthUnread", {"chunked"}, {"-1"}, {}, true, chunked},
        {"TextIsDecoded",
         {},
         {"12"},
         {" gzip\r\n"},
         true,
         BodyPlan{.framing = Framing::Length, .length = 12, .decoded = {Coding::Gzip}}},
        {"OtherKindsKeepTheirCoding",
         {"chunked"},
         {},
         {"br"},
         false,
         BodyPlan{.framing = Framing::Chunked, .codingPassedOn = true}},
        {"IdentityIsNoCodingForAnyKind", {}, {}, {"identity"}, false, BodyPlan{}},
        {"AnUnknownCodingPassesTheWholeStack",
         {},
         {},
         {"gzip", "compress"},
         true,
         BodyPlan{.codingPassedOn = true}},
    };
    for (const Case& c : cases) {
        BodyAnnounced head;
        for (const char* value : c.transferCodings) {
            head.AddTransferCoding(value);
        }
        for (const char* value : c.lengths) {
            head.AddLength(value);
        }
        for (const char* value : c.contentCodings) {
            head.AddContentCoding(value);
        }
        EXPECT_EQ(ChooseBody(head, c.text), c.plan) << c.name;
    }
}

// Every Content-Encoding line's list in the order the codings were applied; the names RFC 9110
// gives them, in any case; anything unknown, or more than the stack holds, is passed on whole.
TEST(ChooseBodyTest, ContentCodingListsMakeTheStack) {
    struct Case {
        const char* name;
        BodyAnnounced head;
        CodingStack codings;
        bool unknown;
        std::string names;
    };
    const Case cases[] = {
        {"Gzip", AnnouncedWith({" gzip\r\n"}), {Coding::Gzip}, false, "gzip"},
        {"XGzipIsGzip", AnnouncedWith({"X-GZip"}), {Coding::Gzip}, false, "X-GZip"},
        {"EveryCoding",
         AnnouncedWith({"deflate, BR,zstd , gzip"}),
         {Coding::Deflate, Coding::Brotli, Coding::Zstd, Coding::Gzip},
         false,
         "deflate, BR,zstd , gzip"},
        {"Twice", AnnouncedWith({"gzip, gzip"}), {Coding::Gzip, Coding::Gzip}, false, "gzip, gzip"},
        {"TwoLines",
         AnnouncedWith({"deflate\r\n", "\tbr\r\n"}),
         {Coding::Deflate, Coding::Brotli},
         false,
         "deflate, br"},
        {"IdentityAndEmptyElementsNameNothing",
         AnnouncedWith({"identity, , gzip,"}),
         {Coding::Gzip},
         false,
         "identity, , gzip,"},
        {"Unknown", AnnouncedWith({"compress"}), {}, true, "compress"},
        {"NoPrefixMatch", AnnouncedWith({"gzipped"}), {}, true, "gzipped"},
        {"UnknownAfterAKnownOne", AnnouncedWith({"br", "dcb"}), {Coding::Brotli}, true, "br, dcb"},
        {"MoreThanTheStackHolds",
         AnnouncedWith({"gzip, gzip, gzip, gzip, gzip"}),
         {Coding::Gzip, Coding::Gzip, Coding::Gzip, Coding::Gzip},
         true,
         "gzip, gzip, gzip, gzip, gzip"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.head.codings, c.codings) << c.name;
        EXPECT_EQ(c.head.codingUnknown, c.unknown) << c.name;
        EXPECT_EQ(c.head.codingNames, c.names) << c.name;
    }
}

// The server is offered what the browser accepts, less what the proxy could not read.
TEST(ChooseBodyTest, OfferedCodingsAreTheBrowsersTheProxyCanRead) {
    struct Case {
        std::vector<std::string_view> lines;
        std::string offered;
    };
    const Case cases[] = {
        {{" gzip, deflate, br, zstd\r\n"}, "gzip, deflate, br, zstd"},
        {{"gzip;q=1.0, dcb, *;q=0.1, br ; q=0.5, compress"}, "gzip;q=1.0, br ; q=0.5"},
        {{"gzip", "x-gzip, identity"}, "gzip, x-gzip, identity"},
        {{"dcz, sdch"}, ""},
        {{""}, ""},
    };
    for (const Case& c : cases) {
        std::string offered;
        for (std::string_view line : c.lines) {
            AddDecodableCodings(line, offered);
        }
        EXPECT_EQ(offered, c.offered) << c.lines.front();
    }
}

// The relay of one whole response: the server's head and body in pieces, and what the browser
// gets for each framing and coding.
enum class Served { Identity, GzipText, BrotliText, GzipImage, UnknownCodingText };
enum class Split { Whole, HeadThenBody, SevenBytes, ChunkPerPiece };

struct RelayCase {
    Framing framing;
    Served served;
    Split split;
};

std::string Name(const RelayCase& c) {
    static const char* const kServed[] = {"Identity", "GzipText", "BrotliText", "GzipImage",
                                          "UnknownCodingText"};
    static const char* const kSplits[] = {"Whole", "HeadThenBody", "SevenBytes", "ChunkPerPiece"};
    return std::string(ToString(c.framing)) + kServed[static_cast<int>(c.served)] +
           kSplits[static_cast<int>(c.split)];
}

std::string PathOf(const RelayCase& c) {
    return c.served == Served::GzipImage ? "/picture.gif" : "/page.html";
}

// The coding the server names; none for Identity.
std::string CodingNameOf(const RelayCase& c) {
    switch (c.served) {
        case Served::Identity:
            return "";
        case Served::BrotliText:
            return "br";
        case Served::UnknownCodingText:
            return "compress";
        default:
            return "gzip";
    }
}
bool IsDecodedServed(const RelayCase& c) {
    return c.served == Served::GzipText || c.served == Served::BrotliText;
}
bool IsPassedOnServed(const RelayCase& c) {
    return c.served == Served::GzipImage || c.served == Served::UnknownCodingText;
}

// The body as the server codes it, and as the browser is to get it inside its framing.
std::string CodedBody(const RelayCase& c) {
    return c.served == Served::Identity     ? PageText()
           : c.served == Served::BrotliText ? Encoded(Coding::Brotli, PageText())
                                            : GzipOf(PageText());
}
std::string PayloadForBrowser(const RelayCase& c) {
    return IsPassedOnServed(c) ? CodedBody(c) : PageText();
}

std::vector<std::string> ServerPieces(const RelayCase& c) {
    std::string coded = CodedBody(c);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    if (c.served != Served::Identity) {
        head += "Content-Encoding: " + CodingNameOf(c) + "\r\n";
    }
    std::vector<std::string> bodyPieces;
    if (c.framing == Framing::Chunked) {
        head += "Transfer-Encoding: chunked\r\n";
        bodyPieces = ChunksOf(coded);
    } else {
        if (c.framing == Framing::Length) {
            head += "Content-Length: " + std::to_string(coded.size()) + "\r\n";
        }
        for (size_t at = 0; at < coded.size(); at += 500) {
            bodyPieces.push_back(coded.substr(at, 500));
        }
    }
    head += "\r\n";
    std::string body;
    for (const std::string& piece : bodyPieces) {
        body += piece;
    }
    switch (c.split) {
        case Split::Whole:
            return {head + body};
        case Split::HeadThenBody:
            return {head, body};
        case Split::SevenBytes: {
            std::string all = head + body;
            std::vector<std::string> pieces;
            for (size_t at = 0; at < all.size(); at += 7) {
                pieces.push_back(all.substr(at, 7));
            }
            return pieces;
        }
        case Split::ChunkPerPiece:
            bodyPieces.insert(bodyPieces.begin(), head);
            return bodyPieces;
    }
    return {};
}

// The proxy forwards the status line, the type and the server's chunk framing; at the head's end
// it names a coding it leaves on, and the length of a body whose bytes pass as they came.
std::string HeadForBrowser(const RelayCase& c) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    if (c.framing == Framing::Chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    }
    if (IsPassedOnServed(c)) {
        head += "Content-Encoding: " + CodingNameOf(c) + "\r\n";
    }
    if (c.framing == Framing::Length && !IsDecodedServed(c)) {
        head += "Content-Length: " + std::to_string(CodedBody(c).size()) + "\r\n";
    }
    return head + "\r\n";
}

// The request, the status, and how the response ended: by its framing, by the server's close, or
// (a decoded body without chunks) by the proxy's own close at the end of the stream, which needs
// no line.
std::vector<std::string> LogForBrowser(const RelayCase& c) {
    std::vector<std::string> lines = {"00: method: GET http://origin.test" + PathOf(c),
                                      "00: reason code from remote server: 200 (OK)"};
    bool decodedUnchunked = IsDecodedServed(c) && c.framing != Framing::Chunked;
    if (decodedUnchunked) {
        return lines;
    }
    lines.push_back(c.framing == Framing::UntilClose
                        ? "00: connection closed by remote host."
                        : "00: < remote content received successfully >");
    return lines;
}

class BodyRelayTest : public testing::TestWithParam<RelayCase> {};

TEST_P(BodyRelayTest, BrowserGetsTheHeadAndBodyItsFramingAndCodingCallFor) {
    const RelayCase& c = GetParam();
    RecordingDesktop desktop;
    std::string received;
    {
        RelayRun run(PathOf(c));
        for (const std::string& piece : ServerPieces(c)) {
            run.ServerSends(piece);
        }
        if (c.framing == Framing::Length && !IsDecodedServed(c)) {
            // The relay waits for the next request; the close of a connection that is idle
            // again (at the next idle turn, 50 ms) is not shown in the log window.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        received = run.Finish();
    }
    std::string head = HeadForBrowser(c);
    ASSERT_EQ(received.substr(0, head.size()), head);
    std::string body = received.substr(head.size());
    if (c.framing == Framing::Chunked) {
        bool ended = false;
        EXPECT_EQ(Dechunk(body, ended), PayloadForBrowser(c));
        EXPECT_TRUE(ended);
    } else {
        EXPECT_EQ(body, PayloadForBrowser(c));
    }
    EXPECT_EQ(desktop.lines, LogForBrowser(c));
}

std::vector<RelayCase> RelayCases() {
    std::vector<RelayCase> cases;
    for (Framing framing : {Framing::Length, Framing::Chunked, Framing::UntilClose}) {
        for (Served served : {Served::Identity, Served::GzipText, Served::BrotliText,
                              Served::GzipImage, Served::UnknownCodingText}) {
            for (Split split :
                 {Split::Whole, Split::HeadThenBody, Split::SevenBytes, Split::ChunkPerPiece}) {
                cases.push_back({framing, served, split});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FramingCodingSplit, BodyRelayTest, testing::ValuesIn(RelayCases()),
                         [](const auto& tested) { return Name(tested.param); });

}  // namespace

}  // namespace pexom
