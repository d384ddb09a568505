// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace pexom {

// Where a server connection leads: the URL's server, or the relay proxy chosen for it. A
// connection serves only requests of exactly its route.
struct ServerRoute {
    bool viaRelay = false;
    std::string host;  // as the URL or the relay list spells it
    uint16_t port = 0;

    bool operator==(const ServerRoute&) const = default;
};

// Idle server connections kept between client connections, as a browser opens a connection
// per page and a server keeps its own for a while: the next client connection to the same
// route is spared a connect. Shared by every client thread; a connection is in the pool or in
// one client's hands, never both.
class ServerPool {
  public:
    static constexpr size_t kPerRoute = 32;
    static constexpr size_t kInAll = 64;
    // Servers drop idle connections after some seconds; an older one is not worth a check.
    static constexpr uint32_t kIdleLimitMs = 15000;

    ServerPool() = default;
    ServerPool(const ServerPool&) = delete;
    ServerPool& operator=(const ServerPool&) = delete;

    // Keeps an idle connection whose last answer has ended in step; beyond the bounds, the
    // route's oldest, or else the pool's oldest, is closed.
    void Put(const ServerRoute& route, Socket socket, uint32_t nowMs);
    // The route's most recently kept connection that is still open with nothing waiting on
    // it (a server that closed or spoke out of turn is dropped); a closed socket when none is.
    Socket Take(const ServerRoute& route, uint32_t nowMs);
    // Closes the connections idle too long, so that none outlives the limit by much when no
    // request comes (the listener calls it on its idle turns).
    void DropExpired(uint32_t nowMs);
    // Closes every kept connection: the server stops.
    void Clear();
    size_t Count() const;

  private:
    struct Kept {
        ServerRoute route;
        Socket socket;
        uint32_t sinceMs;
    };
    // Moves the connections idle too long out of the pool, into dropped (closed by the caller
    // once the lock is free: no lock is held across a system call).
    void TakeExpired(uint32_t nowMs, std::vector<Kept>& dropped);

    mutable std::mutex m_lock;
    std::vector<Kept> m_kept;  // oldest first
};

extern ServerPool g_serverPool;

}  // namespace pexom
