// SPDX-License-Identifier: MIT
#include "cache/cache_claims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace pexom {

namespace {

struct ClaimCase {
    const char* name;
    std::string first;
    std::string second;
    bool shared;  // the second name finds the first one's claim
};

class CacheClaimsTest : public ::testing::TestWithParam<ClaimCase> {
  protected:
    CacheClaims m_claims;
};

TEST_P(CacheClaimsTest, OneClaimPerLowerCasedName) {
    const ClaimCase& c = GetParam();
    ASSERT_TRUE(m_claims.Claim(c.first));
    EXPECT_EQ(m_claims.Claim(c.second), !c.shared);
    EXPECT_EQ(m_claims.IsClaimed(c.second), true);
    EXPECT_EQ(m_claims.Size(), c.shared ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CacheClaimsTest,
    ::testing::Values(ClaimCase{"Same", "/c/www/a", "/c/www/a", true},
                      ClaimCase{"CaseOnly", "/c/Www/A.HTML", "/c/www/a.html", true},
                      ClaimCase{"Different", "/c/www/a", "/c/www/b", false},
                      // 'A' after a lead byte is a trail byte, not a letter to lower.
                      ClaimCase{"ShiftJisTrailKept",
                                "/c/www/\x82"
                                "A",
                                "/c/www/\x82"
                                "a",
                                false}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(CacheClaimsReleaseTest, ReleasesByNameUnlessTheServerIsStopping) {
    CacheClaims claims;
    ASSERT_TRUE(claims.Claim("/c/www/A"));
    claims.Release("/c/www/a", false);
    EXPECT_TRUE(claims.IsClaimed("/c/www/A"));
    claims.Release("/c/www/other", true);
    claims.Release("", true);
    EXPECT_EQ(claims.Size(), 1u);
    claims.Release("/c/www/a", true);
    EXPECT_FALSE(claims.IsClaimed("/c/www/A"));
    EXPECT_TRUE(claims.Claim("/c/www/A"));
}

// A client that found its name claimed is woken by the release, long before its time-out.
TEST(CacheClaimsReleaseTest, AWaiterWakesWhenTheHolderLetsGo) {
    CacheClaims claims;
    ASSERT_TRUE(claims.Claim("/cache/host/page.html"));
    uint64_t seen = claims.Releases();
    ASSERT_FALSE(claims.Claim("/cache/host/page.html"));
    auto waiter = std::async(std::launch::async, [&] {
        claims.WaitForRelease(seen, std::chrono::minutes(1));
        return claims.Claim("/cache/host/page.html");
    });
    claims.Release("/cache/host/page.html", true);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

}  // namespace

}  // namespace pexom
