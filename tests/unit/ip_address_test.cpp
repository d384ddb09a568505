// SPDX-License-Identifier: MIT
#include "platform/ip_address.h"

#include <gtest/gtest.h>

namespace pexom {

namespace {

struct LiteralCase {
    const char* host;
    const char* address;  // null: a name to resolve
    const char* hostText;
    bool loopback;
};

TEST(HostLiteralAddressTest, ReadsTheAddressesAHostNamesByItself) {
    const LiteralCase cases[] = {
        {"10.1.2.3", "10.1.2.3", "10.1.2.3", false},
        {"127.1", "127.0.0.1", "127.0.0.1", true},  // inet_aton's shorter forms, as before
        {"[::1]", "::1", "[::1]", true},
        {"::1", "::1", "[::1]", true},
        {"[2001:DB8::A]", "2001:db8::a", "[2001:db8::a]", false},
        {"[::ffff:127.0.0.1]", "::ffff:127.0.0.1", "[::ffff:127.0.0.1]", true},
        {"[10.1.2.3]", nullptr, "", false},  // brackets are for IPv6 alone
        {"[::1", nullptr, "", false},
        {"[fe80::1%eth0]", nullptr, "", false},
        {"example.net", nullptr, "", false},
        {"", nullptr, "", false},
    };
    for (const auto& c : cases) {
        auto address = HostLiteralAddress(c.host);
        ASSERT_EQ(address.has_value(), c.address != nullptr) << c.host;
        if (address) {
            EXPECT_EQ(AddressText(*address), c.address) << c.host;
            EXPECT_EQ(HostText(*address), c.hostText) << c.host;
            EXPECT_EQ(address->IsLoopback(), c.loopback) << c.host;
        }
    }
}

TEST(IpAddressTest, AMappedAddressIsTheIpv4AddressItStandsFor) {
    auto mapped = ParseIpAddress("::ffff:10.1.2.3");
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(mapped->Unmapped(), ParseIpAddress("10.1.2.3"));
    EXPECT_EQ(ParseIpAddress("::10.1.2.3")->Unmapped().family, IpFamily::V6);
    EXPECT_FALSE(ParseIpAddress("::2")->IsLoopback());
    EXPECT_FALSE(ParseIpAddress("127.0.0.2")->IsLoopback());
}

}  // namespace

}  // namespace pexom
