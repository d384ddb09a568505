// SPDX-License-Identifier: MIT
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/offline_rule.h"
#include "server/proxy_client.h"
#include "server/server_state.h"

namespace pexom {

namespace {

constexpr int kIdleStepMs = 50;
constexpr uint32_t kMinTunnelPort = 80;
constexpr uint32_t kMaxTunnelPort = 65530;

enum class Copy { Moved, Nothing, Stop };

// Moves one block from one socket to the other when the first has something.
Copy CopyBlock(ProxyClient& client, const Socket& from, bool toClient, short ready) {
    if (ready & POLLNVAL) {
        return Copy::Stop;
    }
    if (!(ready & (POLLIN | POLLHUP | POLLERR))) {
        return Copy::Nothing;
    }
    ssize_t got = 0;
    do {
        got = ::recv(from.Fd(), client.m_line.data(), client.m_line.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return Copy::Stop;
    }
    const char* data = client.m_line.data();
    bool sent = toClient ? client.SendToClient(data, static_cast<size_t>(got))
                         : client.SendToRemote(data, static_cast<size_t>(got));
    return sent ? Copy::Moved : Copy::Stop;
}

}  // namespace

void ProxyClient::TunnelConnect(char* text) {
    std::string_view t(text);
    size_t n = 0;
    if (!IsOffline()) {
        n = TakeHost(t);
    }
    if (n > 0) {
        m_log.Line("HTTPS: %s", m_host.c_str());
    }
    bool ready = n > 0;
    if (ready && (n >= t.size() || t[n] != ':')) {
        m_log.Line("ERROR: CONNECT method requires port number.");
        ready = false;
    }
    if (ready) {
        uint32_t port = 0;
        for (size_t i = n + 1; i < t.size() && t[i] >= '0' && t[i] <= '9' && port <= kMaxTunnelPort;
             ++i) {
            port = port * 10 + static_cast<uint32_t>(t[i] - '0');
        }
        if (port < kMinTunnelPort || port > kMaxTunnelPort) {
            m_log.Line("ERROR: invalid port.");
            ready = false;
        }
        m_port = static_cast<uint16_t>(port);
    }
    size_t version = ready ? t.find(" HTTP/", n) : std::string_view::npos;
    if (version == std::string_view::npos) {
        ready = false;
    } else {
        std::string_view digits = t.substr(version + 6, 3);
        m_httpVersion.fill('\0');
        digits.copy(m_httpVersion.data(), std::min<size_t>(3, digits.size()));
    }
    if (ready) {
        // The connect wants a path; a tunnel has none of its own.
        m_path = "/";
        int result = ConnectUpstream();
        m_path.clear();
        ready = result == 0;
    }
    if (ready && m_viaRelay) {
        std::string line = "CONNECT " + std::string(t);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        line += "\r\n\r\n";
        ready = SendToRemote(line.data(), line.size());
    } else if (ready) {
        char answer[64];
        int length =
            std::snprintf(answer, sizeof answer, "HTTP/%s 200 Connection established\r\n\r\n",
                          m_httpVersion.data());
        ready = SendToClient(answer, static_cast<size_t>(length));
    }
    // The server's side goes first: the client is read only while the server has nothing.
    while (ready && g_serverState.m_running && m_clientSocket.IsOpen() && m_remoteSocket.IsOpen()) {
        pollfd fds[2] = {{m_remoteSocket.Fd(), POLLIN, 0}, {m_clientSocket.Fd(), POLLIN, 0}};
        int polled = ::poll(fds, 2, kIdleStepMs);
        if (polled < 0 && errno != EINTR) {
            m_log.Line("FATAL ERROR: remote select() failed.");
            break;
        }
        if (polled <= 0) {
            continue;
        }
        Copy fromRemote = CopyBlock(*this, m_remoteSocket, true, fds[0].revents);
        if (fromRemote == Copy::Stop) {
            break;
        }
        if (fromRemote == Copy::Moved) {
            continue;
        }
        if (CopyBlock(*this, m_clientSocket, false, fds[1].revents) == Copy::Stop) {
            break;
        }
    }
    CloseSocket(m_clientSocket);
    CloseSocket(m_remoteSocket);
}

}  // namespace pexom
