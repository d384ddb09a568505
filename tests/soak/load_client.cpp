// SPDX-License-Identifier: MIT
#include "load_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace pexom {

namespace {

int MillisecondsLeft(LoadConnection::Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

}  // namespace

bool LoadConnection::Connect(uint16_t port) {
    Close();
    m_pending.clear();
    m_peerClosed = false;
    m_everReceived = false;
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    return true;
}

void LoadConnection::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void LoadConnection::Reset() {
    if (m_fd >= 0) {
        linger hard{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    Close();
}

bool LoadConnection::Send(const std::string& bytes, Deadline deadline) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t sent = ::send(m_fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            rest.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        pollfd entry{m_fd, POLLOUT, 0};
        ::poll(&entry, 1, MillisecondsLeft(deadline));
    }
    return true;
}

bool LoadConnection::Fill(Deadline deadline) {
    for (;;) {
        if (m_peerClosed || m_fd < 0) {
            return false;
        }
        char buffer[65536];
        ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            m_pending.append(buffer, static_cast<size_t>(got));
            m_everReceived = true;
            return true;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            m_peerClosed = true;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        pollfd entry{m_fd, POLLIN, 0};
        ::poll(&entry, 1, MillisecondsLeft(deadline));
    }
}

std::optional<std::string> LoadConnection::ReadHead(Deadline deadline) {
    size_t end;
    while ((end = m_pending.find("\r\n\r\n")) == std::string::npos) {
        if (!Fill(deadline)) {
            return std::nullopt;
        }
    }
    std::string head = m_pending.substr(0, end + 4);
    m_pending.erase(0, end + 4);
    return head;
}

std::optional<std::string> LoadConnection::ReadCount(size_t count, Deadline deadline) {
    while (m_pending.size() < count) {
        if (!Fill(deadline)) {
            return std::nullopt;
        }
    }
    std::string bytes = m_pending.substr(0, count);
    m_pending.erase(0, count);
    return bytes;
}

std::optional<std::string> LoadConnection::ReadChunked(Deadline deadline) {
    std::string body;
    for (;;) {
        size_t lineEnd;
        while ((lineEnd = m_pending.find("\r\n")) == std::string::npos) {
            if (m_pending.size() > 64 || !Fill(deadline)) {
                return std::nullopt;
            }
        }
        char* end = nullptr;
        unsigned long long size = std::strtoull(m_pending.c_str(), &end, 16);
        if (end == m_pending.c_str()) {
            return std::nullopt;
        }
        m_pending.erase(0, lineEnd + 2);
        auto data = ReadCount(size + 2, deadline);
        if (!data || data->substr(size) != "\r\n") {
            return std::nullopt;
        }
        if (size == 0) {
            return body;
        }
        body.append(*data, 0, size);
    }
}

std::optional<std::string> LoadConnection::ReadToClose(Deadline deadline) {
    while (Fill(deadline)) {
    }
    if (!m_peerClosed) {
        return std::nullopt;
    }
    std::string bytes = std::move(m_pending);
    m_pending.clear();
    return bytes;
}

bool LoadConnection::ClosesWithoutBytes(Deadline deadline) {
    while (Fill(deadline)) {
    }
    return m_peerClosed && m_pending.empty();
}

std::optional<std::string> HeaderValue(const std::string& head, const std::string& name) {
    std::string lower = Lower(head);
    size_t at = lower.find("\r\n" + name);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    size_t start = at + 2 + name.size();
    size_t end = head.find("\r\n", start);
    std::string value = head.substr(start, end - start);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

}  // namespace pexom
