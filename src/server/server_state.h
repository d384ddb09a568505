// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace pexom {

class ProxyClient;

inline constexpr int kClientSlots = 128;

// The running flag and the count of server threads (the listener and every client thread).
struct ServerState {
    std::atomic<bool> m_running{true};  // written by the front-end's thread only
    std::atomic<int> m_threadCount{0};
    std::atomic<bool> m_reportRequest{false};
    std::atomic<bool> m_listening{false};  // the listener thread serves its port
};

// The 128 client slots. One lock serialises filling, emptying and walking them; a client is
// taken out of its slot before it is destroyed, so a walk never meets a destroyed client.
class ClientTable {
  public:
    ClientTable();
    ~ClientTable();

    // The next free slot round robin from the one after the slot last tried, which becomes
    // the last tried; -1 when all are taken.
    int FindFreeSlot();
    void Put(int slot, std::unique_ptr<ProxyClient> client);
    std::unique_ptr<ProxyClient> Take(int slot);
    // Calls visit for every client in the table, under the lock.
    void ForEach(const std::function<void(ProxyClient&)>& visit);
    void ResetLastSlotTried();

  private:
    std::mutex m_lock;
    std::array<std::unique_ptr<ProxyClient>, kClientSlots> m_slots;
    int m_lastSlotTried = -1;
};

extern ServerState g_serverState;
extern ClientTable g_clientTable;

// The listener thread's body: serves the port of g_settings until m_running is cleared.
void Listener();
// Work for the listener's idle turns (the dial-up watch), set while no listener runs.
void SetListenerIdleTask(std::function<void()> task);
// Asks the listener for the active-connection report at its next idle turn.
void RequestConnectionReport();
// Shuts down both sockets of every client, so that each client thread ends by itself.
void CloseAllClients();

}  // namespace pexom
