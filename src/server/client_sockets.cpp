// SPDX-License-Identifier: MIT
#include "server/client_sockets.h"

#include <algorithm>

namespace pexom {

void ClientSockets::SetRemote(Socket socket) {
    std::lock_guard guard(m_lock);
    m_remote = std::move(socket);
}

void ClientSockets::CloseClient(bool shutdownFirst) {
    FlushClient();
    std::lock_guard guard(m_lock);
    m_client.Close(shutdownFirst);
}

void ClientSockets::CloseRemote() {
    std::lock_guard guard(m_lock);
    m_remote.Close();
}

void ClientSockets::ShutdownBoth() {
    std::lock_guard guard(m_lock);
    m_client.ShutdownBoth();
    m_remote.ShutdownBoth();
}

bool ClientSockets::SendToClient(std::span<const char> data, bool more) {
    // Beyond this the gathered bytes leave on their own: a head of many long lines.
    constexpr size_t kMaxGathered = 16 * 1024;
    if (more) {
        m_clientOut.append(data.data(), data.size());
        if (m_clientOut.size() < kMaxGathered) {
            return true;
        }
        bool sent = m_client.SendAll(m_clientOut, true);
        m_clientOut.clear();
        return sent;
    }
    std::span<const char> pieces[] = {data};
    return SendToClientGathered(pieces);
}

bool ClientSockets::SendToClientGathered(std::span<const std::span<const char>> pieces) {
    if (m_clientOut.empty()) {
        return m_client.SendAllGathered(pieces);
    }
    constexpr size_t kMaxPieces = 4;
    std::span<const char> all[kMaxPieces + 1] = {m_clientOut};
    size_t count = 1;
    for (std::span<const char> piece : pieces.first(std::min(pieces.size(), kMaxPieces))) {
        all[count++] = piece;
    }
    bool sent = m_client.SendAllGathered(std::span(all).first(count));
    m_clientOut.clear();
    return sent && pieces.size() <= kMaxPieces;
}

bool ClientSockets::FlushClient() {
    if (m_clientOut.empty()) {
        return true;
    }
    bool sent = m_client.SendAll(m_clientOut);
    m_clientOut.clear();
    return sent;
}

}  // namespace pexom
