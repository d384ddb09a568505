// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace pexom {

// What is known of the length of the body being relayed.
class BodyLength {
  public:
    enum class State {
        Unknown,  // no Content-Length: the body ends with its framing or the connection
        Counted,  // the bytes still due of a Content-Length (or of a cached file)
        NotRead,  // a browser that wants the server's own Content-Length line, left unread
    };

    static constexpr BodyLength Unknown() { return BodyLength(State::Unknown, 0); }
    static constexpr BodyLength Of(int64_t count) { return BodyLength(State::Counted, count); }
    static constexpr BodyLength NotRead() { return BodyLength(State::NotRead, 0); }

    constexpr State StateOf() const { return m_state; }
    constexpr bool Is(State state) const { return m_state == state; }
    constexpr bool IsCounted() const { return m_state == State::Counted; }
    // A counted length with bytes still due.
    constexpr bool HasBytesDue() const { return IsCounted() && m_count > 0; }
    // A counted length that announces no body at all.
    constexpr bool IsZero() const { return IsCounted() && m_count == 0; }
    constexpr int64_t Due() const { return IsCounted() ? m_count : 0; }
    // Counts sent bytes off a counted length; true when it is used up.
    constexpr bool Consume(int64_t sent) {
        m_count -= sent;
        return m_count <= 0;
    }

    constexpr bool operator==(const BodyLength&) const = default;

  private:
    constexpr BodyLength(State state, int64_t count) : m_state(state), m_count(count) {}

    State m_state;
    int64_t m_count;
};

}  // namespace pexom
