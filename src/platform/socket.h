// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/sys_error.h"

// An owned IPv4 TCP socket descriptor. The descriptor is atomic because another thread may shut
// the socket down (to end a blocked peer) while its owner uses it; only the owner closes it.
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

    static SysError CreateTcp4(Socket& out);
    SysError BindAnyAddress(uint16_t port) const;
    SysError Listen(int backlog) const;
    // Accepts one pending connection; peerAddress is the IPv4 address in network byte order.
    SysError Accept(Socket& out, uint32_t& peerAddress) const;
    SysError SetNonBlocking() const;

  private:
    std::atomic<int> m_fd{-1};
};

enum class WaitResult { Ready, TimedOut, Failed };

// Waits up to timeoutMs for the descriptor to become readable (or closed, or in error).
// EINTR counts as a time-out: the caller's loop simply takes its next turn.
WaitResult WaitReadable(int fd, int timeoutMs, SysError* error = nullptr);

// "a.b.c.d" for an IPv4 address in network byte order.
std::string DottedAddress(uint32_t networkOrderAddress);

// The IPv4 address 127.0.0.1 in network byte order.
uint32_t LoopbackAddress();
