// SPDX-License-Identifier: MIT
#include "config/access_rule.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>

#include "platform/socket.h"
#include "text/ascii_case.h"

namespace pexom {

namespace {

// Reads a decimal integer the way "%d" does: leading blanks, an optional sign, digits, and
// anything after ignored. Values beyond int are reported as out of range, never wrapped.
std::optional<long> ReadDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    size_t digits = i;
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value < 1000000) {
            value = value * 10 + (text[i] - '0');
        }
        ++i;
    }
    if (i == digits) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

bool AccessRule::AdmitsAddress(uint32_t peerAddress) const {
    if (peerAddress == LoopbackAddress()) {
        return true;
    }
    switch (m_mode) {
        case AccessMode::Open:
            return true;
        case AccessMode::Network: {
            uint32_t address = ntohl(peerAddress);
            return m_low <= address && address <= m_high;
        }
        case AccessMode::Localhost:
            break;
    }
    return false;
}

std::optional<AccessNetwork> ParseAccessNetwork(std::string_view text) {
    auto slash = text.find('/');
    std::string address(text.substr(0, slash));
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 || parsed.s_addr == 0xFFFFFFFFu) {
        return std::nullopt;
    }
    AccessNetwork network;
    if (slash != std::string_view::npos) {
        auto prefix = ReadDecimal(text.substr(slash + 1));
        if (!prefix || *prefix < 1 || *prefix > 32) {
            return std::nullopt;
        }
        network.prefix = static_cast<int>(*prefix);
    }
    network.low = ntohl(parsed.s_addr);
    int hostBits = 32 - network.prefix;
    uint32_t hostMask = hostBits == 0 ? 0 : (0xFFFFFFFFu >> (32 - hostBits));
    network.high = network.low | hostMask;
    return network;
}

std::optional<AccessRule> ParseAccessRule(std::string_view text) {
    AccessRule rule;
    if (EqualsNoCase(text, "open")) {
        rule.m_mode = AccessMode::Open;
        return rule;
    }
    if (EqualsNoCase(text, "localhost")) {
        return rule;
    }
    auto network = ParseAccessNetwork(text);
    if (!network) {
        return std::nullopt;
    }
    rule.m_mode = AccessMode::Network;
    rule.m_low = network->low;
    rule.m_high = network->high;
    rule.m_prefix = network->prefix;
    return rule;
}

std::string FormatAccessRule(const AccessRule& rule) {
    switch (rule.m_mode) {
        case AccessMode::Localhost:
            return "localhost";
        case AccessMode::Open:
            return "open";
        case AccessMode::Network: {
            char text[64];
            std::snprintf(text, sizeof text, "%u.%u.%u.%u/%d", rule.m_low >> 24,
                          (rule.m_low >> 16) & 0xFF, (rule.m_low >> 8) & 0xFF, rule.m_low & 0xFF,
                          rule.m_prefix);
            return text;
        }
    }
    return "unknown";
}

}  // namespace pexom
