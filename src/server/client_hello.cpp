// SPDX-License-Identifier: MIT
#include "server/client_hello.h"

#include <cstdint>
#include <set>

namespace pexom {

namespace {

constexpr unsigned char kHandshakeRecord = 22;
constexpr unsigned char kClientHelloMessage = 1;
constexpr size_t kRecordHeader = 5;
constexpr size_t kHandshakeHeader = 4;
constexpr size_t kMaxRecord = 16384 + 2048;
constexpr size_t kRandom = 32;
constexpr size_t kMaxSessionId = 32;
constexpr uint16_t kServerNameExtension = 0;
constexpr uint16_t kAlpnExtension = 16;
constexpr unsigned char kHostName = 0;

// A cursor over one length-delimited part of the message; every read is checked.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    bool Empty() const { return m_bytes.empty(); }
    size_t Size() const { return m_bytes.size(); }
    std::string_view Rest() const { return m_bytes; }
    std::optional<uint32_t> Number(size_t width) {
        if (m_bytes.size() < width) {
            return std::nullopt;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            value = value << 8 | static_cast<unsigned char>(m_bytes[i]);
        }
        m_bytes.remove_prefix(width);
        return value;
    }
    std::optional<std::string_view> Bytes(size_t count) {
        if (m_bytes.size() < count) {
            return std::nullopt;
        }
        std::string_view taken = m_bytes.substr(0, count);
        m_bytes.remove_prefix(count);
        return taken;
    }
    // A part preceded by its length in width bytes.
    std::optional<Reader> Part(size_t width) {
        auto length = Number(width);
        if (!length) {
            return std::nullopt;
        }
        auto bytes = Bytes(*length);
        if (!bytes) {
            return std::nullopt;
        }
        return Reader(*bytes);
    }

  private:
    std::string_view m_bytes;
};

bool ReadServerName(Reader names, ClientHello& out) {
    auto list = names.Part(2);
    if (!list || !names.Empty() || list->Empty()) {
        return false;
    }
    while (!list->Empty()) {
        auto type = list->Number(1);
        auto name = list->Part(2);
        if (!type || !name) {
            return false;
        }
        if (*type == kHostName && !out.m_serverName) {
            out.m_serverName = std::string(name->Rest());
        }
    }
    return out.m_serverName.has_value() && !out.m_serverName->empty();
}

bool ReadAlpn(Reader alpn, ClientHello& out) {
    auto list = alpn.Part(2);
    if (!list || !alpn.Empty() || list->Empty()) {
        return false;
    }
    out.m_alpn.emplace();
    while (!list->Empty()) {
        auto length = list->Number(1);
        if (!length || *length == 0) {
            return false;
        }
        auto name = list->Bytes(*length);
        if (!name) {
            return false;
        }
        out.m_alpn->emplace_back(*name);
    }
    return true;
}

// The ClientHello message's body, from client_version to the end of its extensions.
bool ReadHelloBody(Reader body, ClientHello& out) {
    if (!body.Number(2) || !body.Bytes(kRandom)) {
        return false;
    }
    auto sessionId = body.Part(1);
    auto ciphers = body.Part(2);
    auto compression = body.Part(1);
    if (!sessionId || sessionId->Size() > kMaxSessionId || !ciphers || ciphers->Empty() ||
        ciphers->Size() % 2 != 0 || !compression || compression->Empty()) {
        return false;
    }
    if (body.Empty()) {
        return true;  // no extensions at all
    }
    auto extensions = body.Part(2);
    if (!extensions || !body.Empty()) {
        return false;
    }
    std::set<uint32_t> seen;
    while (!extensions->Empty()) {
        auto type = extensions->Number(2);
        auto data = extensions->Part(2);
        if (!type || !data || !seen.insert(*type).second) {
            return false;
        }
        if (*type == kServerNameExtension && !ReadServerName(*data, out)) {
            return false;
        }
        if (*type == kAlpnExtension && !ReadAlpn(*data, out)) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* ToString(HelloRead value) {
    switch (value) {
        case HelloRead::NeedMore:
            return "NeedMore";
        case HelloRead::NotTls:
            return "NotTls";
        case HelloRead::Hello:
            return "Hello";
    }
    return "?";
}

void PrintTo(HelloRead value, std::ostream* out) {
    *out << ToString(value);
}

HelloRead ReadClientHello(std::string_view bytes, ClientHello& out) {
    out = ClientHello{};
    // The handshake bytes, gathered from the records in order.
    std::string message;
    while (true) {
        if (bytes.empty()) {
            return HelloRead::NeedMore;
        }
        if (static_cast<unsigned char>(bytes[0]) != kHandshakeRecord) {
            return HelloRead::NotTls;
        }
        if (bytes.size() >= 2 && bytes[1] != 3) {
            return HelloRead::NotTls;
        }
        if (bytes.size() < kRecordHeader) {
            return HelloRead::NeedMore;
        }
        size_t length = static_cast<size_t>(static_cast<unsigned char>(bytes[3])) << 8 |
                        static_cast<unsigned char>(bytes[4]);
        if (length == 0 || length > kMaxRecord) {
            return HelloRead::NotTls;
        }
        std::string_view fragment = bytes.substr(kRecordHeader, length);
        message.append(fragment);
        bytes.remove_prefix(kRecordHeader + fragment.size());
        if (message.size() >= 1 && static_cast<unsigned char>(message[0]) != kClientHelloMessage) {
            return HelloRead::NotTls;
        }
        if (message.size() >= kHandshakeHeader) {
            size_t bodyLength = static_cast<size_t>(static_cast<unsigned char>(message[1])) << 16 |
                                static_cast<size_t>(static_cast<unsigned char>(message[2])) << 8 |
                                static_cast<unsigned char>(message[3]);
            if (bodyLength > kMaxClientHello) {
                return HelloRead::NotTls;
            }
            if (message.size() >= kHandshakeHeader + bodyLength) {
                std::string_view body =
                    std::string_view(message).substr(kHandshakeHeader, bodyLength);
                return ReadHelloBody(Reader(body), out) ? HelloRead::Hello : HelloRead::NotTls;
            }
        }
        if (fragment.size() < length) {
            return HelloRead::NeedMore;  // the record is still coming
        }
    }
}

}  // namespace pexom
