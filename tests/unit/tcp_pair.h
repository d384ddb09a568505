// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "platform/socket.h"

namespace pexom {

// A connected pair of loopback TCP sockets: the kind the relay splices between.
struct TcpPair {
    TcpPair() {
        Socket listening;
        EXPECT_FALSE(Socket::CreateTcp4(listening).Failed());
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = LoopbackAddress();
        EXPECT_EQ(::bind(listening.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(listening.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
        EXPECT_FALSE(listening.Listen(1).Failed());
        EXPECT_FALSE(Socket::CreateTcp4(near).Failed());
        EXPECT_EQ(::connect(near.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        uint32_t peer = 0;
        EXPECT_FALSE(listening.Accept(far, peer).Failed());
    }
    Socket near;
    Socket far;
};

// Everything the socket receives until its peer closes, read on a thread of its own.
class Collector {
  public:
    explicit Collector(const Socket& socket)
        : m_thread([this, fd = socket.Fd()] {
              char buffer[65536];
              for (;;) {
                  pollfd readable{fd, POLLIN, 0};
                  if (::poll(&readable, 1, 10000) <= 0) {
                      return;
                  }
                  ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                  if (got <= 0) {
                      return;
                  }
                  m_bytes.append(buffer, static_cast<size_t>(got));
              }
          }) {}
    std::string Finish() {
        m_thread.join();
        return m_bytes;
    }

  private:
    std::string m_bytes;
    std::thread m_thread;
};

}  // namespace pexom
