// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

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
    // The server's connection failed (a reset) inside the body: whatever came is not all.
    bool m_serverFailed = false;

    void Reset() { *this = ResponseHead{}; }
};

// The standard reason phrase of an HTTP status code, for the log; "Unknown" for others.
const char* ReasonPhrase(int status);

// The status code of a status line: the number after its first blank; -1 without one.
int StatusOfLine(std::string_view line);

// The rest of a header line after nameAndColon (matched without regard to case); none when the
// line is not that header.
std::optional<std::string_view> AfterHeaderName(std::string_view line,
                                                std::string_view nameAndColon);

}  // namespace pexom
