// SPDX-License-Identifier: MIT
// A browser's first bytes, as the inspection choice reads them itself: TLS record framing, the
// ClientHello message and its server_name and ALPN extensions. Whatever the bytes, a read
// ends; a read hello holds a name and protocols that are there in the bytes, and the bytes
// after it change nothing of it.
#include <string>

#include "fuzz_support.h"
#include "server/client_hello.h"

using namespace pexom;
using pexom::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ClientHello hello;
    HelloRead read = ReadClientHello(bytes, hello);
    if (read != HelloRead::Hello) {
        return 0;
    }
    if (hello.m_serverName) {
        Check(!hello.m_serverName->empty() && bytes.find(*hello.m_serverName) != bytes.npos,
              "the server name is bytes of the hello", bytes);
    }
    if (hello.m_alpn) {
        for (const std::string& protocol : *hello.m_alpn) {
            Check(!protocol.empty() && protocol.size() < 256, "a protocol name is 1..255 bytes",
                  bytes);
        }
    }
    // What follows a whole hello (the browser's next bytes) changes nothing of it.
    ClientHello again;
    Check(ReadClientHello(std::string(bytes) + "\x17\x03\x03", again) == HelloRead::Hello &&
              again.m_serverName == hello.m_serverName && again.m_alpn == hello.m_alpn,
          "bytes after a whole hello change nothing of it", bytes);
    return 0;
}
