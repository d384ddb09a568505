// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "recording_desktop.h"
#include "server/proxy_client.h"

namespace pexom {

// A ProxyClient whose client socket is one end of a connected socket pair; the test reads the
// other end, so it sees exactly the bytes a browser would receive. Body bytes are handed over
// the way the relay loop hands them.
class RelayTestClient {
  public:
    RelayTestClient() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        m_peer = fds[1];
        ::fcntl(m_peer, F_SETFL, O_NONBLOCK);
        client = std::make_unique<ProxyClient>(0, Socket(fds[0]), true);
        // The proxy sends with blocking calls: the peer must be read while it does.
        m_reader = std::thread([this] { ReadPeer(); });
    }
    ~RelayTestClient() {
        client.reset();
        m_stop = true;
        m_reader.join();
        ::close(m_peer);
    }
    RelayTestClient(const RelayTestClient&) = delete;
    RelayTestClient& operator=(const RelayTestClient&) = delete;

    // The bytes the client has received since the last call: everything sent so far, since a
    // send has put its bytes into the socket by the time it returns.
    std::string Received() {
        std::unique_lock lock(m_lock);
        for (int wait = 0; wait < 2000; ++wait) {
            int unread = 0;
            if (m_closed || (::ioctl(m_peer, FIONREAD, &unread) == 0 && unread == 0)) {
                return std::exchange(m_bytes, {});
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the client's bytes were not read in time";
        return {};
    }
    // The proxy has closed the client's connection. Bytes not yet taken stay for Received().
    bool PeerClosed() {
        for (int wait = 0; wait < 50; ++wait) {
            {
                std::lock_guard guard(m_lock);
                if (m_closed) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // One head line, as the relay loop passes it.
    int Line(std::string_view line) {
        EXPECT_LT(line.size(), kMaxReceive);
        std::copy(line.begin(), line.end(), client->m_line.begin());
        client->m_line[line.size()] = '\0';
        return client->ProcessResponseLine();
    }
    // A whole head; the first non-zero result ends it.
    int Head(std::initializer_list<std::string_view> lines) {
        for (std::string_view line : lines) {
            if (int result = Line(line); result != 0) {
                return result;
            }
        }
        return 0;
    }

    // Raw chunked bytes as received in the body state, decoded until more input is needed.
    void FeedChunked(std::string_view bytes) {
        ProxyClient& c = *client;
        while (!bytes.empty() && c.m_responseState == 3) {
            size_t room = kMaxReceive - static_cast<size_t>(c.m_chunkFill);
            size_t take = std::min(room, bytes.size());
            ASSERT_GT(take, 0u) << "the decoder stopped taking bytes";
            std::copy_n(bytes.begin(), take, c.m_line.begin() + c.m_chunkFill);
            c.m_chunkFill += static_cast<int>(take);
            c.m_line[static_cast<size_t>(c.m_chunkFill)] = '\0';
            bytes.remove_prefix(take);
            while (c.m_chunkFill > 0 && c.DecodeChunkedInput()) {
            }
        }
    }

    // Compressed bytes of a body without chunks, as received; the last InflateBody result.
    int FeedGzip(std::string_view bytes) {
        ProxyClient& c = *client;
        int result = 0;
        while (!bytes.empty() && result == 0) {
            size_t room = kMaxReceive - c.m_inflater.avail_in;
            size_t take = std::min(room, bytes.size());
            EXPECT_GT(take, 0u) << "the decoder stopped taking bytes";
            if (take == 0) {
                return -1;
            }
            std::copy_n(bytes.begin(), take, c.m_gzipIn.begin() + c.m_inflater.avail_in);
            c.m_inflater.avail_in += static_cast<uInt>(take);
            c.m_gzipIn[c.m_inflater.avail_in] = '\0';
            c.m_inflater.next_in = reinterpret_cast<Bytef*>(c.m_gzipIn.data());
            bytes.remove_prefix(take);
            result = c.InflateBody();
        }
        return result;
    }

    // Plain body bytes, as received into m_remote and passed to ScanAndSendBody.
    void FeedPlain(std::string_view bytes) {
        ProxyClient& c = *client;
        while (!bytes.empty()) {
            size_t take =
                std::min(kMaxReceive - static_cast<size_t>(c.m_remoteRemain), bytes.size());
            std::copy_n(bytes.begin(), take, c.m_remote.begin() + c.m_remoteRemain);
            c.m_remoteRemain += static_cast<int>(take);
            c.m_remote[static_cast<size_t>(c.m_remoteRemain)] = '\0';
            bytes.remove_prefix(take);
            EXPECT_EQ(c.ScanAndSendBody(), 0);
        }
    }

    std::unique_ptr<ProxyClient> client;

  private:
    void ReadPeer() {
        char buffer[65536];
        while (!m_stop) {
            pollfd readable{m_peer, POLLIN, 0};
            if (::poll(&readable, 1, 10) <= 0) {
                continue;
            }
            std::lock_guard guard(m_lock);
            ssize_t got = ::recv(m_peer, buffer, sizeof buffer, 0);
            if (got > 0) {
                m_bytes.append(buffer, static_cast<size_t>(got));
            } else if (got == 0) {
                m_closed = true;
            }
            m_changed.notify_all();
            if (m_closed) {
                return;
            }
        }
    }

    int m_peer = -1;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_bytes;
    bool m_closed = false;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

// How many log lines read exactly "00: " followed by text.
inline int CountLogLines(const RecordingDesktop& desktop, std::string_view text) {
    std::string wanted = "00: " + std::string(text);
    return static_cast<int>(std::count(desktop.lines.begin(), desktop.lines.end(), wanted));
}

// The payload of a chunked body, or "!" and the reason when its framing is wrong (an empty
// chunk before the end, a size line that is not lower-case hexadecimal, missing CRLFs).
// ended is set when the body ends with "0\r\n\r\n" and nothing after it.
inline std::string Dechunk(std::string_view body, bool& ended) {
    ended = false;
    std::string payload;
    while (!body.empty()) {
        size_t lf = body.find("\r\n");
        if (lf == std::string_view::npos || lf == 0) {
            return "!size line";
        }
        std::string_view digits = body.substr(0, lf);
        if (digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
            return "!size digits";
        }
        size_t size = std::stoul(std::string(digits), nullptr, 16);
        body.remove_prefix(lf + 2);
        if (size == 0) {
            if (body != "\r\n") {
                return "!after the last chunk";
            }
            ended = true;
            return payload;
        }
        if (body.size() < size + 2 || body.substr(size, 2) != "\r\n") {
            return "!chunk data";
        }
        payload.append(body.substr(0, size));
        body.remove_prefix(size + 2);
    }
    return payload;
}

}  // namespace pexom
