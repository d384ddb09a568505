// SPDX-License-Identifier: MIT
#include "text/url_text.h"

#include <cctype>

#include "text/shift_jis.h"

namespace pexom {

namespace {

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

size_t HostRun(std::string_view s, size_t from) {
    size_t end = from;
    while (end < s.size() && IsHostChar(s[end])) {
        ++end;
    }
    return end - from;
}

bool IsLiteralChar(char c) {
    return HexDigitValue(c) >= 0 || c == ':' || c == '.';
}

// The length of the host at from: an IPv6 literal in brackets, or a run of host characters.
size_t HostLength(std::string_view s, size_t from) {
    if (from >= s.size() || s[from] != '[') {
        return HostRun(s, from);
    }
    size_t end = from + 1;
    while (end < s.size() && IsLiteralChar(s[end])) {
        ++end;
    }
    return end < s.size() && s[end] == ']' && end > from + 1 ? end + 1 - from : 0;
}

}  // namespace

bool IsBracketedLiteral(std::string_view host) {
    return host.size() > 2 && host.front() == '[' && HostLength(host, 0) == host.size();
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsHostChar(char c) {
    return IsAsciiAlnum(c) || c == '.' || c == '_' || c == '-';
}

size_t ParseAuthority(std::string_view s, size_t& start) {
    start = 0;
    if (s.starts_with('[')) {
        return HostLength(s, 0);
    }
    size_t n = (!s.empty() && IsAsciiAlnum(s[0])) ? HostRun(s, 0) : 0;
    if (n > 0 && n < s.size() && s[n] == ':') {
        size_t m = n + HostRun(s, n + 1);
        if (m + 1 < s.size() && s[m + 1] == '@') {
            start = m + 2;
            n = HostLength(s, start);
        }
    }
    return n;
}

std::optional<HostPort> ParseHostPort(std::string_view s) {
    auto colon = s.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    // The host's own colons are those of an IPv6 literal in brackets.
    std::string_view host = s.substr(0, colon);
    if (host.find(':') != std::string_view::npos && !IsBracketedLiteral(host)) {
        return std::nullopt;
    }
    std::string_view digits = s.substr(colon + 1);
    size_t length = 0;
    uint32_t value = 0;
    while (length < digits.size() && digits[length] >= '0' && digits[length] <= '9') {
        value = value * 10 + static_cast<uint32_t>(digits[length] - '0');
        if (value > 65535) {
            return std::nullopt;  // too large for a port: refused, never wrapped
        }
        ++length;
    }
    // The digits must be the number's own decimal form: no leading zeros, no missing number.
    if (length == 0 || (digits[0] == '0' && length > 1)) {
        return std::nullopt;
    }
    return HostPort{std::string(s.substr(0, colon)), static_cast<uint16_t>(value)};
}

int HexPairValue(std::string_view s) {
    if (s.size() < 2) {
        return 255;
    }
    int high = HexDigitValue(s[0]);
    int low = HexDigitValue(s[1]);
    if (high < 0 || low < 0) {
        return 255;
    }
    return high * 16 + low;
}

bool UrlDecodeInPlace(std::string& s) {
    bool valid = true;
    std::string out;
    out.reserve(s.size());
    int pendingLead = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '\0') {
            break;
        }
        if (c == '%') {
            int value = HexPairValue(std::string_view(s).substr(i + 1));
            if (value == 255) {
                valid = false;  // the '%' is dropped; the next characters are read as they are
                continue;
            }
            c = static_cast<unsigned char>(value);
            i += 2;
        }
        if (pendingLead >= 0) {
            if (IsTrailByte(c)) {
                out += static_cast<char>(pendingLead);
                out += static_cast<char>(c);
            } else {
                valid = false;
            }
            pendingLead = -1;
        } else if (IsLeadByte(c)) {
            pendingLead = c;
        } else if (c >= 32 && c < 128) {
            out += static_cast<char>(c);
        } else {
            valid = false;
        }
    }
    if (pendingLead >= 0) {
        valid = false;
    }
    s = std::move(out);
    return valid;
}

std::string LowerCaseMbcs(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (IsLeadByte(c)) {
            if (i + 1 < s.size()) {
                out += s[i];
                out += s[i + 1];
                ++i;
            }
            continue;
        }
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

std::string MaskPassword(std::string_view text) {
    constexpr std::string_view kScheme = "http://";
    auto scheme = text.find(kScheme);
    if (scheme == std::string_view::npos) {
        return std::string(text);
    }
    size_t authority = scheme + kScheme.size();
    size_t start = 0;
    ParseAuthority(text.substr(authority), start);
    if (start == 0) {
        return std::string(text);
    }
    // start lies just past "user:password@"; the colon ends the user name.
    size_t colon = text.find(':', authority);
    return std::string(text.substr(0, colon + 1)) + "***" +
           std::string(text.substr(authority + start - 1));
}

}  // namespace pexom
