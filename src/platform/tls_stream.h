// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_stream.h"
#include "platform/tls_certificates.h"

struct ssl_ctx_st;
struct ssl_st;

namespace pexom {

// How a handshake ended. The certificate results come from the client side's verification of
// the server; RefusedByPeer and PeerClosed on the server side are the browser's verdict on the
// certificate it was given.
enum class TlsResult {
    Done,
    TimedOut,
    PeerClosed,           // the peer closed the connection during the handshake
    Expired,              // the server's certificate is out of its dates (expired or not yet valid)
    WrongHost,            // the server's certificate does not name the host
    Untrusted,            // no chain to a trusted root (self-signed, unknown issuer)
    CertificateRejected,  // the server's certificate failed verification otherwise
    ClientCertificateAsked,  // the server asked for a certificate of the client's
    RefusedByPeer,           // the peer ended the handshake with an alert
    Failed,                  // any other failure (no common protocol version, a bad message...)
};

const char* ToString(TlsResult value);
void PrintTo(TlsResult value, std::ostream* out);

// The variable that asks for the secrets of every session in a file, as other programs of TLS
// honour it: only when it is set (and then the start says so), never otherwise.
inline constexpr const char* kKeyLogVariable = "SSLKEYLOGFILE";
// The file it names; none when it is not set.
std::optional<std::string> KeyLogFile();

// Settings shared by the sessions of one side, made by the library once and shared by count.
// TLS 1.2 at least, the library's default ciphers, ALPN http/1.1 only.
class TlsContext {
  public:
    TlsContext() = default;
    // Toward servers: each server verified against the library's default verify paths (the
    // system's store; SSL_CERT_FILE and SSL_CERT_DIR choose others, as for every program of
    // the library), its host name checked without partial wildcards and without falling back
    // to the subject's CN.
    static TlsContext ForServers();
    // Toward browsers: presents the leaf (with the issuer's certificate behind it) and agrees
    // on http/1.1 when the browser offers it.
    static TlsContext ForBrowsers(const Certificate& leaf, const PrivateKey& leafKey,
                                  const Certificate& issuer);

    bool IsSet() const { return m_context != nullptr; }
    // The library's own, for what this class does not offer (a test's server asking for a
    // client certificate).
    ssl_ctx_st* Get() const { return m_context.get(); }

  private:
    std::shared_ptr<ssl_ctx_st> m_context;
};

struct SslFree {
    void operator()(ssl_st* session) const;
};

// A TLS session over a socket: the relay's byte stream for inspected HTTPS. The socket stays
// its owner's; the session reads and writes it without waiting, as a SocketStream does, and
// waits only in its handshake and in sends to a slow peer.
class TlsStream final : public ByteStream {
  public:
    explicit TlsStream(Socket& socket) : m_source{&socket, {}} {}
    ~TlsStream();

    // Where the library's reads and writes go: the socket, after the bytes read before the
    // session began.
    struct Source {
        Socket* socket;
        std::string alreadyRead;
    };

    // The client side's handshake with the server of host (the SNI, the name verified),
    // within timeoutMs.
    TlsResult Connect(const TlsContext& context, std::string_view host, int timeoutMs);
    // The server side's handshake with a browser, within timeoutMs. alreadyRead: the
    // browser's first bytes, taken from the socket before the session began (a ClientHello read
    // to decide on it); the session reads them before the socket's.
    TlsResult Accept(const TlsContext& context, int timeoutMs, std::string_view alreadyRead = {});

    // The protocol agreed by ALPN ("" when none was).
    std::string AlpnProtocol() const;
    // The library's words for the last failure of a handshake, for the log.
    const std::string& FailureDetail() const { return m_failureDetail; }

    bool IsOpen() const override;
    ReceiveResult TryReceive(std::span<char> room) override;
    bool SendAll(std::span<const char> data, bool more) override;
    bool SendAllGathered(std::span<const std::span<const char>> pieces, bool more) override;
    WaitResult WaitReadable(int timeoutMs) const override;
    bool HasBuffered() const override;
    // Ends the socket only: the next receive of the owner sees the end.
    void ShutdownBoth() override { m_source.socket->ShutdownBoth(); }
    // Sends the close notification (without waiting), then closes the socket.
    void Close(bool shutdownFirst) override;
    const Socket* BulkSocket() const override { return nullptr; }
    int WaitDescriptor() const override { return m_source.socket->Fd(); }

  private:
    bool Start(const TlsContext& context);
    TlsResult Handshake(int timeoutMs, bool clientSide);
    TlsResult Failure(int error, bool clientSide);

    friend class TlsContext;  // installs OnCertificateRequest

    Source m_source;
    std::unique_ptr<ssl_st, SslFree> m_session;
    bool m_established = false;
    // The last receive found only part of a record held: more must come from the socket.
    bool m_heldIsPartial = false;
    bool m_clientCertificateAsked = false;
    std::string m_failureDetail;

    // The library's call when a server asks for the client's certificate: none is given.
    static int OnCertificateRequest(::ssl_st* session, ::x509_st** certificate,
                                    ::evp_pkey_st** key);
};

}  // namespace pexom
