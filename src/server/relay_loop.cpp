// SPDX-License-Identifier: MIT
#include "server/proxy_client.h"

#include <sys/socket.h>

#include "server/server_state.h"

namespace {

constexpr int kIdleStepMs = 50;

}  // namespace

// Placeholder until the relay issue builds the real loop: reads and discards what the client
// sends, and ends when the client closes (logged, as the relay logs a client that goes away)
// or the server stops.
void ProxyClient::Relay() {
    while (g_serverState.m_bRunning) {
        WaitResult wait = WaitReadable(m_sockClient.Fd(), kIdleStepMs);
        if (wait == WaitResult::Failed) {
            return;
        }
        if (wait == WaitResult::TimedOut) {
            continue;
        }
        ssize_t got = ::recv(m_sockClient.Fd(), m_szLocal.data(), kMaxReceive, 0);
        if (got <= 0) {
            ClientLogWindow("connection closed by local host.%s", got < 0 ? " (error)" : "");
            return;
        }
    }
}
