// SPDX-License-Identifier: MIT
// The client threads of the real binary: kept with their parts for the next connection, which
// starts afresh on them, and never more of them than slots.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "origin_server.h"
#include "server/server_state.h"

namespace pexom {

namespace {

int ThreadCount(pid_t pid) {
    std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return -1;
    }
    int count = 0;
    while (dirent* entry = ::readdir(listing)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(listing);
    return count;
}

TEST(ClientThreads, ANextConnectionOnAKeptThreadKeepsNothingOfTheLastOne) {
    const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst";
    const std::string second = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond";
    ScriptedOrigin origin({{ReadHead(), Send(first), ReadHead(), Send(second)}});
    TestSettings settings;
    PexomProcess pexom(settings.Options());
    ASSERT_TRUE(pexom.WaitForLine("pexom is active."));
    int threads = ThreadCount(pexom.Pid());

    {
        // A kept server connection, and the start of a next head held when the client goes.
        RawClient client(settings.port);
        ASSERT_TRUE(client.Send("GET " + origin.Url("/first") + " HTTP/1.1\r\n\r\nGET " +
                                origin.Url("/left") + " HTTP/1.1\r\nX-Left: 1\r\n"));
        EXPECT_EQ(client.ReadUntil("first"), first);
        EXPECT_TRUE(ReportShows(pexom, "00: http://127.0.0.1 (keep-alive)"));
        EXPECT_EQ(ThreadCount(pexom.Pid()), threads + 1);
    }
    ASSERT_TRUE(ReportShows(pexom, "No active connections."));

    RawClient client(settings.port);
    ASSERT_TRUE(ReportShows(pexom, "Active connections: 1"));
    // No kept server to report before a request of its own.
    EXPECT_FALSE(pexom.WaitForLine("01: http://", 300ms));
    ASSERT_TRUE(client.Send("GET " + origin.Url("/second") + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client.ReadUntil("second"), second);
    // The server connection is the pool's, not the thread's: the next client connection is
    // sent on it, with nothing of the last one's held head.
    EXPECT_EQ(origin.ConnectionCount(), 1u);
    EXPECT_TRUE(origin.WaitForReceived(0, "GET /second HTTP/1.1\r\n"));
    EXPECT_EQ(origin.Received(0).find("X-Left"), std::string::npos);
    EXPECT_TRUE(pexom.WaitForLine("01: < remote content received successfully >"));
    // The first connection's thread served it: no other was started.
    EXPECT_EQ(ThreadCount(pexom.Pid()), threads + 1);
    EXPECT_EQ(pexom.Stop(), 0);
}

TEST(ClientThreads, ShortConnectionsBesideAFullTableNeverMakeMoreThreadsThanSlots) {
    TestSettings settings;
    PexomProcess pexom(settings.Options());
    ASSERT_TRUE(pexom.WaitForLine("pexom is active."));
    pid_t pid = pexom.Pid();
    int threads = ThreadCount(pid);
    // Every slot but one is taken by a connection that stays; a few at a time, as a burst of
    // SYNs beyond the backlog would cost seconds.
    std::vector<std::unique_ptr<RawClient>> held;
    while (held.size() < kClientSlots - 1) {
        for (int i = 0; i < 7 && held.size() < kClientSlots - 1; ++i) {
            held.push_back(std::make_unique<RawClient>(settings.port));
        }
        ASSERT_TRUE(ReportShows(pexom, "Active connections: " + std::to_string(held.size())));
    }

    // Through the last slot, connection after connection: each is answered at once and closed
    // by the proxy, and the client connects again the moment it sees the close, while the
    // thread of the last one may still be on its way out.
    std::atomic<bool> done{false};
    int most = 0;
    std::thread sampler([&] {
        while (!done) {
            most = std::max(most, ThreadCount(pid));
            std::this_thread::sleep_for(1ms);
        }
    });
    int answered = 0;
    for (int n = 0; n < 1000; ++n) {
        RawClient client(settings.port);
        client.Send("GET http://-/ HTTP/1.0\r\n\r\n");
        answered += client.ReadAll().starts_with("HTTP/1.0 ") ? 1 : 0;
    }
    done = true;
    sampler.join();

    // The slot was free again before each client saw its close.
    EXPECT_EQ(answered, 1000);
    EXPECT_LE(most, threads + kClientSlots);
    EXPECT_LE(ThreadCount(pid), threads + kClientSlots);
    held.clear();
    // Every thread that waits for a connection has left the count of active ones.
    EXPECT_TRUE(ReportShows(pexom, "No active connections."));
    EXPECT_EQ(pexom.Stop(), 0);
}

}  // namespace

}  // namespace pexom
