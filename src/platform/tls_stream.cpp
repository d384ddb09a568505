// SPDX-License-Identifier: MIT
#include "platform/tls_stream.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/send_limit.h"
#include "platform/wait_hook.h"

namespace pexom {

namespace {

constexpr unsigned char kAlpnHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
constexpr int kWritableWaitMs = 100;
constexpr size_t kReadAheadBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;

// The socket's bytes for the library, moved without waiting and without SIGPIPE, so that a
// session keeps the receive and send manners of a SocketStream over the same socket.
int SocketWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    int fd = static_cast<TlsStream::Source*>(BIO_get_data(bio))->socket->Fd();
    if (fd < 0) {
        return -1;
    }
    ssize_t sent = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
        return static_cast<int>(sent);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        BIO_set_retry_write(bio);
    }
    return -1;
}

int SocketRead(BIO* bio, char* room, int size) {
    BIO_clear_retry_flags(bio);
    auto* source = static_cast<TlsStream::Source*>(BIO_get_data(bio));
    if (!source->alreadyRead.empty()) {
        size_t taken = std::min(source->alreadyRead.size(), static_cast<size_t>(size));
        source->alreadyRead.copy(room, taken);
        source->alreadyRead.erase(0, taken);
        return static_cast<int>(taken);
    }
    int fd = source->socket->Fd();
    if (fd < 0) {
        return -1;
    }
    ssize_t got = ::recv(fd, room, static_cast<size_t>(size), MSG_DONTWAIT);
    if (got >= 0) {
        return static_cast<int>(got);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        BIO_set_retry_read(bio);
    }
    return -1;
}

long SocketControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

// Made once for the process; the library keeps it to the end.
BIO_METHOD* SocketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "pexom socket");
        if (made != nullptr) {
            BIO_meth_set_write(made, SocketWrite);
            BIO_meth_set_read(made, SocketRead);
            BIO_meth_set_ctrl(made, SocketControl);
            BIO_meth_set_create(made, SocketCreate);
        }
        return made;
    }();
    return method;
}

// One wait of the handshake or of a send: the socket ready for events within timeoutMs.
WaitResult WaitSocket(int fd, short events, int timeoutMs) {
    if (fd < 0) {
        return WaitResult::Failed;
    }
    if (timeoutMs != 0) {
        BeforeWait();
    }
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, timeoutMs);
    if (ready > 0) {
        return WaitResult::Ready;
    }
    return ready == 0 || errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
}

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), INT_MAX));
}

// The session secrets, one NSS key log line each, to the file SSLKEYLOGFILE names (made
// readable by its owner alone): for a user who reads the sessions with a packet analyser.
void WriteKeyLogLine(const SSL*, const char* line) {
    const char* path = std::getenv(kKeyLogVariable);
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    std::string text = std::string(line) + "\n";
    // One write per line, so that the lines of sessions on other threads never mix.
    [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::shared_ptr<ssl_ctx_st> NewContext(const SSL_METHOD* method) {
    std::shared_ptr<ssl_ctx_st> context(SSL_CTX_new(method), SSL_CTX_free);
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) {
        return nullptr;
    }
    // Sends take what the session can carry now; the end of a server's stream without a close
    // notification reads as its end, as plain HTTP reads it.
    SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE |
                                        SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_AUTO_RETRY);
    SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    // Each receive takes all the socket holds, records and all, instead of a header and a
    // record in two: half the receives for small answers, a few for a large body's records.
    SSL_CTX_set_read_ahead(context.get(), 1);
    SSL_CTX_set_default_read_buffer_len(context.get(), kReadAheadBytes);
    if (KeyLogFile()) {
        SSL_CTX_set_keylog_callback(context.get(), WriteKeyLogLine);
    }
    return context;
}

// Chooses http/1.1 from the browser's list; without it in the list, no protocol is agreed.
int SelectHttp11(SSL*, const unsigned char** out, unsigned char* outLength,
                 const unsigned char* offered, unsigned int offeredLength, void*) {
    unsigned char* chosen = nullptr;
    if (SSL_select_next_proto(&chosen, outLength, kAlpnHttp11, sizeof kAlpnHttp11, offered,
                              offeredLength) != OPENSSL_NPN_NEGOTIATED) {
        return SSL_TLSEXT_ERR_NOACK;
    }
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
}

TlsResult VerifyFailure(long verifyResult) {
    switch (verifyResult) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return TlsResult::Expired;
        case X509_V_ERR_HOSTNAME_MISMATCH:
            return TlsResult::WrongHost;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return TlsResult::Untrusted;
        default:
            return TlsResult::CertificateRejected;
    }
}

std::string LibraryError(unsigned long code) {
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

std::optional<std::string> KeyLogFile() {
    const char* path = std::getenv(kKeyLogVariable);
    if (path == nullptr || path[0] == '\0') {
        return std::nullopt;
    }
    return std::string(path);
}

const char* ToString(TlsResult value) {
    switch (value) {
        case TlsResult::Done:
            return "Done";
        case TlsResult::TimedOut:
            return "TimedOut";
        case TlsResult::PeerClosed:
            return "PeerClosed";
        case TlsResult::Expired:
            return "Expired";
        case TlsResult::WrongHost:
            return "WrongHost";
        case TlsResult::Untrusted:
            return "Untrusted";
        case TlsResult::CertificateRejected:
            return "CertificateRejected";
        case TlsResult::ClientCertificateAsked:
            return "ClientCertificateAsked";
        case TlsResult::RefusedByPeer:
            return "RefusedByPeer";
        case TlsResult::Failed:
            return "Failed";
    }
    return "?";
}

void PrintTo(TlsResult value, std::ostream* out) {
    *out << ToString(value);
}

TlsContext TlsContext::ForServers() {
    TlsContext made;
    std::shared_ptr<ssl_ctx_st> context = NewContext(TLS_client_method());
    if (!context || SSL_CTX_set_default_verify_paths(context.get()) != 1) {
        return made;
    }
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_client_cert_cb(context.get(), TlsStream::OnCertificateRequest);
    made.m_context = std::move(context);
    return made;
}

TlsContext TlsContext::ForBrowsers(const Certificate& leaf, const PrivateKey& leafKey,
                                   const Certificate& issuer) {
    TlsContext made;
    std::shared_ptr<ssl_ctx_st> context = NewContext(TLS_server_method());
    if (!context || !leaf.IsSet() || !leafKey.IsSet() ||
        SSL_CTX_use_certificate(context.get(), leaf.Get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), leafKey.Get()) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1 ||
        (issuer.IsSet() && SSL_CTX_add1_chain_cert(context.get(), issuer.Get()) != 1)) {
        return made;
    }
    SSL_CTX_set_alpn_select_cb(context.get(), SelectHttp11, nullptr);
    made.m_context = std::move(context);
    return made;
}

void SslFree::operator()(ssl_st* session) const {
    SSL_free(session);
}

int TlsStream::OnCertificateRequest(ssl_st* session, x509_st**, evp_pkey_st**) {
    if (auto* stream = static_cast<TlsStream*>(SSL_get_app_data(session))) {
        stream->m_clientCertificateAsked = true;
    }
    return 0;
}

TlsStream::~TlsStream() = default;

bool TlsStream::Start(const TlsContext& context) {
    m_established = false;
    m_heldIsPartial = false;
    m_clientCertificateAsked = false;
    m_failureDetail.clear();
    m_session.reset();
    m_source.alreadyRead.clear();
    BIO_METHOD* method = SocketMethod();
    if (!context.IsSet() || method == nullptr || !m_source.socket->IsOpen()) {
        m_failureDetail = "no TLS context or socket";
        return false;
    }
    std::unique_ptr<ssl_st, SslFree> session(SSL_new(context.Get()));
    BIO* bio = session ? BIO_new(method) : nullptr;
    if (bio == nullptr) {
        m_failureDetail = LibraryError(ERR_get_error());
        return false;
    }
    BIO_set_data(bio, &m_source);
    SSL_set_bio(session.get(), bio, bio);
    SSL_set_app_data(session.get(), this);
    m_session = std::move(session);
    return true;
}

TlsResult TlsStream::Connect(const TlsContext& context, std::string_view host, int timeoutMs) {
    if (!Start(context)) {
        return TlsResult::Failed;
    }
    std::string name(host);
    SSL* session = m_session.get();
    SSL_set_connect_state(session);
    SSL_set_hostflags(session,
                      X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    if (SSL_set_tlsext_host_name(session, name.c_str()) != 1 ||
        SSL_set1_host(session, name.c_str()) != 1 ||
        SSL_set_alpn_protos(session, kAlpnHttp11, sizeof kAlpnHttp11) != 0) {
        m_failureDetail = LibraryError(ERR_get_error());
        return TlsResult::Failed;
    }
    return Handshake(timeoutMs, true);
}

TlsResult TlsStream::Accept(const TlsContext& context, int timeoutMs,
                            std::string_view alreadyRead) {
    if (!Start(context)) {
        return TlsResult::Failed;
    }
    m_source.alreadyRead.assign(alreadyRead);
    SSL_set_accept_state(m_session.get());
    return Handshake(timeoutMs, false);
}

TlsResult TlsStream::Handshake(int timeoutMs, bool clientSide) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ERR_clear_error();
        int done = SSL_do_handshake(m_session.get());
        if (done == 1) {
            if (clientSide && m_clientCertificateAsked) {
                m_failureDetail = "the server asked for a client certificate";
                return TlsResult::ClientCertificateAsked;
            }
            m_established = true;
            return TlsResult::Done;
        }
        int error = SSL_get_error(m_session.get(), done);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            return Failure(error, clientSide);
        }
        int left = MsLeft(deadline);
        if (left == 0) {
            m_failureDetail = "no handshake within the time allowed";
            return TlsResult::TimedOut;
        }
        if (WaitSocket(m_source.socket->Fd(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                       left) == WaitResult::Failed) {
            m_failureDetail = "the wait for the peer failed";
            return TlsResult::Failed;
        }
    }
}

TlsResult TlsStream::Failure(int error, bool clientSide) {
    if (clientSide && m_clientCertificateAsked) {
        m_failureDetail = "the server asked for a client certificate";
        return TlsResult::ClientCertificateAsked;
    }
    if (clientSide) {
        long verified = SSL_get_verify_result(m_session.get());
        if (verified != X509_V_OK) {
            m_failureDetail = X509_verify_cert_error_string(verified);
            return VerifyFailure(verified);
        }
    }
    unsigned long code = ERR_peek_last_error();
    m_failureDetail = code != 0 ? LibraryError(code) : "the peer closed the connection";
    if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && code == 0) ||
        ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        return TlsResult::PeerClosed;
    }
    // An alert received (the library numbers their reasons from this offset on).
    if (!clientSide && ERR_GET_LIB(code) == ERR_LIB_SSL &&
        ERR_GET_REASON(code) >= SSL_AD_REASON_OFFSET) {
        return TlsResult::RefusedByPeer;
    }
    return TlsResult::Failed;
}

std::string TlsStream::AlpnProtocol() const {
    const unsigned char* protocol = nullptr;
    unsigned int length = 0;
    if (m_session) {
        SSL_get0_alpn_selected(m_session.get(), &protocol, &length);
    }
    return protocol == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(protocol), length);
}

bool TlsStream::IsOpen() const {
    return m_established && m_source.socket->IsOpen();
}

ReceiveResult TlsStream::TryReceive(std::span<char> room) {
    if (!m_established) {
        return ReceiveResult::Failed();
    }
    if (room.empty()) {
        return ReceiveResult::NothingWaiting();
    }
    ERR_clear_error();
    size_t got = 0;
    if (SSL_read_ex(m_session.get(), room.data(), room.size(), &got) == 1) {
        m_heldIsPartial = false;
        return ReceiveResult::Data(got);
    }
    switch (SSL_get_error(m_session.get(), 0)) {
        case SSL_ERROR_WANT_READ:
            m_heldIsPartial = true;
            return ReceiveResult::NothingWaiting();
        case SSL_ERROR_WANT_WRITE:
            return ReceiveResult::NothingWaiting();
        case SSL_ERROR_ZERO_RETURN:
            return ReceiveResult::Closed();
        default:
            return ReceiveResult::Failed();
    }
}

bool TlsStream::SendAll(std::span<const char> data, bool) {
    if (!m_established) {
        return false;
    }
    std::chrono::milliseconds stallLimit(SendStallLimitMs());
    Clock::time_point lastProgress = Clock::now();
    while (!data.empty()) {
        ERR_clear_error();
        size_t written = 0;
        if (SSL_write_ex(m_session.get(), data.data(), data.size(), &written) == 1) {
            data = data.subspan(written);
            lastProgress = Clock::now();
            continue;
        }
        int error = SSL_get_error(m_session.get(), 0);
        if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) {
            return false;
        }
        // A peer that takes nothing for the stall limit is given up, as Socket::SendAll does.
        if (Clock::now() - lastProgress >= stallLimit) {
            m_source.socket->ShutdownBoth();
            return false;
        }
        if (WaitSocket(m_source.socket->Fd(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                       kWritableWaitMs) == WaitResult::Failed) {
            return false;
        }
    }
    return true;
}

bool TlsStream::SendAllGathered(std::span<const std::span<const char>> pieces, bool more) {
    if (pieces.size() == 1) {
        return SendAll(pieces.front(), more);
    }
    // One buffer, so that small pieces leave in one record instead of one each.
    std::string gathered;
    for (std::span<const char> piece : pieces) {
        gathered.append(piece.data(), piece.size());
    }
    return SendAll(gathered, more);
}

WaitResult TlsStream::WaitReadable(int timeoutMs) const {
    if (HasBuffered()) {
        return WaitResult::Ready;
    }
    return pexom::WaitReadable(m_source.socket->Fd(), timeoutMs);
}

bool TlsStream::HasBuffered() const {
    // Read ahead, the session may hold whole records the socket no longer shows; a part of
    // a record it could not finish waits for the socket like any other byte.
    return m_established && (SSL_pending(m_session.get()) > 0 || !m_source.alreadyRead.empty() ||
                             (SSL_has_pending(m_session.get()) == 1 && !m_heldIsPartial));
}

void TlsStream::Close(bool shutdownFirst) {
    if (m_established && m_source.socket->IsOpen()) {
        ERR_clear_error();
        SSL_shutdown(m_session.get());  // one try: the close notification if it leaves at once
    }
    m_established = false;
    m_session.reset();
    m_source.socket->Close(shutdownFirst);
}

}  // namespace pexom
