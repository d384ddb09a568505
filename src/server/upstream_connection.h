// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/proxy_answers.h"
#include "platform/ip_address.h"
#include "report/client_log.h"
#include "server/client_sockets.h"
#include "server/connection.h"
#include "server/request_record.h"

namespace pexom {

inline constexpr size_t kGoodAddressCount = 16;

// What every client thread shares while connecting upstream. One lock guards all of it and is
// never held during a name look-up or a connect.
struct UpstreamState {
    std::mutex m_lock;
    uint32_t m_seed = 0;  // grows by the tick count at each random choice
    // Host name (exact text) to its addresses of both families; never refreshed.
    std::unordered_map<std::string, std::vector<IpAddress>> m_nameCache;
    // Addresses reached at their first attempt, newest first; 0.0.0.0 is an empty entry.
    std::array<IpAddress, kGoodAddressCount> m_goodAddresses{};
};

extern UpstreamState g_upstreamState;

// Back to the state of program start, no server connection kept (for tests).
void ResetUpstreamState();

// The addresses of a host name, both families, from the name cache or else the system resolver;
// empty when it does not resolve. A failed look-up is not cached.
std::vector<IpAddress> ResolveHost(const std::string& name);

bool IsKnownGoodAddress(const IpAddress& address);
// Puts the address first unless it is already in the table; the oldest entry drops out.
void RememberGoodAddress(const IpAddress& address);

// Whether a kept connection of the request's route, from the pool, serves as well as a fresh
// one: not when a kept one has just failed the request.
enum class KeptConnections { MayServe, FreshOnly };

// Connects the remote socket of sockets for the request: chooses the connection's host or the
// relay proxy (a host on the non-proxy list clears the request's m_viaRelay), takes a kept
// connection of that route when one may serve, else connects afresh. Sets the connection's
// route and whether its server connection may be stale. None when connected; otherwise the
// answer for the client, with the remote socket closed. A client that goes, or a server that
// stops, cuts every wait short.
Answer ConnectUpstream(Connection& connection, RequestRecord& request, ClientSockets& sockets,
                       const ClientLogger& log, KeptConnections kept = KeptConnections::MayServe);

// One step of the generator: advances state and returns its next output, 0..32767.
uint32_t NextRandom(uint32_t& state);
// The list index an output r picks among n entries.
size_t RandomProxyIndex(uint32_t r, size_t n);

}  // namespace pexom
