// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "server/request_head.h"
#include "server/server_pool.h"

namespace pexom {

// What a client connection keeps from one request to the next; a new connection on the same
// parts starts from a new one.
struct Connection {
    Connection(int slot, bool isLocal) : m_slot(slot), m_localClient(isLocal) {}

    int m_slot;
    bool m_localClient;
    std::string m_host;  // the server of the last request (a kept server connection's); empty: none
    uint16_t m_port = 80;
    std::array<char, 4> m_httpVersion{};  // the three characters after "HTTP/" of the request
    // The client asked to close: the answer under way says so and is the connection's last.
    bool m_closeAfterAnswer = false;
    // Where the server socket leads.
    ServerRoute m_serverRoute;
    // The request has gone on a server connection that served before (kept, or from the
    // pool), and nothing of its answer has come: its server may have closed it meanwhile.
    bool m_mayBeStale = false;
    // The last answer on the server connection has ended in step, and no request has gone since.
    bool m_serverInStep = false;
    // The relay runs inside the browser's TLS session with this server (an inspected CONNECT).
    std::optional<SessionOrigin> m_https;
};

}  // namespace pexom
