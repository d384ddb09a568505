// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "http/body_pipeline.h"
#include "http/line_buffer.h"

namespace pexom {

// The longest line of a response head the relay follows, its line end included.
inline constexpr size_t kMaxResponseLineBytes = kMaxReceive;

// The server's bytes of a response head, held until a line is complete.
struct ServerInput {
    LineBuffer m_headBytes{kMaxResponseLineBytes};
};

}  // namespace pexom
