// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>

namespace pexom {

// The way out of a body's decoded bytes, in order: the cache file (the bytes as the server sent
// them), the scanner, the client. The connection's sink writes to its sockets and files; a
// test's records.
class BodySink {
  public:
    // The scanner's cut: how many of the held bytes may go now, rewritten in place without
    // changing their length; the rest is offered again with what follows. atEnd: nothing
    // follows, so all of them go.
    virtual size_t Scan(std::span<char> held, bool atEnd) = 0;
    // Bytes for the client, already in its framing, as one send.
    virtual void ToClient(std::span<const std::span<const char>> pieces) = 0;
    // Decoded bytes for the cache file before the scanner has seen them; each once, in order.
    virtual void ToCache(std::span<const char> bytes) = 0;

  protected:
    ~BodySink() = default;
};

}  // namespace pexom
