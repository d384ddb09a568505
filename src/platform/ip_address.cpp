// SPDX-License-Identifier: MIT
#include "platform/ip_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace pexom {

namespace {

constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

}  // namespace

IpAddress IpAddress::V4(uint32_t networkOrder) {
    IpAddress address;
    std::memcpy(address.bytes.data(), &networkOrder, 4);
    return address;
}

IpAddress IpAddress::Loopback(IpFamily family) {
    IpAddress address;
    address.family = family;
    if (family == IpFamily::V4) {
        address.bytes[0] = 127;
        address.bytes[3] = 1;
    } else {
        address.bytes[15] = 1;
    }
    return address;
}

IpAddress IpAddress::Any(IpFamily family) {
    IpAddress address;
    address.family = family;
    return address;
}

bool IpAddress::IsLoopback() const {
    return Unmapped() == Loopback(Unmapped().family);
}

IpAddress IpAddress::Unmapped() const {
    if (family != IpFamily::V6 ||
        !std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin())) {
        return *this;
    }
    IpAddress v4;
    std::memcpy(v4.bytes.data(), bytes.data() + kMappedPrefix.size(), 4);
    return v4;
}

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
    if (text.size() > INET6_ADDRSTRLEN) {
        return std::nullopt;
    }
    std::string terminated(text);
    IpAddress address;
    if (::inet_pton(AF_INET, terminated.c_str(), address.bytes.data()) == 1) {
        return address;
    }
    address.family = IpFamily::V6;
    if (::inet_pton(AF_INET6, terminated.c_str(), address.bytes.data()) == 1) {
        return address;
    }
    return std::nullopt;
}

std::optional<IpAddress> HostLiteralAddress(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto inner = ParseIpAddress(host.substr(1, host.size() - 2));
        return inner && inner->family == IpFamily::V6 ? inner : std::nullopt;
    }
    if (host.find(':') != std::string_view::npos) {
        auto bare = ParseIpAddress(host);
        return bare && bare->family == IpFamily::V6 ? bare : std::nullopt;
    }
    std::string terminated(host);
    in_addr v4{};
    if (host.empty() || ::inet_aton(terminated.c_str(), &v4) == 0) {
        return std::nullopt;
    }
    return IpAddress::V4(v4.s_addr);
}

std::string AddressText(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(address.family == IpFamily::V4 ? AF_INET : AF_INET6, address.bytes.data(), text,
                sizeof text);
    return text;
}

std::string HostText(const IpAddress& address) {
    if (address.family == IpFamily::V4) {
        return AddressText(address);
    }
    // Appended piece by piece: GCC 12 sees a false overlap in "[" + std::string.
    std::string host(1, '[');
    host += AddressText(address);
    host += ']';
    return host;
}

}  // namespace pexom
