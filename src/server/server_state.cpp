// SPDX-License-Identifier: MIT
#include "server/server_state.h"

#include "server/proxy_client.h"

namespace pexom {

ServerState g_serverState;
ClientTable g_clientTable;

ClientTable::ClientTable() = default;
ClientTable::~ClientTable() = default;

int ClientTable::FindFreeSlot() {
    std::lock_guard guard(m_lock);
    for (int tries = 0; tries < kClientSlots; ++tries) {
        m_lastSlotTried = (m_lastSlotTried + 1) % kClientSlots;
        if (!m_slots[m_lastSlotTried]) {
            return m_lastSlotTried;
        }
    }
    return -1;
}

void ClientTable::Put(int slot, std::unique_ptr<ProxyClient> client) {
    std::lock_guard guard(m_lock);
    m_slots[slot] = std::move(client);
}

std::unique_ptr<ProxyClient> ClientTable::Take(int slot) {
    std::lock_guard guard(m_lock);
    return std::move(m_slots[slot]);
}

void ClientTable::ForEach(const std::function<void(ProxyClient&)>& visit) {
    std::lock_guard guard(m_lock);
    for (auto& slot : m_slots) {
        if (slot) {
            visit(*slot);
        }
    }
}

void ClientTable::ResetLastSlotTried() {
    std::lock_guard guard(m_lock);
    m_lastSlotTried = -1;
}

void RequestConnectionReport() {
    g_serverState.m_reportRequest = true;
}

void CloseAllClients() {
    g_clientTable.ForEach([](ProxyClient& client) { client.ShutdownSockets(); });
}

}  // namespace pexom
