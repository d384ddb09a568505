// SPDX-License-Identifier: MIT
// The listener of the real binary: access control, the 128 slots and their round robin.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdio>

#include "harness.h"

namespace pexom {

namespace {

struct AccessCase {
    const char* name;
    const char* rule;
    bool admitsSecondLoopback;  // a peer at 127.0.0.2
};

void PrintTo(const AccessCase& c, std::ostream* out) {
    *out << c.name << ": " << c.rule;
}

class AccessControl : public testing::TestWithParam<AccessCase> {};

TEST_P(AccessControl, AdmitsOrRefusesAPeerAndGoesOnServing) {
    TestSettings settings(std::string("access_control=") + GetParam().rule + "\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());

    Socket peer = ConnectTo(settings.port, "127.0.0.2");
    ASSERT_TRUE(peer.IsOpen());
    if (GetParam().admitsSecondLoopback) {
        EXPECT_TRUE(ReportShows(pexom, "Active connections: 1"));
        EXPECT_FALSE(pexom.WaitForLine("Unauthorized access", 100ms));
    } else {
        EXPECT_TRUE(ClosedWithoutBytes(peer));
        EXPECT_TRUE(pexom.WaitForLine("Unauthorized access from: 127.0.0.2"));
        // 127.0.0.1 is always admitted, and the listener is still there for it.
        Socket local = ConnectTo(settings.port);
        EXPECT_TRUE(ReportShows(pexom, "Active connections: 1"));
    }
    EXPECT_EQ(pexom.Stop(), 0);
    EXPECT_FALSE(HasSanitizerReport(pexom.Stderr()));
}

INSTANTIATE_TEST_SUITE_P(Rules, AccessControl,
                         testing::Values(AccessCase{"Localhost", "localhost", false},
                                         AccessCase{"LoopbackNetwork", "127.0.0.0/8", true},
                                         AccessCase{"SecondLoopbackOnly", "127.0.0.2/32", true},
                                         AccessCase{"ThirdLoopbackOnly", "127.0.0.3/32", false},
                                         AccessCase{"Open", "open", true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Whether a connection to the proxy's port at the given loopback address is taken at all.
bool ReachesThePortAt(const char* address, uint16_t port) {
    Socket socket;
    if (Socket::CreateTcp4(socket).Failed() ||
        socket.BeginConnect(*ParseDottedAddress(address), port).Failed()) {
        return false;
    }
    SysError outcome;
    return WaitConnected(socket.Fd(), 5000, outcome) == WaitResult::Ready && !outcome.Failed();
}

struct ListeningCase {
    const char* name;
    const char* rule;
    bool listensBeyondLoopback;  // bound to every address, not to 127.0.0.1 alone
};

void PrintTo(const ListeningCase& c, std::ostream* out) {
    *out << c.name << ": " << c.rule;
}

class Listening : public testing::TestWithParam<ListeningCase> {};

// With access for this machine alone, nobody else can even reach the port.
TEST_P(Listening, BindsOnlyTheAddressesItsRuleMayAdmit) {
    TestSettings settings(std::string("access_control=") + GetParam().rule + "\n");
    PexomProcess pexom(settings.Options());
    ASSERT_TRUE(pexom.WaitForLine("pexom is active."));
    EXPECT_TRUE(ReachesThePortAt("127.0.0.1", settings.port));
    EXPECT_EQ(ReachesThePortAt("127.0.0.2", settings.port), GetParam().listensBeyondLoopback);
    EXPECT_FALSE(pexom.WaitForLine("Unauthorized access", 100ms));
    EXPECT_EQ(pexom.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, Listening,
                         testing::Values(ListeningCase{"Localhost", "localhost", false},
                                         ListeningCase{"Network", "127.0.0.0/8", true},
                                         ListeningCase{"Open", "open", true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The line a client's unparsable request leaves under its slot number.
std::string InvalidHostLine(int slot) {
    char line[64];
    std::snprintf(line, sizeof line, "%02x: error: invalid hostname.", slot);
    return line;
}

TEST(Listener, HandsOutSlotsRoundRobin) {
    TestSettings settings;
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    // One connection at a time: each gets the slot after the previous one although slot 0 is
    // free again, and after slot 7f the search wraps to 00.
    auto oneRequest = [&] {
        Socket client = ConnectTo(settings.port);
        std::string request = "GET http://-/ HTTP/1.0\r\n\r\n";
        ::send(client.Fd(), request.data(), request.size(), MSG_NOSIGNAL);
        char answer[1024];
        while (WaitReadable(client.Fd(), 5000) == WaitResult::Ready &&
               ::recv(client.Fd(), answer, sizeof answer, 0) > 0) {
        }
    };
    for (int slot = 0; slot < 128; ++slot) {
        oneRequest();
        ASSERT_TRUE(pexom.WaitForLine(InvalidHostLine(slot))) << slot;
    }
    oneRequest();
    EXPECT_TRUE(pexom.WaitForLines(InvalidHostLine(0), 2));
    EXPECT_EQ(pexom.Stop(), 0);
}

TEST(Listener, RefusesTheHundredTwentyNinthClientAndGoesOnServing) {
    TestSettings settings;
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    // A few at a time, as the backlog of 8 would drop a burst's SYNs and cost seconds.
    std::vector<Socket> clients;
    while (clients.size() < 128) {
        for (int i = 0; i < 4; ++i) {
            clients.push_back(ConnectTo(settings.port));
        }
        ASSERT_TRUE(ReportShows(pexom, "Active connections: " + std::to_string(clients.size())));
    }

    Socket extra = ConnectTo(settings.port);
    EXPECT_TRUE(ClosedWithoutBytes(extra));
    EXPECT_TRUE(pexom.WaitForStderr("pexom error: Can't accept client!\n"));

    // A slot that comes free is handed out again.
    clients.front().Close();
    ASSERT_TRUE(ReportShows(pexom, "Active connections: 127"));
    clients.front() = ConnectTo(settings.port);
    EXPECT_TRUE(ReportShows(pexom, "Active connections: 128"));

    // The stop closes every client and ends with success.
    EXPECT_EQ(pexom.Stop(), 0);
    EXPECT_TRUE(pexom.WaitForLine("pexom is inactive."));
    EXPECT_TRUE(ClosedWithoutBytes(clients.back()));
    EXPECT_FALSE(HasSanitizerReport(pexom.Stderr()));
}

}  // namespace

}  // namespace pexom
