// SPDX-License-Identifier: MIT
// Hostile and broken bytes from both sides through the real binary, each case with its
// verdict: the answer, the end of the connection, the log line, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The request as the origin receives it directly: the proxy's own coding line before the end.
std::string Sent(const std::string& requestLine, const std::string& headers,
                 const std::string& body = "") {
    return requestLine + "\r\n" + headers + "Accept-Encoding: gzip\r\n\r\n" + body;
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

// Request smuggling forms and other odd request heads. A head that a server could frame
// otherwise than the proxy does is refused before any server is asked.
class RequestForms : public testing::TestWithParam<CorpusCase> {};
TEST_P(RequestForms, GetTheirVerdict) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RequestForms,
    testing::Values(
        CorpusCase{"TwoLengthsThatDiffer",
                   Post("Content-Length: 5\r\nContent-Length: 0\r\n", "hello"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kLengthInvalid}},
        CorpusCase{"TwoLengthsThatDifferOnAGet",
                   Get("Content-Length: 0\r\nContent-Length: 44\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kLengthInvalid}},
        CorpusCase{"TwoLengthsThatAgree",
                   Post("Content-Length: 5\r\nContent-Length: 5\r\n", "hello"),
                   {kCleanAnswerClosing},
                   kCleanAnswerClosing,
                   Ending::Closed,
                   {"< POST data sent successfully >"},
                   Sent("POST /p HTTP/1.1", "Content-Length: 5\r\nContent-Length: 5\r\n", "hello")},
        CorpusCase{"LengthWithChunkedCoding",
                   Post("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
                        "5\r\nhello\r\n0\r\n\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kCodingRefused}},
        CorpusCase{"ChunkedCodingBeforeLength",
                   Post("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n",
                        "5\r\nhello\r\n0\r\n\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kCodingRefused}},
        CorpusCase{"ChunkedCodingAlone",
                   Post("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kCodingRefused}},
        CorpusCase{"CodingInLowerCase",
                   Post("transfer-encoding: chunked\r\n", "0\r\n\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kCodingRefused}},
        CorpusCase{"CodingIdentity",
                   Post("Transfer-Encoding: identity\r\nContent-Length: 2\r\n", "ab"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kCodingRefused}},
        CorpusCase{"CodingListEndingInChunked",
                   Post("Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kCodingRefused}},
        CorpusCase{"SpaceBeforeTheColonOfACoding",
                   Post("Transfer-Encoding : chunked\r\n", "5\r\nhello\r\n0\r\n\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"SpaceBeforeTheColonOfALength",
                   Post("Content-Length : 5\r\n", "hello"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"TabBeforeTheColon",
                   Post("Content-Length\t: 5\r\n", "hello"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"BlankInsideTheName",
                   Get("Content Length: 5\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"FoldedLengthValue",
                   Post("Content-Length: 5\r\n 0\r\n", "hello"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"FoldedWithATab",
                   Get("X-Note: one\r\n\ttwo\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"FoldedCodingName",
                   Post("X-Note: a\r\n Transfer-Encoding: chunked\r\n", "0\r\n\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"BareCrHidingALength",
                   Post("X-Note: a\rContent-Length: 5\r\n", "hello"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"BareCrAtTheEndOfAName",
                   Get("X-Note\r: a\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"NulInAValue",
                   Get(std::string("X-Note: a\0b\r\n", 13)),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"NulInAName",
                   Get(std::string("Content-\0Length: 5\r\n", 20)),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        CorpusCase{"NulAfterALength",
                   Post(std::string("Content-Length: 5\0 7\r\n", 22), "hello"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kMalformedLine}},
        // Line ends the proxy and a server both read the same way.
        CorpusCase{"BareLfLineEnds",
                   "GET http://ORIGIN/lf HTTP/1.1\nHost: h\nX-Note: a\n\n",
                   {kCleanAnswerClosing},
                   kCleanAnswerClosing,
                   Ending::Closed,
                   {},
                   "GET /lf HTTP/1.1\r\nHost: h\nX-Note: a\nAccept-Encoding: gzip\r\n\r\n"},
        CorpusCase{"LineBeginningWithCrEndsTheHead",
                   "GET http://ORIGIN/cr HTTP/1.1\r\nX-Note: a\r\n\rX-Gone: b\r\n",
                   {kCleanAnswerClosing},
                   kCleanAnswerClosing,
                   Ending::Closed,
                   {},
                   Sent("GET /cr HTTP/1.1", "X-Note: a\r\n")},
        CorpusCase{"DoubleCrBeforeTheLf",
                   Get("X-Note: a\r\r\n"),
                   {kCleanAnswerClosing},
                   kCleanAnswerClosing,
                   Ending::Closed,
                   {},
                   Sent("GET /g HTTP/1.1", "X-Note: a\r\r\n")},
        CorpusCase{"LengthWithoutDigits",
                   Post("Content-Length: none\r\n", ""),
                   {kCleanAnswerClosing},
                   kCleanAnswerClosing,
                   Ending::Closed,
                   {kLengthInvalid},
                   Sent("POST /p HTTP/1.1", "Content-Length: none\r\n")},
        CorpusCase{"LengthOnAGetIsForwarded",
                   Get("Content-Length: 3\r\n") + "abc",
                   {kCleanAnswer},
                   kCleanAnswer,
                   Ending::Kept,
                   {"< POST data sent successfully >"},
                   Sent("GET /g HTTP/1.1", "Content-Length: 3\r\n", "abc")},
        CorpusCase{"LengthBeyondAnyNumber",
                   Post("Content-Length: 99999999999999999999999\r\n", "abc"),
                   {kCleanAnswerClosing},
                   kCleanAnswerClosing,
                   Ending::Closed,
                   {kLengthInvalid},
                   Sent("POST /p HTTP/1.1", "Content-Length: 99999999999999999999999\r\n",
                        "")},
        CorpusCase{"HeaderWithoutColonIsForwarded",
                   Get("NoColonHere\r\n"),
                   {kCleanAnswer},
                   kCleanAnswer,
                   Ending::Kept,
                   {},
                   Sent("GET /g HTTP/1.1", "NoColonHere\r\n")},
        CorpusCase{"MethodInLowerCase",
                   "get http://ORIGIN/low HTTP/1.0\r\n\r\n",
                   {kCleanAnswerClosing},
                   kCleanAnswerClosing,
                   Ending::Closed,
                   {},
                   Sent("GET /low HTTP/1.0", "")},
        CorpusCase{"NoVersionIsHttp10",
                   "GET http://ORIGIN/v\r\n\r\n",
                   {kCleanAnswerClosing},
                   kCleanAnswerClosing,
                   Ending::Closed,
                   {},
                   Sent("GET /v HTTP/1.0", "")},
        CorpusCase{"OriginForm",
                   "GET /index.html HTTP/1.1\r\nHost: ORIGIN\r\n\r\n",
                   {},
                   kUnsupported,
                   Ending::Closed,
                   {kUnsupportedLine}},
        CorpusCase{"OptionsMethod",
                   "OPTIONS http://ORIGIN/ HTTP/1.1\r\n\r\n",
                   {},
                   kUnsupported,
                   Ending::Closed,
                   {kUnsupportedLine}},
        CorpusCase{"TraceMethod",
                   "TRACE http://ORIGIN/ HTTP/1.1\r\n\r\n",
                   {},
                   kUnsupported,
                   Ending::Closed,
                   {kUnsupportedLine}},
        CorpusCase{"HttpsScheme",
                   "GET https://ORIGIN/ HTTP/1.1\r\n\r\n",
                   {},
                   kUnsupported,
                   Ending::Closed,
                   {kUnsupportedLine}},
        CorpusCase{"BlankLineAlone", "\r\n", {}, kUnsupported, Ending::Closed, {kUnsupportedLine}},
        CorpusCase{"BinaryRequestLine",
                   std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15),
                   {},
                   kUnsupported,
                   Ending::Closed,
                   {kUnsupportedLine}},
        CorpusCase{"HostStartingWithADash",
                   "GET http://-host/ HTTP/1.0\r\n\r\n",
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {"error: invalid hostname."}},
        CorpusCase{"EmptyHost",
                   "GET http:///x HTTP/1.0\r\n\r\n",
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {"error: invalid hostname."}},
        CorpusCase{"PortBelowTheRange",
                   "GET http://127.0.0.1:79/ HTTP/1.0\r\n\r\n",
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {"error: invalid port."}},
        CorpusCase{"PortAboveTheRange",
                   "GET http://127.0.0.1:65531/ HTTP/1.0\r\n\r\n",
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {"error: invalid port."}},
        CorpusCase{"PortWithLetters",
                   "GET http://127.0.0.1:8x/ HTTP/1.0\r\n\r\n",
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {"error: invalid port."}},
        CorpusCase{"PortThatWrapsToZero",
                   "GET http://127.0.0.1:65536/ HTTP/1.0\r\n\r\n",
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {"error: invalid port."}},
        CorpusCase{"UnresolvableHost",
                   std::string("GET http://") + kUnresolvableHost + "/ HTTP/1.0\r\n\r\n",
                   {},
                   ErrorAnswerOf(404, ErrorPageOf("Can't resolve host's name")),
                   Ending::Closed,
                   {"ERROR: gethostbyname() failed."}},
        CorpusCase{"HeadOfMostQueuedLines",
                   Get(Headers(127)),
                   {kCleanAnswer},
                   kCleanAnswer,
                   Ending::Kept,
                   {},
                   Sent("GET /g HTTP/1.1", Headers(127))},
        CorpusCase{"HeadOfTooManyLines",
                   Get(Headers(128)),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {"ERROR: too many header lines received!"}},
        CorpusCase{"EndlessHeadOfEmptyNames",
                   "GET http://ORIGIN/ HTTP/1.1\r\n" + [] {
                       std::string lines;
                       for (int i = 0; i < 2000; ++i) {
                           lines += ":\n";
                       }
                       return lines;
                   }(),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {"ERROR: too many header lines received!"}}),
    CorpusCaseName());

// Lines too long for the client's buffer: 4092 bytes are the most a line may have.
std::string LongRequestLine(size_t total) {
    std::string start = "GET http://ORIGIN/";
    std::string end = " HTTP/1.0\r\n";
    // "ORIGIN" becomes "127.0.0.1:" and five digits: four bytes more.
    return start + std::string(total - start.size() - end.size() - 9, 'a') + end;
}

std::string LongHeader(size_t total) {
    return "X-Long: " + std::string(total - 10, 'x') + "\r\n";
}

const std::string kTooLong = "ERROR: ERROR: Too long parameter received!";

class LongLines : public testing::TestWithParam<CorpusCase> {};
TEST_P(LongLines, GetTheirVerdict) {
    RunCorpusCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, LongLines,
    testing::Values(
        CorpusCase{"RequestLineOfTheMostBytes",
                   LongRequestLine(4092) + "\r\n",
                   {kCleanAnswer},
                   kCleanAnswer,
                   Ending::Kept,
                   {}},
        // The rest of a line too long for the buffer is never read as a line of its own.
        CorpusCase{"RequestLineOneByteTooLong",
                   LongRequestLine(4093) + "\r\n",
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kTooLong}},
        CorpusCase{"RequestLineFarTooLong",
                   LongRequestLine(20000) + "\r\n",
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kTooLong}},
        CorpusCase{"HeaderLineOfTheMostBytes",
                   Get(LongHeader(4092)),
                   {kCleanAnswer},
                   kCleanAnswer,
                   Ending::Kept,
                   {},
                   Sent("GET /g HTTP/1.1", LongHeader(4092))},
        CorpusCase{"HeaderLineOneByteTooLong",
                   Get(LongHeader(4093)),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kTooLong}},
        // A tail of the sender's choice would be a header line: here a length that would
        // swallow the next request.
        CorpusCase{"HeaderLineWithATailThatLooksLikeALength",
                   Get("Referer: http://a/" + std::string(4200, 'r') + "Content-Length:5\r\n"),
                   {},
                   kBadRequest,
                   Ending::Closed,
                   {kTooLong}},
        CorpusCase{"StatusLineOfTheMostBytes",
                   Get(""),
                   {"HTTP/1.1 200 " + std::string(4092 - 15, 'k') + "\r\nContent-Length: 2\r\n\r\nok"},
                   "HTTP/1.1 200 " + std::string(4092 - 15, 'k') + "\r\nContent-Length: 2\r\n\r\nok",
                   Ending::Kept,
                   {"reason code from remote server: 200 (OK)"}},
        CorpusCase{"StatusLineTooLong",
                   Get(""),
                   {"HTTP/1.1 200 " + std::string(5000, 'k') + "\r\nContent-Length: 2\r\n\r\nok"},
                   "",
                   Ending::Closed,
                   {"ERROR: too long parameter received! <<<HTTP/1.1 200 kkk"},
                   std::nullopt,
                   true},
        CorpusCase{"ResponseHeaderOfTheMostBytes",
                   Get(""),
                   {"HTTP/1.1 200 OK\r\n" + LongHeader(4092) + "Content-Length: 2\r\n\r\nok"},
                   "HTTP/1.1 200 OK\r\n" + LongHeader(4092) + "Content-Length: 2\r\n\r\nok",
                   Ending::Kept,
                   {}},
        CorpusCase{"ResponseHeaderTooLong",
                   Get(""),
                   {"HTTP/1.1 200 OK\r\n" + LongHeader(9000) + "Content-Length: 2\r\n\r\nok"},
                   "HTTP/1.1 200 OK\r\n",
                   Ending::Closed,
                   {"ERROR: too long parameter received! <<<X-Long: xxx"},
                   std::nullopt,
                   true}),
    CorpusCaseName());

}  // namespace

}  // namespace pexom
