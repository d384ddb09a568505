// SPDX-License-Identifier: MIT
#include "load_origin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "http_text.h"

namespace pexom {

namespace {

constexpr int kSliceMs = 50;
constexpr size_t kHeadLimit = 64 * 1024;

uint64_t Next(uint64_t& state) {
    // xorshift64*: fast, and every seed but 0 gives a long sequence.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ull;
}

uint64_t StartState(uint64_t seed) {
    return seed * 0x9E3779B97F4A7C15ull + 1;
}

int Listen(uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("load origin: cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, kSliceMs) > 0;
}

// Every byte, waiting in slices; false on an error or once stopping is set.
bool SendAll(int fd, std::string_view bytes, const std::atomic<bool>& stopping) {
    while (!bytes.empty()) {
        if (stopping) {
            return false;
        }
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        pollfd entry{fd, POLLOUT, 0};
        ::poll(&entry, 1, kSliceMs);
    }
    return true;
}

// Appends what arrives within one slice: false once the peer has closed or failed.
bool ReceiveSome(int fd, std::string& into) {
    if (!Readable(fd)) {
        return true;
    }
    char buffer[16384];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return true;
    }
    if (got <= 0) {
        return false;
    }
    into.append(buffer, static_cast<size_t>(got));
    return true;
}

std::string Chunked(const std::string& body, uint64_t seed) {
    std::string out;
    size_t offset = 0;
    for (size_t size : ChunkSizes(seed, body.size())) {
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        out += line;
        out.append(body, offset, size);
        out += "\r\n";
        offset += size;
    }
    return out + "0\r\n\r\n";
}

std::string LengthHead(const std::string& extra, size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + extra +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// The value of a header line named name (lower case, with its colon) in head, or -1.
long long HeaderNumber(const std::string& head, const std::string& name) {
    std::string lower = head;
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    size_t at = lower.find("\r\n" + name);
    if (at == std::string::npos) {
        return -1;
    }
    return std::atoll(lower.c_str() + at + 2 + name.size());
}

}  // namespace

std::string BinaryBody(uint64_t seed, size_t size) {
    std::string body(size, '\0');
    uint64_t state = StartState(seed);
    for (size_t i = 0; i < size; i += 8) {
        uint64_t word = Next(state);
        for (size_t j = i; j < size && j < i + 8; ++j, word >>= 8) {
            body[j] = static_cast<char>(word & 0xff);
        }
    }
    return body;
}

std::string TextBody(uint64_t seed, size_t size) {
    static constexpr std::string_view kLetters = "etaoinshrdlu cmfwypvbgkqjxz\r\n<>/=";
    std::string body(size, '\0');
    uint64_t state = StartState(seed ^ 0x5a5a);
    for (size_t i = 0; i < size; ++i) {
        body[i] = kLetters[Next(state) % kLetters.size()];
    }
    return body;
}

uint64_t BodyHash(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

std::vector<size_t> ChunkSizes(uint64_t seed, size_t size) {
    std::vector<size_t> sizes;
    uint64_t state = StartState(seed ^ 0xc4c4);
    while (size > 0) {
        size_t piece = std::min<size_t>(size, 1 + Next(state) % 8192);
        sizes.push_back(piece);
        size -= piece;
    }
    return sizes;
}

LoadOrigin::LoadOrigin() {
    m_httpListener = Listen(m_httpPort);
    m_echoListener = Listen(m_echoPort);
    m_httpAccept = std::thread([this] { AcceptLoop(m_httpListener, false); });
    m_echoAccept = std::thread([this] { AcceptLoop(m_echoListener, true); });
}

LoadOrigin::~LoadOrigin() {
    m_stopping = true;
    m_httpAccept.join();
    m_echoAccept.join();
    while (m_live.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(m_httpListener);
    ::close(m_echoListener);
}

void LoadOrigin::AcceptLoop(int listener, bool echo) {
    while (!m_stopping) {
        if (!Readable(listener)) {
            continue;
        }
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++m_live;
        std::thread([this, fd, echo] {
            echo ? ServeEcho(fd) : ServeHttp(fd);
            ::close(fd);
            --m_live;
        }).detach();
    }
}

void LoadOrigin::ServeEcho(int fd) {
    std::string pending;
    while (!m_stopping && ReceiveSome(fd, pending)) {
        if (!SendAll(fd, pending, m_stopping)) {
            return;
        }
        pending.clear();
    }
}

void LoadOrigin::ServeHttp(int fd) {
    std::string received;
    while (!m_stopping) {
        size_t headEnd;
        while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
            if (received.size() > kHeadLimit || m_stopping || !ReceiveSome(fd, received)) {
                return;
            }
        }
        std::string head = received.substr(0, headEnd + 2);
        received.erase(0, headEnd + 4);
        size_t firstSpace = head.find(' ');
        size_t secondSpace = head.find(' ', firstSpace + 1);
        std::string method = head.substr(0, firstSpace);
        std::string path = firstSpace == std::string::npos
                               ? std::string()
                               : head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        unsigned long long seed = 0;
        size_t size = 0;
        char kind[4] = {};
        int fields = std::sscanf(path.c_str(), "/%3[a-z]/%llu/%zu", kind, &seed, &size);
        std::string route = kind;

        std::string answer;
        bool close = false;
        if (method == "POST" && route == "p" && fields >= 2) {
            long long length = HeaderNumber(head, "content-length:");
            while (length >= 0 && received.size() < static_cast<size_t>(length)) {
                if (m_stopping || !ReceiveSome(fd, received)) {
                    return;
                }
            }
            std::string body = received.substr(0, static_cast<size_t>(std::max(length, 0ll)));
            received.erase(0, body.size());
            answer = LengthHead("", body.size()) + body;
        } else if (fields == 3 && method == "HEAD" && route == "d") {
            answer = LengthHead("Connection: close\r\n", size);
            close = true;
        } else if (fields == 3 && method == "GET" && route == "d") {
            answer = LengthHead("", size) + BinaryBody(seed, size);
        } else if (fields == 3 && method == "GET" && route == "c") {
            answer =
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n"
                "\r\n" +
                Chunked(BinaryBody(seed, size), seed);
            close = true;  // the proxy ends the connection after a chunked body
        } else if (fields == 3 && method == "GET" && (route == "g" || route == "gc")) {
            std::string packed = GzipMember(TextBody(seed, size));
            if (route == "g") {
                answer = LengthHead("Content-Encoding: gzip\r\n", packed.size()) + packed;
            } else {
                answer =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                    "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                    Chunked(packed, seed);
            }
            close = true;
        } else {
            ++m_malformed;
            SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", m_stopping);
            return;
        }
        if (!SendAll(fd, answer, m_stopping)) {
            return;
        }
        ++m_answered;
        if (close) {
            // Drain what the proxy still sends, so the close is no reset that could cost it
            // the end of the answer.
            ::shutdown(fd, SHUT_WR);
            std::string rest;
            for (int slice = 0; slice < 100 && ReceiveSome(fd, rest); ++slice) {
            }
            return;
        }
    }
}

}  // namespace pexom
