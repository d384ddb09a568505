// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "http/body_pipeline.h"

namespace pexom {

// Where the reading of the browser's bytes stands.
enum class RequestState {
    Finished,        // a response has ended; the next idle turn takes a waiting request
    ReadingHead,     // request lines are cut and queued
    ForwardingBody,  // a POST body goes to the server as it comes
};

// The browser's bytes: held until a line is complete, then queued as request lines.
struct ClientInput {
    RequestState m_state = RequestState::ReadingHead;
    Buffer m_held{};
    size_t m_heldCount = 0;
    std::deque<std::string> m_requestLines;
    int m_pendingRequests = 0;  // complete heads that wait for the current response
    int64_t m_postRemain = 0;   // POST body bytes still to forward
};

}  // namespace pexom
