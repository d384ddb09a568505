// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pexom {

// The little of a browser's first TLS bytes that the choice of inspecting them needs, read
// without the library and without taking the bytes: they are replayed untouched to the server
// when the tunnel stays plain.
struct ClientHello {
    std::optional<std::string> m_serverName;         // the host_name of server_name, as sent
    std::optional<std::vector<std::string>> m_alpn;  // the ALPN list, when the extension is there
};

enum class HelloRead {
    NeedMore,  // a ClientHello so far: more bytes are needed to read it whole
    NotTls,    // not a TLS ClientHello, or a malformed one, or longer than pexom reads
    Hello,     // read whole
};

const char* ToString(HelloRead value);
void PrintTo(HelloRead value, std::ostream* out);

// The longest ClientHello read (its handshake message; records may split it).
inline constexpr size_t kMaxClientHello = 64 * 1024;

// Reads the first bytes of a connection as TLS handshake records (content type 22, version
// 3.x, at most 2^14 + 2048 bytes each) holding one ClientHello message, and that message's
// server_name and ALPN extensions. A repeated extension, a name list without a host_name, an
// empty ALPN name, or any length that runs past its container is NotTls.
HelloRead ReadClientHello(std::string_view bytes, ClientHello& out);

}  // namespace pexom
