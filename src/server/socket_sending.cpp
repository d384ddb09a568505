// SPDX-License-Identifier: MIT
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <span>

#include "server/proxy_client.h"

namespace pexom {

namespace {

constexpr int kWritableWaitMs = 50;

// Sends every byte of data on socket. A non-blocking socket that is full is waited on until it
// takes more; a socket closed meanwhile (by another thread) ends the wait. false when the socket
// is closed or a send fails.
bool SendAll(const Socket& socket, std::span<const char> data, int flags) {
    while (!data.empty()) {
        int fd = socket.Fd();
        if (fd < 0) {
            return false;
        }
        ssize_t sent = ::send(fd, data.data(), data.size(), flags | MSG_NOSIGNAL);
        if (sent >= 0) {
            data = data.subspan(static_cast<size_t>(sent));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, kWritableWaitMs) < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ProxyClient::SendToClient(const char* data, size_t length, bool more) {
    return SendAll(m_clientSocket, {data, length}, more ? MSG_MORE : 0);
}

bool ProxyClient::SendToRemote(const char* data, size_t length) {
    return SendAll(m_remoteSocket, {data, length}, 0);
}

}  // namespace pexom
