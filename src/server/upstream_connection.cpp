// SPDX-License-Identifier: MIT
#include "server/upstream_connection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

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

// One connect on the remote socket, as long as the kernel's own connect time-out allows.
Attempt ConnectOnce(const ClientSockets& sockets, uint32_t address, uint16_t port,
                    SysError& failure) {
    const Socket& remote = sockets.RemoteSocket();
    failure = remote.BeginConnect(address, port);
    if (failure.Failed()) {
        return Attempt::Failed;
    }
    for (;;) {
        WaitResult waited = WaitConnected(remote.Fd(), kWaitSliceMs, failure);
        if (waited == WaitResult::Failed) {
            return Attempt::Failed;
        }
        if (waited == WaitResult::Ready) {
            if (failure.Failed()) {
                return Attempt::Failed;
            }
            // The relay loop sends with blocking calls.
            remote.SetNonBlocking(false);
            return Attempt::Connected;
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

uint32_t AddressOf(const std::string& host) {
    std::optional<uint32_t> dotted = ParseDottedAddress(host);
    return dotted ? *dotted : ResolveHost(host);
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

UpstreamProxy ChosenRelay(bool randomize) {
    const RandomProxies& proxies = g_lists.m_randomProxies;
    if (randomize) {
        return RandomProxy(proxies);
    }
    int choice = g_runtimeModes.m_upstreamChoice.load();
    if (choice >= 1) {
        // An entry beyond the list has no host, so it fails as an unresolvable relay.
        return static_cast<size_t>(choice) <= proxies.size() ? proxies[choice - 1]
                                                             : UpstreamProxy{};
    }
    return UpstreamProxy{g_settings.m_relayProxyServer, g_settings.m_relayProxyPort};
}

// Where a request is connected, as the choosing step leaves it.
struct UpstreamChoice {
    ServerRoute route;     // the server's or the relay proxy's: the pool's key
    Socket kept;           // open: a kept connection of the route, and no connect is needed
    uint32_t address = 0;  // otherwise the route's host resolved, network byte order
};

// Decides between the relay proxy and the server (a host on the non-proxy list drops the
// relay from the request), then takes a kept connection of that route when one may serve,
// else resolves the route's host. The answer when that name does not resolve.
Answer ChooseUpstream(const Connection& connection, RequestRecord& request, const ClientLogger& log,
                      KeptConnections kept, UpstreamChoice& choice) {
    const std::string& host = connection.m_host;
    bool randomize = g_runtimeModes.m_randomize.load();
    if (randomize && g_lists.m_randomProxies.empty()) {
        // Stays off for every client until the user sets it again.
        g_runtimeModes.m_randomize = false;
        randomize = false;
    }
    if (request.m_viaRelay) {
        request.m_viaRelay = UseRelayFor(true, host);
    }
    choice.route = ServerRoute{request.m_viaRelay, host, connection.m_port};
    if (request.m_viaRelay) {
        UpstreamProxy relay = ChosenRelay(randomize);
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
    choice.address = AddressOf(route.host);
    if (choice.address == 0) {
        log.Line("ERROR: gethostbyname() failed.");
        return request.m_viaRelay ? Answer::RelayUnavailable : Answer::CannotResolve;
    }
    return Answer::None;
}

// The attempts: a fresh remote socket connected to the chosen address, again after a refusal
// or a time-out when the address has answered before; a client that goes or a server that
// stops ends the trying at once. The remote socket is left as it ends: the caller closes it
// after a failure.
Answer ConnectWithRetries(const UpstreamChoice& choice, const std::string& host,
                          ClientSockets& sockets, const ClientLogger& log) {
    const uint32_t address = choice.address;
    const int attempts = IsKnownGoodAddress(address) ? kKnownGoodAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            log.Line("retrying to connect to %s...", host.c_str());
        }
        // A socket whose connect failed cannot be connected again, so each attempt has its own.
        Socket fresh;
        if (SysError error = Socket::CreateTcp4(fresh); error.Failed()) {
            log.Line("ERROR: %s", error.Text().c_str());
            return Answer::ConnectionFailed;
        }
        sockets.SetRemote(std::move(fresh));

        SysError failure;
        Attempt outcome = ConnectOnce(sockets, address, choice.route.port, failure);
        if (outcome == Attempt::Connected) {
            if (attempts == 1) {
                RememberGoodAddress(address);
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
    g_upstreamState.m_goodAddresses.fill(0);
}

uint32_t ResolveHost(const std::string& name) {
    {
        std::lock_guard guard(g_upstreamState.m_lock);
        auto found = g_upstreamState.m_nameCache.find(name);
        if (found != g_upstreamState.m_nameCache.end()) {
            return found->second;
        }
    }
    uint32_t address = ResolveIpv4(name);
    if (address == 0) {
        return 0;
    }
    std::lock_guard guard(g_upstreamState.m_lock);
    // Another thread may have resolved the same name meanwhile; the first answer stays.
    return g_upstreamState.m_nameCache.try_emplace(name, address).first->second;
}

bool IsKnownGoodAddress(uint32_t address) {
    std::lock_guard guard(g_upstreamState.m_lock);
    const auto& table = g_upstreamState.m_goodAddresses;
    return std::find(table.begin(), table.end(), address) != table.end();
}

void RememberGoodAddress(uint32_t address) {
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
    Answer result = ConnectWithRetries(choice, host, sockets, log);
    if (result != Answer::None) {
        sockets.CloseRemote();
    }
    return result;
}

}  // namespace pexom
