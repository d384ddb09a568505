// SPDX-License-Identifier: MIT
#include "server/upstream_connection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "config/settings.h"
#include "lists/list_files.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "server/request_rules.h"
#include "server/server_pool.h"
#include "server/server_state.h"

namespace pexom {

UpstreamState g_upstreamState;

namespace {

// Connect waits and pauses are cut into slices this long, so a stopping server or a client
// that has gone is noticed within about two of them.
constexpr int kWaitSliceMs = 50;
constexpr int kRefusedPauseMs = 2000;
constexpr int kKnownGoodAttempts = 5;

enum class ClientCheck { Present, Gone, PollFailed };

ClientCheck CheckClient(const Socket& client) {
    switch (WaitReadable(client.Fd(), 0)) {
        case WaitResult::TimedOut:
            return ClientCheck::Present;
        case WaitResult::Failed:
            return ClientCheck::PollFailed;
        case WaitResult::Ready:
            break;
    }
    // Readable is also what a pipelined request looks like; only the end of the stream or an
    // error means the client went away.
    char peek[4];
    SysError error;
    long got = PeekNoWait(client.Fd(), peek, sizeof peek, &error);
    if (got > 0 || (got < 0 && (error.code == EAGAIN || error.code == EINTR))) {
        return ClientCheck::Present;
    }
    return ClientCheck::Gone;
}

// Why waiting was cut short: the server stops or the client has gone.
bool ShouldAbandon(const Socket& client) {
    return !g_serverState.m_running.load() || CheckClient(client) == ClientCheck::Gone;
}

enum class Attempt { Connected, Failed, Abandoned };

// RFC 8305's Connection Attempt Delay: the next address is tried when the connects under way
// have neither connected nor failed in this time, or at once when they have all failed.
constexpr int kAttemptDelayMs = 250;
// More addresses than this are not tried in one round.
constexpr size_t kMaxRacedAddresses = 16;

// The order in which a name's addresses are tried (RFC 8305): the families in turn, IPv6 first,
// each family's addresses in the resolver's order.
std::vector<IpAddress> AttemptOrder(const std::vector<IpAddress>& addresses) {
    std::vector<IpAddress> six;
    std::vector<IpAddress> four;
    for (const IpAddress& address : addresses) {
        (address.family == IpFamily::V6 ? six : four).push_back(address);
    }
    std::vector<IpAddress> order;
    for (size_t i = 0; i < six.size() || i < four.size(); ++i) {
        if (i < six.size()) {
            order.push_back(six[i]);
        }
        if (i < four.size()) {
            order.push_back(four[i]);
        }
    }
    if (order.size() > kMaxRacedAddresses) {
        order.resize(kMaxRacedAddresses);
    }
    return order;
}

// One connect under way.
struct PendingConnect {
    Socket socket;
    IpAddress address;
};

// Connects to the first of the addresses that answers, Happy Eyeballs style: one connect at a
// time is started, the next when the delay has passed or at once when every connect under way
// has failed; the first to connect wins, the others are closed. Each connect lasts as long as
// the kernel's own connect time-out allows. failure: the last connect's failure when none
// connected.
Attempt ConnectFirstOf(const std::vector<IpAddress>& addresses, uint16_t port,
                       ClientSockets& sockets, IpAddress& reached, SysError& failure) {
    using Clock = std::chrono::steady_clock;
    std::vector<PendingConnect> pending;
    std::vector<int> fds;
    size_t next = 0;
    Clock::time_point nextStart = Clock::now();
    failure = SysError{"connect", EHOSTUNREACH};
    for (;;) {
        if (next < addresses.size() && (pending.empty() || Clock::now() >= nextStart)) {
            PendingConnect started{Socket(), addresses[next++]};
            failure = Socket::CreateTcp(started.socket, started.address.family);
            if (!failure.Failed()) {
                failure = started.socket.BeginConnect(started.address, port);
            }
            if (!failure.Failed()) {
                pending.push_back(std::move(started));
                nextStart = Clock::now() + std::chrono::milliseconds(kAttemptDelayMs);
            }
            continue;
        }
        if (pending.empty()) {
            return Attempt::Failed;
        }
        fds.clear();
        for (const PendingConnect& connect : pending) {
            fds.push_back(connect.socket.Fd());
        }
        int waitMs = kWaitSliceMs;
        if (next < addresses.size()) {
            auto untilNext =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextStart - Clock::now());
            waitMs = std::clamp(static_cast<int>(untilNext.count()), 0, kWaitSliceMs);
        }
        SysError outcome;
        std::optional<size_t> ended = WaitAnyConnected(fds, waitMs, outcome);
        if (ended && !outcome.Failed()) {
            // The relay loop sends with blocking calls.
            pending[*ended].socket.SetNonBlocking(false);
            reached = pending[*ended].address;
            sockets.SetRemote(std::move(pending[*ended].socket));
            return Attempt::Connected;  // the others close with pending
        }
        if (ended) {
            failure = outcome;
            pending.erase(pending.begin() + static_cast<long>(*ended));
            continue;
        }
        if (outcome.Failed()) {
            failure = outcome;
            return Attempt::Failed;
        }
        if (ShouldAbandon(sockets.ClientSocket())) {
            return Attempt::Abandoned;
        }
    }
}

// False when the pause was cut short.
bool PauseAfterRefusal(const Socket& client) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRefusedPauseMs);
    while (std::chrono::steady_clock::now() < end) {
        SleepMs(kWaitSliceMs);
        if (ShouldAbandon(client)) {
            return false;
        }
    }
    return true;
}

// The addresses of a route's host: the one a literal names, else the resolver's.
std::vector<IpAddress> AddressesOf(const std::string& host) {
    if (std::optional<IpAddress> literal = HostLiteralAddress(host)) {
        return {*literal};
    }
    return ResolveHost(host);
}

bool IsAnyKnownGood(const std::vector<IpAddress>& addresses) {
    return std::any_of(addresses.begin(), addresses.end(), IsKnownGoodAddress);
}

UpstreamProxy RandomProxy(const RandomProxies& proxies) {
    uint32_t state;
    {
        std::lock_guard guard(g_upstreamState.m_lock);
        g_upstreamState.m_seed += TickCountMs();
        state = g_upstreamState.m_seed;
    }
    return proxies[RandomProxyIndex(NextRandom(state), proxies.size())];
}

UpstreamProxy ChosenRelay(bool randomize, const RandomProxies& proxies) {
    if (randomize) {
        return RandomProxy(proxies);
    }
    int choice = g_runtimeModes.m_upstreamChoice.load();
    if (choice >= 1) {
        // An entry beyond the list has no host, so it fails as an unresolvable relay.
        return static_cast<size_t>(choice) <= proxies.size() ? proxies[choice - 1]
                                                             : UpstreamProxy{};
    }
    const Settings& settings = ServingSettings();
    return UpstreamProxy{settings.m_relayProxyServer, settings.m_relayProxyPort};
}

// Where a request is connected, as the choosing step leaves it.
struct UpstreamChoice {
    ServerRoute route;  // the server's or the relay proxy's: the pool's key
    Socket kept;        // open: a kept connection of the route, and no connect is needed
    std::vector<IpAddress> addresses;  // otherwise the route's host resolved, in attempt order
};

// Decides between the relay proxy and the server (a host on the non-proxy list drops the
// relay from the request), then takes a kept connection of that route when one may serve,
// else resolves the route's host. The answer when that name does not resolve.
Answer ChooseUpstream(const Connection& connection, RequestRecord& request, const ClientLogger& log,
                      KeptConnections kept, UpstreamChoice& choice) {
    const std::string& host = connection.m_host;
    std::shared_ptr<const RandomProxies> proxies = ServingRandomProxies();
    bool randomize = g_runtimeModes.m_randomize.load();
    if (randomize && proxies->empty()) {
        // Stays off for every client until the user sets it again.
        g_runtimeModes.m_randomize = false;
        randomize = false;
    }
    if (request.m_viaRelay) {
        request.m_viaRelay = UseRelayFor(true, host);
    }
    choice.route = ServerRoute{request.m_viaRelay, host, connection.m_port};
    if (request.m_viaRelay) {
        UpstreamProxy relay = ChosenRelay(randomize, *proxies);
        choice.route.host = relay.m_host;
        choice.route.port = relay.m_port;
    }
    const ServerRoute& route = choice.route;
    if (kept == KeptConnections::MayServe) {
        choice.kept = g_serverPool.Take(route, TickCountMs());
        if (choice.kept.IsOpen()) {
            if (request.m_viaRelay) {
                log.Line("using a kept connection to %s via %s:%d.", host.c_str(),
                         route.host.c_str(), static_cast<int>(route.port));
            } else {
                log.Line("using a kept connection to %s.", host.c_str());
            }
            return Answer::None;
        }
    }
    if (request.m_viaRelay) {
        log.Line("connecting to %s via %s:%d...", host.c_str(), route.host.c_str(),
                 static_cast<int>(route.port));
    } else {
        log.Line("trying to connect to %s...", host.c_str());
    }
    choice.addresses = AttemptOrder(AddressesOf(route.host));
    if (choice.addresses.empty()) {
        log.Line("ERROR: gethostbyname() failed.");
        request.m_answerDetail.what = "cannot find the address of " +
                                      std::string(request.m_viaRelay ? "the relay proxy " : "") +
                                      route.host;
        return request.m_viaRelay ? Answer::RelayUnavailable : Answer::CannotResolve;
    }
    return Answer::None;
}

// The attempts: a fresh remote socket connected to the first of the chosen addresses to answer,
// again after a refusal or a time-out when one of them has answered before; a client that goes or a
// server that stops ends the trying at once. The remote socket is left as it ends: the caller
// closes it after a failure, and failure holds the last attempt's error.
Answer ConnectWithRetries(const UpstreamChoice& choice, const std::string& host,
                          ClientSockets& sockets, const ClientLogger& log, SysError& failure) {
    const int attempts = IsAnyKnownGood(choice.addresses) ? kKnownGoodAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            log.Line("retrying to connect to %s...", host.c_str());
        }
        IpAddress reached;
        Attempt outcome =
            ConnectFirstOf(choice.addresses, choice.route.port, sockets, reached, failure);
        if (outcome == Attempt::Connected) {
            if (choice.addresses.size() > 1) {
                log.Line("connected to %s.", HostText(reached).c_str());
            }
            if (attempts == 1) {
                RememberGoodAddress(reached);
            }
            return Answer::None;
        }
        if (outcome == Attempt::Abandoned || !g_serverState.m_running.load()) {
            return Answer::ConnectionFailed;
        }
        bool refused = failure.code == ECONNREFUSED;
        if (!refused && failure.code != ETIMEDOUT) {
            break;
        }
        ClientCheck check = CheckClient(sockets.ClientSocket());
        if (check == ClientCheck::PollFailed) {
            break;
        }
        if (check == ClientCheck::Gone) {
            return Answer::ConnectionFailed;
        }
        // No pause after the last attempt: nothing follows it.
        if (refused && attempt + 1 < attempts && !PauseAfterRefusal(sockets.ClientSocket())) {
            return Answer::ConnectionFailed;
        }
    }
    log.Line("ERROR: connect() failed.");
    return Answer::ConnectionFailed;
}

}  // namespace

void ResetUpstreamState() {
    g_serverPool.Clear();
    std::lock_guard guard(g_upstreamState.m_lock);
    g_upstreamState.m_seed = 0;
    g_upstreamState.m_nameCache.clear();
    g_upstreamState.m_goodAddresses.fill(IpAddress{});
}

std::vector<IpAddress> ResolveHost(const std::string& name) {
    {
        std::lock_guard guard(g_upstreamState.m_lock);
        auto found = g_upstreamState.m_nameCache.find(name);
        if (found != g_upstreamState.m_nameCache.end()) {
            return found->second;
        }
    }
    std::vector<IpAddress> addresses = ResolveAddresses(name);
    if (addresses.empty()) {
        return addresses;
    }
    std::lock_guard guard(g_upstreamState.m_lock);
    // Another thread may have resolved the same name meanwhile; the first answer stays.
    return g_upstreamState.m_nameCache.try_emplace(name, std::move(addresses)).first->second;
}

bool IsKnownGoodAddress(const IpAddress& address) {
    std::lock_guard guard(g_upstreamState.m_lock);
    const auto& table = g_upstreamState.m_goodAddresses;
    return std::find(table.begin(), table.end(), address) != table.end();
}

void RememberGoodAddress(const IpAddress& address) {
    std::lock_guard guard(g_upstreamState.m_lock);
    auto& table = g_upstreamState.m_goodAddresses;
    if (std::find(table.begin(), table.end(), address) != table.end()) {
        return;
    }
    std::move_backward(table.begin(), table.end() - 1, table.end());
    table[0] = address;
}

uint32_t NextRandom(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7fffu;
}

size_t RandomProxyIndex(uint32_t r, size_t n) {
    return static_cast<size_t>(r) * n / 32768;
}

Answer ConnectUpstream(Connection& connection, RequestRecord& request, ClientSockets& sockets,
                       const ClientLogger& log, KeptConnections kept) {
    const std::string& host = connection.m_host;
    if (host.empty() || request.m_path.empty()) {
        return Answer::BadRequest;
    }
    UpstreamChoice choice;
    Answer chosen = ChooseUpstream(connection, request, log, kept, choice);
    connection.m_serverRoute = choice.route;
    connection.m_mayBeStale = choice.kept.IsOpen();
    if (chosen != Answer::None) {
        return chosen;
    }
    if (choice.kept.IsOpen()) {
        sockets.SetRemote(std::move(choice.kept));
        return Answer::None;
    }
    SysError failure;
    Answer result = ConnectWithRetries(choice, host, sockets, log, failure);
    if (result != Answer::None) {
        sockets.CloseRemote();
        std::string server = request.m_viaRelay ? "the relay proxy " + choice.route.host : host;
        request.m_answerDetail.what =
            "cannot connect to " + server + ":" + std::to_string(choice.route.port);
        request.m_answerDetail.why = failure.Text();
    }
    return result;
}

}  // namespace pexom
