// SPDX-License-Identifier: MIT
#pragma once

#include <mutex>
#include <span>
#include <string>

#include "platform/byte_stream.h"
#include "platform/socket.h"
#include "platform/tls_stream.h"

namespace pexom {

// The two sockets of a client connection: the browser's and the server's (or relay proxy's),
// and the byte stream of each, through which the relay moves its bytes: the socket's own
// bytes, or a TLS session over it once an inspected CONNECT has begun one. Only the client thread
// sends, receives and closes; another thread may shut both down at any time to end the
// connection, so closing and shutting down take the lock.
class ClientSockets {
  public:
    ClientSockets() = default;
    explicit ClientSockets(Socket client) : m_client(std::move(client)) {}

    ByteStream& Client() { return *m_clientStream; }
    const ByteStream& Client() const { return *m_clientStream; }
    ByteStream& Remote() { return *m_remoteStream; }
    const ByteStream& Remote() const { return *m_remoteStream; }
    // The sockets themselves, for what is done to a socket rather than to its bytes: connect,
    // options, a look at what waits.
    const Socket& ClientSocket() const { return m_client; }
    const Socket& RemoteSocket() const { return m_remote; }

    // The handshakes that turn a side into a TLS session (TlsStream::Connect and Accept); on
    // Done the side's bytes go through the session until it is closed. The remote socket's
    // session verifies the server of host; the client's presents the context's leaf.
    TlsResult StartRemoteTls(const TlsContext& context, std::string_view host, int timeoutMs);
    TlsResult StartClientTls(const TlsContext& context, int timeoutMs,
                             std::string_view alreadyRead);
    bool IsRemoteTls() const { return m_remoteStream == &m_remoteTls; }
    bool IsClientTls() const { return m_clientStream == &m_clientTls; }

    // Installs a new server socket (its bytes plain); another thread may be shutting the
    // sockets down meanwhile.
    void SetRemote(Socket socket);
    // A new connection's socket in place of the last one's, of which nothing stays: no server
    // socket, no gathered bytes.
    void TakeClient(Socket client);
    // shutdownFirst false: a plain close (an answer from the cache ends so).
    void CloseClient(bool shutdownFirst = true);
    void CloseRemote();
    // The server socket out of these parts, open, for another client to use; closed when
    // another thread has begun shutting the sockets down.
    Socket TakeRemote();
    // From another thread: both sockets shut down, so the client thread ends by itself.
    void ShutdownBoth();

    // more: further bytes follow at once; they are gathered and leave with the next piece
    // sent without it (a head with its blank line and the first body bytes in one send).
    bool SendToClient(std::span<const char> data, bool more = false);
    // SendToClient of the pieces in order, as one piece.
    bool SendToClientGathered(std::span<const std::span<const char>> pieces);
    // Sends what was gathered for the client: before the relay waits, before others write to
    // the client socket, before it closes.
    bool FlushClient();
    bool SendToRemote(std::span<const char> data) { return m_remoteStream->SendAll(data, false); }

  private:
    std::mutex m_lock;  // a socket is never closed while another thread shuts it down
    Socket m_client;
    Socket m_remote;
    SocketStream m_clientPlain{m_client};
    SocketStream m_remotePlain{m_remote};
    TlsStream m_clientTls{m_client};
    TlsStream m_remoteTls{m_remote};
    // The stream in use on each side; changed under the lock.
    ByteStream* m_clientStream = &m_clientPlain;
    ByteStream* m_remoteStream = &m_remotePlain;
    std::string m_clientOut;  // gathered bytes for the client
};

}  // namespace pexom
