// SPDX-License-Identifier: MIT
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace pexom {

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

SysError Socket::SetNonBlocking(bool on) const {
    int flags = ::fcntl(Fd(), F_GETFL);
    if (flags < 0) {
        return SysError::FromErrno("fcntl");
    }
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(Fd(), F_SETFL, flags) != 0) {
        return SysError::FromErrno("fcntl");
    }
    return SysError::Ok();
}

SysError Socket::BeginConnect(uint32_t address, uint16_t port) const {
    if (SysError error = SetNonBlocking(); error.Failed()) {
        return error;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(port);
    if (::connect(Fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
        errno != EINPROGRESS) {
        return SysError::FromErrno("connect");
    }
    return SysError::Ok();
}

WaitResult WaitConnected(int fd, int timeoutMs, SysError& outcome) {
    outcome = SysError::Ok();
    if (fd < 0) {
        // poll would skip it and the caller would wait for ever.
        outcome = SysError{"connect", EBADF};
        return WaitResult::Ready;
    }
    pollfd entry{fd, POLLOUT, 0};
    int ready = ::poll(&entry, 1, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
        return WaitResult::TimedOut;
    }
    if (ready < 0) {
        outcome = SysError::FromErrno("poll");
        return WaitResult::Failed;
    }
    int code = 0;
    socklen_t length = sizeof code;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0) {
        outcome = SysError::FromErrno("getsockopt");
        return WaitResult::Failed;
    }
    if (code == 0) {
        // A socket shut down by another thread while connecting reports no error but has no
        // peer either.
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            code = errno;
        }
    }
    if (code != 0) {
        outcome = SysError{"connect", code};
    }
    return WaitResult::Ready;
}

long PeekNoWait(int fd, char* buffer, size_t size, SysError* error) {
    ssize_t got = ::recv(fd, buffer, size, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && error != nullptr) {
        *error = SysError::FromErrno("recv");
    }
    return static_cast<long>(got);
}

std::optional<uint32_t> ParseDottedAddress(const std::string& text) {
    in_addr address{};
    if (::inet_aton(text.c_str(), &address) == 0) {
        return std::nullopt;
    }
    return address.s_addr;
}

uint32_t ResolveIpv4(const std::string& name) {
    if (name.empty()) {
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &answer) != 0 || answer == nullptr) {
        return 0;
    }
    sockaddr_in first{};
    std::memcpy(&first, answer->ai_addr, sizeof first);
    uint32_t address = first.sin_addr.s_addr;
    ::freeaddrinfo(answer);
    return address;
}

const int kMaxBacklog = SOMAXCONN;

void Socket::SetNoDelay() const {
    int on = 1;
    ::setsockopt(Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

long Socket::Receive(std::span<char> room) const {
    for (;;) {
        ssize_t got = ::recv(Fd(), room.data(), room.size(), 0);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

bool Socket::SendAll(std::span<const char> data, bool more, int stallLimitMs) const {
    constexpr int kWritableWaitMs = 50;
    // Never blocking in the kernel: a blocking send to a peer that has stopped reading would
    // wait for ever, past any limit of ours.
    int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    auto lastProgress = std::chrono::steady_clock::now();
    while (!data.empty()) {
        int fd = Fd();
        if (fd < 0) {
            return false;
        }
        ssize_t sent = ::send(fd, data.data(), data.size(), flags);
        if (sent >= 0) {
            data = data.subspan(static_cast<size_t>(sent));
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        if (std::chrono::steady_clock::now() - lastProgress >=
            std::chrono::milliseconds(stallLimitMs)) {
            ShutdownBoth();
            return false;
        }
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, kWritableWaitMs) < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

PairWait WaitEitherReadable(int first, int second, int timeoutMs) {
    pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0) {
        return {errno != EINTR, 0, 0};
    }
    return {false, fds[0].revents, fds[1].revents};
}

bool IsReadableEvent(short events) {
    return (events & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool IsInvalidEvent(short events) {
    return (events & POLLNVAL) != 0;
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

}  // namespace pexom
