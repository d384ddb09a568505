// SPDX-License-Identifier: MIT
#include "cache/cache_claims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace pexom {

namespace {

// One writer per URL: the host, port, path and query each make another URL, and so does the
// case of the path.
TEST(CacheClaimsTest, OneClaimPerUrl) {
    CacheClaims claims;
    const std::string url = "http://h.test:8001/poll?client=1";
    ASSERT_TRUE(claims.Claim(url));
    EXPECT_FALSE(claims.Claim(url));
    for (const char* other :
         {"http://h.test:8002/poll?client=1", "http://h.test:8001/poll?client=2",
          "http://h.test:8001/poll", "http://h.test/poll?client=1",
          "http://g.test:8001/poll?client=1", "http://h.test:8001/Poll?client=1"}) {
        EXPECT_FALSE(claims.IsClaimed(other)) << other;
        EXPECT_TRUE(claims.Claim(other)) << other;
    }
    EXPECT_EQ(claims.Size(), 7u);
}

TEST(CacheClaimsReleaseTest, ReleasesByUrlUnlessTheServerIsStopping) {
    CacheClaims claims;
    ASSERT_TRUE(claims.Claim("http://www/A"));
    claims.Release("http://www/A", false);
    EXPECT_TRUE(claims.IsClaimed("http://www/A"));
    claims.Release("http://www/a", true);
    claims.Release("http://www/other", true);
    claims.Release("", true);
    EXPECT_EQ(claims.Size(), 1u);
    claims.Release("http://www/A", true);
    EXPECT_FALSE(claims.IsClaimed("http://www/A"));
    EXPECT_TRUE(claims.Claim("http://www/A"));
}

// A client that found its name claimed is woken by the release, long before its time-out.
TEST(CacheClaimsReleaseTest, AWaiterWakesWhenTheHolderLetsGo) {
    CacheClaims claims;
    ASSERT_TRUE(claims.Claim("http://host/page.html"));
    ASSERT_TRUE(claims.Claim("http://host/other.html"));
    ASSERT_FALSE(claims.Claim("http://host/page.html"));
    auto waiter = std::async(std::launch::async, [&] {
        bool released = claims.WaitForRelease("http://host/page.html", std::chrono::minutes(1));
        return released && claims.Claim("http://host/page.html");
    });
    // Another URL's release leaves the waiter waiting for its own.
    claims.Release("http://host/other.html", true);
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    claims.Release("http://host/page.html", true);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

// A URL released before the wait begins, or never claimed, is free at once; one that stays
// claimed is waited for upTo and no longer.
TEST(CacheClaimsReleaseTest, WaitingEndsAtOnceForAFreeUrlAndAtItsTimeOtherwise) {
    CacheClaims claims;
    ASSERT_TRUE(claims.Claim("http://host/a"));
    claims.Release("http://host/a", true);
    EXPECT_TRUE(claims.WaitForRelease("http://host/a", std::chrono::minutes(1)));
    EXPECT_TRUE(claims.WaitForRelease("http://host/never", std::chrono::minutes(1)));
    ASSERT_TRUE(claims.Claim("http://host/b"));
    EXPECT_FALSE(claims.WaitForRelease("http://host/b", std::chrono::milliseconds(20)));
    EXPECT_TRUE(claims.IsClaimed("http://host/b"));
}

}  // namespace

}  // namespace pexom
