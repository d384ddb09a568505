// SPDX-License-Identifier: MIT
#include "server/server_pool.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pexom {

ServerPool g_serverPool;

namespace {

// Idle and open: nothing to read, not even the end of the stream.
bool IsQuietAndOpen(const Socket& socket) {
    switch (WaitReadable(socket.Fd(), 0)) {
        case WaitResult::TimedOut:
            return true;
        case WaitResult::Failed:
            return false;
        case WaitResult::Ready:
            break;
    }
    // Readable at once: the server closed, failed, or sent bytes no request asked for.
    char peek[1];
    SysError error;
    return PeekNoWait(socket.Fd(), peek, sizeof peek, &error) < 0 &&
           (error.code == EAGAIN || error.code == EINTR);
}

}  // namespace

void ServerPool::TakeExpired(uint32_t nowMs, std::vector<Kept>& dropped) {
    auto fresh = std::find_if(m_kept.begin(), m_kept.end(), [nowMs](const Kept& kept) {
        return nowMs - kept.sinceMs < kIdleLimitMs;
    });
    std::move(m_kept.begin(), fresh, std::back_inserter(dropped));
    m_kept.erase(m_kept.begin(), fresh);
}

void ServerPool::Put(const ServerRoute& route, Socket socket, uint32_t nowMs) {
    if (!socket.IsOpen()) {
        return;
    }
    std::vector<Kept> dropped;
    std::lock_guard guard(m_lock);
    TakeExpired(nowMs, dropped);
    size_t ofRoute = static_cast<size_t>(std::count_if(
        m_kept.begin(), m_kept.end(), [&](const Kept& kept) { return kept.route == route; }));
    if (ofRoute >= kPerRoute) {
        auto oldest = std::find_if(m_kept.begin(), m_kept.end(),
                                   [&](const Kept& kept) { return kept.route == route; });
        dropped.push_back(std::move(*oldest));
        m_kept.erase(oldest);
    } else if (m_kept.size() >= kInAll) {
        dropped.push_back(std::move(m_kept.front()));
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back(Kept{route, std::move(socket), nowMs});
    // The dropped sockets close here, after the guard: declared before it, destroyed after.
}

Socket ServerPool::Take(const ServerRoute& route, uint32_t nowMs) {
    for (;;) {
        Socket candidate;
        {
            std::vector<Kept> dropped;
            std::lock_guard guard(m_lock);
            TakeExpired(nowMs, dropped);
            auto newest = std::find_if(m_kept.rbegin(), m_kept.rend(),
                                       [&](const Kept& kept) { return kept.route == route; });
            if (newest == m_kept.rend()) {
                return Socket();
            }
            candidate = std::move(newest->socket);
            m_kept.erase(std::next(newest).base());
        }
        if (IsQuietAndOpen(candidate)) {
            return candidate;
        }
    }
}

void ServerPool::DropExpired(uint32_t nowMs) {
    std::vector<Kept> dropped;
    std::lock_guard guard(m_lock);
    TakeExpired(nowMs, dropped);
}

void ServerPool::Clear() {
    std::vector<Kept> dropped;
    std::lock_guard guard(m_lock);
    dropped.swap(m_kept);
}

size_t ServerPool::Count() const {
    std::lock_guard guard(m_lock);
    return m_kept.size();
}

}  // namespace pexom
