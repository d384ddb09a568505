// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pexom {

// One of the 65 characters a host name is made of: letters, digits, '.', '_' and '-'.
bool IsHostChar(char c);

// Recognises the host name at the start of an authority, or an IPv6 literal in brackets as it is
// written ("[2001:db8::1]", brackets included; its digits are checked by whoever connects).
// Returns its length (0: no host name) and sets start to its offset: past "user:password@" when
// the text begins with user information, 0 otherwise. User information is recognised only with
// a colon.
size_t ParseAuthority(std::string_view s, size_t& start);

struct HostPort {
    std::string host;
    uint16_t port = 0;
};

// Whether the host is written as an IPv6 literal: '[', hexadecimal digits, ':' and '.', ']'.
bool IsBracketedLiteral(std::string_view host);

// Splits a "host:port" entry of the random-proxy list. The colon must be the only one outside an
// IPv6 literal in brackets ("[::1]:3128") and not the first character; the port must be written
// without leading zeros and fit 16 bits.
std::optional<HostPort> ParseHostPort(std::string_view s);

// The value of one hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);

// The value of the two hexadecimal digits at the start of s (either case); 255 when they are
// missing or not hexadecimal, so "FF" counts as invalid too.
int HexPairValue(std::string_view s);

// Decodes %XX escapes of s in place and checks the result: false when an escape is invalid,
// a Shift JIS pair is broken, or a byte is a control character or outside ASCII and not part of
// a pair. Invalid pieces are dropped; the rest is kept.
bool UrlDecodeInPlace(std::string& s);

// The text with the password of the first "http://" URL's user information masked
// ("http://user:***@host/..."), so that logs never show it; otherwise the text unchanged.
std::string MaskPassword(std::string_view text);

// Lower-cases the single-byte characters of s; Shift JIS pairs are copied unchanged and a lead
// byte at the very end is dropped.
std::string LowerCaseMbcs(std::string_view s);

}  // namespace pexom
