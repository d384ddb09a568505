// SPDX-License-Identifier: MIT
#include "config/access_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace pexom {

namespace {

IpAddress Address(const char* text) {
    auto address = ParseIpAddress(text);
    EXPECT_TRUE(address.has_value()) << text;
    return address.value_or(IpAddress{});
}

struct NetworkCase {
    const char* text;
    bool valid;
    const char* low;
    const char* high;
    int prefix;
};

TEST(ParseAccessNetworkTest, KeepsTheAddressAsWrittenAndSetsTheHostBits) {
    const NetworkCase cases[] = {
        {"192.168.1.0/24", true, "192.168.1.0", "192.168.1.255", 24},
        {"192.168.1.77/24", true, "192.168.1.77", "192.168.1.255", 24},
        {"10.1.2.3", true, "10.1.2.3", "10.1.2.3", 32},
        {"10.1.2.3/32", true, "10.1.2.3", "10.1.2.3", 32},
        {"10.0.0.0/8", true, "10.0.0.0", "10.255.255.255", 8},
        {"0.0.0.0/1", true, "0.0.0.0", "127.255.255.255", 1},
        {"128.0.0.0/1", true, "128.0.0.0", "255.255.255.255", 1},
        {"172.16.5.4/12", true, "172.16.5.4", "172.31.255.255", 12},
        {"192.168.1.5/25", true, "192.168.1.5", "192.168.1.127", 25},
        {"192.168.1.5/31", true, "192.168.1.5", "192.168.1.5", 31},
        {"192.168.1.4/31", true, "192.168.1.4", "192.168.1.5", 31},
        {"10.0.0.0/17", true, "10.0.0.0", "10.0.127.255", 17},
        // The prefix is read like "%d": leading blanks, a sign, trailing text ignored.
        {"10.0.0.0/ 8", true, "10.0.0.0", "10.255.255.255", 8},
        {"10.0.0.0/+8", true, "10.0.0.0", "10.255.255.255", 8},
        {"10.0.0.0/08", true, "10.0.0.0", "10.255.255.255", 8},
        {"10.0.0.0/8abc", true, "10.0.0.0", "10.255.255.255", 8},
        {"10.0.0.0/0", false, "", "", 0},
        {"10.0.0.0/33", false, "", "", 0},
        {"10.0.0.0/-8", false, "", "", 0},
        {"10.0.0.0/4294967304", false, "", "", 0},  // 8 if wrapped to 32 bits
        {"10.0.0.0/x", false, "", "", 0},
        {"10.0.0.0/", false, "", "", 0},
        {"10.0.0.0/ ", false, "", "", 0},
        {"fd00::/8", true, "fd00::", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 8},
        {"2001:db8::/32", true, "2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", 32},
        {"2001:db8::5/127", true, "2001:db8::5", "2001:db8::5", 127},
        {"2001:db8::4/126", true, "2001:db8::4", "2001:db8::7", 126},
        {"2001:db8::1", true, "2001:db8::1", "2001:db8::1", 128},
        {"fe80::1/10", true, "fe80::1", "febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 10},
        {"::/1", true, "::", "7fff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 1},
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 128},
        {"fd00::/129", false, "", "", 0},
        {"fd00::/0", false, "", "", 0},
        {"fd00:::/8", false, "", "", 0},
        {"[fd00::]/8", false, "", "", 0},
        {"fd00::%eth0/8", false, "", "", 0},
        {"fd00:/8", false, "", "", 0},
        {"255.255.255.255", false, "", "", 0},
        {"255.255.255.255/8", false, "", "", 0},
        {"256.1.1.1/8", false, "", "", 0},
        {"1.2.3.4.5", false, "", "", 0},
        {"/24", false, "", "", 0},
        {"any", false, "", "", 0},
        {"", false, "", "", 0},
    };
    for (const auto& c : cases) {
        auto network = ParseAccessNetwork(c.text);
        ASSERT_EQ(network.has_value(), c.valid) << c.text;
        if (network) {
            EXPECT_EQ(AddressText(network->low), AddressText(Address(c.low))) << c.text;
            EXPECT_EQ(AddressText(network->high), AddressText(Address(c.high))) << c.text;
            EXPECT_EQ(network->prefix, c.prefix) << c.text;
        }
    }
}

struct RuleTextCase {
    const char* text;
    bool valid;
    AccessMode mode;
    const char* written;
};

TEST(AccessRuleTextTest, ParsesKeyValuesAndWritesThemBack) {
    const RuleTextCase cases[] = {
        {"localhost", true, AccessMode::Localhost, "localhost"},
        {"LocalHost", true, AccessMode::Localhost, "localhost"},
        {"open", true, AccessMode::Open, "open"},
        {"OPEN", true, AccessMode::Open, "open"},
        {"192.168.1.0/24", true, AccessMode::Network, "192.168.1.0/24"},
        {"192.168.1.77/24", true, AccessMode::Network, "192.168.1.77/24"},
        {"200.100.50.25/32", true, AccessMode::Network, "200.100.50.25/32"},
        {"10.1.2.3", true, AccessMode::Network, "10.1.2.3/32"},
        {"fd00::/8", true, AccessMode::Network, "fd00::/8"},
        {"2001:DB8:0:0::/32", true, AccessMode::Network, "2001:db8::/32"},
        {"::1", true, AccessMode::Network, "::1/128"},
        {"any", false, AccessMode::Localhost, ""},
        {"localhost2", false, AccessMode::Localhost, ""},
        {"opened", false, AccessMode::Localhost, ""},
        {"", false, AccessMode::Localhost, ""},
        {"10.0.0.0/0", false, AccessMode::Localhost, ""},
    };
    for (const auto& c : cases) {
        auto rule = ParseAccessRule(c.text);
        ASSERT_EQ(rule.has_value(), c.valid) << c.text;
        if (rule) {
            EXPECT_EQ(rule->m_mode, c.mode) << c.text;
            EXPECT_EQ(FormatAccessRule(*rule), c.written) << c.text;
        }
    }
}

TEST(AccessRuleTextTest, UnknownModeIsWrittenAsUnknown) {
    AccessRule rule;
    rule.m_mode = static_cast<AccessMode>(7);
    EXPECT_EQ(FormatAccessRule(rule), "unknown");
}

struct AdmitCase {
    const char* rule;
    const char* peer;
    bool admitted;
};

TEST(AccessRuleAdmitTest, AdmitsLoopbackAndPeersInsideTheRule) {
    const AdmitCase cases[] = {
        {"localhost", "127.0.0.1", true},
        {"localhost", "127.0.0.2", false},  // only the one loopback address
        {"localhost", "192.168.1.10", false},
        {"open", "8.8.8.8", true},
        {"open", "127.0.0.1", true},
        {"192.168.1.0/24", "192.168.1.0", true},
        {"192.168.1.0/24", "192.168.1.255", true},
        {"192.168.1.0/24", "192.168.0.255", false},
        {"192.168.1.0/24", "192.168.2.0", false},
        {"192.168.1.0/24", "127.0.0.1", true},
        {"192.168.1.0/24", "127.0.0.2", false},
        {"192.168.1.77/24", "192.168.1.76", false},
        {"192.168.1.77/24", "192.168.1.77", true},
        {"192.168.1.77/24", "192.168.1.255", true},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.1.2.2", false},
        {"10.1.2.3", "10.1.2.4", false},
        {"10.0.0.0/8", "10.0.0.0", true},
        {"10.0.0.0/8", "10.255.255.255", true},
        {"10.0.0.0/8", "9.255.255.255", false},
        {"10.0.0.0/8", "11.0.0.0", false},
        {"0.0.0.0/1", "0.0.0.0", true},
        {"0.0.0.0/1", "127.255.255.255", true},
        {"0.0.0.0/1", "128.0.0.0", false},
        // The upper half of the address space, where the top bit is set.
        {"128.0.0.0/1", "255.255.255.255", true},
        {"128.0.0.0/1", "200.1.2.3", true},
        {"128.0.0.0/1", "127.255.255.255", false},
        {"128.0.0.0/1", "127.0.0.1", true},
        // ::1 is the machine itself under every rule; the families never mix.
        {"localhost", "::1", true},
        {"localhost", "::2", false},
        {"localhost", "::ffff:127.0.0.1", true},
        {"10.0.0.0/8", "::1", true},
        {"open", "2001:db8::1", true},
        {"fd00::/8", "fd12:3456::1", true},
        {"fd00::/8", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {"fd00::/8", "fc00::1", false},
        {"fd00::/8", "fe00::", false},
        {"fd00::/8", "127.0.0.1", true},
        {"fd00::/8", "10.0.0.1", false},
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"2001:db8::9/125", "2001:db8::8", false},
        {"2001:db8::9/125", "2001:db8::f", true},
        {"0.0.0.0/1", "::1", true},
        {"0.0.0.0/1", "::2", false},
        // An IPv4 peer in IPv6 form is the IPv4 peer it is.
        {"10.0.0.0/8", "::ffff:10.1.2.3", true},
        {"::/1", "10.1.2.3", false},
    };
    for (const auto& c : cases) {
        auto rule = ParseAccessRule(c.rule);
        ASSERT_TRUE(rule.has_value()) << c.rule;
        EXPECT_EQ(rule->AdmitsAddress(Address(c.peer)), c.admitted) << c.rule << " " << c.peer;
    }
}

TEST(AccessRuleAdmitTest, DefaultRuleAdmitsOnlyLoopback) {
    AccessRule rule;
    EXPECT_TRUE(rule.AdmitsAddress(IpAddress::Loopback(IpFamily::V4)));
    EXPECT_TRUE(rule.AdmitsAddress(IpAddress::Loopback(IpFamily::V6)));
    EXPECT_FALSE(rule.AdmitsAddress(Address("127.0.0.2")));
    EXPECT_FALSE(rule.AdmitsAddress(IpAddress::Any(IpFamily::V4)));
    EXPECT_FALSE(rule.AdmitsAddress(IpAddress::Any(IpFamily::V6)));
}

}  // namespace

}  // namespace pexom
