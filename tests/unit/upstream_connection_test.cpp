// SPDX-License-Identifier: MIT
#include "server/upstream_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "lists/list_files.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "recording_desktop.h"
#include "server/server_state.h"
#include "test_hosts.h"

namespace pexom {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

uint32_t Loopback(uint8_t last) {
    return htonl(0x7f000000u | last);
}

// A TCP socket bound to a loopback address on a port the system picks. Without listening it
// refuses every connect while keeping the port from being reused.
struct LocalPort {
    Socket socket;
    uint32_t address = 0;
    uint16_t port = 0;
    std::string Dotted() const { return DottedAddress(address); }
};

LocalPort BindLoopback(uint8_t last, int backlog = -1) {
    LocalPort local;
    local.address = Loopback(last);
    EXPECT_FALSE(Socket::CreateTcp4(local.socket).Failed());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = local.address;
    EXPECT_EQ(::bind(local.socket.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    EXPECT_EQ(::getsockname(local.socket.Fd(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    local.port = ntohs(address.sin_port);
    if (backlog >= 0) {
        EXPECT_EQ(::listen(local.socket.Fd(), backlog), 0);
    }
    return local;
}

// A port whose SYNs go unanswered: its accept queue is full (nobody accepts), so Linux drops
// further connection requests and a connect waits for the kernel's time-out.
struct UnansweringPort {
    LocalPort listening;
    Socket filler;
};

UnansweringPort MakeUnansweringPort(uint8_t last) {
    UnansweringPort target{BindLoopback(last, 0), Socket()};
    EXPECT_FALSE(Socket::CreateTcp4(target.filler).Failed());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = target.listening.address;
    address.sin_port = htons(target.listening.port);
    EXPECT_EQ(::connect(target.filler.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address),
              0);
    return target;
}

uint16_t PeerPort(const Socket& socket) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket.Fd(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return 0;
    }
    return ntohs(peer.sin_port);
}

// Two connected ends: the client's socket and the browser's end that the test controls.
struct ClientPair {
    Socket client;
    Socket browser;
};

ClientPair MakeClientPair() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    return ClientPair{Socket(ends[0]), Socket(ends[1])};
}

// The parts of a client connection that a connect upstream works on, with a request for host
// and path "/", directly or through a relay.
struct Upstream {
    Upstream(const std::string& host, uint16_t port, bool viaRelay, Socket client = Socket())
        : sockets(std::move(client)) {
        connection.m_host = host;
        connection.m_port = port;
        request.m_path = "/";
        request.m_viaRelay = viaRelay;
    }
    Answer Connect() { return ConnectUpstream(connection, request, sockets, log); }

    Connection connection{0, false};
    RequestRecord request;
    ClientSockets sockets;
    ClientLogger log{0};
};

long ElapsedMs(Clock::time_point start, Clock::time_point end = Clock::now()) {
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(end - start).count());
}

class UpstreamConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetUpstreamState(); }
    void TearDown() override {
        g_serverState.m_running = true;
        ResetUpstreamState();
    }

    RecordingDesktop m_desktop;
};

TEST(RandomProxyChoice, IndexScalesTheOutputOverTheList) {
    struct Case {
        uint32_t r;
        size_t n;
        size_t index;
    };
    const Case cases[] = {{0, 4, 0},     {8191, 4, 0},  {8192, 4, 1}, {16384, 4, 2},
                          {32767, 4, 3}, {32767, 1, 0}, {32767, 3, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(RandomProxyIndex(c.r, c.n), c.index) << "r=" << c.r << " n=" << c.n;
    }
}

TEST(RandomProxyChoice, GeneratorStepsWrapAndDropTheTopBit) {
    uint32_t state = 1;
    EXPECT_EQ(NextRandom(state), 41u);
    EXPECT_EQ(state, 2745024u);
    EXPECT_EQ(NextRandom(state), 18467u);  // the state has bit 31 set here
    EXPECT_EQ(state, 3357800067u);
    EXPECT_EQ(NextRandom(state), 6334u);

    state = 0xffffffffu;
    EXPECT_EQ(NextRandom(state), 35u);
    EXPECT_EQ(state, 2316998u);
}

TEST_F(UpstreamConnectionTest, GoodAddressTableKeepsSixteenNewestFirst) {
    for (uint8_t i = 1; i <= 16; ++i) {
        RememberGoodAddress(IpAddress::V4(Loopback(i)));
    }
    RememberGoodAddress(IpAddress::V4(Loopback(5)));  // already there: nothing moves
    for (size_t slot = 0; slot < kGoodAddressCount; ++slot) {
        EXPECT_EQ(g_upstreamState.m_goodAddresses[slot],
                  IpAddress::V4(Loopback(static_cast<uint8_t>(16 - slot))))
            << "slot " << slot;
    }
    EXPECT_TRUE(IsKnownGoodAddress(IpAddress::V4(Loopback(1))));

    RememberGoodAddress(IpAddress::V4(Loopback(17)));
    EXPECT_EQ(g_upstreamState.m_goodAddresses.front(), IpAddress::V4(Loopback(17)));
    EXPECT_EQ(g_upstreamState.m_goodAddresses.back(), IpAddress::V4(Loopback(2)));
    EXPECT_FALSE(IsKnownGoodAddress(IpAddress::V4(Loopback(1))));
    EXPECT_TRUE(IsKnownGoodAddress(IpAddress::V4(Loopback(2))));
    EXPECT_FALSE(IsKnownGoodAddress(IpAddress::V4(Loopback(18))));
}

TEST_F(UpstreamConnectionTest, ResolveHostUsesAndFillsTheNameCache) {
    g_upstreamState.m_nameCache["cached.invalid"] = {IpAddress::V4(Loopback(9))};
    EXPECT_EQ(ResolveHost("cached.invalid"), std::vector{IpAddress::V4(Loopback(9))});
    // Both families of a name, each address once.
    std::vector<IpAddress> local = ResolveHost("localhost");
    EXPECT_EQ(std::count(local.begin(), local.end(), IpAddress::V4(Loopback(1))), 1);
    EXPECT_EQ(g_upstreamState.m_nameCache.count("localhost"), 1u);
    EXPECT_TRUE(ResolveHost(kUnresolvableHost).empty());
    EXPECT_EQ(g_upstreamState.m_nameCache.count(kUnresolvableHost), 0u);
}

TEST_F(UpstreamConnectionTest, RelayChoiceAndNonProxyHosts) {
    LocalPort settingsRelay = BindLoopback(1, 8);
    LocalPort entry1 = BindLoopback(1, 8);
    LocalPort entry2 = BindLoopback(1, 8);
    LocalPort origin = BindLoopback(1, 8);
    const LocalPort* targets[] = {&settingsRelay, &entry1, &entry2, &origin};

    struct Case {
        const char* name;
        std::string list;  // the random-proxy list: "1" for entry1, "2" for entry2
        int choice;
        bool randomize;
        bool nonProxy;  // "localhost" is on the non-proxy host list
        int target;     // index into targets; 3 is the origin, reached directly
        bool randomizeAfter;
    };
    const Case cases[] = {
        {"settings relay", "12", 0, false, false, 0, false},
        {"entry k", "12", 2, false, false, 2, false},
        {"randomize", "2", 0, true, false, 2, true},
        {"non-proxy host", "12", 2, false, true, 3, false},
        {"randomize with empty list", "", 0, true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.lines.clear();
        g_settings.m_relayProxyServer = "localhost";
        g_settings.m_relayProxyPort = settingsRelay.port;
        g_lists.m_randomProxies.clear();
        for (char entry : c.list) {
            const LocalPort& port = entry == '1' ? entry1 : entry2;
            g_lists.m_randomProxies.push_back(UpstreamProxy{port.Dotted(), port.port});
        }
        g_lists.m_nonProxyHosts.Clear();
        if (c.nonProxy) {
            g_lists.m_nonProxyHosts.Insert("localhost");
        }
        g_runtimeModes.m_upstreamChoice = c.choice;
        g_runtimeModes.m_randomize = c.randomize;

        Upstream client("localhost", origin.port, true);
        ASSERT_EQ(client.Connect(), Answer::None);

        const LocalPort& expected = *targets[c.target];
        EXPECT_EQ(PeerPort(client.sockets.RemoteSocket()), expected.port);
        ASSERT_FALSE(m_desktop.lines.empty());
        if (c.target == 3) {
            EXPECT_EQ(m_desktop.lines.front(), "00: trying to connect to localhost...");
            EXPECT_FALSE(client.request.m_viaRelay);
        } else {
            std::string host = c.target == 0 ? "localhost" : expected.Dotted();
            EXPECT_EQ(m_desktop.lines.front(), "00: connecting to localhost via " + host + ":" +
                                                   std::to_string(expected.port) + "...");
        }
        EXPECT_EQ(m_desktop.lines.size(), 1u);
        EXPECT_EQ(g_runtimeModes.m_randomize.load(), c.randomizeAfter);
    }
}

TEST_F(UpstreamConnectionTest, RandomChoiceGrowsTheSharedSeedByTheTickCount) {
    LocalPort relay = BindLoopback(1, 8);
    g_lists.m_randomProxies = {UpstreamProxy{relay.Dotted(), relay.port}};
    g_runtimeModes.m_randomize = true;
    g_runtimeModes.m_upstreamChoice = 0;

    // Sums of ticks wrap at 2^32 like the seed, so compare distances, not values.
    uint32_t expectedLow = 0;
    uint32_t expectedHigh = 0;
    for (int choice = 0; choice < 2; ++choice) {
        Upstream client("origin.invalid", 80, true);
        expectedLow += TickCountMs();
        ASSERT_EQ(client.Connect(), Answer::None);
        expectedHigh += TickCountMs();
        uint32_t seed = g_upstreamState.m_seed;
        EXPECT_LE(seed - expectedLow, expectedHigh - expectedLow) << "choice " << choice;
    }
}

TEST_F(UpstreamConnectionTest, FirstContactIsRememberedAndAnUnknownRefusalIsNotRetried) {
    LocalPort listening = BindLoopback(3, 8);
    Upstream reached(listening.Dotted(), listening.port, false);
    ASSERT_EQ(reached.Connect(), Answer::None);
    EXPECT_EQ(PeerPort(reached.sockets.RemoteSocket()), listening.port);
    EXPECT_TRUE(IsKnownGoodAddress(IpAddress::V4(listening.address)));

    m_desktop.lines.clear();
    LocalPort refusing = BindLoopback(2);
    Upstream refused(refusing.Dotted(), refusing.port, false);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(refused.Connect(), Answer::ConnectionFailed);
    EXPECT_LT(ElapsedMs(start), 1500);  // no pause after the only attempt
    EXPECT_EQ(m_desktop.lines, (std::vector<std::string>{"00: trying to connect to 127.0.0.2...",
                                                         "00: ERROR: connect() failed."}));
    EXPECT_FALSE(refused.sockets.Remote().IsOpen());
    EXPECT_FALSE(IsKnownGoodAddress(IpAddress::V4(refusing.address)));
}

TEST_F(UpstreamConnectionTest, KnownGoodAddressThatRefusesIsTriedFiveTimes) {
    LocalPort refusing = BindLoopback(4);
    RememberGoodAddress(IpAddress::V4(refusing.address));
    ClientPair pair = MakeClientPair();
    // Waiting request bytes are not a client that has gone, and must stay for the relay.
    ASSERT_EQ(::write(pair.browser.Fd(), "GET ", 4), 4);
    Upstream client(refusing.Dotted(), refusing.port, false, std::move(pair.client));

    Clock::time_point start = Clock::now();
    EXPECT_EQ(client.Connect(), Answer::ConnectionFailed);
    long elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 7900);
    EXPECT_LT(elapsed, 9500);

    std::vector<std::string> expected = {"00: trying to connect to 127.0.0.4..."};
    for (int retry = 0; retry < 4; ++retry) {
        expected.push_back("00: retrying to connect to 127.0.0.4...");
    }
    expected.push_back("00: ERROR: connect() failed.");
    EXPECT_EQ(m_desktop.lines, expected);
    EXPECT_FALSE(client.sockets.Remote().IsOpen());
    char waiting[8];
    EXPECT_EQ(PeekNoWait(client.sockets.ClientSocket().Fd(), waiting, sizeof waiting), 4);
}

TEST_F(UpstreamConnectionTest, ClientGoneAtAFailedAttemptEndsWithoutTheErrorLine) {
    LocalPort refusing = BindLoopback(5);
    RememberGoodAddress(IpAddress::V4(refusing.address));
    ClientPair pair = MakeClientPair();
    pair.browser.Close();
    Upstream client(refusing.Dotted(), refusing.port, false, std::move(pair.client));

    Clock::time_point start = Clock::now();
    EXPECT_EQ(client.Connect(), Answer::ConnectionFailed);
    EXPECT_LT(ElapsedMs(start), 1500);
    EXPECT_EQ(m_desktop.lines, std::vector<std::string>{"00: trying to connect to 127.0.0.5..."});
    EXPECT_FALSE(client.sockets.Remote().IsOpen());
}

// A connect to a host that does not answer, or the pause after a refusal, ends soon after the
// client goes or the server stops.
TEST_F(UpstreamConnectionTest, WaitingEndsWhenTheClientGoesOrTheServerStops) {
    constexpr int kTriggerMs = 200;
    struct Case {
        const char* name;
        bool unanswering;  // otherwise a known-good address that refuses
        bool stopServer;   // otherwise the browser's end closes
    };
    const Case cases[] = {{"connect wait, client goes", true, false},
                          {"connect wait, server stops", true, true},
                          {"pause, client goes", false, false},
                          {"pause, server stops", false, true}};
    uint8_t last = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.lines.clear();
        g_serverState.m_running = true;
        ++last;
        UnansweringPort unanswering;
        LocalPort refusing;
        uint16_t port;
        if (c.unanswering) {
            unanswering = MakeUnansweringPort(last);
            port = unanswering.listening.port;
        } else {
            refusing = BindLoopback(last);
            RememberGoodAddress(IpAddress::V4(refusing.address));
            port = refusing.port;
        }
        ClientPair pair = MakeClientPair();
        std::string host = DottedAddress(Loopback(last));
        Upstream client(host, port, false, std::move(pair.client));

        // Timed from the moment the trigger acts: a trigger thread that wakes late under load
        // is no slowness of the wait's.
        Clock::time_point triggered;
        std::thread trigger([&] {
            SleepMs(kTriggerMs);
            triggered = Clock::now();
            if (c.stopServer) {
                g_serverState.m_running = false;
            } else {
                pair.browser.Close();
            }
        });
        Answer result = client.Connect();
        Clock::time_point returned = Clock::now();
        trigger.join();
        g_serverState.m_running = true;

        EXPECT_EQ(result, Answer::ConnectionFailed);
        EXPECT_GE(returned, triggered)
            << "the wait ended before the client went or the server stopped";
        EXPECT_LT(ElapsedMs(triggered, returned), 300);
        EXPECT_EQ(m_desktop.lines,
                  std::vector<std::string>{"00: trying to connect to " + host + "..."});
        EXPECT_FALSE(client.sockets.Remote().IsOpen());
    }
}

TEST_F(UpstreamConnectionTest, UnresolvableNames) {
    struct Case {
        const char* name;
        bool viaRelay;
        Answer result;
        std::string firstLine;
    };
    const std::string unresolvable = kUnresolvableHost;
    const Case cases[] = {
        {"origin host", false, Answer::CannotResolve,
         "00: trying to connect to " + unresolvable + "..."},
        {"relay proxy", true, Answer::RelayUnavailable,
         "00: connecting to localhost via " + unresolvable + ":8080..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_desktop.lines.clear();
        g_settings.m_relayProxyServer = kUnresolvableHost;
        g_settings.m_relayProxyPort = 8080;
        g_runtimeModes.m_upstreamChoice = 0;
        Upstream client(c.viaRelay ? "localhost" : kUnresolvableHost, 80, c.viaRelay);
        EXPECT_EQ(client.Connect(), c.result);
        EXPECT_EQ(m_desktop.lines,
                  (std::vector<std::string>{c.firstLine, "00: ERROR: gethostbyname() failed."}));
        EXPECT_FALSE(client.sockets.Remote().IsOpen());
    }
}

TEST_F(UpstreamConnectionTest, NoHostOrNoPathIsABadRequestWithoutALine) {
    struct Case {
        const char* host;
        const char* path;
    };
    for (const Case& c : {Case{"", "/"}, Case{"localhost", ""}, Case{"", ""}}) {
        Upstream client(c.host, 80, false);
        client.request.m_path = c.path;
        EXPECT_EQ(client.Connect(), Answer::BadRequest)
            << "host '" << c.host << "' path '" << c.path << "'";
        EXPECT_FALSE(client.sockets.Remote().IsOpen());
    }
    EXPECT_TRUE(m_desktop.lines.empty());
}

}  // namespace

}  // namespace pexom
