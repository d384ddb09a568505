// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>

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
};

}  // namespace pexom
