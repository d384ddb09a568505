// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "http/body_pipeline.h"
#include "server/client_sockets.h"

namespace pexom {

// The outgoing request: pieces are gathered and sent to the server a buffer at a time.
class RequestWriter {
  public:
    void Clear() {
        m_fill = 0;
        m_sent.clear();
    }
    // Adds text, sending what is held when it would overflow, and everything when flush is set.
    void Append(ClientSockets& sockets, std::string_view text, bool flush);
    // Every byte appended since Clear: the head to send again on another connection.
    std::string_view Sent() const { return m_sent; }

  private:
    Buffer m_buffer{};
    size_t m_fill = 0;
    std::string m_sent;
};

}  // namespace pexom
