// SPDX-License-Identifier: MIT
// The bench's HTTPS client: what wrk does for plain HTTP, over TLS, straight to the server or
// through a proxy's CONNECT, on kept connections or a fresh one per request. It prints one line
// at the end in the form of the bench's wrk script:
//   BENCHJSON {"requests":..,"duration_us":..,"bytes":..,"errors":..,"status_errors":..,
//              "p50_us":..,"p99_us":..}
//
//   https_load --to PORT [--proxy] --authority localhost:PORT --path /1k.bin --ca FILE
//              [--connections 16] [--seconds 5 | --count N] [--fresh]
//
// The server is verified against --ca and the authority's name, as a browser would. --fresh
// makes each request a new connection and a full handshake (no session resumption, as for a
// client seen for the first time). "%d" in --authority's name gives every connection a host
// of its own (1, 2, ...): the first connection to each is the first a proxy sees of it.
// A request's latency runs from its first byte written (with --fresh, from the connect) to the
// last byte of its answer.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int port = 0;
    bool proxy = false;
    std::string authority;  // host:port, "%d" in the host for a host per connection
    std::string path = "/";
    std::string caFile;
    int connections = 1;
    int seconds = 5;
    long count = 0;  // requests in all, instead of a time
    bool fresh = false;
};

struct Tally {
    long requests = 0;
    long errors = 0;
    long statusErrors = 0;
    long long bytes = 0;
    std::vector<long> latenciesUs;
};

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr, "https_load: %s\n", why);
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(("no value for " + a).c_str());
            }
            return argv[++i];
        };
        if (a == "--to") {
            o.port = std::atoi(value().c_str());
        } else if (a == "--proxy") {
            o.proxy = true;
        } else if (a == "--authority") {
            o.authority = value();
        } else if (a == "--path") {
            o.path = value();
        } else if (a == "--ca") {
            o.caFile = value();
        } else if (a == "--connections") {
            o.connections = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--seconds") {
            o.seconds = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--count") {
            o.count = std::atol(value().c_str());
        } else if (a == "--fresh") {
            o.fresh = true;
        } else {
            Usage(("unknown argument " + a).c_str());
        }
    }
    if (o.port <= 0 || o.authority.empty() || o.caFile.empty()) {
        Usage("--to, --authority and --ca are needed");
    }
    return o;
}

// The authority of connection number n: "%d" replaced by n.
std::string AuthorityOf(const std::string& pattern, long n) {
    size_t at = pattern.find("%d");
    if (at == std::string::npos) {
        return pattern;
    }
    return pattern.substr(0, at) + std::to_string(n) + pattern.substr(at + 2);
}

std::string HostOf(const std::string& authority) {
    return authority.substr(0, authority.rfind(':'));
}

class Connection {
  public:
    Connection(SSL_CTX* context, const Options& o, const std::string& authority)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        timeval limit{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(o.port));
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return;
        }
        if (o.proxy && !Connect(authority)) {
            return;
        }
        std::string host = HostOf(authority);
        m_ssl = SSL_new(context);
        SSL_set_fd(m_ssl, m_fd);
        SSL_set_tlsext_host_name(m_ssl, host.c_str());
        SSL_set1_host(m_ssl, host.c_str());
        m_open = SSL_connect(m_ssl) == 1;
    }
    ~Connection() {
        if (m_ssl != nullptr) {
            SSL_free(m_ssl);
        }
        ::close(m_fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsOpen() const { return m_open; }

    // One request and its whole answer: the body's length, or -1 when the exchange failed;
    // status: whether it was a 200.
    long long Exchange(const std::string& request, bool& ok200) {
        if (SSL_write(m_ssl, request.data(), static_cast<int>(request.size())) <= 0) {
            return -1;
        }
        size_t headEnd;
        while ((headEnd = m_pending.find("\r\n\r\n")) == std::string::npos) {
            if (!Read()) {
                return -1;
            }
        }
        std::string head = m_pending.substr(0, headEnd + 4);
        ok200 =
            head.compare(0, 12, "HTTP/1.1 200") == 0 || head.compare(0, 12, "HTTP/1.0 200") == 0;
        long long length = -1;
        for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
            size_t at = head.find(name);
            if (at != std::string::npos) {
                length = std::atoll(head.c_str() + at + std::strlen(name));
            }
        }
        if (length < 0) {
            return -1;  // the bench's files always carry their length
        }
        size_t whole = head.size() + static_cast<size_t>(length);
        while (m_pending.size() < whole) {
            if (!Read()) {
                return -1;
            }
        }
        m_pending.erase(0, whole);
        return length;
    }

  private:
    bool Connect(const std::string& authority) {
        std::string request =
            "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
            return false;
        }
        std::string answer;
        char byte;
        // Byte by byte: nothing of the TLS that follows may be read here.
        while (answer.find("\r\n\r\n") == std::string::npos && answer.size() < 8192) {
            if (::recv(m_fd, &byte, 1, 0) != 1) {
                return false;
            }
            answer += byte;
        }
        return answer.find(" 200") != std::string::npos &&
               answer.find(" 200") < answer.find("\r\n");
    }

    bool Read() {
        char room[65536];
        int got = SSL_read(m_ssl, room, sizeof room);
        if (got <= 0) {
            return false;
        }
        m_pending.append(room, static_cast<size_t>(got));
        return true;
    }

    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_open = false;
    std::string m_pending;
};

long Percentile(std::vector<long>& values, double share) {
    if (values.empty()) {
        return 0;
    }
    size_t at = std::min(values.size() - 1,
                         static_cast<size_t>(share * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(context, o.caFile.c_str(), nullptr) != 1) {
        Usage(("cannot read " + o.caFile).c_str());
    }
    // Every fresh connection is a full handshake.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
    static const unsigned char kAlpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(context, kAlpn, sizeof kAlpn);

    std::atomic<long> issued{0};
    std::atomic<long> nextHost{1};
    Clock::time_point start = Clock::now();
    Clock::time_point end = start + std::chrono::seconds(o.seconds);
    auto more = [&] { return o.count > 0 ? issued.fetch_add(1) < o.count : Clock::now() < end; };
    std::vector<Tally> tallies(static_cast<size_t>(o.connections));
    std::vector<std::thread> threads;
    for (int t = 0; t < o.connections; ++t) {
        threads.emplace_back([&, t] {
            Tally& tally = tallies[static_cast<size_t>(t)];
            std::unique_ptr<Connection> kept;
            std::string authority = AuthorityOf(o.authority, nextHost.fetch_add(1));
            while (more()) {
                Clock::time_point began = Clock::now();
                if (o.fresh) {
                    authority = AuthorityOf(o.authority, nextHost.fetch_add(1));
                }
                std::string request = "GET " + o.path + " HTTP/1.1\r\nHost: " + authority +
                                      (o.fresh ? "\r\nConnection: close" : "") + "\r\n\r\n";
                if (!kept || o.fresh) {
                    kept = std::make_unique<Connection>(context, o, authority);
                    if (!kept->IsOpen()) {
                        ++tally.errors;
                        kept.reset();
                        ERR_clear_error();
                        continue;
                    }
                    if (!o.fresh) {
                        began = Clock::now();  // a kept connection's set-up is not a request's
                    }
                }
                bool ok200 = false;
                long long body = kept->Exchange(request, ok200);
                if (body < 0) {
                    ++tally.errors;
                    kept.reset();
                    ERR_clear_error();
                    continue;
                }
                ++tally.requests;
                tally.bytes += body;
                tally.statusErrors += ok200 ? 0 : 1;
                tally.latenciesUs.push_back(static_cast<long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began)
                        .count()));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    long long durationUs =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    Tally all;
    for (Tally& tally : tallies) {
        all.requests += tally.requests;
        all.errors += tally.errors;
        all.statusErrors += tally.statusErrors;
        all.bytes += tally.bytes;
        all.latenciesUs.insert(all.latenciesUs.end(), tally.latenciesUs.begin(),
                               tally.latenciesUs.end());
    }
    long p50 = Percentile(all.latenciesUs, 0.50);
    long p99 = Percentile(all.latenciesUs, 0.99);
    std::printf(
        "BENCHJSON {\"requests\":%ld,\"duration_us\":%lld,\"bytes\":%lld,\"errors\":%ld,"
        "\"status_errors\":%ld,\"p50_us\":%ld,\"p99_us\":%ld}\n",
        all.requests, durationUs, all.bytes, all.errors, all.statusErrors, p50, p99);
    SSL_CTX_free(context);
    return all.requests > 0 ? 0 : 1;
}
