// SPDX-License-Identifier: MIT
#include "server/client_hello.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <future>
#include <string>
#include <vector>

#include "platform/tls_stream.h"
#include "tcp_pair.h"

namespace pexom {

namespace {

std::string Number(size_t value, size_t width) {
    std::string bytes;
    for (size_t i = width; i-- > 0;) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::string WithLength(const std::string& bytes, size_t width) {
    return Number(bytes.size(), width) + bytes;
}

std::string Extension(uint16_t type, const std::string& data) {
    return Number(type, 2) + WithLength(data, 2);
}

std::string ServerName(const std::string& host) {
    return Extension(0, WithLength(std::string(1, '\0') + WithLength(host, 2), 2));
}

std::string Alpn(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += WithLength(name, 1);
    }
    return Extension(16, WithLength(list, 2));
}

// A ClientHello message with these extensions, in one handshake record or in records of at
// most recordSize bytes.
std::string Hello(const std::string& extensions, size_t recordSize = 16384) {
    std::string body = "\x03\x03" + std::string(32, 'r') + WithLength("", 1) +
                       WithLength(std::string("\x13\x01\x13\x02", 4), 2) +
                       WithLength(std::string(1, '\0'), 1) + WithLength(extensions, 2);
    std::string message = "\x01" + WithLength(body, 3);
    std::string records;
    for (size_t at = 0; at < message.size(); at += recordSize) {
        records += "\x16\x03\x01" + WithLength(message.substr(at, recordSize), 2);
    }
    return records;
}

// The first bytes the library's client side sends for host: a real browser's kind of hello.
std::string LibraryHello(const std::string& host) {
    TcpPair pair;
    auto connecting = std::async(std::launch::async, [&] {
        TlsStream client(pair.near);
        return client.Connect(TlsContext::ForServers(), host, 1000);
    });
    std::string bytes;
    char room[4096];
    pollfd readable{pair.far.Fd(), POLLIN, 0};
    if (::poll(&readable, 1, 5000) > 0) {
        ssize_t got = ::recv(pair.far.Fd(), room, sizeof room, 0);
        bytes.assign(room, got > 0 ? static_cast<size_t>(got) : 0);
    }
    pair.far.Close(true);
    connecting.get();
    return bytes;
}

TEST(ClientHello, ReadsTheLibrarysOwnHelloWholeAndNeedsMoreForEveryPrefix) {
    std::string bytes = LibraryHello("origin.test");
    ASSERT_GT(bytes.size(), 100u);
    ClientHello hello;
    ASSERT_EQ(ReadClientHello(bytes, hello), HelloRead::Hello);
    EXPECT_EQ(hello.m_serverName, "origin.test");
    EXPECT_EQ(hello.m_alpn, (std::vector<std::string>{"http/1.1"}));
    for (size_t length = 0; length < bytes.size(); ++length) {
        ASSERT_EQ(ReadClientHello(bytes.substr(0, length), hello), HelloRead::NeedMore) << length;
    }
}

struct HelloCase {
    const char* name;
    std::string bytes;
    HelloRead read;
    std::optional<std::string> serverName = std::nullopt;
    std::optional<std::vector<std::string>> alpn = std::nullopt;
};

void PrintTo(const HelloCase& c, std::ostream* out) {
    *out << c.name;
}

class ClientHelloCases : public testing::TestWithParam<HelloCase> {};

TEST_P(ClientHelloCases, GiveTheNameAndProtocolsOrSayWhyNot) {
    const HelloCase& c = GetParam();
    ClientHello hello;
    EXPECT_EQ(ReadClientHello(c.bytes, hello), c.read);
    if (c.read == HelloRead::Hello) {
        EXPECT_EQ(hello.m_serverName, c.serverName);
        EXPECT_EQ(hello.m_alpn, c.alpn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientHelloCases,
    testing::Values(
        HelloCase{"NameAndProtocols", Hello(ServerName("a.test") + Alpn({"h2", "http/1.1"})),
                  HelloRead::Hello, "a.test", std::vector<std::string>{"h2", "http/1.1"}},
        HelloCase{"SplitOverRecords", Hello(ServerName("a.test") + Alpn({"h2"}), 7),
                  HelloRead::Hello, "a.test", std::vector<std::string>{"h2"}},
        HelloCase{"NoExtensions", Hello(""), HelloRead::Hello},
        HelloCase{"NoNameNoAlpn", Hello(Extension(43, "\x02\x03\x04")), HelloRead::Hello},
        HelloCase{"PlainHttp", "GET / HTTP/1.1\r\n\r\n", HelloRead::NotTls},
        HelloCase{"SslVersion2", std::string("\x80\x2e\x01\x00\x02", 5), HelloRead::NotTls},
        HelloCase{"NotAHandshakeRecord", std::string("\x17\x03\x03\x00\x05hello", 10),
                  HelloRead::NotTls},
        HelloCase{"NotAClientHello", std::string("\x16\x03\x01\x00\x04\x02\x00\x00\x00", 9),
                  HelloRead::NotTls},
        HelloCase{"EmptyRecord", std::string("\x16\x03\x01\x00\x00", 5), HelloRead::NotTls},
        HelloCase{"RecordTooLong", std::string("\x16\x03\x01\x48\x01", 5), HelloRead::NotTls},
        HelloCase{"HelloTooLong", std::string("\x16\x03\x01\x00\x04\x01\x02\x00\x00", 9),
                  HelloRead::NotTls},
        HelloCase{"RepeatedServerName", Hello(ServerName("a.test") + ServerName("b.test")),
                  HelloRead::NotTls},
        HelloCase{"EmptyServerName", Hello(ServerName("")), HelloRead::NotTls},
        HelloCase{"EmptyProtocolName", Hello(Alpn({"http/1.1", ""})), HelloRead::NotTls},
        HelloCase{"EmptyAlpnList", Hello(Extension(16, WithLength("", 2))), HelloRead::NotTls},
        HelloCase{"ExtensionPastItsList", Hello(Number(0, 2) + Number(40, 2) + "ab"),
                  HelloRead::NotTls}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

}  // namespace pexom
