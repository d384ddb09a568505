// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pexom {

// The bodies of the load test: the same seed and size give the same bytes on both sides, so a
// client checks what it got without the origin telling it.
std::string BinaryBody(uint64_t seed, size_t size);  // every byte value, NUL included
std::string TextBody(uint64_t seed, size_t size);    // page-like text that gzip shrinks
uint64_t BodyHash(std::string_view bytes);           // FNV-1a, 64 bits
// Chunk sizes the origin cuts a body into, from the seed: 1 to 8192 bytes each.
std::vector<size_t> ChunkSizes(uint64_t seed, size_t size);

// A keep-alive HTTP origin and a TCP echo server on 127.0.0.1, a thread per connection, for
// as many connections and requests as a load test makes. Paths (seed and size in decimal):
//   GET /d/SEED/SIZE   BinaryBody with Content-Length; the connection stays open
//   HEAD /d/SEED/SIZE  its head only, then the origin closes
//   GET /c/SEED/SIZE   BinaryBody chunked at ChunkSizes
//   GET /g/SEED/SIZE   TextBody as a gzip member with Content-Length
//   GET /gc/SEED/SIZE  the same gzip member chunked at ChunkSizes
//   POST /p/SEED       the request body back with Content-Length
// Anything else gets a 400 and a close. The echo port sends back every byte it receives.
class LoadOrigin {
  public:
    LoadOrigin();
    ~LoadOrigin();
    LoadOrigin(const LoadOrigin&) = delete;
    LoadOrigin& operator=(const LoadOrigin&) = delete;

    uint16_t HttpPort() const { return m_httpPort; }
    uint16_t EchoPort() const { return m_echoPort; }
    // Requests answered so far, and requests the origin could not make sense of.
    uint64_t Answered() const { return m_answered.load(); }
    uint64_t Malformed() const { return m_malformed.load(); }

  private:
    void AcceptLoop(int listener, bool echo);
    void ServeHttp(int fd);
    void ServeEcho(int fd);

    int m_httpListener = -1;
    int m_echoListener = -1;
    uint16_t m_httpPort = 0;
    uint16_t m_echoPort = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_answered{0};
    std::atomic<uint64_t> m_malformed{0};
    // Connection threads are detached (a long run makes hundreds of thousands); the
    // destructor waits until none is left.
    std::atomic<int> m_live{0};
    std::thread m_httpAccept;
    std::thread m_echoAccept;
};

}  // namespace pexom
