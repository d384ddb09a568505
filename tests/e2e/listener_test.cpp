// SPDX-License-Identifier: MIT
// The listener of the real binary: access control, the 128 slots and their round robin.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "harness.h"
#include "platform/head_limit.h"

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
                                         AccessCase{"Open", "open", true},
                                         // An IPv4 peer is outside every IPv6 network.
                                         AccessCase{"Ipv6Network", "fd00::/8", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Whether a connection to the proxy's port at the given loopback address is taken at all.
bool ReachesThePortAt(const char* address, uint16_t port) {
    Socket socket;
    IpAddress target = *ParseIpAddress(address);
    if (Socket::CreateTcp(socket, target.family).Failed() ||
        socket.BeginConnect(target, port).Failed()) {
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
    if (HasFamily(IpFamily::V6)) {
        EXPECT_TRUE(ReachesThePortAt("::1", settings.port));
    }
    EXPECT_EQ(ReachesThePortAt("127.0.0.2", settings.port), GetParam().listensBeyondLoopback);
    EXPECT_FALSE(pexom.WaitForLine("Unauthorized access", 100ms));
    EXPECT_EQ(pexom.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, Listening,
                         testing::Values(ListeningCase{"Localhost", "localhost", false},
                                         ListeningCase{"Network", "127.0.0.0/8", true},
                                         ListeningCase{"Open", "open", true},
                                         ListeningCase{"Ipv6Network", "2001:db8::/32", true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A browser that reaches the proxy as [::1] is the machine itself under every rule: served,
// and asked about scripts as a local browser is.
TEST(ListenerOnIpv6, ServesAClientOnTheIpv6Loopback) {
    if (!HasFamily(IpFamily::V6)) {
        GTEST_SKIP() << "this machine has no ::1";
    }
    for (const char* rule : {"localhost", "fd00::/8", "10.0.0.0/8", "open"}) {
        ScriptedOrigin origin({{ReadHead(), Send(kCleanAnswer), Close()}});
        TestSettings settings(std::string("access_control=") + rule + "\n");
        RunningPexom pexom(settings);
        ASSERT_TRUE(pexom.Started()) << rule;
        RawClient client(settings.port, "::1");
        ASSERT_TRUE(client.Send("GET " + origin.Url("/six") + " HTTP/1.1\r\n\r\n")) << rule;
        EXPECT_EQ(client.ReadAll(5s), kCleanAnswer) << rule;
        EXPECT_FALSE(pexom.WaitForLine("Unauthorized access", 100ms)) << rule;
        EXPECT_EQ(pexom.Stop(), 0) << rule;
    }
}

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

const std::string kTooManyClients = ErrorAnswerOf(503, ErrorPageOf("Too many connections"));
const std::string kTooManyClientsLine = "ERROR: Can't accept client: 128 connections are open.";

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

    // The client learns why, and so does the user.
    pexom.ExpectErrorLine(kTooManyClientsLine);
    RawClient extra(settings.port);
    ASSERT_TRUE(extra.Send("GET http://127.0.0.1/ HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(extra.ReadAll(5s), kTooManyClients);
    EXPECT_TRUE(extra.IsClosed());
    EXPECT_TRUE(pexom.WaitForLine(kTooManyClientsLine));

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

// A head must be complete within its time limit from its first byte (30 s; shortened here by
// the test-only variable), however steadily its lines come.
const std::string kSlowHead = ErrorAnswerOf(408, ErrorPageOf("Request timed out"));
const std::string kSlowHeadLine = "ERROR: request head not complete in time.";

PexomProcess::Options WithHeadLimit(const TestSettings& settings, const char* milliseconds) {
    PexomProcess::Options options = settings.Options();
    options.environment[kHeadLimitVariable] = milliseconds;
    return options;
}

TEST(SlowHeads, AHeadIsCutAtItsLimitHoweverSteadilyItsLinesCome) {
    ScriptedOrigin origin({{ReadHead(), Send(kCleanAnswer), Close()}});
    TestSettings settings;
    PexomProcess pexom(WithHeadLimit(settings, "1000"));
    ASSERT_TRUE(pexom.WaitForLine("pexom is active."));
    pexom.ExpectErrorLine(kSlowHeadLine);

    RawClient client(settings.port);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Send("GET " + origin.Url("/slow") + " HTTP/1.1\r\n"));
    // A line every 200 ms: the connection is never idle, the head never complete.
    for (int line = 0; line < 50 && !client.IsClosed(200ms); ++line) {
        client.Send("X-Line-" + std::to_string(line) + ": v\r\n");
    }
    auto taken = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(client.IsClosed());
    EXPECT_EQ(client.ReadAll(0ms), kSlowHead);
    EXPECT_GE(taken, 1000ms);
    EXPECT_TRUE(pexom.WaitForLine(kSlowHeadLine));
    EXPECT_EQ(origin.ConnectionCount(), 0u);
    EXPECT_EQ(pexom.Stop(), 0);
}

// The limit times a head, not the quiet before it: a kept connection may wait between requests.
TEST(SlowHeads, AConnectionThatWaitsBeforeItsRequestIsServed) {
    ScriptedOrigin origin({{ReadHead(), Send(kCleanAnswer), ReadHead(), Send(kCleanAnswer)}});
    TestSettings settings;
    PexomProcess pexom(WithHeadLimit(settings, "500"));
    ASSERT_TRUE(pexom.WaitForLine("pexom is active."));
    RawClient client(settings.port);
    for (int request = 0; request < 2; ++request) {
        EXPECT_FALSE(client.IsClosed(1s));
        ASSERT_TRUE(client.Send("GET " + origin.Url("/kept") + " HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(client.ReadCount(kCleanAnswer.size()), kCleanAnswer) << request;
    }
    EXPECT_EQ(pexom.CountLines(kSlowHeadLine), 0u);
    EXPECT_EQ(pexom.Stop(), 0);
}

// 128 clients that never finish their heads hold the slots only until their time is up.
TEST(SlowHeads, EverySlotHeldBySlowHeadsComesFree) {
    ScriptedOrigin origin({{ReadHead(), Send(kCleanAnswer), Close()}});
    TestSettings settings;
    PexomProcess pexom(WithHeadLimit(settings, "1000"));
    ASSERT_TRUE(pexom.WaitForLine("pexom is active."));
    pexom.ExpectErrorLine(kSlowHeadLine);
    pexom.ExpectErrorLine(kTooManyClientsLine);
    // Connected first and quiet, as the backlog would drop a burst; their heads start together.
    std::vector<std::unique_ptr<RawClient>> slow;
    while (slow.size() < 128) {
        for (int i = 0; i < 4; ++i) {
            slow.push_back(std::make_unique<RawClient>(settings.port));
        }
        ASSERT_TRUE(ReportShows(pexom, "Active connections: " + std::to_string(slow.size())));
    }
    for (auto& client : slow) {
        ASSERT_TRUE(client->Send("GET " + origin.Url("/slow") + " HTTP/1.1\r\nX-A: 1\r\n"));
    }
    EXPECT_EQ(Exchange(settings.port, "GET " + origin.Url("/refused") + " HTTP/1.1\r\n\r\n"),
              kTooManyClients);

    for (size_t i = 0; i < slow.size(); ++i) {
        EXPECT_EQ(slow[i]->ReadAll(10s), kSlowHead) << i;
    }
    EXPECT_TRUE(pexom.WaitForLines(kSlowHeadLine, 128));
    RawClient next(settings.port);
    ASSERT_TRUE(next.Send("GET " + origin.Url("/next") + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(next.ReadCount(kCleanAnswer.size()), kCleanAnswer);
    EXPECT_EQ(pexom.Stop(), 0);
}

}  // namespace

}  // namespace pexom
