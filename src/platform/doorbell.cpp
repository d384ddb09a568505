// SPDX-License-Identifier: MIT
#include "platform/doorbell.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace pexom {

namespace {

constexpr int kBacklog = 8;

// The abstract address of name: a leading NUL, then the name without a terminator. False when
// the name does not fit.
bool AbstractAddress(std::string_view name, sockaddr_un& address, socklen_t& length) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() + 1 > sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

// Closes its descriptor when it goes.
struct CallFd {
    int fd;
    ~CallFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

}  // namespace

Doorbell::Doorbell(std::string_view name) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!AbstractAddress(name, address, length)) {
        return;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

Doorbell::~Doorbell() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool Doorbell::TakeRings() const {
    bool rang = false;
    while (m_fd >= 0) {
        CallFd call{::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)};
        if (call.fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            break;  // EAGAIN: nobody else waits
        }
        rang = PeerIsThisUser(call.fd) || rang;
    }
    return rang;
}

bool RingDoorbell(std::string_view name) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!AbstractAddress(name, address, length)) {
        return false;
    }
    CallFd call{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (call.fd < 0) {
        return false;
    }
    // A listening Unix socket takes the call into its backlog at once, without waiting for its
    // accept; a full backlog (a listener that no longer accepts) refuses it at once (EAGAIN).
    int connected = 0;
    do {
        connected = ::connect(call.fd, reinterpret_cast<const sockaddr*>(&address), length);
    } while (connected != 0 && errno == EINTR);
    return connected == 0 && PeerIsThisUser(call.fd);
}

}  // namespace pexom
