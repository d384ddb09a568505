// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ip_address.h"

namespace pexom {

enum class AccessMode { Localhost = 0, Network = 1, Open = 2 };

// An address range of one family: from the address as written up to it with every host bit set.
struct AccessNetwork {
    IpAddress low;
    IpAddress high;
    int prefix = 32;

    bool Contains(const IpAddress& address) const;
    bool operator==(const AccessNetwork&) const = default;
};

// Which peers may use the proxy. The machine itself (127.0.0.1, ::1) is always admitted.
struct AccessRule {
    AccessMode m_mode = AccessMode::Localhost;
    AccessNetwork m_network;  // Network only

    static AccessRule ForNetwork(const AccessNetwork& network) {
        return AccessRule{AccessMode::Network, network};
    }
    bool AdmitsAddress(const IpAddress& peerAddress) const;
    // Only this machine may connect: the port need not be reachable from anywhere else.
    bool AdmitsThisMachineOnly() const { return m_mode == AccessMode::Localhost; }
    bool operator==(const AccessRule& other) const {
        return m_mode == other.m_mode &&
               (m_mode != AccessMode::Network || m_network == other.m_network);
    }
};

// "a.b.c.d" or "a.b.c.d/prefix" (prefix 1..32), or an IPv6 address with an optional prefix
// 1..128 ("fd00::/8"); the prefix is read like "%d"; the IPv4 all-ones address is refused.
std::optional<AccessNetwork> ParseAccessNetwork(std::string_view text);

// "localhost", "open" (either case) or a network text; none when the text is none of them.
std::optional<AccessRule> ParseAccessRule(std::string_view text);

// The text written to the settings file and logged: "localhost", "a.b.c.d/n", "fd00::/n" or
// "open".
std::string FormatAccessRule(const AccessRule& rule);

}  // namespace pexom
