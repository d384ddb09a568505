// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/body_plan.h"

namespace pexom {

// Where the reading of a response stands.
enum class ResponseState {
    Idle,        // no request is waiting for an answer
    StatusLine,  // the request has gone; the status line is due
    Headers,     // header lines until the blank line
    Body,        // the body is being relayed
};

// The enumerator's name, for logs and test failures.
const char* ToString(ResponseState value);
void PrintTo(ResponseState value, std::ostream* out);

// The response being relayed: what its head said.
struct ResponseHead {
    ResponseState m_state = ResponseState::Idle;
    int m_status = 200;
    // What the head has said of its body; the body chain is chosen from it when the head ends.
    BodyAnnounced m_announced;
    // The head as the client gets it, held until its blank line: an answer refused on a later
    // line reaches the client as the proxy's own answer alone, and the fields a Connection line
    // names can still be taken out.
    std::string m_toClient;
    // The header line last read, held until the next line shows whether it is folded on.
    std::string m_field;
    std::vector<std::string> m_connectionOptions;
    // The server's own Content-Length line, for a browser that is sent it (none otherwise).
    std::string m_serverLength;
    size_t m_headSize = 0;  // the bytes of the head so far, as the server sent them
    // The server's connection failed (a reset) inside the body: whatever came is not all.
    bool m_serverFailed = false;
    // The server ends its connection after this answer: an HTTP/1.0 one that did not say
    // keep-alive, or one that said close.
    bool m_serverCloses = false;

    // Whether the answer's head is still being read: nothing of the final answer has reached
    // the client yet.
    bool IsHeadPending() const {
        return m_state == ResponseState::StatusLine || m_state == ResponseState::Headers;
    }
    void Reset() { *this = ResponseHead{}; }
};

// The standard reason phrase of an HTTP status code, for the log and the proxy's own answers;
// "Unknown" for others.
const char* ReasonPhrase(int status);

// The status code of a status line: the number after its first blank; -1 without one.
int StatusOfLine(std::string_view line);

// The rest of a header line after nameAndColon (matched without regard to case); none when the
// line is not that header.
std::optional<std::string_view> AfterHeaderName(std::string_view line,
                                                std::string_view nameAndColon);

}  // namespace pexom
