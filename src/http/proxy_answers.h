// SPDX-License-Identifier: MIT
#pragma once
#include <iosfwd>

#include <string>
#include <string_view>

namespace pexom {

// How request handling and the relay end: carry on, or one of the proxy's own answers. The
// values are the design's answer numbers.
enum class Answer {
    None = 0,         // carry on; nothing to answer
    Tunnel = 1,       // a CONNECT: the relay hands the connection to the tunnel; nothing to answer
    NotFound = 2,     // the server answered 404
    Unsupported = 3,  // a method the proxy does not relay
    BadRequest = 4,   // no host or path
    CannotResolve = 5,     // the host's name does not resolve
    ConnectionFailed = 6,  // no connection to the server
    RelayUnavailable = 7,  // the relay proxy's name does not resolve
    NullContent = 8,       // nothing to send: a dead lock on the URL, a copy that cannot be read
    Banner = 9,            // refused as a banner
    Void = 10,             // refused by the reject list
    TimedOut = 11,         // the connection timed out, or a bodiless answer closed the client
    GzipError = 12,        // the gzip body could not be decoded; its head has gone already
    HeadTimedOut = 13,     // the client's request head was not complete within its time limit
    TooManyClients = 14,   // every client slot is taken
    NoAnswer = 15,         // the server closed before its answer's head was complete
    // Not one of the design's answers: a body without framing has ended, and the client, its
    // connection closed, learns the end from that; nothing to answer.
    UnframedBodyEnded = 16,
    // Not one of the design's answers either: a CONNECT to a host on the reject list, refused
    // with a status no client takes for an open tunnel.
    RefusedTunnel = 17,
    // Not one of the design's answers: the server's head cannot be followed as it stands (a
    // field name or a length outside the grammar, a head too large, a switch of protocols).
    BadAnswer = 18,
    // Not one of the design's answers: off line, a request that needs the server (a URL not
    // in the cache, a POST or HEAD, a CONNECT).
    Offline = 19,
};

// The enumerator's name, for logs and test failures.
const char* ToString(Answer value);
void PrintTo(Answer value, std::ostream* out);

// Whether an answer is sent to the client at all.
constexpr bool IsAnswerSent(Answer answer) {
    return answer != Answer::None && answer != Answer::Tunnel &&
           answer != Answer::UnframedBodyEnded;
}

// What an answer says beyond its kind, in plain text, each a paragraph of the page when not
// empty: what happened to which URL, and why (the rule that refused it, the server's error).
// Both may hold outside input, such as the URL; the page escapes them.
struct AnswerDetail {
    std::string what;
    std::string why;
};

// An answer as it is sent: status, the Content-Type of the body, and the body.
struct ProxyAnswer {
    int status;
    std::string_view contentType;
    std::string body;
};

// The proxy's own answer to a request of the given resource kind. A page gets the one page
// template; a script or a style sheet a harmless comment with status 200, so that the page
// that asked for it carries on; a refused image a transparent 1x1 GIF, so that the layout
// keeps its place.
ProxyAnswer MakeAnswer(Answer answer, const AnswerDetail& detail, int contentKind);

// The one page of the proxy's own answers: the title and each detail escaped for HTML.
std::string AnswerPage(std::string_view title, const AnswerDetail& detail);

// Text made safe to stand between HTML tags or in an attribute's quotes.
std::string EscapeHtml(std::string_view text);

// The head of the proxy's own answer: it always ends the connection; its status line carries
// the status's standard reason phrase, so a refused script's harmless 200 reads "OK".
std::string AnswerHead(int status, std::string_view contentType, size_t bodyLength);

}  // namespace pexom
