// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pexom {

enum class IpFamily { V4, V6 };

// An IPv4 or IPv6 address, its bytes in network order; an IPv4 address fills the first four.
struct IpAddress {
    IpFamily family = IpFamily::V4;
    std::array<uint8_t, 16> bytes{};

    // From an IPv4 address in network byte order.
    static IpAddress V4(uint32_t networkOrder);
    // 127.0.0.1 or ::1.
    static IpAddress Loopback(IpFamily family);
    // 0.0.0.0 or ::, every address of the family.
    static IpAddress Any(IpFamily family);

    // 4 or 16.
    size_t Size() const { return family == IpFamily::V4 ? 4 : 16; }
    // The machine itself: 127.0.0.1 or ::1 (also as ::ffff:127.0.0.1), nothing else.
    bool IsLoopback() const;
    // An IPv4 address written in IPv6 form (::ffff:a.b.c.d) as the IPv4 address it is; any
    // other address as it is.
    IpAddress Unmapped() const;
    bool operator==(const IpAddress&) const = default;
};

// A dotted quad ("10.1.2.3", no shorter forms) or an IPv6 text ("2001:db8::1", without
// brackets); none for any other text.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// The address a host names by itself: an IPv6 literal, in brackets ("[::1]") or bare, or an
// IPv4 address as inet_aton reads it ("10.1" too); none for a name to resolve.
std::optional<IpAddress> HostLiteralAddress(std::string_view host);

// "10.1.2.3" or "2001:db8::1", as the system writes them.
std::string AddressText(const IpAddress& address);

// AddressText, an IPv6 address in brackets ("[::1]"), as a host is written before ":port".
std::string HostText(const IpAddress& address);

}  // namespace pexom
