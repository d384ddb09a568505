// SPDX-License-Identifier: MIT
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd.store(other.Release());
    }
    return *this;
}

void Socket::Close(bool shutdownFirst) {
    int fd = m_fd.exchange(-1);
    if (fd < 0) {
        return;
    }
    if (shutdownFirst) {
        ::shutdown(fd, SHUT_RDWR);
    }
    ::close(fd);
}

void Socket::ShutdownBoth() const {
    int fd = Fd();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

SysError Socket::CreateTcp4(Socket& out) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return SysError::FromErrno("socket");
    }
    out = Socket(fd);
    return SysError::Ok();
}

SysError Socket::BindAnyAddress(uint16_t port) const {
    // Without SO_REUSEADDR a restart would fail for a minute while old connections sit in
    // TIME_WAIT; Linux still refuses the bind while another socket listens on the port.
    int on = 1;
    ::setsockopt(Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return SysError::FromErrno("bind");
    }
    return SysError::Ok();
}

SysError Socket::Listen(int backlog) const {
    if (::listen(Fd(), backlog) != 0) {
        return SysError::FromErrno("listen");
    }
    return SysError::Ok();
}

SysError Socket::Accept(Socket& out, uint32_t& peerAddress) const {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd = ::accept4(Fd(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
        return SysError::FromErrno("accept");
    }
    out = Socket(fd);
    peerAddress = peer.sin_addr.s_addr;
    return SysError::Ok();
}

SysError Socket::SetNonBlocking() const {
    int flags = ::fcntl(Fd(), F_GETFL);
    if (flags < 0 || ::fcntl(Fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return SysError::FromErrno("fcntl");
    }
    return SysError::Ok();
}

WaitResult WaitReadable(int fd, int timeoutMs, SysError* error) {
    pollfd entry{fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, timeoutMs);
    if (ready > 0) {
        return WaitResult::Ready;
    }
    if (ready == 0 || errno == EINTR) {
        return WaitResult::TimedOut;
    }
    if (error != nullptr) {
        *error = SysError::FromErrno("poll");
    }
    return WaitResult::Failed;
}

std::string DottedAddress(uint32_t networkOrderAddress) {
    in_addr address{};
    address.s_addr = networkOrderAddress;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

uint32_t LoopbackAddress() {
    return htonl(INADDR_LOOPBACK);
}
