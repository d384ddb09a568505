// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>

#include "http/line_buffer.h"

namespace pexom {

// Where the reading of the browser's bytes stands.
enum class RequestState {
    Finished,        // a response has ended; the next idle turn takes a waiting request
    ReadingHead,     // request lines are cut and queued
    ForwardingBody,  // a POST body goes to the server as it comes
};

// The enumerator's name, for logs and test failures.
const char* ToString(RequestState value);
void PrintTo(RequestState value, std::ostream* out);

// The browser's bytes: held until a line is complete, then queued as request lines.
struct ClientInput {
    RequestState m_state = RequestState::ReadingHead;
    LineBuffer m_held{kMaxHeadLineBytes};
    std::deque<std::string> m_requestLines;
    int m_pendingRequests = 0;  // complete heads that wait for the current response
    int64_t m_postRemain = 0;   // POST body bytes still to forward
    // When the head being read had its first byte seen (a steady tick), none between heads.
    std::optional<uint32_t> m_headStartMs;

    // The bytes of the queued lines, of the head being read and of those that wait.
    size_t QueuedBytes() const {
        size_t bytes = 0;
        for (const std::string& line : m_requestLines) {
            bytes += line.size();
        }
        return bytes;
    }
    // Whether bytes of a head that has not ended yet are held or queued.
    bool HasHeadInProgress() const {
        return m_state != RequestState::ForwardingBody &&
               (!m_held.IsEmpty() || (!m_requestLines.empty() && m_requestLines.back() != "\r\n"));
    }
    // Times the head in progress from the first turn that sees it: true once it has taken
    // longer than limitMs.
    bool IsHeadOverdue(uint32_t nowMs, uint32_t limitMs) {
        if (!HasHeadInProgress()) {
            m_headStartMs.reset();
            return false;
        }
        if (!m_headStartMs) {
            m_headStartMs = nowMs;
        }
        return nowMs - *m_headStartMs > limitMs;
    }
};

}  // namespace pexom
