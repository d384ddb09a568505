// SPDX-License-Identifier: MIT
// IPv6 both ways: servers on ::1 by literal and by a name of both families (through the test
// resolver), the fallback to IPv4 when IPv6 refuses or never answers, CONNECT to a literal, and
// a relay proxy given as an IPv6 address.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <optional>
#include <string>

#include "corpus.h"
#include "harness.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/test_override.h"
#include "temp_dir.h"

namespace pexom {

namespace {

#define SKIP_WITHOUT_IPV6()                                \
    if (!HasFamily(IpFamily::V6)) {                        \
        GTEST_SKIP() << "this machine has no ::1 to test"; \
    }

std::string Port(uint16_t port) {
    return std::to_string(port);
}

// A literal URL reaches the server on ::1 and names it in the Host line as written; its copy is
// one folder inside the cache folder, and the reject list matches the literal as written.
TEST(Ipv6Servers, ALiteralUrlReachesTheServerAndIsCachedAndListedAsWritten) {
    SKIP_WITHOUT_IPV6();
    ScriptedOrigin origin({{ReadHead(), Send(kCleanAnswer), Close()}}, "::1");
    TempDir cache;
    TestSettings settings("cachedir=" + cache.Path() + "\n");
    WriteTextFile(settings.folder.File("RejectUrls.lst"), "[::1]/bad/\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());

    EXPECT_EQ(Exchange(settings.port, "GET " + origin.Url("/a/page.html") + " HTTP/1.1\r\n\r\n"),
              kCleanAnswer);
    ASSERT_TRUE(origin.WaitForReceived(0, "\r\n\r\n"));
    EXPECT_NE(origin.Received(0).find("Host: [::1]:" + Port(origin.Port()) + "\r\n"),
              std::string::npos)
        << origin.Received(0);
    EXPECT_TRUE(pexom.WaitForLine("trying to connect to [::1]..."));
    std::string copy = cache.Path() + "/[%3A%3A1]+" + Port(origin.Port()) + "/a/page.html";
    // Renamed into place just after the last bytes reach the client.
    for (int turn = 0; turn < 250 && !PathExists(copy); ++turn) {
        SleepMs(20);
    }
    EXPECT_TRUE(PathExists(copy)) << copy;

    std::string refused =
        Exchange(settings.port, "GET " + origin.Url("/bad/x") + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(refused.starts_with("HTTP/1.0 ")) << refused;
    EXPECT_TRUE(pexom.WaitForLine("rejected: GET http://[::1]:" + Port(origin.Port()) + "/bad/x"));
    EXPECT_EQ(origin.ConnectionCount(), 1u);
    EXPECT_EQ(pexom.Stop(), 0);
}

TEST(Ipv6Servers, ConnectToALiteralTunnelsToTheServer) {
    SKIP_WITHOUT_IPV6();
    ScriptedOrigin origin({{ReadBytes(2), Send("ok"), Close()}}, "::1");
    TestSettings settings;
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    RawClient client(settings.port);
    ASSERT_TRUE(client.Send("CONNECT [::1]:" + Port(origin.Port()) + " HTTP/1.1\r\n\r\n"));
    ASSERT_EQ(client.ReadUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
    ASSERT_TRUE(client.Send("hi"));
    EXPECT_EQ(client.ReadAll(), "ok");
    EXPECT_EQ(origin.Received(0), "hi");
    EXPECT_EQ(pexom.Stop(), 0);
}

// A port on ::1 whose SYNs go unanswered: it listens, never accepts, and its queue is full.
struct BlackholedPort {
    Socket listening;
    Socket filler;
};

BlackholedPort Blackhole(uint16_t port) {
    BlackholedPort hole;
    EXPECT_FALSE(Socket::CreateTcp(hole.listening, IpFamily::V6).Failed());
    EXPECT_FALSE(hole.listening.Bind(IpAddress::Loopback(IpFamily::V6), port).Failed());
    EXPECT_EQ(::listen(hole.listening.Fd(), 0), 0);
    EXPECT_FALSE(Socket::CreateTcp(hole.filler, IpFamily::V6).Failed());
    EXPECT_FALSE(hole.filler.BeginConnect(IpAddress::Loopback(IpFamily::V6), port).Failed());
    SysError outcome;
    EXPECT_EQ(WaitConnected(hole.filler.Fd(), 5000, outcome), WaitResult::Ready);
    return hole;
}

enum class SixIs { Serving, Refusing, Blackholed };

struct DualCase {
    const char* name;
    SixIs six;
    const char* reached;  // the address the log names
};

void PrintTo(const DualCase& c, std::ostream* out) {
    *out << c.name;
}

class DualStackName : public testing::TestWithParam<DualCase> {};

// A name with both families: IPv6 first; IPv4 at once when IPv6 refuses, 250 ms later when it
// never answers; the first to connect serves, for a server as for a relay proxy.
TEST_P(DualStackName, IsReachedByTheFirstFamilyToConnect) {
    SKIP_WITHOUT_IPV6();
    const DualCase& c = GetParam();
    for (bool viaRelay : {false, true}) {
        // The same port on both families: the answer tells which one served.
        ScriptedOrigin four({{ReadHead(), Send(kCleanAnswer), Close()}});
        const std::string sixAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nsix";
        std::optional<ScriptedOrigin> six;
        std::optional<BlackholedPort> hole;
        Socket holder;  // keeps the IPv6 port bound, refusing every connect
        if (c.six == SixIs::Serving) {
            six.emplace(std::vector<OriginScript>{{ReadHead(), Send(sixAnswer), Close()}}, "::1",
                        four.Port());
        } else if (c.six == SixIs::Blackholed) {
            hole = Blackhole(four.Port());
        } else {
            ASSERT_FALSE(Socket::CreateTcp(holder, IpFamily::V6).Failed());
            ASSERT_FALSE(holder.Bind(IpAddress::Loopback(IpFamily::V6), four.Port()).Failed());
        }
        std::string relay = viaRelay ? "via-proxy=true\nrelayproxyserver=dual.test\n"
                                       "relayproxyport=" +
                                           Port(four.Port()) + "\n"
                                     : "";
        TestSettings settings(relay);
        RunningPexom pexom(settings, {{{kTestHostsVariable, "dual.test=::1,127.0.0.1"}}});
        ASSERT_TRUE(pexom.Started());
        std::string url = "http://dual.test:" + Port(four.Port()) + "/d";
        std::string answer = Exchange(settings.port, "GET " + url + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(answer, c.six == SixIs::Serving ? sixAnswer : kCleanAnswer) << viaRelay;
        EXPECT_TRUE(pexom.WaitForLine(std::string("connected to ") + c.reached + ".")) << viaRelay;
        if (viaRelay) {
            const ScriptedOrigin& served = c.six == SixIs::Serving ? *six : four;
            EXPECT_TRUE(served.Received(0).starts_with("GET " + url + " HTTP/1.1\r\n"))
                << served.Received(0);
        }
        EXPECT_EQ(pexom.Stop(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, DualStackName,
                         testing::Values(DualCase{"Ipv6Serves", SixIs::Serving, "[::1]"},
                                         DualCase{"Ipv6Refuses", SixIs::Refusing, "127.0.0.1"},
                                         DualCase{"Ipv6NeverAnswers", SixIs::Blackholed,
                                                  "127.0.0.1"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A relay proxy given as an IPv6 address, bare or in brackets, is reached at it.
TEST(Ipv6Relay, ARelayGivenAsAnIpv6AddressIsUsed) {
    SKIP_WITHOUT_IPV6();
    for (const char* server : {"::1", "[::1]"}) {
        ScriptedOrigin relay({{ReadHead(), Send(kCleanAnswer), Close()}}, "::1");
        TestSettings settings("via-proxy=true\nrelayproxyserver=" + std::string(server) +
                              "\nrelayproxyport=" + Port(relay.Port()) + "\n");
        RunningPexom pexom(settings);
        ASSERT_TRUE(pexom.Started()) << server;
        EXPECT_EQ(Exchange(settings.port, "GET http://far.test/r HTTP/1.1\r\n\r\n"), kCleanAnswer)
            << server;
        EXPECT_TRUE(relay.Received(0).starts_with("GET http://far.test/r HTTP/1.1\r\n"))
            << relay.Received(0);
        EXPECT_EQ(pexom.Stop(), 0);
    }
}

}  // namespace

}  // namespace pexom
