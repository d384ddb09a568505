// SPDX-License-Identifier: MIT
#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What every target shares: a reader that takes the input apart, and a failed property that
// stops the run the way a crash does, so the fuzzer keeps the input.
namespace pexom::fuzz {

// A property that must hold for every input; a failure prints what broke and aborts.
inline void Check(bool holds, const char* what, std::string_view detail = {}) {
    if (holds) {
        return;
    }
    std::fprintf(stderr, "property failed: %s", what);
    if (!detail.empty()) {
        std::fprintf(stderr, " [");
        for (char c : detail.substr(0, 400)) {
            auto byte = static_cast<unsigned char>(c);
            if (byte >= 32 && byte < 127) {
                std::fputc(byte, stderr);
            } else {
                std::fprintf(stderr, "\\x%02x", byte);
            }
        }
        std::fprintf(stderr, "]");
    }
    std::fputc('\n', stderr);
    std::abort();
}

// Takes choices from the front of the input and leaves the rest as the text under test, so a
// seed file is mostly the text itself behind a few choice bytes.
class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size) {}

    uint8_t Byte() {
        if (m_rest.empty()) {
            return 0;
        }
        auto value = static_cast<uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return value;
    }
    bool Bool() { return (Byte() & 1) != 0; }
    // Up to limit bytes, ended early by a NUL byte (which is consumed).
    std::string_view Field(size_t limit) {
        size_t end = m_rest.find('\0');
        size_t length = std::min({end, limit, m_rest.size()});
        std::string_view field = m_rest.substr(0, length);
        m_rest.remove_prefix(std::min(m_rest.size(), length + (end == length ? 1 : 0)));
        return field;
    }
    std::string_view Rest() {
        std::string_view rest = m_rest;
        m_rest = {};
        return rest;
    }
    bool Empty() const { return m_rest.empty(); }

  private:
    std::string_view m_rest;
};

// Sizes of successive reads, from a seed byte: 1 byte at a time, a few bytes, or up to whole
// buffers, so that every parser meets its input cut at odd places.
class SplitPlan {
  public:
    explicit SplitPlan(uint8_t seed) : m_state(seed * 2654435761u + 1) {}
    // The size of the next read, 1..limit.
    size_t Next(size_t limit) {
        m_state = m_state * 1103515245u + 12345u;
        uint32_t r = m_state >> 16;
        size_t size = 0;
        switch (r % 4) {
            case 0:
                size = 1;
                break;
            case 1:
                size = 1 + r % 7;
                break;
            case 2:
                size = 1 + r % 300;
                break;
            default:
                size = limit;
                break;
        }
        return std::max<size_t>(1, std::min(size, limit));
    }

  private:
    uint32_t m_state;
};

// A case-blind prefix test over ASCII, independent of the code under test.
inline bool HasPrefixNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        auto a = static_cast<unsigned char>(text[i]);
        auto b = static_cast<unsigned char>(prefix[i]);
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<unsigned char>(a + 32);
        }
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<unsigned char>(b + 32);
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

// What has arrived at a socket's end so far, without waiting.
inline std::string Drain(int fd) {
    std::string got;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) {
            return got;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace pexom::fuzz
