// SPDX-License-Identifier: MIT
#include "server/client_sockets.h"

namespace pexom {

void ClientSockets::SetRemote(Socket socket) {
    std::lock_guard guard(m_lock);
    m_remote = std::move(socket);
}

void ClientSockets::CloseClient(bool shutdownFirst) {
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

}  // namespace pexom
