// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <linux/sockios.h>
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
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <zlib.h>

#include "config/settings.h"
#include "recording_desktop.h"
#include "server/proxy_client.h"

namespace pexom {

// The browser's request of a RelayRun, for "http://origin.test" and path.
struct BrowserRequest {
    std::string path = "/page.html";
    std::string method = "GET";
    std::string headers = "";  // header lines after the Host line, each with its line end
};

// One whole relay loop on its own thread, as the listener runs it: the browser's connection and a
// kept connection to "origin.test" are socket pairs, the browser sends one request, and the test
// plays the server.
class RelayRun {
  public:
    explicit RelayRun(std::string_view path)
        : RelayRun(BrowserRequest{.path = std::string(path)}) {}
    explicit RelayRun(const BrowserRequest& request) {
        int browser[2];
        int server[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, browser), 0);
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, server), 0);
        m_browser = browser[1];
        m_server = server[1];
        auto proxy = std::make_unique<ProxyClient>(0, Socket(browser[0]), true);
        proxy->KeepServerConnectionForTest("origin.test", Socket(server[0]));
        // Destroyed by its thread as soon as the relay ends, as the listener's client threads do.
        m_relay = std::thread([this, owned = std::move(proxy)]() mutable {
            owned->Run();
            owned.reset();
            m_ended = true;
        });
        m_reader = std::thread([this] { ReadBrowser(); });
        std::string text = request.method + " http://origin.test" + request.path +
                           " HTTP/1.1\r\nHost: origin.test\r\n" + request.headers + "\r\n";
        EXPECT_EQ(::send(m_browser, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
        while (forwarded.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{m_server, POLLIN, 0};
            char buffer[4096];
            ssize_t got =
                ::poll(&readable, 1, 5000) > 0 ? ::recv(m_server, buffer, sizeof buffer, 0) : -1;
            if (got <= 0) {
                ADD_FAILURE() << "the request did not reach the server";
                break;
            }
            forwarded.append(buffer, static_cast<size_t>(got));
        }
    }
    ~RelayRun() {
        Finish();
        ::close(m_browser);
    }
    RelayRun(const RelayRun&) = delete;
    RelayRun& operator=(const RelayRun&) = delete;

    // The server's bytes; returns once the proxy has read them all or the relay has ended.
    void ServerSends(std::string_view bytes) {
        ::send(m_server, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        for (int turn = 0; turn < 5000 && !m_ended; ++turn) {
            int queued = 0;
            if (::ioctl(m_server, SIOCOUTQ, &queued) != 0 || queued == 0) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // What the browser has received so far.
    std::string Received() {
        std::lock_guard guard(m_lock);
        return m_received;
    }
    // Whether the browser has received text (within a bound), its connection still open or not.
    bool BrowserGets(std::string_view text) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_received.find(text) != std::string::npos; });
    }
    // Whether the proxy closes its connection to the server (within a bound).
    bool ServerSeesClose() {
        char buffer[4096];
        for (;;) {
            pollfd readable{m_server, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0) {
                return false;
            }
            ssize_t got = ::recv(m_server, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return got == 0;
            }
        }
    }
    // Whether the relay ends by itself (within a bound) while the server's end is still open.
    bool EndsWhileServerIsOpen() {
        for (int turn = 0; turn < 5000 && !m_ended; ++turn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return m_ended;
    }
    // The browser closes its side, as a browser done with a kept connection does; once the
    // relay has ended, everything the browser received.
    std::string BrowserLeaves() {
        ::shutdown(m_browser, SHUT_WR);
        return Finish();
    }
    // The server closes; once the relay has ended, everything the browser received.
    std::string Finish() {
        if (m_server >= 0) {
            ::close(m_server);
            m_server = -1;
        }
        if (m_relay.joinable()) {
            m_relay.join();
        }
        if (m_reader.joinable()) {
            ::shutdown(m_browser, SHUT_WR);
            m_reader.join();
        }
        std::lock_guard guard(m_lock);
        return m_received;
    }

    std::string forwarded;  // the request as the server got it

  private:
    void ReadBrowser() {
        char buffer[65536];
        for (;;) {
            pollfd readable{m_browser, POLLIN, 0};
            if (::poll(&readable, 1, 10000) <= 0) {
                ADD_FAILURE() << "the connection was not closed in time";
                return;
            }
            ssize_t got = ::recv(m_browser, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            std::lock_guard guard(m_lock);
            m_received.append(buffer, static_cast<size_t>(got));
            m_changed.notify_all();
        }
    }

    int m_browser = -1;
    int m_server = -1;
    std::atomic<bool> m_ended{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_received;  // what the browser got, under m_lock
    std::thread m_relay;
    std::thread m_reader;
};

// Makes folder the general cache folder; the cache file a request for path on "origin.test"
// is stored in.
inline std::string UseCacheFolder(const std::string& folder, const std::string& path) {
    g_settings.m_cacheDir[0] = folder + "/";
    CacheEntry entry;
    bool noStore = false;
    EXPECT_TRUE(
        entry.MakeCachePath(CacheUrl{"origin.test", path, "", 80}, noStore, ClientLogger(0)));
    return entry.Path();
}

// Raw deflate (windowBits -15) or a whole gzip member (31) of text, as zlib writes it.
inline std::string Deflate(std::string_view text, int windowBits) {
    z_stream stream{};
    EXPECT_EQ(
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string GzipOf(std::string_view text) {
    return Deflate(text, 31);
}

inline void PrintTo(const BodyLength& length, std::ostream* out) {
    *out << ToString(length.StateOf());
    if (length.IsCounted()) {
        *out << " " << length.Due();
    }
}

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
