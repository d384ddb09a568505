// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pexom {

enum class AccessMode { Localhost = 0, Network = 1, Open = 2 };

// Which peers may use the proxy. 127.0.0.1 is always admitted.
struct AccessRule {
    AccessMode m_mode = AccessMode::Localhost;
    uint32_t m_low = 0;   // Network: the address as written, host byte order
    uint32_t m_high = 0;  // Network: m_low with every host bit set
    int m_prefix = 32;    // Network: the prefix length as written

    // peerAddress in network byte order.
    bool AdmitsAddress(uint32_t peerAddress) const;
    // Only this machine may connect: the port need not be reachable from anywhere else.
    bool AdmitsThisMachineOnly() const { return m_mode == AccessMode::Localhost; }
};

struct AccessNetwork {
    uint32_t low = 0;
    uint32_t high = 0;
    int prefix = 32;
};

// "a.b.c.d" or "a.b.c.d/prefix" (prefix 1..32, read like "%d"); the all-ones address is refused.
std::optional<AccessNetwork> ParseAccessNetwork(std::string_view text);

// "localhost", "open" (either case) or a network text; none when the text is none of them.
std::optional<AccessRule> ParseAccessRule(std::string_view text);

// The text written to the settings file and logged: "localhost", "a.b.c.d/n" or "open".
std::string FormatAccessRule(const AccessRule& rule);

}  // namespace pexom
