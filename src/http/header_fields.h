// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pexom {

// A character of a field name or a connection option (RFC 9110 section 5.6.2).
constexpr bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Whether the text before a header line's colon (the whole line without one) is a field name:
// token characters, at least one.
bool HasTokenName(std::string_view line);

// The value of a Content-Length field: decimal digits, blanks and tabs around them allowed;
// none for anything else (a sign, a list, hexadecimal, nothing) or past 63 bits.
std::optional<int64_t> ContentLengthValue(std::string_view value);

// Takes the blanks and tabs between a header line's field name and its colon out, as a proxy
// does before it sends a response's line on (RFC 9112 section 5.1).
void RemoveBlanksBeforeColon(std::string& line);

// Whether the last coding of a Transfer-Encoding value is chunked: the body is then chunked,
// whatever codings come before it (RFC 9112 section 6.3); empty list elements count for nothing.
bool IsChunkedLast(std::string_view value);

// Whether a Cache-Control value (its line end allowed) names the directive, with an argument
// or without ("private" and private="Set-Cookie" alike), in any case of letters.
bool NamesDirective(std::string_view value, std::string_view directive);

// Adds the options of a Connection field's value to options.
void AddConnectionOptions(std::string_view value, std::vector<std::string>& options);

// Whether a header line is a hop-by-hop field (RFC 9110 section 7.6.1), which ends at the
// proxy: Connection, the fields its options name, Keep-Alive, TE, Upgrade, HTTP2-Settings and
// Proxy-Connection.
bool IsHopByHopLine(std::string_view line, const std::vector<std::string>& connectionOptions);

}  // namespace pexom
