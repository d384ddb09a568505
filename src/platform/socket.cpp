// SPDX-License-Identifier: MIT
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>

#include "platform/test_override.h"
#include "platform/wait_hook.h"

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

namespace {

constexpr int kWritableWaitMs = 50;

// Our sends never wait in the kernel (MSG_DONTWAIT), but a splice into a blocking socket does:
// bounded, it comes back to the stall limit of the send waits below.
void BoundKernelSendWaits(int fd) {
    timeval limit{0, kWritableWaitMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

namespace {

int FamilyCode(IpFamily family) {
    return family == IpFamily::V4 ? AF_INET : AF_INET6;
}

// The system's form of an address and port.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

SocketAddress ToSocketAddress(const IpAddress& address, uint16_t port) {
    SocketAddress out;
    if (address.family == IpFamily::V4) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        std::memcpy(&v4.sin_addr, address.bytes.data(), 4);
        v4.sin_port = htons(port);
        std::memcpy(&out.storage, &v4, sizeof v4);
        out.length = sizeof v4;
    } else {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        std::memcpy(&v6.sin6_addr, address.bytes.data(), 16);
        v6.sin6_port = htons(port);
        std::memcpy(&out.storage, &v6, sizeof v6);
        out.length = sizeof v6;
    }
    return out;
}

IpAddress FromSocketAddress(const sockaddr_storage& storage) {
    IpAddress address;
    if (storage.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &storage, sizeof v6);
        address.family = IpFamily::V6;
        std::memcpy(address.bytes.data(), &v6.sin6_addr, 16);
        return address.Unmapped();
    }
    sockaddr_in v4{};
    std::memcpy(&v4, &storage, sizeof v4);
    std::memcpy(address.bytes.data(), &v4.sin_addr, 4);
    return address;
}

}  // namespace

SysError Socket::CreateTcp(Socket& out, IpFamily family) {
    int fd = ::socket(FamilyCode(family), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return SysError::FromErrno("socket");
    }
    BoundKernelSendWaits(fd);
    out = Socket(fd);
    return SysError::Ok();
}

SysError Socket::Bind(const IpAddress& address, uint16_t port) const {
    // Without SO_REUSEADDR a restart would fail for a minute while old connections sit in
    // TIME_WAIT; Linux still refuses the bind while another socket listens on the port.
    int on = 1;
    ::setsockopt(Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (address.family == IpFamily::V6) {
        ::setsockopt(Fd(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    SocketAddress local = ToSocketAddress(address, port);
    if (::bind(Fd(), local.Get(), local.length) != 0) {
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

SysError Socket::Accept(Socket& out, IpAddress& peerAddress) const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int fd = ::accept4(Fd(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
        return SysError::FromErrno("accept");
    }
    BoundKernelSendWaits(fd);
    out = Socket(fd);
    peerAddress = FromSocketAddress(peer);
    return SysError::Ok();
}

SysError Socket::Accept(Socket& out, uint32_t& peerAddress) const {
    IpAddress peer;
    SysError error = Accept(out, peer);
    peerAddress = 0;
    if (!error.Failed() && peer.family == IpFamily::V4) {
        std::memcpy(&peerAddress, peer.bytes.data(), 4);
    }
    return error;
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

SysError Socket::BeginConnect(const IpAddress& address, uint16_t port) const {
    if (SysError error = SetNonBlocking(); error.Failed()) {
        return error;
    }
    SocketAddress target = ToSocketAddress(address, port);
    if (::connect(Fd(), target.Get(), target.length) != 0 && errno != EINPROGRESS) {
        return SysError::FromErrno("connect");
    }
    return SysError::Ok();
}

bool HasFamily(IpFamily family) {
    Socket probe;
    if (Socket::CreateTcp(probe, family).Failed()) {
        return false;
    }
    return !probe.Bind(IpAddress::Loopback(family), 0).Failed();
}

namespace {

// The first of fds that poll finds ready for events within timeoutMs; a failure of poll itself
// (an interruption is none) in error.
std::optional<size_t> FirstReady(std::span<const int> fds, short events, int timeoutMs,
                                 SysError* error) {
    constexpr size_t kMaxFds = 16;
    pollfd entries[kMaxFds];
    size_t count = std::min(fds.size(), kMaxFds);
    for (size_t i = 0; i < count; ++i) {
        entries[i] = pollfd{fds[i], events, 0};
    }
    if (timeoutMs != 0) {
        BeforeWait();
    }
    int ready = ::poll(entries, count, timeoutMs);
    if (ready < 0 && errno != EINTR && error != nullptr) {
        *error = SysError::FromErrno("poll");
    }
    for (size_t i = 0; ready > 0 && i < count; ++i) {
        if (entries[i].revents != 0) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<size_t> WaitAnyReadable(std::span<const int> fds, int timeoutMs, SysError* error) {
    return FirstReady(fds, POLLIN, timeoutMs, error);
}

namespace {

// How the connect on fd has ended, once poll found it writable or in error.
SysError ConnectOutcome(int fd) {
    int code = 0;
    socklen_t length = sizeof code;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0) {
        return SysError::FromErrno("getsockopt");
    }
    if (code == 0) {
        // A socket shut down by another thread while connecting reports no error but has no
        // peer either.
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            code = errno;
        }
    }
    return code != 0 ? SysError{"connect", code} : SysError::Ok();
}

}  // namespace

WaitResult WaitConnected(int fd, int timeoutMs, SysError& outcome) {
    outcome = SysError::Ok();
    if (fd < 0) {
        // poll would skip it and the caller would wait for ever.
        outcome = SysError{"connect", EBADF};
        return WaitResult::Ready;
    }
    int fds[1] = {fd};
    std::optional<size_t> ended = WaitAnyConnected(fds, timeoutMs, outcome);
    if (ended) {
        return WaitResult::Ready;
    }
    return outcome.Failed() ? WaitResult::Failed : WaitResult::TimedOut;
}

std::optional<size_t> WaitAnyConnected(std::span<const int> fds, int timeoutMs, SysError& outcome) {
    outcome = SysError::Ok();
    std::optional<size_t> ended = FirstReady(fds, POLLOUT, timeoutMs, &outcome);
    if (ended) {
        outcome = ConnectOutcome(fds[*ended]);
    }
    return ended;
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

std::vector<IpAddress> ResolveAddresses(const std::string& name) {
    if (auto mapped = TestHostAddresses(name)) {
        return *mapped;
    }
    std::vector<IpAddress> addresses;
    if (name.empty()) {
        return addresses;
    }
    BeforeWait();  // the resolver may ask a name server
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &answer) != 0) {
        return addresses;
    }
    for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) {
            continue;
        }
        sockaddr_storage storage{};
        std::memcpy(&storage, entry->ai_addr, std::min<size_t>(entry->ai_addrlen, sizeof storage));
        IpAddress address = FromSocketAddress(storage);
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(address);
        }
    }
    ::freeaddrinfo(answer);
    return addresses;
}

const int kMaxBacklog = SOMAXCONN;

void Socket::SetNoDelay() const {
    int on = 1;
    ::setsockopt(Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

namespace {

// What a receive's count (never negative) says.
ReceiveResult ReceivedCount(ssize_t got) {
    return got > 0 ? ReceiveResult::Data(static_cast<size_t>(got)) : ReceiveResult::Closed();
}

}  // namespace

ReceiveResult Socket::Receive(std::span<char> room) const {
    for (;;) {
        ssize_t got = ::recv(Fd(), room.data(), room.size(), 0);
        if (got >= 0) {
            return ReceivedCount(got);
        }
        if (errno != EINTR) {
            return ReceiveResult::Failed();
        }
    }
}

namespace {

// The waits of one send for a peer that takes no byte at the moment. Sends never block in the
// kernel: a blocking send to a peer that has stopped reading would wait for ever, past any
// limit of ours. A peer that has taken nothing for the stall limit is given up: its socket is
// shut down.
class SendWaits {
  public:
    SendWaits(const Socket& socket, int stallLimitMs)
        : m_socket(socket), m_limit(stallLimitMs), m_lastProgress(Now()) {}

    void Progressed() { m_lastProgress = Now(); }

    // After EAGAIN: waits until the socket takes more bytes; false when the peer is given up
    // or the wait fails.
    bool Wait(int fd) {
        if (Now() - m_lastProgress >= m_limit) {
            m_socket.ShutdownBoth();
            return false;
        }
        BeforeWait();
        pollfd waiting{fd, POLLOUT, 0};
        return ::poll(&waiting, 1, kWritableWaitMs) >= 0 || errno == EINTR;
    }

  private:
    static std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

    const Socket& m_socket;
    std::chrono::milliseconds m_limit;
    std::chrono::steady_clock::time_point m_lastProgress;
};

}  // namespace

bool Socket::SendAll(std::span<const char> data, bool more, int stallLimitMs) const {
    int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    SendWaits waits(*this, stallLimitMs);
    while (!data.empty()) {
        int fd = Fd();
        if (fd < 0) {
            return false;
        }
        ssize_t sent = ::send(fd, data.data(), data.size(), flags);
        if (sent >= 0) {
            data = data.subspan(static_cast<size_t>(sent));
            waits.Progressed();
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        if (!waits.Wait(fd)) {
            return false;
        }
    }
    return true;
}

bool Socket::SendAllGathered(std::span<const std::span<const char>> pieces, bool more,
                             int stallLimitMs) const {
    constexpr size_t kMaxPieces = 8;
    if (pieces.size() > kMaxPieces) {
        // Group by group; all but the last are followed by more at once.
        return SendAllGathered(pieces.first(kMaxPieces), true, stallLimitMs) &&
               SendAllGathered(pieces.subspan(kMaxPieces), more, stallLimitMs);
    }
    iovec vectors[kMaxPieces];
    size_t count = 0;
    for (std::span<const char> piece : pieces) {
        if (!piece.empty()) {
            vectors[count++] = iovec{const_cast<char*>(piece.data()), piece.size()};
        }
    }
    size_t first = 0;
    int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    SendWaits waits(*this, stallLimitMs);
    while (first < count) {
        int fd = Fd();
        if (fd < 0) {
            return false;
        }
        msghdr message{};
        message.msg_iov = vectors + first;
        message.msg_iovlen = count - first;
        ssize_t sent = ::sendmsg(fd, &message, flags);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waits.Wait(fd)) {
                return false;
            }
            continue;
        }
        waits.Progressed();
        auto left = static_cast<size_t>(sent);
        while (first < count && left >= vectors[first].iov_len) {
            left -= vectors[first].iov_len;
            ++first;
        }
        if (first < count) {
            vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + left;
            vectors[first].iov_len -= left;
        }
    }
    return true;
}

ReceiveResult Socket::TryReceive(std::span<char> room) const {
    for (;;) {
        ssize_t got = ::recv(Fd(), room.data(), room.size(), MSG_DONTWAIT);
        if (got >= 0) {
            return ReceivedCount(got);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return ReceiveResult::NothingWaiting();
        }
        return ReceiveResult::Failed();
    }
}

bool SplicePipe::Open() {
    if (m_read >= 0 || !m_usable) {
        return m_usable;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    m_read = ends[0];
    m_write = ends[1];
    m_held = 0;
    // A larger pipe moves a bulk body in fewer calls; the default stays when it is refused.
    constexpr int kPipeBytes = 256 * 1024;
    ::fcntl(m_write, F_SETPIPE_SZ, kPipeBytes);
    return true;
}

void SplicePipe::Close() {
    if (m_read >= 0) {
        ::close(m_read);
        ::close(m_write);
    }
    m_read = m_write = -1;
    m_held = 0;
    m_usable = true;
}

ReceiveResult SplicePipe::TakeFrom(const Socket& from, size_t limit) {
    constexpr size_t kMaxPiece = 256 * 1024;
    for (;;) {
        ssize_t got = ::splice(from.Fd(), nullptr, m_write, nullptr, std::min(kMaxPiece, limit),
                               SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (got >= 0) {
            m_held += static_cast<size_t>(got);
            return ReceivedCount(got);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Nothing waits on the socket, or the pipe is full (it is drained after every take).
            return ReceiveResult::NothingWaiting();
        }
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            m_usable = false;
            return ReceiveResult::NothingWaiting();
        }
        return ReceiveResult::Failed();
    }
}

bool SplicePipe::DrainTo(const Socket& to) {
    SendWaits waits(to, SendStallLimitMs());
    while (m_held > 0) {
        int fd = to.Fd();
        if (fd < 0) {
            break;
        }
        ssize_t sent =
            ::splice(m_read, nullptr, fd, nullptr, m_held, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (sent > 0) {
            m_held -= static_cast<size_t>(sent);
            waits.Progressed();
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits.Wait(fd)) {
            continue;
        }
        break;
    }
    if (m_held == 0) {
        return true;
    }
    // The bytes cannot go: the pipe is emptied for a later use.
    Close();
    return false;
}

PairWait WaitEitherReadable(int first, int second, int timeoutMs) {
    if (timeoutMs != 0) {
        BeforeWait();
    }
    pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0) {
        return {errno == EINTR ? SysError::Ok() : SysError::FromErrno("poll"), 0, 0};
    }
    return {SysError::Ok(), fds[0].revents, fds[1].revents};
}

bool IsReadableEvent(short events) {
    return (events & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool IsInvalidEvent(short events) {
    return (events & POLLNVAL) != 0;
}

WaitResult WaitReadable(int fd, int timeoutMs, SysError* error) {
    if (timeoutMs != 0) {
        BeforeWait();
    }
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

const char* ToString(WaitResult value) {
    switch (value) {
        case WaitResult::Ready:
            return "Ready";
        case WaitResult::TimedOut:
            return "TimedOut";
        case WaitResult::Failed:
            return "Failed";
    }
    return "?";
}

void PrintTo(WaitResult value, std::ostream* out) {
    *out << ToString(value);
}

}  // namespace pexom
