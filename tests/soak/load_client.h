// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pexom {

// A plain blocking-free TCP connection to 127.0.0.1 for the load test, with its own read
// buffer and a deadline on every read.
class LoadConnection {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    LoadConnection() = default;
    ~LoadConnection() { Close(); }
    LoadConnection(const LoadConnection&) = delete;
    LoadConnection& operator=(const LoadConnection&) = delete;

    bool Connect(uint16_t port);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();
    // Closes with a reset instead of an orderly end.
    void Reset();
    bool Send(const std::string& bytes, Deadline deadline);

    // The head up to and including its blank line; none on a close or time-out.
    std::optional<std::string> ReadHead(Deadline deadline);
    // Exactly count bytes; none on a close or time-out.
    std::optional<std::string> ReadCount(size_t count, Deadline deadline);
    // A chunked body, decoded; none when the framing is broken, on a close or time-out.
    std::optional<std::string> ReadChunked(Deadline deadline);
    // Everything until the peer closes; none on a time-out.
    std::optional<std::string> ReadToClose(Deadline deadline);
    // Whether any byte arrived or waits that no read has taken, at the end of an exchange.
    bool HasPending() const { return !m_pending.empty(); }
    // True when the peer closes, without a byte, before the deadline.
    bool ClosesWithoutBytes(Deadline deadline);
    // Whether the peer's end of the stream (or a reset) has been seen.
    bool PeerClosed() const { return m_peerClosed; }
    // Whether any byte ever arrived on this connection.
    bool EverReceived() const { return m_everReceived; }

  private:
    // Waits for and takes what arrives: false on a close, an error or the deadline.
    bool Fill(Deadline deadline);

    int m_fd = -1;
    std::string m_pending;
    bool m_peerClosed = false;
    bool m_everReceived = false;
};

// The value of header name (lower case, with its colon) in a response head; none without it.
std::optional<std::string> HeaderValue(const std::string& head, const std::string& name);

}  // namespace pexom
