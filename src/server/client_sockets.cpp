// SPDX-License-Identifier: MIT
#include "server/client_sockets.h"

#include <algorithm>

namespace pexom {

TlsResult ClientSockets::StartRemoteTls(const TlsContext& context, std::string_view host,
                                        int timeoutMs) {
    TlsResult result = m_remoteTls.Connect(context, host, timeoutMs);
    if (result == TlsResult::Done) {
        std::lock_guard guard(m_lock);
        m_remoteStream = &m_remoteTls;
    }
    return result;
}

TlsResult ClientSockets::StartClientTls(const TlsContext& context, int timeoutMs,
                                        std::string_view alreadyRead) {
    FlushClient();
    TlsResult result = m_clientTls.Accept(context, timeoutMs, alreadyRead);
    if (result == TlsResult::Done) {
        std::lock_guard guard(m_lock);
        m_clientStream = &m_clientTls;
    }
    return result;
}

void ClientSockets::SetRemote(Socket socket) {
    std::lock_guard guard(m_lock);
    // A session of the last socket's never reads the new one.
    m_remoteTls.Close(false);
    m_remoteStream = &m_remotePlain;
    m_remote = std::move(socket);
}

void ClientSockets::TakeClient(Socket client) {
    m_clientOut.clear();
    std::lock_guard guard(m_lock);
    m_clientTls.Close(false);
    m_remoteTls.Close(false);
    m_clientStream = &m_clientPlain;
    m_remoteStream = &m_remotePlain;
    m_client = std::move(client);
    m_remote.Close();
}

void ClientSockets::CloseClient(bool shutdownFirst) {
    FlushClient();
    std::lock_guard guard(m_lock);
    m_clientStream->Close(shutdownFirst);
    m_clientStream = &m_clientPlain;
}

void ClientSockets::CloseRemote() {
    std::lock_guard guard(m_lock);
    m_remoteStream->Close(true);
    m_remoteStream = &m_remotePlain;
}

Socket ClientSockets::TakeRemote() {
    std::lock_guard guard(m_lock);
    if (m_remoteStream != &m_remotePlain) {
        return Socket();  // a session's socket is of no use without its session
    }
    return std::move(m_remote);
}

void ClientSockets::ShutdownBoth() {
    std::lock_guard guard(m_lock);
    m_clientStream->ShutdownBoth();
    m_remoteStream->ShutdownBoth();
}

bool ClientSockets::SendToClient(std::span<const char> data, bool more) {
    // Beyond this the gathered bytes leave on their own: a head of many long lines.
    constexpr size_t kMaxGathered = 16 * 1024;
    if (more) {
        m_clientOut.append(data.data(), data.size());
        if (m_clientOut.size() < kMaxGathered) {
            return true;
        }
        bool sent = m_clientStream->SendAll(m_clientOut, true);
        m_clientOut.clear();
        return sent;
    }
    std::span<const char> pieces[] = {data};
    return SendToClientGathered(pieces);
}

bool ClientSockets::SendToClientGathered(std::span<const std::span<const char>> pieces) {
    constexpr size_t kMaxPieces = 4;
    if (m_clientOut.empty() || pieces.size() > kMaxPieces) {
        return FlushClient() && m_clientStream->SendAllGathered(pieces, false);
    }
    std::span<const char> all[kMaxPieces + 1] = {m_clientOut};
    std::copy(pieces.begin(), pieces.end(), all + 1);
    bool sent = m_clientStream->SendAllGathered(std::span(all).first(pieces.size() + 1), false);
    m_clientOut.clear();
    return sent;
}

bool ClientSockets::FlushClient() {
    if (m_clientOut.empty()) {
        return true;
    }
    bool sent = m_clientStream->SendAll(m_clientOut, false);
    m_clientOut.clear();
    return sent;
}

}  // namespace pexom
