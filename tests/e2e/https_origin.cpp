// SPDX-License-Identifier: MIT
#include "https_origin.h"

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ostream>
#include <stdexcept>

#include "harness.h"
#include "platform/files.h"

namespace pexom {

namespace {

// Every wait of the origin's threads is cut into slices this long, so a stop request is seen
// within one slice.
constexpr int kSliceMs = 50;
constexpr int kHandshakeMs = 5000;
constexpr const char* kOtherHost = "other-name.invalid";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value of a header line of head (case-blind name); "" when there is none.
std::string HeaderValue(const std::string& head, const std::string& name) {
    std::string lower = Lower(head);
    size_t at = lower.find("\r\n" + Lower(name) + ":");
    if (at == std::string::npos) {
        return {};
    }
    size_t start = head.find_first_not_of(" \t", at + 2 + name.size() + 1);
    size_t end = head.find("\r\n", start);
    return start == std::string::npos ? std::string() : head.substr(start, end - start);
}

bool AsksToClose(const std::string& head) {
    return Lower(HeaderValue(head, "Connection")) == "close";
}

}  // namespace

const char* ToString(ServerTls value) {
    switch (value) {
        case ServerTls::Verifiable:
            return "Verifiable";
        case ServerTls::Expired:
            return "Expired";
        case ServerTls::WrongHost:
            return "WrongHost";
        case ServerTls::SelfSigned:
            return "SelfSigned";
        case ServerTls::UnknownIssuer:
            return "UnknownIssuer";
        case ServerTls::Tls11Only:
            return "Tls11Only";
        case ServerTls::AsksClientCertificate:
            return "AsksClientCertificate";
    }
    return "?";
}

void PrintTo(ServerTls value, std::ostream* out) {
    *out << ToString(value);
}

TestCa::TestCa()
    : m_key(PrivateKey::MakeP256()),
      m_certificate(MakeCaCertificate(m_key, "pexom tests' origin CA")),
      m_certificateFile(m_folder.File("test-ca.pem")) {
    if (!m_certificate.IsSet()) {
        throw std::runtime_error("the test CA could not be made");
    }
    WriteTextFile(m_certificateFile, m_certificate.ToPem());
    CreateDirectory(m_folder.File("no-certificates"));
}

std::map<std::string, std::string> TestCa::TrustedAlone() const {
    return {{"SSL_CERT_FILE", m_certificateFile},
            {"SSL_CERT_DIR", m_folder.File("no-certificates")}};
}

TestCa::ServerIdentity TestCa::IssueFor(const std::string& host, ServerTls tls) const {
    ServerIdentity identity{{}, PrivateKey::MakeP256(), {}};
    switch (tls) {
        case ServerTls::Verifiable:
        case ServerTls::Tls11Only:
        case ServerTls::AsksClientCertificate:
            identity.certificate = MakeLeafCertificate(identity.key, host, m_certificate, m_key);
            identity.issuer = Certificate::FromPem(m_certificate.ToPem());
            break;
        case ServerTls::Expired:
            identity.certificate =
                MakeLeafCertificate(identity.key, host, m_certificate, m_key,
                                    Validity{-10 * kSecondsPerDay, -kSecondsPerDay});
            identity.issuer = Certificate::FromPem(m_certificate.ToPem());
            break;
        case ServerTls::WrongHost:
            identity.certificate =
                MakeLeafCertificate(identity.key, kOtherHost, m_certificate, m_key);
            identity.issuer = Certificate::FromPem(m_certificate.ToPem());
            break;
        case ServerTls::SelfSigned:
            identity.certificate = MakeCaCertificate(identity.key, host, kLeafValidity);
            break;
        case ServerTls::UnknownIssuer: {
            // As most servers do, the chain stops below the root: a root nobody has.
            PrivateKey strangerKey = PrivateKey::MakeP256();
            Certificate stranger = MakeCaCertificate(strangerKey, "a CA nobody trusts");
            identity.certificate = MakeLeafCertificate(identity.key, host, stranger, strangerKey);
            break;
        }
    }
    if (!identity.certificate.IsSet()) {
        throw std::runtime_error(std::string("no certificate made for ") + ToString(tls));
    }
    return identity;
}

std::string HttpAnswer(const std::string& body, const std::string& headers,
                       const std::string& status) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           headers + "\r\n" + body;
}

HttpsOrigin::HttpsOrigin(const TestCa& ca, std::map<std::string, std::string> pages, ServerTls tls)
    : m_pages(std::move(pages)),
      m_identity(ca.IssueFor(kTestOriginHost, tls)),
      m_context(
          TlsContext::ForBrowsers(m_identity.certificate, m_identity.key, m_identity.issuer)) {
    if (!m_context.IsSet()) {
        throw std::runtime_error("the origin's TLS context could not be made");
    }
    SSL_CTX_set_tlsext_servername_callback(m_context.Get(), OnServerName);
    SSL_CTX_set_tlsext_servername_arg(m_context.Get(), this);
    if (tls == ServerTls::Tls11Only) {
        // The library refuses anything below TLS 1.2 at its default level.
        SSL_CTX_set_security_level(m_context.Get(), 0);
        SSL_CTX_set_min_proto_version(m_context.Get(), TLS1_VERSION);
        SSL_CTX_set_max_proto_version(m_context.Get(), TLS1_1_VERSION);
    } else if (tls == ServerTls::AsksClientCertificate) {
        SSL_CTX_set_verify(m_context.Get(), SSL_VERIFY_PEER,
                           [](int, X509_STORE_CTX*) { return 1; });
    }
    if (Socket::CreateTcp4(m_listener).Failed()) {
        throw std::runtime_error("HTTPS origin: socket failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.Fd(), 64) != 0 ||
        ::getsockname(m_listener.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("HTTPS origin: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

HttpsOrigin::~HttpsOrigin() {
    m_stopping = true;
    m_acceptThread.join();
    {
        std::lock_guard guard(m_lock);
        for (Socket* socket : m_open) {
            socket->ShutdownBoth();
        }
    }
    for (auto& thread : m_threads) {
        thread.join();
    }
}

std::string HttpsOrigin::Authority() const {
    return std::string(kTestOriginHost) + ":" + std::to_string(m_port);
}

std::string HttpsOrigin::Url(const std::string& path) const {
    return "https://" + Authority() + path;
}

int HttpsOrigin::OnServerName(ssl_st* session, int*, void* origin) {
    const char* name = SSL_get_servername(session, TLSEXT_NAMETYPE_host_name);
    auto* self = static_cast<HttpsOrigin*>(origin);
    std::lock_guard guard(self->m_lock);
    self->m_serverNames.emplace_back(name != nullptr ? name : "");
    return SSL_TLSEXT_ERR_OK;
}

void HttpsOrigin::AcceptLoop() {
    while (!m_stopping) {
        if (WaitReadable(m_listener.Fd(), kSliceMs) != WaitResult::Ready) {
            continue;
        }
        Socket accepted;
        uint32_t peer = 0;
        if (m_listener.Accept(accepted, peer).Failed()) {
            continue;
        }
        std::lock_guard guard(m_lock);
        ++m_connections;
        m_threads.emplace_back(
            [this, socket = std::move(accepted)]() mutable { Serve(std::move(socket)); });
        m_changed.notify_all();
    }
}

void HttpsOrigin::Serve(Socket socket) {
    {
        std::lock_guard guard(m_lock);
        if (m_stopping) {
            return;
        }
        m_open.push_back(&socket);
    }
    {
        TlsStream stream(socket);
        if (stream.Accept(m_context, kHandshakeMs) == TlsResult::Done) {
            {
                std::lock_guard guard(m_lock);
                ++m_handshakes;
                m_changed.notify_all();
            }
            Answer(stream);
        }
        std::lock_guard guard(m_lock);
        std::erase(m_open, &socket);
        stream.Close(true);
    }
}

void HttpsOrigin::Answer(TlsStream& stream) {
    std::string pending;
    char room[16384];
    while (!m_stopping) {
        size_t headEnd = pending.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::string head = pending.substr(0, headEnd + 4);
            std::string length = HeaderValue(head, "Content-Length");
            size_t bodySize = 0;
            std::from_chars(length.data(), length.data() + length.size(), bodySize);
            if (pending.size() >= head.size() + bodySize) {
                std::string request = pending.substr(0, head.size() + bodySize);
                pending.erase(0, request.size());
                {
                    std::lock_guard guard(m_lock);
                    m_requests.push_back(request);
                    m_changed.notify_all();
                }
                std::string line = head.substr(0, head.find("\r\n"));
                size_t pathStart = line.find(' ') + 1;
                std::string path = line.substr(pathStart, line.find(' ', pathStart) - pathStart);
                auto page = m_pages.find(path);
                std::string answer = page != m_pages.end()
                                         ? page->second
                                         : HttpAnswer("no such page", "", "404 Not Found");
                if (line.starts_with("HEAD ")) {
                    answer.erase(answer.find("\r\n\r\n") + 4);
                }
                if (!stream.SendAll(answer, false) || AsksToClose(head) ||
                    AsksToClose(answer.substr(0, answer.find("\r\n\r\n") + 2)) ||
                    line.ends_with("HTTP/1.0")) {
                    return;
                }
                continue;
            }
        }
        if (stream.WaitReadable(kSliceMs) != WaitResult::Ready) {
            continue;
        }
        ReceiveResult got = stream.TryReceive(room);
        if (got.HasData()) {
            pending.append(room, got.count);
        } else if (got.HasEnded()) {
            return;
        }
    }
}

std::vector<std::string> HttpsOrigin::Requests() const {
    std::lock_guard guard(m_lock);
    return m_requests;
}

bool HttpsOrigin::WaitForRequests(size_t count, std::chrono::milliseconds within) const {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, within, [&] { return m_requests.size() >= count; });
}

size_t HttpsOrigin::ConnectionCount() const {
    std::lock_guard guard(m_lock);
    return m_connections;
}

bool HttpsOrigin::WaitForHandshakes(size_t count, std::chrono::milliseconds within) const {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, within, [&] { return m_handshakes >= count; });
}

size_t HttpsOrigin::HandshakeCount() const {
    std::lock_guard guard(m_lock);
    return m_handshakes;
}

std::vector<std::string> HttpsOrigin::ServerNames() const {
    std::lock_guard guard(m_lock);
    return m_serverNames;
}

}  // namespace pexom
