// SPDX-License-Identifier: MIT
#include "config/access_rule.h"

#include <cctype>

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

bool AccessNetwork::Contains(const IpAddress& address) const {
    if (address.family != low.family) {
        return false;
    }
    // Bytes in network order compare as the numbers they are.
    return low.bytes <= address.bytes && address.bytes <= high.bytes;
}

bool AccessRule::AdmitsAddress(const IpAddress& peerAddress) const {
    IpAddress peer = peerAddress.Unmapped();
    if (peer.IsLoopback()) {
        return true;
    }
    switch (m_mode) {
        case AccessMode::Open:
            return true;
        case AccessMode::Network:
            return m_network.Contains(peer);
        case AccessMode::Localhost:
            break;
    }
    return false;
}

std::optional<AccessNetwork> ParseAccessNetwork(std::string_view text) {
    auto slash = text.find('/');
    auto parsed = ParseIpAddress(text.substr(0, slash));
    if (!parsed || *parsed == IpAddress::V4(0xFFFFFFFFu)) {
        return std::nullopt;
    }
    int bits = static_cast<int>(parsed->Size() * 8);
    AccessNetwork network{*parsed, *parsed, bits};
    if (slash != std::string_view::npos) {
        auto prefix = ReadDecimal(text.substr(slash + 1));
        if (!prefix || *prefix < 1 || *prefix > bits) {
            return std::nullopt;
        }
        network.prefix = static_cast<int>(*prefix);
    }
    for (int bit = network.prefix; bit < bits; ++bit) {
        network.high.bytes[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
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
    return AccessRule::ForNetwork(*network);
}

std::string FormatAccessRule(const AccessRule& rule) {
    switch (rule.m_mode) {
        case AccessMode::Localhost:
            return "localhost";
        case AccessMode::Open:
            return "open";
        case AccessMode::Network:
            return AddressText(rule.m_network.low) + "/" + std::to_string(rule.m_network.prefix);
    }
    return "unknown";
}

}  // namespace pexom
