// SPDX-License-Identifier: MIT
#include "platform/socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pexom {

namespace {

// Both ends of one loopback TCP connection.
struct SocketPair {
    Socket sender;
    Socket receiver;
};

SocketPair ConnectedPair() {
    Socket listener;
    EXPECT_FALSE(Socket::CreateTcp4(listener).Failed());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener.Fd(), 1), 0);
    EXPECT_EQ(::getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    SocketPair pair;
    EXPECT_FALSE(Socket::CreateTcp4(pair.sender).Failed());
    EXPECT_EQ(::connect(pair.sender.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address),
              0);
    uint32_t peer = 0;
    EXPECT_FALSE(listener.Accept(pair.receiver, peer).Failed());
    return pair;
}

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
    }
    return bytes;
}

}  // namespace

// Far more than the kernel's buffers of both ends can hold.
constexpr size_t kLargeSend = 64 << 20;

TEST(SocketSendAll, GivesUpOnAPeerThatStopsReadingAndShutsTheSocketDown) {
    SocketPair pair = ConnectedPair();
    std::string bytes = Pattern(kLargeSend);
    EXPECT_FALSE(pair.sender.SendAll(bytes, false, 300));
    // The connection is over for both sides: later sends fail at once, and the peer, having
    // read what arrived, meets the end of the stream instead of waiting for the rest.
    EXPECT_FALSE(pair.sender.SendAll(std::string_view("x"), false, 60'000));
    std::vector<char> room(1 << 16);
    size_t received = 0;
    long got;
    while ((got = pair.receiver.Receive(room)) > 0) {
        received += static_cast<size_t>(got);
    }
    EXPECT_EQ(got, 0);
    EXPECT_LT(received, kLargeSend);
}

TEST(SocketSendAll, AReaderThatKeepsTakingBytesGetsEveryByteInOrder) {
    SocketPair pair = ConnectedPair();
    std::string bytes = Pattern(8 << 20);
    std::string received;
    std::thread reader([&] {
        std::vector<char> room(4096);
        long got;
        while ((got = pair.receiver.Receive(room)) > 0) {
            received.append(room.data(), static_cast<size_t>(got));
            // A slow reader: a little at a time, but never still for long.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    EXPECT_TRUE(pair.sender.SendAll(bytes, false, 5'000));
    pair.sender.Close();
    reader.join();
    EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
}

}  // namespace pexom
