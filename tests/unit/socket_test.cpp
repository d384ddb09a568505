// SPDX-License-Identifier: MIT
#include "platform/socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tcp_pair.h"

namespace pexom {

namespace {

std::string Pattern(size_t size, char first) {
    std::string text(size, first);
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(first + static_cast<char>(i % 23));
    }
    return text;
}

TEST(SocketTest, GatheredPiecesArriveWholeAndInOrderThroughPartialSends) {
    TcpPair pair;
    int small = 4096;
    ::setsockopt(pair.near.Fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string a = Pattern(300000, 'a');
    std::string b = "|";
    std::string c = Pattern(700001, 'A');
    Collector collector(pair.far);
    // More pieces than one send takes, an empty one among them.
    std::span<const char> pieces[] = {a, {}, b, c, b, b, a, b, b, c, b};
    EXPECT_TRUE(pair.near.SendAllGathered(pieces));
    pair.near.Close();
    EXPECT_EQ(collector.Finish(), a + b + c + b + b + a + b + b + c + b);
}

TEST(SocketTest, TryReceiveTellsNothingWaitingFromDataAndTheEnd) {
    TcpPair pair;
    char room[16];
    EXPECT_EQ(pair.far.TryReceive(room), ReceiveResult::NothingWaiting());
    ASSERT_TRUE(pair.near.SendAll(std::string_view("hello")));
    pollfd readable{pair.far.Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    EXPECT_EQ(pair.far.TryReceive(room), ReceiveResult::Data(5));
    pair.near.Close();
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    EXPECT_EQ(pair.far.TryReceive(room), ReceiveResult::Closed());
}

TEST(SocketTest, SplicePipeMovesEveryByteAndSeesTheEnd) {
    TcpPair from;
    TcpPair to;
    SplicePipe pipe;
    ASSERT_TRUE(pipe.Open());
    // A blocking socket would wait in the splice: the relay asks only once bytes wait.
    ASSERT_FALSE(from.far.SetNonBlocking().Failed());
    EXPECT_EQ(pipe.TakeFrom(from.far), ReceiveResult::NothingWaiting());
    std::string body = Pattern(2000000, '0');
    Collector collector(to.far);
    std::thread sender([&] {
        from.near.SendAll(body);
        from.near.Close();
    });
    size_t moved = 0;
    for (;;) {
        pollfd readable{from.far.Fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 5000), 1);
        ReceiveResult got = pipe.TakeFrom(from.far);
        ASSERT_TRUE(pipe.IsUsable());
        if (got.kind == ReceiveResult::Kind::NothingWaiting) {
            continue;
        }
        ASSERT_NE(got.kind, ReceiveResult::Kind::Failed);
        if (got.kind == ReceiveResult::Kind::Closed) {
            break;
        }
        moved += got.count;
        ASSERT_TRUE(pipe.DrainTo(to.near));
        EXPECT_EQ(pipe.Held(), 0u);
    }
    sender.join();
    to.near.Close();
    EXPECT_EQ(moved, body.size());
    EXPECT_EQ(collector.Finish(), body);
}

}  // namespace

// Far more than the kernel's buffers of both ends can hold.
constexpr size_t kLargeSend = 64 << 20;

TEST(SocketSendAll, GivesUpOnAPeerThatStopsReadingAndShutsTheSocketDown) {
    TcpPair pair;
    std::string bytes = Pattern(kLargeSend, 'a');
    EXPECT_FALSE(pair.near.SendAll(bytes, false, 300));
    // The connection is over for both sides: later sends fail at once, and the peer, having
    // read what arrived, meets the end of the stream instead of waiting for the rest.
    EXPECT_FALSE(pair.near.SendAll(std::string_view("x"), false, 60'000));
    std::vector<char> room(1 << 16);
    size_t received = 0;
    ReceiveResult got;
    while ((got = pair.far.Receive(room)).HasData()) {
        received += got.count;
    }
    EXPECT_EQ(got, ReceiveResult::Closed());
    EXPECT_LT(received, kLargeSend);
}

TEST(SocketSendAll, GatheredSendsGiveUpOnAPeerThatStopsReading) {
    TcpPair pair;
    std::string bytes = Pattern(kLargeSend / 2, 'a');
    std::span<const char> pieces[] = {bytes, bytes};
    EXPECT_FALSE(pair.near.SendAllGathered(pieces, false, 300));
    EXPECT_FALSE(pair.near.SendAll(std::string_view("x"), false, 60'000));
}

// The limit is on a peer that takes nothing, not on a long send: a slow reader outlasts it.
TEST(SocketSendAll, AReaderThatKeepsTakingBytesGetsEveryByteInOrder) {
    constexpr int kStallLimitMs = 1000;
    TcpPair pair;
    // Small buffers that the kernel does not grow: the sender waits for every few reads, each
    // wait far shorter than the limit whatever the load, and the reader's pace alone sets how
    // long the whole send takes.
    int small = 16384;
    ::setsockopt(pair.near.Fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(pair.far.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string bytes = Pattern(8 << 20, 'a');
    std::string received;
    std::thread reader([&] {
        std::vector<char> room(4096);
        ReceiveResult got;
        while ((got = pair.far.Receive(room)).HasData()) {
            received.append(room.data(), got.count);
            // A slow reader: a little at a time, but never still for long.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pair.near.SendAll(bytes, false, kStallLimitMs));
    auto took = std::chrono::steady_clock::now() - start;
    pair.near.Close();
    reader.join();
    EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
    EXPECT_GT(took, std::chrono::milliseconds(kStallLimitMs)) << "the reader was not slow enough";
}

}  // namespace pexom
