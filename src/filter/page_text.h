// SPDX-License-Identifier: MIT
#pragma once

#include <string.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace pexom {

// Helpers of the scanners: case-sensitive searches over the scanned text and rewrites that
// overwrite bytes in place, so the length of a page never changes.

inline constexpr size_t kNotFound = std::string_view::npos;

inline std::string_view View(std::span<char> text) {
    return {text.data(), text.size()};
}

// The first place of pattern at or after from; kNotFound when there is none.
inline size_t FindIn(std::span<char> text, std::string_view pattern, size_t from = 0) {
    if (from > text.size()) {
        return kNotFound;
    }
    if (pattern.empty()) {
        return from;
    }
    // The C library's search skips ahead by the pattern, not byte by byte on its first letter.
    const void* found =
        ::memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
    return found == nullptr ? kNotFound
                            : static_cast<size_t>(static_cast<const char*>(found) - text.data());
}

// Overwrites the bytes at at with bytes; the caller has found at least that many there.
inline void Overwrite(std::span<char> text, size_t at, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), text.subspan(at, bytes.size()).begin());
}

// White space as the C library's isspace sees it in the "C" locale.
constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline size_t SkipWhiteSpace(std::span<char> text, size_t at) {
    while (at < text.size() && IsWhiteSpace(text[at])) {
        ++at;
    }
    return at;
}

}  // namespace pexom
