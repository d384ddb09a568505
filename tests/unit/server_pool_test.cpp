// SPDX-License-Identifier: MIT
#include "server/server_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "tcp_pair.h"

namespace pexom {

namespace {

const ServerRoute kDirect{false, "example.test", 80};

// A kept connection: the pool's end of a pair, with the far end (the server) held here.
struct Server {
    TcpPair pair;
    int fd = pair.near.Fd();
};

TEST(ServerPoolTest, AConnectionServesOnlyItsExactRouteAndOnlyOnce) {
    ServerPool pool;
    Server server;
    pool.Put(kDirect, std::move(server.pair.near), 0);
    for (const ServerRoute& other :
         {ServerRoute{true, "example.test", 80}, ServerRoute{false, "example.test", 8080},
          ServerRoute{false, "www.example.test", 80}}) {
        EXPECT_FALSE(pool.Take(other, 10).IsOpen()) << other.host << ":" << other.port;
    }
    Socket taken = pool.Take(kDirect, 10);
    EXPECT_EQ(taken.Fd(), server.fd);
    EXPECT_FALSE(pool.Take(kDirect, 10).IsOpen()) << "handed out twice";
}

// A server that closed its end, or sent bytes nobody asked for, is out of step: skipped for the
// next one kept, newest first; one idle too long is never handed out.
TEST(ServerPoolTest, OnlyAQuietOpenRecentConnectionIsHandedOut) {
    ServerPool pool;
    Server quiet, talking, closed;
    pool.Put(kDirect, std::move(quiet.pair.near), 0);
    pool.Put(kDirect, std::move(talking.pair.near), 0);
    pool.Put(kDirect, std::move(closed.pair.near), 0);
    ASSERT_TRUE(talking.pair.far.SendAll(std::string_view("HTTP/1.1 408 Timeout\r\n\r\n")));
    closed.pair.far.Close();
    Socket taken = pool.Take(kDirect, 10);
    EXPECT_EQ(taken.Fd(), quiet.fd);
    EXPECT_EQ(pool.Count(), 0u);

    Server old;
    pool.Put(kDirect, std::move(old.pair.near), 100);
    EXPECT_FALSE(pool.Take(kDirect, 100 + ServerPool::kIdleLimitMs).IsOpen());
}

TEST(ServerPoolTest, TheBoundsDropTheOldest) {
    constexpr size_t kPerRoute = ServerPool::kPerRoute;
    constexpr size_t kInAll = ServerPool::kInAll;
    ServerPool pool;
    std::vector<Server> servers(kInAll + 2);
    // A route's bound first: its oldest goes.
    for (size_t i = 0; i <= kPerRoute; ++i) {
        pool.Put(kDirect, std::move(servers[i].pair.near), 0);
    }
    EXPECT_EQ(pool.Count(), kPerRoute);
    // Then the pool's: the oldest of any route goes, here the route's next oldest.
    for (size_t i = kPerRoute + 1; i < servers.size(); ++i) {
        pool.Put(ServerRoute{false, "host" + std::to_string(i), 80},
                 std::move(servers[i].pair.near), 0);
    }
    EXPECT_EQ(pool.Count(), kInAll);
    std::vector<int> left;
    for (Socket taken = pool.Take(kDirect, 1); taken.IsOpen(); taken = pool.Take(kDirect, 1)) {
        left.push_back(taken.Fd());
    }
    ASSERT_EQ(left.size(), kPerRoute - 1);
    EXPECT_EQ(left.front(), servers[kPerRoute].fd) << "newest first";
    EXPECT_EQ(left.back(), servers[2].fd);
}

}  // namespace

}  // namespace pexom
