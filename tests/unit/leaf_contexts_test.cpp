// SPDX-License-Identifier: MIT
#include "server/leaf_contexts.h"

#include <gtest/gtest.h>

#include <ctime>

namespace pexom {

namespace {

std::shared_ptr<const LocalCa> TestCa() {
    auto ca = std::make_shared<LocalCa>();
    ca->m_key = PrivateKey::MakeP256();
    ca->m_certificate = MakeCaCertificate(ca->m_key, "test CA");
    return ca;
}

TEST(LeafContexts, KeepsOneReadyContextPerHostAndDropsTheLeastRecentlyUsed) {
    LeafContexts leaves(TestCa(), 2);
    int64_t now = std::time(nullptr);
    TlsContext a = leaves.ForHost("a.example", now);
    TlsContext b = leaves.ForHost("b.example", now);
    ASSERT_TRUE(a.IsSet());
    ASSERT_TRUE(b.IsSet());
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(leaves.ForHost("a.example", now).Get(), a.Get());  // a is now the most recent
    TlsContext c = leaves.ForHost("c.example", now);
    EXPECT_EQ(leaves.Size(), 2u);
    EXPECT_EQ(leaves.ForHost("a.example", now).Get(), a.Get());
    EXPECT_EQ(leaves.ForHost("c.example", now).Get(), c.Get());
    EXPECT_NE(leaves.ForHost("b.example", now).Get(), b.Get());  // b went, and is made anew
}

TEST(LeafContexts, RenewsALeafADayBeforeItExpires) {
    LeafContexts leaves(TestCa());
    int64_t now = std::time(nullptr);
    TlsContext first = leaves.ForHost("a.example", now);
    EXPECT_EQ(leaves.ForHost("a.example", now + 28 * kSecondsPerDay).Get(), first.Get());
    TlsContext renewed = leaves.ForHost("a.example", now + 29 * kSecondsPerDay + 60);
    ASSERT_TRUE(renewed.IsSet());
    EXPECT_NE(renewed.Get(), first.Get());
    EXPECT_EQ(leaves.Size(), 1u);
}

TEST(LeafContexts, NoLeafForANameACertificateCannotCarry) {
    LeafContexts leaves(TestCa());
    int64_t now = std::time(nullptr);
    for (const char* host : {"127.0.0.1", "*.example", "a,DNS:b.example", ""}) {
        EXPECT_FALSE(leaves.ForHost(host, now).IsSet()) << host;
    }
    EXPECT_EQ(leaves.Size(), 0u);
    EXPECT_FALSE(LeafContexts(nullptr).ForHost("a.example", now).IsSet());
}

}  // namespace

}  // namespace pexom
