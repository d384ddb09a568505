// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "platform/tls_certificates.h"
#include "platform/tls_stream.h"
#include "temp_dir.h"

namespace pexom {

using namespace std::chrono_literals;

// The TLS an HTTPS origin of the tests shows its clients: verifiable, or flawed in one way.
enum class ServerTls {
    Verifiable,             // a certificate for its host from the test's CA
    Expired,                // from the test's CA, for its host, ended yesterday
    WrongHost,              // from the test's CA, for another name only
    SelfSigned,             // its own issuer
    UnknownIssuer,          // for its host, from a CA nobody trusts
    Tls11Only,              // a verifiable certificate, no TLS newer than 1.1
    AsksClientCertificate,  // a verifiable certificate; asks for the client's (never requires it)
};

const char* ToString(ServerTls value);
void PrintTo(ServerTls value, std::ostream* out);

// The name the test origins serve under: the one name besides the address that resolves to
// loopback here.
inline constexpr const char* kTestOriginHost = "localhost";

// A CA of the test's own, made at run time (nothing of it is kept in the repository).
class TestCa {
  public:
    TestCa();

    // The CA's certificate, PEM: curl's --cacert.
    const std::string& CertificateFile() const { return m_certificateFile; }
    // The environment that makes an OpenSSL program (pexom) trust this CA and no other:
    // SSL_CERT_FILE its certificate, SSL_CERT_DIR an empty folder.
    std::map<std::string, std::string> TrustedAlone() const;

    // What a server shows for host as tls asks: its certificate and key, and the issuer it
    // sends along (none for a self-signed one).
    struct ServerIdentity {
        Certificate certificate;
        PrivateKey key;
        Certificate issuer;
    };
    ServerIdentity IssueFor(const std::string& host, ServerTls tls) const;

  private:
    TempDir m_folder;
    PrivateKey m_key;
    Certificate m_certificate;
    std::string m_certificateFile;
};

// A whole answer with a length: "HTTP/1.1 200 OK", the headers (each line ending in CRLF),
// Content-Length, the body.
std::string HttpAnswer(const std::string& body, const std::string& headers = "",
                       const std::string& status = "200 OK");

// An HTTPS server on 127.0.0.1 that answers the pages it was given, on kept connections, and
// records the requests it received. A connection ends when either side asks to close (a
// "Connection: close" line) or the client closes it. Every connection has its own thread;
// all of them end in the destructor.
class HttpsOrigin {
  public:
    // pages: each path (with its query) and the whole answer sent for it, exact bytes (see
    // HttpAnswer); any other path gets a 404.
    HttpsOrigin(const TestCa& ca, std::map<std::string, std::string> pages,
                ServerTls tls = ServerTls::Verifiable);
    ~HttpsOrigin();
    HttpsOrigin(const HttpsOrigin&) = delete;
    HttpsOrigin& operator=(const HttpsOrigin&) = delete;

    uint16_t Port() const { return m_port; }
    // "localhost:PORT", as a CONNECT names it.
    std::string Authority() const;
    // "https://localhost:PORT" followed by path.
    std::string Url(const std::string& path = "/") const;
    // The certificate it shows, PEM (as curl's %{certs} prints it).
    std::string CertificatePem() const { return m_identity.certificate.ToPem(); }

    // Every request received so far over every connection, in order: the head, and the body
    // when a Content-Length gives one.
    std::vector<std::string> Requests() const;
    bool WaitForRequests(size_t count, std::chrono::milliseconds within = 5s) const;
    // TCP connections accepted, and TLS handshakes completed.
    size_t ConnectionCount() const;
    size_t HandshakeCount() const;
    // The server side ends its handshake after the client's: a test waits for it.
    bool WaitForHandshakes(size_t count, std::chrono::milliseconds within = 5s) const;
    // The name (SNI) each client's hello asked for, in order; "" for a hello without one.
    std::vector<std::string> ServerNames() const;

  private:
    void AcceptLoop();
    void Serve(Socket socket);
    // Answers the requests of one established session until it ends.
    void Answer(TlsStream& stream);
    static int OnServerName(ssl_st* session, int* alert, void* origin);

    std::map<std::string, std::string> m_pages;
    TestCa::ServerIdentity m_identity;
    TlsContext m_context;
    Socket m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_serverNames;
    size_t m_connections = 0;
    size_t m_handshakes = 0;
    std::vector<Socket*> m_open;         // shut down by the destructor to end their waits
    std::vector<std::thread> m_threads;  // only the accept thread adds to it
    std::thread m_acceptThread;
};

}  // namespace pexom
