// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace pexom {

// What is known of the length of the body being relayed.
class BodyLength {
  public:
    enum class State {
        Unknown,  // no Content-Length: the body ends with its framing or the connection
        Counted,  // the bytes still due of a Content-Length
    };

    static constexpr BodyLength Unknown() { return BodyLength(State::Unknown, 0); }
    static constexpr BodyLength Of(int64_t count) { return BodyLength(State::Counted, count); }

    constexpr State StateOf() const { return m_state; }
    constexpr bool IsCounted() const { return m_state == State::Counted; }
    constexpr int64_t Due() const { return IsCounted() ? m_count : 0; }

    constexpr bool operator==(const BodyLength&) const = default;

    // The state's name, for logs and test failures.
    friend constexpr const char* ToString(State state) {
        switch (state) {
            case State::Unknown:
                return "Unknown";
            case State::Counted:
                return "Counted";
        }
        return "?";
    }

  private:
    constexpr BodyLength(State state, int64_t count) : m_state(state), m_count(count) {}

    State m_state;
    int64_t m_count;
};

}  // namespace pexom
