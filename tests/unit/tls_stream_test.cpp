// SPDX-License-Identifier: MIT
// Real handshakes on loopback TCP, both sides of this module: a server that verifies gets its
// bytes through, every other server is named for why it was not verified.
#include "platform/tls_stream.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "platform/files.h"
#include "tcp_pair.h"
#include "temp_dir.h"

namespace pexom {

namespace {

constexpr const char* kHost = "origin.test";
constexpr int kHandshakeMs = 5000;

struct Authority {
    PrivateKey key = PrivateKey::MakeP256();
    Certificate certificate = MakeCaCertificate(key, "test CA");

    TlsContext ServerFor(const std::string& host, Validity validity = kLeafValidity) const {
        PrivateKey leafKey = PrivateKey::MakeP256();
        return TlsContext::ForBrowsers(
            MakeLeafCertificate(leafKey, host, certificate, key, validity), leafKey, certificate);
    }
};

// The trust of the client side: this CA alone, through the library's own variables.
class TrustOnly {
  public:
    explicit TrustOnly(const Certificate& ca) {
        ReplaceFileContent(m_folder.File("trusted.pem"), ca.ToPem());
        Set("SSL_CERT_FILE", m_folder.File("trusted.pem"));
        Set("SSL_CERT_DIR", m_folder.Path());
    }
    ~TrustOnly() {
        for (auto& [name, old] : m_old) {
            if (old) {
                ::setenv(name, old->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }

  private:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_old.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    TempDir m_folder;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_old;
};

// One handshake: the server side on a thread of its own, the client side here.
struct Handshake {
    TcpPair pair;
    TlsStream client{pair.near};
    TlsStream server{pair.far};
    TlsResult clientResult = TlsResult::Failed;
    TlsResult serverResult = TlsResult::Failed;

    void Run(const TlsContext& serverContext, const std::string& host) {
        auto served = std::async(std::launch::async, [&] {
            TlsResult result = server.Accept(serverContext, kHandshakeMs);
            if (result != TlsResult::Done) {
                server.Close(true);  // as a tunnel would hand the browser on
            }
            return result;
        });
        clientResult = client.Connect(TlsContext::ForServers(), host, kHandshakeMs);
        if (clientResult != TlsResult::Done) {
            client.Close(true);
        }
        serverResult = served.get();
    }
};

// Everything the stream receives until the peer's end, waiting as the relay waits.
std::string ReceiveAll(TlsStream& stream) {
    std::string bytes;
    char room[4096];
    for (;;) {
        if (stream.WaitReadable(kHandshakeMs) != WaitResult::Ready) {
            return bytes + "<timed out>";
        }
        ReceiveResult got = stream.TryReceive(room);
        if (got.HasData()) {
            bytes.append(room, got.count);
        } else if (got.HasEnded()) {
            return bytes;
        }
    }
}

TEST(TlsStream, AVerifiedServerCarriesBytesBothWays) {
    Authority ca;
    TrustOnly trust(ca.certificate);
    Handshake handshake;
    handshake.Run(ca.ServerFor(kHost), kHost);
    ASSERT_EQ(handshake.clientResult, TlsResult::Done) << handshake.client.FailureDetail();
    ASSERT_EQ(handshake.serverResult, TlsResult::Done) << handshake.server.FailureDetail();
    EXPECT_EQ(handshake.client.AlpnProtocol(), "http/1.1");
    EXPECT_EQ(handshake.server.AlpnProtocol(), "http/1.1");
    EXPECT_TRUE(handshake.client.IsOpen());
    EXPECT_FALSE(handshake.client.CanMoveInBulk());

    // More than the socket and one record hold, so that sends wait for the reader.
    std::string request = "GET / HTTP/1.1\r\nHost: origin.test\r\n\r\n";
    std::string body(3 << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 7 + i / 4099);
    }
    auto answered = std::async(std::launch::async, [&] {
        char room[64];
        std::string got;
        while (got.size() < request.size() &&
               handshake.server.WaitReadable(kHandshakeMs) == WaitResult::Ready) {
            ReceiveResult part = handshake.server.TryReceive(room);
            if (part.HasEnded()) {
                break;
            }
            if (part.HasData()) {
                got.append(room, part.count);
            }
        }
        std::string head = "HTTP/1.1 200 OK\r\n\r\n";
        std::span<const char> pieces[] = {head, body};
        bool sent = handshake.server.SendAllGathered(pieces, false);
        handshake.server.Close(true);
        return sent ? got : "<not sent>";
    });
    ASSERT_TRUE(handshake.client.SendAll(request, false));
    std::string received = ReceiveAll(handshake.client);
    EXPECT_EQ(answered.get(), request);
    EXPECT_EQ(received.size(), 19 + body.size());
    EXPECT_TRUE(received == "HTTP/1.1 200 OK\r\n\r\n" + body);
}

TEST(TlsStream, DecryptedBytesLeftInTheSessionWakeTheWait) {
    Authority ca;
    TrustOnly trust(ca.certificate);
    Handshake handshake;
    handshake.Run(ca.ServerFor(kHost), kHost);
    ASSERT_EQ(handshake.clientResult, TlsResult::Done);
    ASSERT_TRUE(handshake.server.SendAll(std::string_view("abcdef"), false));
    // The session's own messages (TLS 1.3 tickets) may come first: they are nothing to take.
    char one[1];
    ReceiveResult got;
    while (!got.HasData() && !got.HasEnded() &&
           handshake.client.WaitReadable(kHandshakeMs) == WaitResult::Ready) {
        got = handshake.client.TryReceive(one);
    }
    ASSERT_EQ(got, ReceiveResult::Data(1));
    EXPECT_EQ(one[0], 'a');
    // The other five bytes came in the same record: the socket has nothing more to poll.
    EXPECT_TRUE(handshake.client.HasBuffered());
    SocketStream idle(handshake.pair.far);
    PairWait wait = WaitEitherReadable(idle, handshake.client, kHandshakeMs);
    EXPECT_EQ(wait.first, 0);
    EXPECT_NE(wait.second, 0);
}

// Two records sent before the reader looks: the first receive may take both from the socket,
// and the second, whole in the session, must wake the wait though the socket is empty.
TEST(TlsStream, RecordsReadAheadWakeTheWaitOneByOne) {
    Authority ca;
    TrustOnly trust(ca.certificate);
    Handshake handshake;
    handshake.Run(ca.ServerFor(kHost), kHost);
    ASSERT_EQ(handshake.clientResult, TlsResult::Done);
    ASSERT_TRUE(handshake.server.SendAll(std::string_view("first"), false));
    ASSERT_TRUE(handshake.server.SendAll(std::string_view("second"), false));
    std::string got;
    char room[64];
    while (got.size() < 11 && handshake.client.WaitReadable(kHandshakeMs) == WaitResult::Ready) {
        ReceiveResult part = handshake.client.TryReceive(room);
        if (part.HasEnded()) {
            break;
        }
        if (part.HasData()) {
            got.append(room, part.count);
        }
    }
    EXPECT_EQ(got, "firstsecond");
    // All taken: nothing of the session's own wakes the wait.
    EXPECT_FALSE(handshake.client.HasBuffered());
    EXPECT_EQ(handshake.client.WaitReadable(0), WaitResult::TimedOut);
}

// A browser's first bytes read before the session began (to choose whether to inspect it) are
// the session's first: cut inside the record header and inside the hello alike.
TEST(TlsStream, TheBrowsersBytesReadBeforeTheSessionBeginItsHandshake) {
    Authority ca;
    TrustOnly trust(ca.certificate);
    for (size_t taken : {size_t{3}, size_t{40}}) {
        TcpPair pair;
        TlsStream client{pair.near};
        TlsStream server{pair.far};
        auto served = std::async(std::launch::async, [&] {
            std::string first(taken, '\0');
            size_t got = 0;
            while (got < taken && WaitReadable(pair.far.Fd(), kHandshakeMs) == WaitResult::Ready) {
                ReceiveResult part = pair.far.TryReceive(std::span(first).subspan(got));
                if (!part.HasData()) {
                    break;
                }
                got += part.count;
            }
            TlsResult result = server.Accept(ca.ServerFor(kHost), kHandshakeMs, first);
            if (result == TlsResult::Done) {
                server.SendAll(std::string_view("hello"), false);
            }
            return result;
        });
        ASSERT_EQ(client.Connect(TlsContext::ForServers(), kHost, kHandshakeMs), TlsResult::Done)
            << taken << ": " << client.FailureDetail();
        EXPECT_EQ(served.get(), TlsResult::Done) << taken;
        server.Close(true);
        EXPECT_EQ(ReceiveAll(client), "hello") << taken;
    }
}

struct RefusalCase {
    const char* name;
    std::string connectTo;
    Validity validity;
    bool strangerCa;
    bool asksClientCertificate;
    TlsResult clientResult;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class TlsStreamRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TlsStreamRefusal, AServerThatFailsVerificationIsNamedForWhy) {
    const RefusalCase& c = GetParam();
    Authority trusted;
    Authority stranger;
    TrustOnly trust(trusted.certificate);
    TlsContext serverContext = (c.strangerCa ? stranger : trusted).ServerFor(kHost, c.validity);
    if (c.asksClientCertificate) {
        SSL_CTX_set_verify(serverContext.Get(), SSL_VERIFY_PEER,
                           [](int, X509_STORE_CTX*) { return 1; });
    }
    Handshake handshake;
    handshake.Run(serverContext, c.connectTo);
    EXPECT_EQ(handshake.clientResult, c.clientResult) << handshake.client.FailureDetail();
    EXPECT_FALSE(handshake.client.IsOpen());
    // The refused certificate is the server side's verdict from the client: an alert.
    if (!c.asksClientCertificate) {
        EXPECT_EQ(handshake.serverResult, TlsResult::RefusedByPeer)
            << handshake.server.FailureDetail();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsStreamRefusal,
    testing::Values(
        RefusalCase{"WrongHost", "other.test", kLeafValidity, false, false, TlsResult::WrongHost},
        RefusalCase{"UntrustedCa", kHost, kLeafValidity, true, false, TlsResult::Untrusted},
        RefusalCase{"Expired", kHost, Validity{-10 * kSecondsPerDay, -kSecondsPerDay}, false, false,
                    TlsResult::Expired},
        RefusalCase{"NotYetValid", kHost, Validity{kSecondsPerDay, 10 * kSecondsPerDay}, false,
                    false, TlsResult::Expired},
        RefusalCase{"ClientCertificateAsked", kHost, kLeafValidity, false, true,
                    TlsResult::ClientCertificateAsked}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(TlsStream, AServerBelowTls12IsRefused) {
    Authority ca;
    TrustOnly trust(ca.certificate);
    TlsContext old = ca.ServerFor(kHost);
    SSL_CTX_set_min_proto_version(old.Get(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(old.Get(), TLS1_1_VERSION);
    SSL_CTX_set_security_level(old.Get(), 0);
    Handshake handshake;
    handshake.Run(old, kHost);
    EXPECT_EQ(handshake.clientResult, TlsResult::Failed) << handshake.client.FailureDetail();
    EXPECT_NE(handshake.serverResult, TlsResult::Done);
}

TEST(TlsStream, APeerThatClosesOrStaysSilentEndsTheHandshake) {
    Authority ca;
    {
        TcpPair pair;
        pair.near.Close(true);
        TlsStream server(pair.far);
        EXPECT_EQ(server.Accept(ca.ServerFor(kHost), kHandshakeMs), TlsResult::PeerClosed);
    }
    {
        TcpPair pair;
        TlsStream server(pair.far);
        EXPECT_EQ(server.Accept(ca.ServerFor(kHost), 200), TlsResult::TimedOut);
        TlsStream client(pair.near);
        EXPECT_EQ(client.Connect(TlsContext::ForServers(), kHost, 200), TlsResult::TimedOut);
    }
}

TEST(TlsStream, SessionSecretsGoToTheKeyLogFileOnlyWhenItIsNamed) {
    Authority ca;
    TrustOnly trust(ca.certificate);
    TempDir folder;
    std::string path = folder.File("keys.log");
    {
        Handshake handshake;
        handshake.Run(ca.ServerFor(kHost), kHost);
        ASSERT_EQ(handshake.clientResult, TlsResult::Done);
        EXPECT_FALSE(PathExists(path));
    }
    ::setenv(kKeyLogVariable, path.c_str(), 1);
    Handshake handshake;
    handshake.Run(ca.ServerFor(kHost), kHost);
    ::unsetenv(kKeyLogVariable);
    ASSERT_EQ(handshake.clientResult, TlsResult::Done);
    std::string lines = ReadWholeFile(path).value_or("");
    EXPECT_NE(lines.find("CLIENT_TRAFFIC_SECRET_0 "), std::string::npos) << lines;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(TlsStream, ACloseReachesThePeerAsTheEnd) {
    Authority ca;
    TrustOnly trust(ca.certificate);
    Handshake handshake;
    handshake.Run(ca.ServerFor(kHost), kHost);
    ASSERT_EQ(handshake.clientResult, TlsResult::Done);
    ASSERT_TRUE(handshake.server.SendAll(std::string_view("last"), false));
    handshake.server.Close(true);
    EXPECT_EQ(ReceiveAll(handshake.client), "last");
    // Another thread's shutdown ends the owner's next receive.
    handshake.client.ShutdownBoth();
    char room[8];
    EXPECT_TRUE(handshake.client.TryReceive(room).HasEnded());
    EXPECT_FALSE(handshake.client.SendAll(std::string_view("more"), false));
}

}  // namespace

}  // namespace pexom
