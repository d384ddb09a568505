// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ip_address.h"
#include "platform/send_limit.h"
#include "platform/sys_error.h"

namespace pexom {

// What one receive found.
struct ReceiveResult {
    enum class Kind {
        Data,            // count bytes (never 0) were received
        Closed,          // the peer ended the stream in order
        Failed,          // the stream ended in an error
        NothingWaiting,  // nothing was there to take without waiting
    };
    Kind kind = Kind::NothingWaiting;
    size_t count = 0;

    static constexpr ReceiveResult Data(size_t count) { return {Kind::Data, count}; }
    static constexpr ReceiveResult Closed() { return {Kind::Closed, 0}; }
    static constexpr ReceiveResult Failed() { return {Kind::Failed, 0}; }
    static constexpr ReceiveResult NothingWaiting() { return {Kind::NothingWaiting, 0}; }

    bool HasData() const { return kind == Kind::Data; }
    // Nothing more will come: the peer closed or the stream failed.
    bool HasEnded() const { return kind == Kind::Closed || kind == Kind::Failed; }
    bool operator==(const ReceiveResult&) const = default;
};

// An owned TCP socket descriptor, IPv4 or IPv6. The descriptor is atomic because another thread may
// shut the socket down (to end a blocked peer) while its owner uses it; only the owner closes it.
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : m_fd(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Fd() const { return m_fd.load(std::memory_order_relaxed); }
    bool IsOpen() const { return Fd() >= 0; }
    int Release() { return m_fd.exchange(-1); }

    // Shuts down both directions (unless told not to), closes, and leaves the socket at -1.
    void Close(bool shutdownFirst = true);
    // Both directions shut down, descriptor kept: safe from any thread while the owner polls.
    void ShutdownBoth() const;

    static SysError CreateTcp(Socket& out, IpFamily family);
    static SysError CreateTcp4(Socket& out) { return CreateTcp(out, IpFamily::V4); }
    // An IPv6 socket is bound to IPv6 alone: the IPv4 side has a socket of its own.
    SysError Bind(const IpAddress& address, uint16_t port) const;
    // address in network byte order.
    SysError Bind(uint32_t address, uint16_t port) const {
        return Bind(IpAddress::V4(address), port);
    }
    SysError BindAnyAddress(uint16_t port) const {
        return Bind(IpAddress::Any(IpFamily::V4), port);
    }
    SysError Listen(int backlog) const;
    // Accepts one pending connection; an IPv4 peer on an IPv6 socket comes as its IPv4 address.
    SysError Accept(Socket& out, IpAddress& peerAddress) const;
    // peerAddress: the IPv4 address in network byte order (0 for an IPv6 peer).
    SysError Accept(Socket& out, uint32_t& peerAddress) const;
    SysError SetNonBlocking(bool on = true) const;
    // Starts a non-blocking connect; Ok when it is under way or already done.
    SysError BeginConnect(const IpAddress& address, uint16_t port) const;
    // address in network byte order.
    SysError BeginConnect(uint32_t address, uint16_t port) const {
        return BeginConnect(IpAddress::V4(address), port);
    }
    // Small pieces leave at once instead of waiting for the peer's delayed acknowledgement.
    void SetNoDelay() const;

    // Receives into room, waiting until something comes, retrying an interrupted call: data,
    // closed or failed.
    ReceiveResult Receive(std::span<char> room) const;
    // Sends every byte, waiting while the peer is slow; false when the socket is closed (also
    // by another thread meanwhile) or a send fails. more: further bytes follow at once, so the
    // kernel may hold these back. A peer that takes no byte for stallLimitMs is given up: the
    // socket is shut down, so this and every later send fail at once and the owner's next
    // receive sees the end of the connection.
    bool SendAll(std::span<const char> data, bool more = false,
                 int stallLimitMs = SendStallLimitMs()) const;
    // SendAll of the pieces in order, gathered into as few sends as the kernel takes.
    bool SendAllGathered(std::span<const std::span<const char>> pieces, bool more = false,
                         int stallLimitMs = SendStallLimitMs()) const;
    // Receives what is waiting without waiting for more.
    ReceiveResult TryReceive(std::span<char> room) const;

  private:
    std::atomic<int> m_fd{-1};
};

// A kernel pipe through which socket bytes move from one socket to another without being
// copied in and out of the process.
class SplicePipe {
  public:
    SplicePipe() = default;
    ~SplicePipe() { Close(); }
    SplicePipe(const SplicePipe&) = delete;
    SplicePipe& operator=(const SplicePipe&) = delete;

    // Opens the pipe on first use; false when the system has none to give or the sockets
    // cannot be spliced.
    bool Open();
    // False once a socket refused to be spliced: the caller copies instead.
    bool IsUsable() const { return m_usable; }
    // The pipe goes with what it holds; the next Open tries splicing again.
    void Close();
    // Moves what waits on from (up to the pipe's room, at most limit bytes) into the pipe
    // without waiting; NothingWaiting also when the socket cannot be spliced (IsUsable() is then
    // false and nothing was taken). Held() grows by the count.
    ReceiveResult TakeFrom(const Socket& from, size_t limit = SIZE_MAX);
    // Sends every byte the pipe holds to the socket, waiting while the peer is slow; false
    // when the socket is closed or a send fails (the bytes held are then dropped).
    bool DrainTo(const Socket& to);
    size_t Held() const { return m_held; }

  private:
    int m_read = -1;
    int m_write = -1;
    size_t m_held = 0;
    bool m_usable = true;
};

// The longest queue of connections waiting to be accepted that the system allows: a burst of
// browser connections is never dropped to wait for a SYN retransmission.
extern const int kMaxBacklog;

enum class WaitResult { Ready, TimedOut, Failed };

// The enumerator's name, for logs and test failures.
const char* ToString(WaitResult value);
void PrintTo(WaitResult value, std::ostream* out);

// Waits up to timeoutMs for the descriptor to become readable (or closed, or in error).
// EINTR counts as a time-out: the caller's loop simply takes its next turn.
WaitResult WaitReadable(int fd, int timeoutMs, SysError* error = nullptr);

// What one wait on two descriptors found: poll's failure, if any (EINTR is not one), and the
// poll events of each (0 for a closed descriptor, -1, which is skipped).
struct PairWait {
    SysError error;
    short first = 0;
    short second = 0;
};
// Waits up to timeoutMs for either descriptor to become readable.
PairWait WaitEitherReadable(int first, int second, int timeoutMs);
// The events that mean a receive will not block: data, the end of the stream or an error.
bool IsReadableEvent(short events);
bool IsInvalidEvent(short events);

// Waits up to timeoutMs for the connect that BeginConnect started. Ready once it has ended, with
// outcome holding connect's own failure or left clear when connected; only the kernel's connect
// time-out (ETIMEDOUT) ends a connect to a host that never answers.
WaitResult WaitConnected(int fd, int timeoutMs, SysError& outcome);
// Waits up to timeoutMs for any of the connects that BeginConnect started (at most 16): the index
// of the first that has ended, with outcome as WaitConnected gives it; none after the time-out,
// and none with outcome filled when the wait itself failed.
std::optional<size_t> WaitAnyConnected(std::span<const int> fds, int timeoutMs, SysError& outcome);

// Looks at up to size waiting bytes without taking them and without waiting: their count, 0 at
// the end of the stream, -1 on an error (EAGAIN when nothing waits), with error filled.
long PeekNoWait(int fd, char* buffer, size_t size, SysError* error = nullptr);

// Which of the two families the system has: false when it cannot open a socket of the family
// or give it a loopback address (IPv6 switched off).
bool HasFamily(IpFamily family);

// Waits up to timeoutMs for any of the descriptors to become readable: the index of the first
// that is, or none after the time-out (EINTR too) or a failure (error filled).
std::optional<size_t> WaitAnyReadable(std::span<const int> fds, int timeoutMs,
                                      SysError* error = nullptr);

// The IPv4 address (network byte order) of a dotted text as inet_aton reads it ("10.1" too).
std::optional<uint32_t> ParseDottedAddress(const std::string& text);
// Every address of both families the resolver gives for a name, in its order, each once (the
// test resolver's when it names the name); empty when there is none.
std::vector<IpAddress> ResolveAddresses(const std::string& name);

// "a.b.c.d" for an IPv4 address in network byte order.
std::string DottedAddress(uint32_t networkOrderAddress);

// The IPv4 address 127.0.0.1 in network byte order.
uint32_t LoopbackAddress();

}  // namespace pexom
