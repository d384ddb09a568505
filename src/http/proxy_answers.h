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
    NullContent = 8,       // nothing to send: off line without a copy, dead lock, no cache copy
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
};

// The enumerator's name, for logs and test failures.
const char* ToString(Answer value);
void PrintTo(Answer value, std::ostream* out);

// Whether an answer is sent to the client at all.
constexpr bool IsAnswerSent(Answer answer) {
    return answer != Answer::None && answer != Answer::Tunnel &&
           answer != Answer::UnframedBodyEnded;
}

struct AnswerText {
    int status;
    std::string_view text;
    bool isBody;  // the text is the whole body; otherwise it goes into the error page
};

// The status and text of an answer that is sent.
AnswerText TextOfAnswer(Answer answer);

// The body of the proxy's own answer: a harmless comment where a style sheet or a script is
// expected (the status then becomes 200), otherwise the error page with the message.
std::string ErrorBody(std::string_view message, bool scriptOrStyle, int& status);

// The whole body of an answer for a request of the given kind, with its status.
std::string AnswerBody(Answer answer, bool scriptOrStyle, int& status);

// The head of the proxy's own answer: it always ends the connection.
std::string AnswerHead(int status, size_t bodyLength);

}  // namespace pexom
