// SPDX-License-Identifier: MIT
// Hostile and broken bytes from both sides through the real binary, each case with its
// verdict: the answer, the end of the connection, the log line, and nothing else.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coded_bodies.h"
#include "corpus.h"
#include "http_text.h"
#include "test_hosts.h"

namespace pexom {

namespace {

const std::string kCleanAnswerClosing = kCleanAnswer;  // the origin closes after it

std::string Post(const std::string& headers, const std::string& body) {
    return "POST http://ORIGIN/p HTTP/1.1\r\n" + headers + "\r\n" + body;
}

std::string Get(const std::string& headers, const std::string& path = "/g") {
    return "GET http://ORIGIN" + path + " HTTP/1.1\r\n" + headers + "\r\n";
}

// The request as the origin receives it directly: the URL's authority as its Host line first,
// the proxy's own coding line before the end.
std::string Sent(const std::string& requestLine, const std::string& headers,
                 const std::string& body = "") {
    return requestLine + "\r\nHost: ORIGIN\r\n" + headers + "Accept-Encoding: gzip\r\n\r\n" + body;
}

std::string Headers(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += "X-Line-" + std::to_string(i) + ": v\r\n";
    }
    return lines;
}

const std::string kMalformedLine = "ERROR: malformed request header line.";
const std::string kCodingRefused = "ERROR: transfer-encoding of a request is not supported.";
const std::string kLengthInvalid = "ERROR: POST content-length is invalid!";
const std::string kUnsupportedLine = "ERROR: Unsupported method.";
const std::string kMalformedRequestLine = "ERROR: malformed request line.";

// Request smuggling forms and other odd request heads. A head that a server could frame
// otherwise than the proxy does is refused before any server is asked.
class RequestForms : public testing::TestWithParam<CorpusCase> {};
TEST_P(RequestForms, GetTheirVerdict) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RequestForms,
    testing::Values(
        CorpusCase{.name = "TwoLengthsThatDiffer",
                   .request = Post("Content-Length: 5\r\nContent-Length: 0\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kLengthInvalid}},
        CorpusCase{.name = "TwoLengthsThatDifferOnAGet",
                   .request = Get("Content-Length: 0\r\nContent-Length: 44\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kLengthInvalid}},
        CorpusCase{.name = "TwoLengthsThatAgree",
                   .request = Post("Content-Length: 5\r\nContent-Length: 5\r\n", "hello"),
                   .answer = {kCleanAnswerClosing},
                   .expected = kCleanAnswerClosing,
                   .ending = Ending::Closed,
                   .logLines = {"< POST data sent successfully >"},
                   .originGets = Sent("POST /p HTTP/1.1",
                                      "Content-Length: 5\r\nContent-Length: 5\r\n", "hello")},
        CorpusCase{.name = "LengthWithChunkedCoding",
                   .request = Post("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
                                   "5\r\nhello\r\n0\r\n\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kCodingRefused}},
        CorpusCase{.name = "ChunkedCodingBeforeLength",
                   .request = Post("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n",
                                   "5\r\nhello\r\n0\r\n\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kCodingRefused}},
        CorpusCase{.name = "ChunkedCodingAlone",
                   .request = Post("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kCodingRefused}},
        CorpusCase{.name = "CodingInLowerCase",
                   .request = Post("transfer-encoding: chunked\r\n", "0\r\n\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kCodingRefused}},
        CorpusCase{.name = "CodingIdentity",
                   .request = Post("Transfer-Encoding: identity\r\nContent-Length: 2\r\n", "ab"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kCodingRefused}},
        CorpusCase{.name = "CodingListEndingInChunked",
                   .request = Post("Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kCodingRefused}},
        CorpusCase{.name = "SpaceBeforeTheColonOfACoding",
                   .request = Post("Transfer-Encoding : chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "SpaceBeforeTheColonOfALength",
                   .request = Post("Content-Length : 5\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "TabBeforeTheColon",
                   .request = Post("Content-Length\t: 5\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "BlankInsideTheName",
                   .request = Get("Content Length: 5\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        // A name is token characters only: a server could read any other byte away.
        CorpusCase{.name = "VerticalTabBeforeTheColon",
                   .request = Post("Transfer-Encoding\x0b: chunked\r\n", "0\r\n\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "ControlByteBeforeTheName",
                   .request = Post("\x01Transfer-Encoding: chunked\r\n", "0\r\n\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "ByteOverAsciiInTheName",
                   .request = Get("X-Caf\xc3\xa9: v\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "EmptyName",
                   .request = Get(": v\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "FoldedLengthValue",
                   .request = Post("Content-Length: 5\r\n 0\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "FoldedWithATab",
                   .request = Get("X-Note: one\r\n\ttwo\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "FoldedCodingName",
                   .request = Post("X-Note: a\r\n Transfer-Encoding: chunked\r\n", "0\r\n\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "BareCrHidingALength",
                   .request = Post("X-Note: a\rContent-Length: 5\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "BareCrAtTheEndOfAName",
                   .request = Get("X-Note\r: a\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "NulInAValue",
                   .request = Get(std::string("X-Note: a\0b\r\n", 13)),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "NulInAName",
                   .request = Get(std::string("Content-\0Length: 5\r\n", 20)),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "NulAfterALength",
                   .request = Post(std::string("Content-Length: 5\0 7\r\n", 22), "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        // Line ends the proxy and a server both read the same way.
        CorpusCase{
            .name = "BareLfLineEnds",
            .request = "GET http://ORIGIN/lf HTTP/1.1\nHost: h\nX-Note: a\n\n",
            .answer = {kCleanAnswerClosing},
            .expected = kCleanAnswerClosing,
            .ending = Ending::Closed,
            .originGets =
                "GET /lf HTTP/1.1\r\nHost: ORIGIN\r\nX-Note: a\nAccept-Encoding: gzip\r\n\r\n"},
        // Only CR LF or a bare LF is a blank line: a line starting with CR is not repaired.
        CorpusCase{.name = "HeaderLineStartingWithCr",
                   .request = "GET http://ORIGIN/cr HTTP/1.1\r\nX-Note: a\r\n\rX-Gone: b\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedLine}},
        CorpusCase{.name = "RequestLineStartingWithCr",
                   .request = "\rGET http://ORIGIN/cr HTTP/1.1\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedRequestLine}},
        CorpusCase{.name = "VersionOfTwoMinorDigits",
                   .request = "GET http://ORIGIN/v HTTP/1.10\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedRequestLine}},
        CorpusCase{.name = "JunkAfterTheVersion",
                   .request = "GET http://ORIGIN/v HTTP/1.1 junk\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kMalformedRequestLine}},
        CorpusCase{.name = "DoubleCrBeforeTheLf",
                   .request = Get("X-Note: a\r\r\n"),
                   .answer = {kCleanAnswerClosing},
                   .expected = kCleanAnswerClosing,
                   .ending = Ending::Closed,
                   .originGets = Sent("GET /g HTTP/1.1", "X-Note: a\r\r\n")},
        // A length outside the grammar leaves the body's end to the server's reading.
        CorpusCase{.name = "LengthWithoutDigits",
                   .request = Post("Content-Length: none\r\n", ""),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kLengthInvalid}},
        CorpusCase{.name = "NegativeLength",
                   .request = Post("Content-Length: -1\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kLengthInvalid}},
        CorpusCase{.name = "LengthWithAPlusSign",
                   .request = Post("Content-Length: +5\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kLengthInvalid}},
        CorpusCase{.name = "LengthWithLettersAfterIt",
                   .request = Post("Content-Length: 5x\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kLengthInvalid}},
        CorpusCase{.name = "LengthInHex",
                   .request = Post("Content-Length: 0x5\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kLengthInvalid}},
        CorpusCase{.name = "LengthListOfTwoValues",
                   .request = Post("Content-Length: 5, 11\r\n", "hello"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kLengthInvalid}},
        CorpusCase{.name = "LengthOnAGetIsForwarded",
                   .request = Get("Content-Length: 3\r\n") + "abc",
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .logLines = {"< POST data sent successfully >"},
                   .originGets = Sent("GET /g HTTP/1.1", "Content-Length: 3\r\n", "abc")},
        CorpusCase{.name = "LengthBeyondAnyNumber",
                   .request = Post("Content-Length: 99999999999999999999999\r\n", "abc"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kLengthInvalid}},
        CorpusCase{.name = "HeaderWithoutColonIsForwarded",
                   .request = Get("NoColonHere\r\n"),
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .originGets = Sent("GET /g HTTP/1.1", "NoColonHere\r\n")},
        CorpusCase{.name = "MethodInLowerCase",
                   .request = "get http://ORIGIN/low HTTP/1.0\r\n\r\n",
                   .answer = {kCleanAnswerClosing},
                   .expected = kCleanAnswerClosing,
                   .ending = Ending::Closed,
                   .originGets = Sent("GET /low HTTP/1.0", "")},
        CorpusCase{.name = "NoVersionIsHttp10",
                   .request = "GET http://ORIGIN/v\r\n\r\n",
                   .answer = {kCleanAnswerClosing},
                   .expected = kCleanAnswerClosing,
                   .ending = Ending::Closed,
                   .originGets = Sent("GET /v HTTP/1.0", "")},
        CorpusCase{.name = "OriginForm",
                   .request = "GET /index.html HTTP/1.1\r\nHost: ORIGIN\r\n\r\n",
                   .expected = kUnsupported,
                   .ending = Ending::Closed,
                   .logLines = {kUnsupportedLine}},
        CorpusCase{.name = "OptionsMethod",
                   .request = "OPTIONS http://ORIGIN/ HTTP/1.1\r\n\r\n",
                   .expected = kUnsupported,
                   .ending = Ending::Closed,
                   .logLines = {kUnsupportedLine}},
        CorpusCase{.name = "TraceMethod",
                   .request = "TRACE http://ORIGIN/ HTTP/1.1\r\n\r\n",
                   .expected = kUnsupported,
                   .ending = Ending::Closed,
                   .logLines = {kUnsupportedLine}},
        CorpusCase{.name = "HttpsScheme",
                   .request = "GET https://ORIGIN/ HTTP/1.1\r\n\r\n",
                   .expected = kUnsupported,
                   .ending = Ending::Closed,
                   .logLines = {kUnsupportedLine}},
        CorpusCase{.name = "BlankLineAlone",
                   .request = "\r\n",
                   .expected = kUnsupported,
                   .ending = Ending::Closed,
                   .logLines = {kUnsupportedLine}},
        CorpusCase{
            .name = "BinaryRequestLine",
            .request = std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15),
            .expected = kUnsupported,
            .ending = Ending::Closed,
            .logLines = {kUnsupportedLine}},
        CorpusCase{.name = "HostStartingWithADash",
                   .request = "GET http://-host/ HTTP/1.0\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {"error: invalid hostname."}},
        CorpusCase{.name = "EmptyHost",
                   .request = "GET http:///x HTTP/1.0\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {"error: invalid hostname."}},
        CorpusCase{.name = "PortBelowTheRange",
                   .request = "GET http://127.0.0.1:79/ HTTP/1.0\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {"error: invalid port."}},
        CorpusCase{.name = "PortAboveTheRange",
                   .request = "GET http://127.0.0.1:65531/ HTTP/1.0\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {"error: invalid port."}},
        CorpusCase{.name = "PortWithLetters",
                   .request = "GET http://127.0.0.1:8x/ HTTP/1.0\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {"error: invalid port."}},
        CorpusCase{.name = "PortThatWrapsToZero",
                   .request = "GET http://127.0.0.1:65536/ HTTP/1.0\r\n\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {"error: invalid port."}},
        CorpusCase{.name = "UnresolvableHost",
                   .request = std::string("GET http://") + kUnresolvableHost + "/ HTTP/1.0\r\n\r\n",
                   .expected = ErrorAnswerOf(502, ErrorPageOf("Host name not found",
                                                              std::string("cannot find the "
                                                                          "address of ") +
                                                                  kUnresolvableHost)),
                   .ending = Ending::Closed,
                   .logLines = {"ERROR: gethostbyname() failed."}},
        CorpusCase{.name = "HeadOfMostQueuedLines",
                   .request = Get(Headers(127)),
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .originGets = Sent("GET /g HTTP/1.1", Headers(127))},
        CorpusCase{.name = "HeadOfTooManyLines",
                   .request = Get(Headers(128)),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {"ERROR: too many header lines received!"}},
        CorpusCase{.name = "BlankLinesPilingUpBehindAnAnswer",
                   .request = Get("") + std::string(600, '\n'),
                   .expected = "",
                   .ending = Ending::Closed,
                   .logLines = {"ERROR: too many header lines received!"},
                   .script = OriginScript{ReadHead(), Pause(1s), Send(kCleanAnswer), Close()}},
        CorpusCase{.name = "EndlessHeadOfEmptyNames",
                   .request = "GET http://ORIGIN/ HTTP/1.1\r\n" +
                              [] {
                                  std::string lines;
                                  for (int i = 0; i < 2000; ++i) {
                                      lines += ":\n";
                                  }
                                  return lines;
                              }(),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {"ERROR: too many header lines received!"}}),
    CorpusCaseName());

// What follows a request body is the next request, parsed and judged as any other: never
// bytes of the body, whatever it names.
class PipelinedBehindABody : public testing::TestWithParam<CorpusCase> {};
TEST_P(PipelinedBehindABody, IsARequestOfItsOwn) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, PipelinedBehindABody,
    testing::Values(
        CorpusCase{
            .name = "BannerIsRefused",
            .request = Post("Content-Length: 5\r\n", "AAAAA") +
                       "GET http://ORIGIN/ad/x.gif HTTP/1.1\r\n\r\n",
            .answer = {kCleanAnswer},
            .expected = kCleanAnswer + kRefusedImage,
            .ending = Ending::Closed,
            .logLines = {"< POST data sent successfully >", "banner: GET http://ORIGIN/ad/x.gif"},
            .originGets = Sent("POST /p HTTP/1.1", "Content-Length: 5\r\n", "AAAAA"),
            .settings = "prohibit_ads=true\n"},
        CorpusCase{.name = "ProxyCredentialsAreRemoved",
                   .request = Post("Content-Length: 5\r\n", "AAAAA") +
                              "GET http://ORIGIN/next HTTP/1.1\r\n"
                              "Proxy-Authorization: Basic c2VjcmV0\r\n\r\n",
                   .answer = {},
                   .expected = kCleanAnswer + "HTTP/1.1 200 OK\r\n\r\nnext",
                   .ending = Ending::Closed,
                   .logLines = {"< POST data sent successfully >", "GET http://ORIGIN/next"},
                   .originGets = Sent("POST /p HTTP/1.1", "Content-Length: 5\r\n", "AAAAA") +
                                 Sent("GET /next HTTP/1.1", ""),
                   .script = OriginScript{ReadHead(), Send(kCleanAnswer), ReadHead(),
                                          Send("HTTP/1.1 200 OK\r\n\r\nnext"), Close()}}),
    CorpusCaseName());

// A request pipelined behind a POST for another server goes to that server, not down the
// first one's connection.
TEST(PipelinedBehindABody, GoesToTheServerItNames) {
    ScriptedOrigin first({{ReadHead(), ReadBytes(5), Send(kCleanAnswer)}});
    const std::string secondAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb";
    ScriptedOrigin second({{ReadHead(), Send(secondAnswer), Close()}});
    std::string a = "127.0.0.1:" + std::to_string(first.Port());
    std::string b = "127.0.0.1:" + std::to_string(second.Port());
    TestSettings settings;
    PexomProcess pexom(settings.Options());
    ASSERT_TRUE(pexom.WaitForLine("pexom is active."));

    RawClient client(settings.port);
    ASSERT_TRUE(client.Send("POST http://" + a + "/form HTTP/1.1\r\nHost: " + a +
                            "\r\nContent-Length: 5\r\n\r\nAAAAAGET http://" + b +
                            "/x HTTP/1.1\r\nHost: " + b + "\r\n\r\n"));
    EXPECT_EQ(client.ReadCount(kCleanAnswer.size() + secondAnswer.size(), 10s),
              kCleanAnswer + secondAnswer);
    EXPECT_TRUE(second.WaitForScriptDone(0));
    EXPECT_EQ(second.Received(0),
              "GET /x HTTP/1.1\r\nHost: " + b + "\r\nAccept-Encoding: gzip\r\n\r\n");
    EXPECT_TRUE(first.WaitForScriptDone(0));
    EXPECT_EQ(first.Received(0), "POST /form HTTP/1.1\r\nHost: " + a +
                                     "\r\nContent-Length: 5\r\nAccept-Encoding: gzip\r\n\r\nAAAAA");
    EXPECT_EQ(client.ReadCount(1, 100ms), "");
    EXPECT_TRUE(pexom.WaitForLine("GET http://" + b + "/x"));
    EXPECT_EQ(pexom.Stop(), 0);
}

// The Host a server gets is the URL's authority (RFC 9112 section 3.2.2): the client's line is
// replaced, wherever it stood, or one is added; two Host lines are refused.
class HostLines : public testing::TestWithParam<CorpusCase> {};
TEST_P(HostLines, NameTheUrlsAuthority) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, HostLines,
    testing::Values(CorpusCase{.name = "AnotherNameIsReplaced",
                               .request = Get("Host: elsewhere.test\r\nX-A: 1\r\n"),
                               .answer = {kCleanAnswer},
                               .expected = kCleanAnswer,
                               .ending = Ending::Kept,
                               .originGets = Sent("GET /g HTTP/1.1", "X-A: 1\r\n")},
                    CorpusCase{.name = "ALineAfterOthersIsReplaced",
                               .request = Get("X-A: 1\r\nhost: elsewhere.test\r\n"),
                               .answer = {kCleanAnswer},
                               .expected = kCleanAnswer,
                               .ending = Ending::Kept,
                               .originGets = Sent("GET /g HTTP/1.1", "X-A: 1\r\n")},
                    CorpusCase{.name = "AnEmptyOneIsReplaced",
                               .request = Get("Host:\r\n"),
                               .answer = {kCleanAnswer},
                               .expected = kCleanAnswer,
                               .ending = Ending::Kept,
                               .originGets = Sent("GET /g HTTP/1.1", "")},
                    CorpusCase{.name = "AMissingOneIsAdded",
                               .request = Get("X-A: 1\r\n"),
                               .answer = {kCleanAnswer},
                               .expected = kCleanAnswer,
                               .ending = Ending::Kept,
                               .originGets = Sent("GET /g HTTP/1.1", "X-A: 1\r\n")},
                    CorpusCase{.name = "UserInformationIsNotPartOfIt",
                               .request = "GET http://user:pw@ORIGIN/u HTTP/1.1\r\n\r\n",
                               .answer = {kCleanAnswer},
                               .expected = kCleanAnswer,
                               .ending = Ending::Kept,
                               .originGets = Sent("GET /u HTTP/1.1", "")},
                    CorpusCase{.name = "TwoLinesAreRefused",
                               .request = Get("Host: ORIGIN\r\nHost: ORIGIN\r\n"),
                               .answer = {},
                               .expected = kBadRequest,
                               .ending = Ending::Closed,
                               .logLines = {"ERROR: more than one Host line."}}),
    CorpusCaseName());

// Hop-by-hop fields (RFC 9110 section 7.6.1) end at the proxy in both directions: those that
// Connection names, Connection itself, Keep-Alive, TE, Upgrade, HTTP2-Settings and
// Proxy-Connection.
class HopByHopFields : public testing::TestWithParam<CorpusCase> {};
TEST_P(HopByHopFields, EndAtTheProxy) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, HopByHopFields,
    testing::Values(
        CorpusCase{.name = "FieldsOfARequestThatConnectionNames",
                   .request = Get("Connection: X-Secret, keep-alive\r\nX-Secret: s\r\n"
                                  "Keep-Alive: 300\r\nX-Kept: k\r\n"),
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .originGets = Sent("GET /g HTTP/1.1", "X-Kept: k\r\n")},
        CorpusCase{.name = "HopFieldsOfARequest",
                   .request = Get("TE: trailers\r\nHTTP2-Settings: AAMAAABkAAQAoAAAAAIAAAAA\r\n"
                                  "Proxy-Connection: keep-alive\r\nX-Kept: k\r\n"),
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .originGets = Sent("GET /g HTTP/1.1", "X-Kept: k\r\n")},
        CorpusCase{.name = "UpgradeOfAPlainRequest",
                   .request = Get("Connection: Upgrade\r\nUpgrade: websocket\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                  "Sec-WebSocket-Version: 13\r\n"),
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .originGets = Sent("GET /g HTTP/1.1",
                                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                      "Sec-WebSocket-Version: 13\r\n")},
        CorpusCase{.name = "FieldsOfAnAnswerThatConnectionNames",
                   .request = Get(""),
                   .answer = {"HTTP/1.1 200 OK\r\nConnection: X-Hop, keep-alive\r\nX-Hop: h\r\n"
                              "Keep-Alive: timeout=5\r\nX-Kept: k\r\nContent-Length: 2\r\n\r\nok"},
                   .expected = "HTTP/1.1 200 OK\r\nX-Kept: k\r\nContent-Length: 2\r\n\r\nok",
                   .ending = Ending::Kept},
        CorpusCase{.name = "FieldOfAnAnswerNamedByALaterConnectionLine",
                   .request = Get(""),
                   .answer = {"HTTP/1.1 200 OK\r\nX-Hop: h\r\nX-Kept: k\r\nConnection: x-hop\r\n"
                              "Content-Length: 2\r\n\r\nok"},
                   .expected = "HTTP/1.1 200 OK\r\nX-Kept: k\r\nContent-Length: 2\r\n\r\nok",
                   .ending = Ending::Kept},
        CorpusCase{.name = "HopFieldsOfAnAnswer",
                   .request = Get(""),
                   .answer = {"HTTP/1.1 200 OK\r\nProxy-Connection: keep-alive\r\nUpgrade: h2c\r\n"
                              "X-Kept: k\r\nContent-Length: 2\r\n\r\nok"},
                   .expected = "HTTP/1.1 200 OK\r\nX-Kept: k\r\nContent-Length: 2\r\n\r\nok",
                   .ending = Ending::Kept}),
    CorpusCaseName());

// Long lines and large heads: a head line may hold 64 KiB with its line end, a head 256 KiB
// with its blank line, in either direction; beyond either, the request gets 400 and the answer
// 502, whole.
constexpr size_t kLineLimit = 65536;
constexpr size_t kHeadLimit = 262144;

std::string LongRequestLine(size_t total) {
    std::string start = "GET http://ORIGIN/";
    std::string end = " HTTP/1.0\r\n";
    // "ORIGIN" becomes "127.0.0.1:" and five digits: nine bytes more.
    return start + std::string(total - start.size() - end.size() - 9, 'a') + end;
}

std::string LongHeader(size_t total, const std::string& name = "X-Long") {
    return name + ": " + std::string(total - name.size() - 4, 'x') + "\r\n";
}

// Five long header lines of total bytes together.
std::string LongHeaders(size_t total) {
    std::string lines;
    for (size_t i = 0; i < 5; ++i) {
        lines += LongHeader(total / 5 + (i < total % 5 ? 1 : 0));
    }
    return lines;
}

// The header lines that make a request head of total bytes, "ORIGIN" counted as the address
// it stands for.
std::string RequestHeaders(size_t total) {
    return LongHeaders(total - std::string("GET http://127.0.0.1:12345/g HTTP/1.1\r\n\r\n").size());
}

// An answer whose head has total bytes.
std::string AnswerOfHead(size_t total) {
    const std::string status = "HTTP/1.1 200 OK\r\n";
    const std::string length = "Content-Length: 2\r\n\r\n";
    return status + LongHeaders(total - status.size() - length.size()) + length + "ok";
}

// An answer with one long header line, passed on whole.
std::string AnswerWith(const std::string& line) {
    return "HTTP/1.1 200 OK\r\n" + line + "Content-Length: 2\r\n\r\nok";
}

const std::string kTooLong = "ERROR: ERROR: Too long parameter received!";
const std::string kHeadTooLong = "ERROR: too long head received!";

class LongLines : public testing::TestWithParam<CorpusCase> {};
TEST_P(LongLines, GetTheirVerdict) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, LongLines,
    testing::Values(
        CorpusCase{.name = "RequestLineOfTheMostBytes",
                   .request = LongRequestLine(kLineLimit) + "\r\n",
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept},
        // The rest of a line too long for the buffer is never read as a line of its own.
        CorpusCase{.name = "RequestLineOneByteTooLong",
                   .request = LongRequestLine(kLineLimit + 1) + "\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kTooLong}},
        CorpusCase{.name = "RequestLineFarTooLong",
                   .request = LongRequestLine(4 * kLineLimit) + "\r\n",
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kTooLong}},
        CorpusCase{.name = "CookieOfEightKibibytes",
                   .request = Get(LongHeader(8192, "Cookie")),
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .originGets = Sent("GET /g HTTP/1.1", LongHeader(8192, "Cookie"))},
        CorpusCase{.name = "HeaderLineOfTheMostBytes",
                   .request = Get(LongHeader(kLineLimit)),
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .originGets = Sent("GET /g HTTP/1.1", LongHeader(kLineLimit))},
        CorpusCase{.name = "HeaderLineOneByteTooLong",
                   .request = Get(LongHeader(kLineLimit + 1)),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kTooLong}},
        // A tail of the sender's choice would be a header line: here a length that would
        // swallow the next request.
        CorpusCase{.name = "HeaderLineWithATailThatLooksLikeALength",
                   .request = Get("Referer: http://a/" + std::string(kLineLimit, 'r') +
                                  "Content-Length:5\r\n"),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kTooLong}},
        CorpusCase{.name = "HeadOfTheMostBytes",
                   .request = Get(RequestHeaders(kHeadLimit)),
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .originGets = Sent("GET /g HTTP/1.1", RequestHeaders(kHeadLimit))},
        CorpusCase{.name = "HeadOneByteTooLarge",
                   .request = Get(RequestHeaders(kHeadLimit + 1)),
                   .expected = kBadRequest,
                   .ending = Ending::Closed,
                   .logLines = {kHeadTooLong}},
        CorpusCase{.name = "StatusLineOfTheMostBytes",
                   .request = Get(""),
                   .answer = {"HTTP/1.1 200 " + std::string(kLineLimit - 15, 'k') +
                              "\r\nContent-Length: 2\r\n\r\nok"},
                   .expected = "HTTP/1.1 200 " + std::string(kLineLimit - 15, 'k') +
                               "\r\nContent-Length: 2\r\n\r\nok",
                   .ending = Ending::Kept,
                   .logLines = {"reason code from remote server: 200 (OK)"}},
        // Nothing of the head has gone to the client yet: it gets the proxy's answer, whole.
        CorpusCase{.name = "StatusLineTooLong",
                   .request = Get(""),
                   .answer = {"HTTP/1.1 200 " + std::string(kLineLimit, 'k') +
                              "\r\nContent-Length: 2\r\n\r\nok"},
                   .expected = kBadAnswer,
                   .ending = Ending::Closed,
                   .logLines = {"ERROR: too long parameter received! <<<HTTP/1.1 200 kkk"},
                   .originStaysOpen = true},
        CorpusCase{.name = "ResponseHeaderOfTheMostBytes",
                   .request = Get(""),
                   .answer = {AnswerWith(LongHeader(kLineLimit))},
                   .expected = AnswerWith(LongHeader(kLineLimit)),
                   .ending = Ending::Kept},
        CorpusCase{.name = "SetCookieOfFiveKibibytes",
                   .request = Get(""),
                   .answer = {AnswerWith(LongHeader(5120, "Set-Cookie"))},
                   .expected = AnswerWith(LongHeader(5120, "Set-Cookie")),
                   .ending = Ending::Kept},
        CorpusCase{.name = "ContentSecurityPolicyOfSixtyKibibytes",
                   .request = Get(""),
                   .answer = {AnswerWith(LongHeader(61440, "Content-Security-Policy"))},
                   .expected = AnswerWith(LongHeader(61440, "Content-Security-Policy")),
                   .ending = Ending::Kept},
        CorpusCase{.name = "ResponseHeaderTooLong",
                   .request = Get(""),
                   .answer = {AnswerWith(LongHeader(kLineLimit + 1, "Set-Cookie"))},
                   .expected = kBadAnswer,
                   .ending = Ending::Closed,
                   .logLines = {"ERROR: too long parameter received! <<<Set-Cookie: xxx"},
                   .originStaysOpen = true},
        CorpusCase{.name = "ResponseHeadOfTheMostBytes",
                   .request = Get(""),
                   .answer = {AnswerOfHead(kHeadLimit)},
                   .expected = AnswerOfHead(kHeadLimit),
                   .ending = Ending::Kept},
        CorpusCase{.name = "ResponseHeadOneByteTooLarge",
                   .request = Get(""),
                   .answer = {AnswerOfHead(kHeadLimit + 1)},
                   .expected = kBadAnswer,
                   .ending = Ending::Closed,
                   .logLines = {kHeadTooLong},
                   .originStaysOpen = true}),
    CorpusCaseName());

// Odd response heads and bodies. The client always gets one framing it can follow; bytes a
// server sends out of turn never reach it.
class ResponseForms : public testing::TestWithParam<CorpusCase> {};
TEST_P(ResponseForms, GetTheirVerdict) {
    RunCorpusCase(GetParam());
}

const std::string kUnexpected = "ERROR: unexpected data from remote host.";
const std::string kNoAnswerLine = "ERROR: no answer from remote host.";
const std::string kMalformedResponseLine = "ERROR: malformed response header line.";

CorpusCase Answered(std::string name, std::vector<std::string> answer, std::string expected,
                    Ending ending, std::vector<std::string> logLines = {},
                    std::string request = Get("")) {
    return CorpusCase{.name = std::move(name),
                      .request = std::move(request),
                      .answer = std::move(answer),
                      .expected = std::move(expected),
                      .ending = ending,
                      .logLines = std::move(logLines)};
}

const std::string kHeadRequest = "HEAD http://ORIGIN/h HTTP/1.1\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Corpus, ResponseForms,
    testing::Values(
        Answered("LengthWithChunkedCoding",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "5\r\nhello\r\n0\r\n\r\n"},
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                 Ending::Closed),
        Answered("ChunkedCodingBeforeLength",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
                  "5\r\nhello\r\n0\r\n\r\n"},
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                 Ending::Closed),
        Answered("ChunkedInCapitals",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n2\r\nok\r\n0\r\n\r\n"},
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                 Ending::Closed),
        // A coding list that does not end in chunked is read to the close, its length
        // dropped.
        Answered("UnknownCodingIsLogged",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: br\r\nContent-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: br\r\n\r\nok", Ending::Closed,
                 {"ERROR: unknown transfer-encoding: br"}),
        Answered("ChunkedBeforeAnotherCodingReadsToTheClose",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\nContent-Length: 2\r\n\r\n"
                  "raw bytes"},
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\nraw bytes",
                 Ending::Closed, {"ERROR: unknown transfer-encoding: chunked, gzip"}),
        Answered(
            "ChunkedLastAmongCodingsBesideALength",
            {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nContent-Length: 5\r\n\r\n"
             "5\r\nhello\r\n0\r\n\r\n"},
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
            Ending::Closed),
        // A fold, its line end and the blanks after it, becomes one space before the line is
        // read or sent on: the client never gets a continuation line, nor half of a field.
        Answered("FoldedHeaderIsJoined",
                 {"HTTP/1.1 200 OK\r\nX-A: 1\r\n folded\r\nContent-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nX-A: 1 folded\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered("FoldedWithATab",
                 {"HTTP/1.1 200 OK\r\nX-A: 1\r\n\tfolded\r\nContent-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nX-A: 1 folded\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered(
            "FoldedTwiceWithManyBlanks",
            {"HTTP/1.1 200 OK\r\nX-A: 1\r\n   two\r\n \t three\r\nContent-Length: 2\r\n\r\nok"},
            "HTTP/1.1 200 OK\r\nX-A: 1 two three\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered("FoldedLengthValue",
                 {"HTTP/1.1 200 OK\r\nContent-Length:\r\n 11\r\n\r\nhello world"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", Ending::Kept),
        Answered("FoldArrivingInALaterPiece",
                 {"HTTP/1.1 200 OK\r\nContent-Length:\r\n", " 11\r\n\r\nhello world"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", Ending::Kept),
        Answered("FoldedLengthInsideAnotherIsNoLength",
                 {"HTTP/1.1 200 OK\r\nX-A: 1\r\n Content-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nX-A: 1 Content-Length: 2\r\n\r\nok", Ending::Closed),
        Answered("FoldedCodingIsChunked",
                 {"HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\n chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"},
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                 Ending::Closed),
        // A continuation with no field before it continues nothing: it is dropped.
        Answered("ContinuationRightAfterTheStatusLine",
                 {"HTTP/1.1 200 OK\r\n X-A: 1\r\nContent-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        // Blanks before the colon are removed (RFC 9112 section 5.1); any other byte outside
        // the token characters refuses the answer.
        Answered("SpaceBeforeTheColonIsRemoved",
                 {"HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered("TabBeforeTheColonIsRemoved",
                 {"HTTP/1.1 200 OK\r\nX-A\t: 1\r\nContent-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered(
            "VerticalTabBeforeTheColon",
            {"HTTP/1.1 200 OK\r\nTransfer-Encoding\x0b: chunked\r\nContent-Length: 2\r\n\r\nok"},
            kBadAnswer, Ending::Closed, {kMalformedResponseLine}),
        Answered(
            "ControlByteBeforeTheName",
            {"HTTP/1.1 200 OK\r\n\x01Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\nok"},
            kBadAnswer, Ending::Closed, {kMalformedResponseLine}),
        Answered("ByteOverAsciiInTheName",
                 {"HTTP/1.1 200 OK\r\nX-Caf\xc3\xa9: v\r\nContent-Length: 2\r\n\r\nok"}, kBadAnswer,
                 Ending::Closed, {kMalformedResponseLine}),
        Answered("BlankInsideTheName", {"HTTP/1.1 200 OK\r\nContent Length: 2\r\n\r\nok"},
                 kBadAnswer, Ending::Closed, {kMalformedResponseLine}),
        Answered("EmptyName", {"HTTP/1.1 200 OK\r\n: v\r\nContent-Length: 2\r\n\r\nok"}, kBadAnswer,
                 Ending::Closed, {kMalformedResponseLine}),
        // The status line has gone out in a piece of its own, and still the client gets the
        // proxy's answer alone.
        Answered("BadNameInALaterPiece",
                 {"HTTP/1.1 200 OK\r\nX-A: 1\r\n", "\x01Transfer-Encoding: chunked\r\n\r\nok"},
                 kBadAnswer, Ending::Closed, {kMalformedResponseLine}),
        Answered("BareCrInAHeader",
                 {"HTTP/1.1 200 OK\r\nX-A: 1\rX-B: 2\r\nContent-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nX-A: 1\rX-B: 2\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered("NulInAHeaderBecomesABlank",
                 {std::string("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 2\r\n\r\nok", 50)},
                 "HTTP/1.1 200 OK\r\nX-A: a b\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered("NulBeforeALineEnd", {std::string("HTTP/1.1 200 OK\r\nX-A: \0\r\n\r\nok", 29)},
                 "HTTP/1.1 200 OK\r\nX-A:  \r\n\r\nok", Ending::Closed),
        Answered("NulInTheStatusLine",
                 {std::string("HTTP/1.1 200\0OK\r\nContent-Length: 2\r\n\r\nok", 40)},
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered("LfOnlyHead", {"HTTP/1.0 200 OK\nContent-Length: 2\n\nok"},
                 "HTTP/1.0 200 OK\nContent-Length: 2\r\n\nok", Ending::Kept),
        Answered("TwoLengthsThatAgree",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered("LengthWithBlanksAroundIt",
                 {"HTTP/1.1 200 OK\r\nContent-Length:   2 \t\r\n\r\nok"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Ending::Kept),
        Answered("ZeroLengthWithABody", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nextra"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Ending::Kept, {kUnexpected}),
        // A second answer hidden past the length would be taken for the next one's.
        Answered("BodyPastItsLength",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n"
                  "Content-Length: 4\r\n\r\nevil"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Ending::Kept,
                 {"remote data exceeds content-length."}),
        Answered("BodyPastItsLengthInALaterPiece",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                  "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Ending::Kept, {kUnexpected}),
        Answered("BodyCutShortByTheServer", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", Ending::Closed),
        Answered("HeadAnsweredWithABody", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", Ending::Kept, {kUnexpected},
                 kHeadRequest),
        Answered("HeadAnsweredWithABodyLater",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "hello"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", Ending::Kept, {kUnexpected},
                 kHeadRequest),
        Answered("HeadAnswerInPieces", {"HTTP/1.1 200 OK\r\nCont", "ent-Length: 5\r\n", "\r\n"},
                 "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", Ending::Kept, {}, kHeadRequest),
        Answered("HeadAnswerAfterAContinue",
                 {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"},
                 "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n",
                 Ending::Kept, {}, kHeadRequest),
        Answered("HeadAnswerWithLfOnly", {"HTTP/1.0 200 OK\nContent-Length: 5\n\n"},
                 "HTTP/1.0 200 OK\nContent-Length: 5\n\n", Ending::Kept, {}, kHeadRequest),
        Answered("HeadAnswerCutShort", {"HTTP/1.1 200 OK\r\nContent-Le"}, kNoAnswer, Ending::Closed,
                 {kNoAnswerLine}, kHeadRequest),
        // The answer to a HEAD keeps its length and coding, and is read as any other head.
        Answered(
            "HeadAnswerFoldedWithHopFields",
            {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: x-hop\r\nX-Hop: h\r\n"
             "X-A: 1\r\n 2\r\nContent-Length: 50\r\n\r\n"},
            "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nX-A: 1 2\r\nContent-Length: 50\r\n\r\n",
            Ending::Kept, {}, kHeadRequest),
        Answered("HeadAnswerWithABadName", {"HTTP/1.1 200 OK\r\nX-Caf\xc3\xa9: v\r\n\r\n"},
                 kBadAnswer, Ending::Closed, {kMalformedResponseLine}, kHeadRequest),
        Answered("InterimHeadsBeforeTheAnswer",
                 {"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n"
                  "\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n"
                 "\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                 Ending::Kept, {"Header continues..."}),
        // The proxy never asks for an upgrade: a switch of protocols cannot be followed.
        Answered("SwitchingProtocolsIsRefused",
                 {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nframes"}, kBadAnswer,
                 Ending::Closed, {"reason code from remote server: 101"}),
        Answered("StatusWithoutANumber", {"HTTP/1.1 OK\r\nContent-Length: 2\r\n\r\nok"},
                 "HTTP/1.1 OK\r\nContent-Length: 2\r\n\r\n", Ending::Kept,
                 {"reason code from remote server: -1 (Unknown)", kUnexpected}),
        // The head is held until it is whole: nothing of it reaches the client.
        Answered("NotHttpAtAll", {"SSH-2.0-OpenSSH_9.2\r\n"}, kNoAnswer, Ending::Closed,
                 {"reason code from remote server: -1 (Unknown)", kNoAnswerLine}),
        // The status line is blank, and the line after it no field.
        Answered("BlankLineBeforeTheStatus", {"\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
                 kBadAnswer, Ending::Closed, {kMalformedResponseLine}),
        Answered("RemoteNotFound", {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot"},
                 ErrorAnswerOf(404, ErrorPageOf("404 not found")), Ending::Closed),
        Answered("NoContentWithABody", {"HTTP/1.1 204 No Content\r\n\r\nextra"},
                 "HTTP/1.1 204 No Content\r\n\r\n", Ending::Kept, {kUnexpected}),
        Answered("NotModifiedWithALength",
                 {"HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n"},
                 "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", Ending::Kept),
        Answered("NoLengthUntilTheClose", {"HTTP/1.1 200 OK\r\n\r\nuntil", " the close"},
                 "HTTP/1.1 200 OK\r\n\r\nuntil the close", Ending::Closed),
        // A server that reads the request and closes has not answered: the client is told.
        CorpusCase{.name = "ServerClosesAtOnce",
                   .request = Get(""),
                   .expected = kNoAnswer,
                   .ending = Ending::Closed,
                   .logLines = {kNoAnswerLine},
                   .script = OriginScript{ReadHead(), Close()}},
        CorpusCase{.name = "ServerNeverAnswersAndLeaves",
                   .request = Get(""),
                   .expected = kNoAnswer,
                   .ending = Ending::Closed,
                   .logLines = {kNoAnswerLine},
                   .script = OriginScript{Close()}},
        CorpusCase{.name = "PostAnsweredByAClose",
                   .request = Post("Content-Length: 5\r\n", "hello"),
                   .expected = kNoAnswer,
                   .ending = Ending::Closed,
                   .logLines = {"< POST data sent successfully >", kNoAnswerLine},
                   .script = OriginScript{ReadHead(), ReadBytes(5), Close()}},
        CorpusCase{.name = "HeadAnsweredByAClose",
                   .request = kHeadRequest,
                   .expected = kNoAnswer,
                   .ending = Ending::Closed,
                   .logLines = {kNoAnswerLine},
                   .script = OriginScript{ReadHead(), Close()}}),
    CorpusCaseName());

// Response lengths outside the grammar, or two that differ: the body's end is unknown, so the
// answer is refused whole and nothing is stored.
const std::string kResponseLengthInvalid = "ERROR: Content-length is invalid!";

CorpusCase InvalidLength(std::string name, std::string lengthLines) {
    return CorpusCase{.name = std::move(name),
                      .request = Get("", "/page.html"),
                      .answer = {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + lengthLines +
                                 "\r\nhello world"},
                      .expected = kBadAnswer,
                      .ending = Ending::Closed,
                      .logLines = {kResponseLengthInvalid}};
}

class ResponseLengths : public testing::TestWithParam<CorpusCase> {};
TEST_P(ResponseLengths, AreRefusedWhenInvalid) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, ResponseLengths,
    testing::Values(InvalidLength("Negative", "Content-Length: -1\r\n"),
                    InvalidLength("PlusSign", "Content-Length: +11\r\n"),
                    InvalidLength("LettersAfterTheDigits", "Content-Length: 5x\r\n"),
                    InvalidLength("Hex", "Content-Length: 0xb\r\n"),
                    InvalidLength("Empty", "Content-Length: \r\n"),
                    InvalidLength("BeyondAnyNumber", "Content-Length: 99999999999999999999999\r\n"),
                    InvalidLength("ListOfTwoValues", "Content-Length: 5, 11\r\n"),
                    InvalidLength("TwoThatDiffer", "Content-Length: 5\r\nContent-Length: 11\r\n")),
    CorpusCaseName());

// Responses that end at every byte of their head: a head reaches the client whole or not at
// all, so a server that closes before its head is whole has not answered; a partial line is
// reported.
struct CutHead {
    const char* name;
    std::string head;
};

const CutHead kCutHeads[] = {
    {"CrLfHead",
     "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nX-Note: cut\r\n\r\n"},
    {"LfChunkedHead", "HTTP/1.0 200 OK\nTransfer-Encoding: chunked\nServer: s\n\n"},
};

std::vector<CorpusCase> CutHeadCases() {
    std::vector<CorpusCase> cases;
    for (const CutHead& cut : kCutHeads) {
        for (size_t at = 0; at < cut.head.size(); ++at) {
            std::string sent = cut.head.substr(0, at);
            size_t lineStart = sent.rfind('\n') == std::string::npos ? 0 : sent.rfind('\n') + 1;
            std::vector<std::string> logLines = {kNoAnswerLine};
            if (lineStart > 0) {
                logLines.push_back("reason code from remote server: 200 (OK)");
            }
            if (size_t partial = sent.size() - lineStart; partial > 0) {
                logLines.push_back("WARNING: " + std::to_string(partial) +
                                   " bytes still remain in the buffer.");
            }
            OriginScript script = {ReadHead()};
            if (!sent.empty()) {
                script.push_back(Send(sent));
            }
            script.push_back(Close());
            cases.push_back(
                CorpusCase{.name = std::string(cut.name) + "EndsAt" + std::to_string(at),
                           .request = Get(""),
                           .expected = kNoAnswer,
                           .ending = Ending::Closed,
                           .logLines = logLines,
                           .script = script});
        }
    }
    return cases;
}

class CutHeads : public testing::TestWithParam<CorpusCase> {};
TEST_P(CutHeads, AreNoAnswer) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Corpus, CutHeads, testing::ValuesIn(CutHeadCases()), CorpusCaseName());

// Chunk sizes that overflow, lie or hide in odd forms.
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string kTooHuge = "ERROR: data chunk is too huge.";
const std::string kBroken = "ERROR: data chunk is broken";

CorpusCase Chunked(std::string name, std::vector<std::string> body, std::string expectedBody,
                   std::vector<std::string> logLines = {}) {
    body.front() = kChunkedHead + body.front();
    return CorpusCase{.name = std::move(name),
                      .request = Get(""),
                      .answer = std::move(body),
                      .expected = kChunkedHead + expectedBody,
                      .ending = Ending::Closed,
                      .logLines = std::move(logLines)};
}

class ChunkSizes : public testing::TestWithParam<CorpusCase> {};
TEST_P(ChunkSizes, GetTheirVerdict) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, ChunkSizes,
    testing::Values(
        Chunked("Plain", {"5\r\nhello\r\n0\r\n\r\n"}, "5\r\nhello\r\n0\r\n\r\n"),
        Chunked("SizeBeyondAnyNumber", {"ffffffffffffffffffff\r\nhello\r\n0\r\n\r\n"}, "",
                {kTooHuge}),
        Chunked("SizeOfThirtyTwoBits", {"100000000\r\nhello\r\n0\r\n\r\n"}, "", {kTooHuge}),
        Chunked("SizeThatWrapsSigned", {"80000000\r\nhello\r\n0\r\n\r\n"}, "", {kTooHuge}),
        Chunked("SizeOneAboveTheLimit", {"a00001\r\nhello\r\n0\r\n\r\n"}, "", {kTooHuge}),
        // A size is hex digits only: no sign, prefix or blank before it.
        Chunked("NegativeSize", {"-5\r\nhello\r\n0\r\n\r\n"}, "", {kBroken}),
        Chunked("NegativeZero", {"-0\r\n\r\n"}, "", {kBroken}),
        Chunked("PlusSign", {"+b\r\nhello world\r\n0\r\n\r\n"}, "", {kBroken}),
        Chunked("HexPrefix", {"0xb\r\nhello world\r\n0\r\n\r\n"}, "", {kBroken}),
        Chunked("LeadingBlank", {" b\r\nhello world\r\n0\r\n\r\n"}, "", {kBroken}),
        Chunked("LeadingBlanks", {" \t5\r\nhello\r\n0\r\n\r\n"}, "", {kBroken}),
        Chunked("JunkAfterTheDigits", {"5x\r\nhello\r\n0\r\n\r\n"}, "", {kBroken}),
        Chunked("BlanksBeforeAnExtension", {"5 \t;x\r\nhello\r\n0 \r\n\r\n"},
                "5\r\nhello\r\n0\r\n\r\n"),
        Chunked("LeadingZeros", {"000000000000000000000000005\r\nhello\r\n0\r\n\r\n"},
                "5\r\nhello\r\n0\r\n\r\n"),
        Chunked("Extension", {"5;name=\"v;x\"\r\nhello\r\n0;last\r\n\r\n"},
                "5\r\nhello\r\n0\r\n\r\n"),
        Chunked("UpperCaseDigits", {"A\r\n0123456789\r\n0\r\n\r\n"},
                "a\r\n0123456789\r\n0\r\n\r\n"),
        Chunked("NoDigits", {"zz\r\nhello\r\n0\r\n\r\n"}, "", {kBroken}),
        Chunked("SizeLineWithoutEnd", {std::string(150, 'g')}, "", {kBroken}),
        Chunked("BrokenAfterAGoodChunk", {"5\r\nhello\r\n", "zz\r\n"}, "5\r\nhello\r\n", {kBroken}),
        // A size larger than the data takes the next size line as data.
        Chunked("SizeLargerThanItsData", {"a\r\nhello\r\n0\r\n\r\n"}, "a\r\nhello\r\n0\r\n\r\n"),
        Chunked("DataCutShortByTheServer", {"10\r\nhello"}, "5\r\nhello\r\n"),
        Chunked("DataWithoutItsLineEnd", {"5\r\nhello0\r\n\r\n"}, "5\r\nhello\r\n0\r\n\r\n"),
        Chunked("TrailerIsNotForwarded", {"5\r\nhello\r\n0\r\nX-Trailer: t\r\n\r\n"},
                "5\r\nhello\r\n0\r\n\r\n"),
        Chunked("BlankLinesBetweenChunks", {"\r\n\r\n5\r\nhello\r\n\r\n\r\n0\r\n\r\n"},
                "5\r\nhello\r\n0\r\n\r\n"),
        Chunked("SizeSplitAcrossPieces", {"1", "f\r\n" + std::string(31, 'x') + "\r\n0\r\n\r\n"},
                "1f\r\n" + std::string(31, 'x') + "\r\n0\r\n\r\n"),
        Chunked("LastChunkOnly", {"0\r\n\r\n"}, "0\r\n\r\n"),
        Chunked("ServerClosesBeforeAnyChunk", {""}, "")),
    CorpusCaseName());

// gzip bodies of a page, which the proxy decodes: cut, corrupt, or with odd wrappers.
const std::string kPageText =
    "<html><body>A page that is long enough for its deflate stream to be cut in several "
    "places, with some repetition, repetition, repetition.</body></html>\n";
const std::string kPageHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n\r\n";
// The client's head: the proxy decodes, so neither the coding nor a length reaches it.
const std::string kDecodedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
const std::string kGzipError = ErrorPageOf("gzip stream extraction error");

std::string GzipHeader(unsigned char flags) {
    return std::string{'\x1f', '\x8b', 8, static_cast<char>(flags), 0, 0, 0, 0, 0, 3};
}

// The two bytes of a header CRC (RFC 1952) after header, right or wrong.
std::string HeaderCrc(const std::string& header, bool right) {
    uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size())) ^
        (right ? 0 : 1);
    return {static_cast<char>(crc & 0xff), static_cast<char>((crc >> 8) & 0xff)};
}

// What zlib itself makes of a raw deflate stream cut short: the bytes decodable so far.
std::string InflatedPrefix(const std::string& deflated) {
    z_stream stream{};
    inflateInit2(&stream, -15);
    std::string out(1 << 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_NO_FLUSH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

CorpusCase Gzipped(std::string name, std::vector<std::string> body, std::string expected,
                   std::vector<std::string> logLines = {}, std::string path = "/page.html") {
    body.front() = kPageHead + body.front();
    return CorpusCase{.name = std::move(name),
                      .request = Get("", path),
                      .answer = std::move(body),
                      .expected = std::move(expected),
                      .ending = Ending::Closed,
                      .logLines = std::move(logLines)};
}

std::vector<CorpusCase> GzipCases() {
    const std::string deflated = Deflate(kPageText, -15);
    const std::string trailer = GzipTrailer(kPageText);
    const std::string member = GzipHeader(0) + deflated + trailer;
    std::vector<CorpusCase> cases = {
        Gzipped("Whole", {member}, kDecodedHead + kPageText),
        Gzipped("WrongMagic", {"\x1f\x8c" + member.substr(2)}, kDecodedHead + kGzipError),
        Gzipped("PlainTextCalledGzip", {kPageText}, kDecodedHead + kGzipError),
        Gzipped("WrongMethod", {member.substr(0, 2) + '\x07' + member.substr(3)},
                kDecodedHead + kGzipError),
        Gzipped("ReservedFlag", {GzipHeader(0x20) + deflated}, kDecodedHead + kGzipError),
        Gzipped("CorruptDeflateData", {GzipHeader(0) + std::string(64, '\xff')},
                kDecodedHead + kGzipError),
        Gzipped("HeaderCrcIsChecked",
                {GzipHeader(0x02) + HeaderCrc(GzipHeader(0x02), true) + deflated + trailer},
                kDecodedHead + kPageText),
        Gzipped("WrongHeaderCrc",
                {GzipHeader(0x02) + HeaderCrc(GzipHeader(0x02), false) + deflated + trailer},
                kDecodedHead + kGzipError),
        Gzipped("NameAndCommentAreSkipped",
                {GzipHeader(0x18) + std::string("name\0comment\0", 13) + deflated + trailer},
                kDecodedHead + kPageText),
        Gzipped("ExtraFieldIsSkipped",
                {GzipHeader(0x04) + std::string("\x03\x00xyz", 5) + deflated + trailer},
                kDecodedHead + kPageText),
        // Header fields longer than a buffer are read as they come.
        Gzipped("ExtraFieldAndNameLongerThanTheBuffer",
                {GzipHeader(0x0c) + "\x88\x13" + std::string(5000, 'e') + std::string(5000, 'n') +
                 '\0' + deflated + trailer},
                kDecodedHead + kPageText),
        Gzipped("WrongCrc", {GzipHeader(0) + deflated + GzipTrailer("x")},
                kDecodedHead + kPageText + kGzipError),
        Gzipped("WrongLength",
                {GzipHeader(0) + deflated + trailer.substr(0, 4) + std::string(4, '\0')},
                kDecodedHead + kPageText + kGzipError),
        Gzipped("ExtraFieldCutByTheServer", {GzipHeader(0x04) + "\xff\xff" + "eee"}, kDecodedHead),
        Gzipped("TrailerCutByTheServer", {GzipHeader(0) + deflated + "\x01\x02"},
                kDecodedHead + kPageText),
        Gzipped("SecondMemberIsNotDecoded", {member + GzipMember("second member")},
                kDecodedHead + kPageText),
        Gzipped("InPieces", {member.substr(0, 5), member.substr(5, 20), member.substr(25)},
                kDecodedHead + kPageText),
        Gzipped("EmptyBody", {""}, kDecodedHead),
        // An empty body is complete at once, whatever its coding says.
        CorpusCase{
            .name = "EmptyBodyOfLengthZero",
            .request = Get("", "/page.html"),
            .answer = {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: "
                       "gzip\r\nContent-Length: 0\r\n\r\n"},
            .expected = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n",
            .ending = Ending::Kept},
        CorpusCase{
            .name = "LengthZeroBeforeTheCoding",
            .request = Get("", "/page.html"),
            .answer = {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                       "0\r\nContent-Encoding: gzip\r\n\r\n"},
            .expected = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n",
            .ending = Ending::Kept},
        CorpusCase{
            .name = "ImagePassesCompressedEvenWhenCut",
            .request = Get("", "/x.gif"),
            .answer = {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + member.substr(0, 30)},
            .expected = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + member.substr(0, 30),
            .ending = Ending::Closed},
        CorpusCase{.name = "BareDeflateCodingIsDecoded",
                   .request = Get("", "/page.html"),
                   .answer = {"HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n" + deflated},
                   .expected = "HTTP/1.1 200 OK\r\n\r\n" + kPageText,
                   .ending = Ending::Closed},
        CorpusCase{
            .name = "ChunkedAndGzipped",
            .request = Get("", "/page.html"),
            .answer =
                {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n"
                 "Content-Encoding: gzip\r\n\r\n" +
                 [&] {
                     char size[16];
                     std::snprintf(size, sizeof size, "%zx\r\n", member.size());
                     return size + member + "\r\n0\r\n\r\n";
                 }()},
            .expected =
                [&] {
                    char size[16];
                    std::snprintf(size, sizeof size, "%zx\r\n", kPageText.size());
                    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: "
                           "chunked\r\n\r\n" +
                           (size + kPageText) + "\r\n0\r\n\r\n";
                }(),
            .ending = Ending::Closed},
    };
    for (size_t cut = 1; cut < 10; ++cut) {
        cases.push_back(Gzipped("CutInTheWrapperAt" + std::to_string(cut), {member.substr(0, cut)},
                                kDecodedHead));
    }
    for (size_t cut : {1ul, 2ul, deflated.size() / 3, deflated.size() / 2, deflated.size() - 1}) {
        cases.push_back(Gzipped("CutInTheDataAt" + std::to_string(cut),
                                {GzipHeader(0) + deflated.substr(0, cut)},
                                kDecodedHead + InflatedPrefix(deflated.substr(0, cut))));
    }
    return cases;
}

class GzipBodies : public testing::TestWithParam<CorpusCase> {};
TEST_P(GzipBodies, GetTheirVerdict) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Corpus, GzipBodies, testing::ValuesIn(GzipCases()), CorpusCaseName());

// A page in each coding the proxy takes off, alone or stacked, and in codings it cannot: the
// browser gets the page, or the body as it came with the server's names for its codings.
CorpusCase CodedAs(std::string name, const std::string& codings, const std::string& body,
                   std::string expected) {
    return CorpusCase{
        .name = std::move(name),
        .request = Get("", "/page.html"),
        .answer = {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: " + codings +
                   "\r\n\r\n" + body},
        .expected = std::move(expected),
        .ending = Ending::Closed};
}

std::vector<CorpusCase> CodedCases() {
    const std::string br = Encoded(Coding::Brotli, kPageText);
    const std::string zstd = Encoded(Coding::Zstd, kPageText);
    const std::string decoded = kDecodedHead + kPageText;
    const std::string passed = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: ";
    return {
        CodedAs("Brotli", "br", br, decoded),
        CodedAs("BrotliInAnyCase", "BR", br, decoded),
        CodedAs("Zstd", "zstd", zstd, decoded),
        CodedAs("DeflateInTheZlibFormat", "deflate", Encoded(Coding::Deflate, kPageText), decoded),
        CodedAs("XGzipIsGzip", "x-gzip", Encoded(Coding::Gzip, kPageText), decoded),
        CodedAs("IdentityIsNoCoding", "identity", kPageText, decoded),
        CodedAs("GzipTwice", "gzip, gzip",
                Encoded(CodingStack{Coding::Gzip, Coding::Gzip}, kPageText), decoded),
        CodedAs("DeflateThenBrotli", "deflate, br",
                Encoded(CodingStack{Coding::Deflate, Coding::Brotli}, kPageText), decoded),
        CodedAs("UnknownCodingPassesAsItCame", "compress", br, passed + "compress\r\n\r\n" + br),
        CodedAs("StackWithAnUnknownCodingPassesWhole", "gzip, dcb", br,
                passed + "gzip, dcb\r\n\r\n" + br),
        CodedAs("BrotliCorrupt", "br", std::string(40, '\xff'), kDecodedHead + kGzipError),
        CodedAs("ZstdWrongChecksum", "zstd",
                zstd.substr(0, zstd.size() - 1) + static_cast<char>(zstd.back() ^ 1),
                kDecodedHead + kGzipError),
        // The server is offered the browser's codings the proxy can read, and no other.
        CorpusCase{.name = "BrowsersReadableCodingsAreOffered",
                   .request = Get("Accept-Encoding: gzip, deflate, br, zstd, dcb\r\n"),
                   .answer = {kCleanAnswer},
                   .expected = kCleanAnswer,
                   .ending = Ending::Kept,
                   .originGets = "GET /g HTTP/1.1\r\nHost: ORIGIN\r\n"
                                 "Accept-Encoding: gzip, deflate, br, zstd\r\n\r\n"},
    };
}

class CodedBodies : public testing::TestWithParam<CorpusCase> {};
TEST_P(CodedBodies, GetTheirVerdict) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Corpus, CodedBodies, testing::ValuesIn(CodedCases()), CorpusCaseName());

// A small stream that decodes to many megabytes: streamed through the fixed buffers, whole,
// in every coding.
TEST(CodingBomb, IsDecodedAsAStreamAndWhole) {
    const size_t kSize = 24u << 20;
    const std::string text(kSize, 'a');
    TestSettings settings;
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    for (auto [coding, name] : {std::pair(Coding::Gzip, "gzip"), std::pair(Coding::Brotli, "br"),
                                std::pair(Coding::Zstd, "zstd")}) {
        SCOPED_TRACE(name);
        std::string packed = Encoded(coding, text);
        ASSERT_LT(packed.size(), kSize / 500);
        ScriptedOrigin origin(
            {{ReadHead(),
              Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: " +
                   std::string(name) + "\r\n\r\n" + packed),
              Close()}});
        std::string got =
            Exchange(settings.port, "GET " + origin.Url("/bomb.html") + " HTTP/1.1\r\n\r\n", 60s);
        ASSERT_TRUE(got.starts_with(kDecodedHead)) << got.substr(0, 200);
        std::string body = got.substr(kDecodedHead.size());
        EXPECT_EQ(body.size(), kSize);
        EXPECT_EQ(body.find_first_not_of('a'), std::string::npos);
    }
    EXPECT_EQ(pexom.Stop(), 0);
}

// CONNECT to odd targets: a target the proxy cannot take, or cannot reach, gets the answer a GET
// for it would get. An IPv6 literal is not a host name the proxy takes.
OriginScript TunnelServer() {
    return {Send("tunnelled"), Close()};
}

CorpusCase Connect(std::string name, std::string target, std::string expected,
                   std::vector<std::string> logLines = {}, bool reachesOrigin = false) {
    CorpusCase c{std::move(name),
                 "CONNECT " + target + "\r\n\r\n",
                 {},
                 std::move(expected),
                 Ending::Closed,
                 std::move(logLines)};
    if (reachesOrigin) {
        c.script = TunnelServer();
    }
    return c;
}

const std::string kEstablished = "HTTP/1.1 200 Connection established\r\n\r\ntunnelled";
const std::string kInvalidPort = "ERROR: invalid port.";
const std::string kInvalidHost = "error: invalid hostname.";

class ConnectTargets : public testing::TestWithParam<CorpusCase> {};
TEST_P(ConnectTargets, GetTheirVerdict) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, ConnectTargets,
    testing::Values(
        Connect("ToTheOrigin", "ORIGIN HTTP/1.1", kEstablished, {"HTTPS: 127.0.0.1"}, true),
        Connect("AsHttp10", "ORIGIN HTTP/1.0",
                "HTTP/1.0 200 Connection established\r\n\r\ntunnelled", {}, true),
        Connect("WithUserInformation", "user:secret@ORIGIN HTTP/1.1", kEstablished,
                {"HTTPS: 127.0.0.1"}, true),
        Connect("WithAPathAfterThePort", "ORIGIN/x HTTP/1.1", kEstablished, {}, true),
        Connect("WithoutAPort", "127.0.0.1 HTTP/1.1", kBadRequest,
                {"ERROR: CONNECT method requires port number."}),
        Connect("PortBelowTheRange", "127.0.0.1:22 HTTP/1.1", kBadRequest, {kInvalidPort}),
        Connect("PortZero", "127.0.0.1:0 HTTP/1.1", kBadRequest, {kInvalidPort}),
        Connect("PortAboveTheRange", "127.0.0.1:65531 HTTP/1.1", kBadRequest, {kInvalidPort}),
        Connect("PortThatWouldWrap", "127.0.0.1:65616 HTTP/1.1", kBadRequest, {kInvalidPort}),
        Connect("PortOfManyDigits", "127.0.0.1:000000000000065531 HTTP/1.1", kBadRequest,
                {kInvalidPort}),
        Connect("PortInHex", "127.0.0.1:0x1bb HTTP/1.1", kBadRequest, {kInvalidPort}),
        Connect("NegativePort", "127.0.0.1:-443 HTTP/1.1", kBadRequest, {kInvalidPort}),
        Connect("NoHost", ":443 HTTP/1.1", kBadRequest, {kInvalidHost}),
        Connect("InvalidIpv6Literal", "[::g]:443 HTTP/1.1", kBadRequest, {kInvalidHost}),
        Connect("Ipv6LiteralWithoutBrackets", "::1:443 HTTP/1.1", kBadRequest, {kInvalidHost}),
        Connect("Ipv6LiteralPortBelowTheRange", "[::1]:22 HTTP/1.1", kBadRequest, {kInvalidPort}),
        Connect("HostStartingWithADot", ".host:443 HTTP/1.1", kBadRequest, {kInvalidHost}),
        Connect("TwoBlanksBeforeTheTarget", " ORIGIN HTTP/1.1", kBadRequest, {kInvalidHost}),
        Connect("NoVersion", "ORIGIN", kBadRequest,
                {"HTTPS: 127.0.0.1", "ERROR: malformed request line."}),
        Connect("EmptyTarget", "", kBadRequest, {kInvalidHost}),
        Connect("UnresolvableHost", std::string(kUnresolvableHost) + ":443 HTTP/1.1",
                ErrorAnswerOf(502, ErrorPageOf("Host name not found",
                                               std::string("cannot find the address of ") +
                                                   kUnresolvableHost)),
                {"ERROR: gethostbyname() failed."}),
        Connect("BinaryTarget", std::string("\x01\x02\xff:443 HTTP/1.1", 14), kBadRequest,
                {kInvalidHost}),
        CorpusCase{.name = "MethodInLowerCase",
                   .request = "connect ORIGIN HTTP/1.1\r\n\r\n",
                   .expected = kUnsupported,
                   .ending = Ending::Closed,
                   .logLines = {kUnsupportedLine}},
        // The first bytes of the tunnel may come right behind the head.
        CorpusCase{.name = "BytesRightBehindTheHead",
                   .request = "CONNECT ORIGIN HTTP/1.1\r\nHost: h\r\n\r\nearly bytes",
                   .expected = "HTTP/1.1 200 Connection established\r\n\r\nseen",
                   .ending = Ending::Closed,
                   .originGets = "early bytes",
                   .script = OriginScript{ReadBytes(11), Send("seen"), Close()}}),
    CorpusCaseName());

TEST(ConnectTargets, AServerThatRefusesIsAnswered) {
    TestSettings settings;
    PexomProcess pexom(settings.Options());
    ASSERT_TRUE(pexom.WaitForLine("pexom is active."));
    pexom.ExpectErrorLine("ERROR: connect() failed.");
    std::string target = "127.0.0.1:" + std::to_string(FreePort());
    EXPECT_EQ(Exchange(settings.port, "CONNECT " + target + " HTTP/1.1\r\n\r\n"),
              ErrorAnswerOf(502, ErrorPageOf("Connection failed", "cannot connect to " + target,
                                             "connect() failed: Connection refused")));
    EXPECT_TRUE(pexom.WaitForLine("HTTPS: 127.0.0.1"));
    EXPECT_TRUE(pexom.WaitForLine("ERROR: connect() failed."));
    EXPECT_EQ(pexom.Stop(), 0);
}

}  // namespace

}  // namespace pexom
