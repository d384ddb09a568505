// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pexom {

// The ports a server may use: the well-known ones below 80 and the top of the range are refused
// wherever a port is read (settings, request URLs, CONNECT targets).
inline constexpr uint32_t kMinServerPort = 80;
inline constexpr uint32_t kMaxServerPort = 65530;

constexpr bool IsServerPort(uint32_t port) {
    return port >= kMinServerPort && port <= kMaxServerPort;
}

// A digit, more digits, then the end, a tab, a blank or '/'.
bool IsPortText(std::string_view text);

// The decimal digits at the start of text; reading stops once the value is above limit, so a
// longer number reads as limit + 1 and never wraps. None without a leading digit.
std::optional<uint32_t> LeadingDecimal(std::string_view text, uint32_t limit);

// The text without the CR and LF characters at its end.
constexpr std::string_view WithoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace pexom
