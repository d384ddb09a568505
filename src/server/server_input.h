// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "http/line_buffer.h"

namespace pexom {

// The server's bytes of a response head, held until a line is complete.
struct ServerInput {
    LineBuffer m_headBytes{kMaxHeadLineBytes};
    // The line being read, its NULs made blanks: a NUL would cut it short where it is read as
    // text, losing its end.
    std::string m_line;
};

}  // namespace pexom
