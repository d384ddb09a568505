// SPDX-License-Identifier: MIT
#include "server/client_sockets.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <string_view>

#include "tcp_pair.h"

namespace pexom {

namespace {

TEST(ClientSocketsTest, GatheredBytesWaitForTheEndOfTheirPieceAndForTheClose) {
    TcpPair pair;
    ClientSockets sockets(std::move(pair.near));
    char room[64];
    ASSERT_TRUE(sockets.SendToClient(std::string_view("HTTP/1.1 200 OK\r\n"), true));
    ASSERT_TRUE(sockets.SendToClient(std::string_view("\r\n"), true));
    pollfd readable{pair.far.Fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&readable, 1, 50), 0);  // nothing has left yet
    ASSERT_TRUE(sockets.SendToClient(std::string_view("body")));
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    EXPECT_EQ(pair.far.TryReceive(room), ReceiveResult::Data(23));
    EXPECT_EQ(std::string_view(room, 23), "HTTP/1.1 200 OK\r\n\r\nbody");

    // Bytes gathered when the connection ends still reach the client.
    ASSERT_TRUE(sockets.SendToClient(std::string_view("partial head\r\n"), true));
    Collector collector(pair.far);
    sockets.CloseClient();
    EXPECT_EQ(collector.Finish(), "partial head\r\n");
}

}  // namespace

}  // namespace pexom
