// SPDX-License-Identifier: MIT
#include "server/client_threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/thread.h"
#include "server/proxy_client.h"
#include "server/server_state.h"

namespace pexom {

namespace {

constexpr auto kWaitForNextConnection = std::chrono::seconds(10);

// A client thread between two connections, with the parts of its last one.
struct WaitingThread {
    std::condition_variable wake;
    std::unique_ptr<ProxyClient> kept;
    // Its next connection, handed over with the parts in the table already.
    bool handedOver = false;
    int slot = 0;
    Socket client;
    bool isLocal = false;
};

// The client threads that wait; the one that waited least is handed the next connection, so
// that the others end when fewer are needed. Never destroyed: a waiting thread may outlive the
// program's own globals.
struct WaitingThreads {
    WaitingThreads() { waiting.reserve(kClientSlots); }

    std::mutex lock;
    std::vector<WaitingThread*> waiting;
};

WaitingThreads& TheWaitingThreads() {
    static auto* threads = new WaitingThreads;
    return *threads;
}

void ServeConnections(ProxyClient* client) {
    WaitingThreads& threads = TheWaitingThreads();
    WaitingThread self;
    for (;;) {
        client->Run();
        {
            // Out of the table and waiting in one step: a listener that finds the slot free
            // finds this thread waiting too.
            std::lock_guard guard(threads.lock);
            self.kept = g_clientTable.Take(client->Slot());
            threads.waiting.push_back(&self);
        }
        // Only now the client sees its connection end, and it finds the slot free when it
        // connects again at once. A next connection may be handed over meanwhile.
        client->EndConnection();
        // Uncounted only once it is done with the connection: a stop that sees no thread
        // counted has nothing of one still at work.
        --g_serverState.m_threadCount;
        std::unique_lock held(threads.lock);
        while (!self.wake.wait_for(held, kWaitForNextConnection, [&] { return self.handedOver; })) {
            // Not taken out by the listener, whose connection would be on its way: nobody
            // will hand it one.
            if (std::erase(threads.waiting, &self) > 0) {
                held.unlock();
                return;  // the kept parts go with it
            }
        }
        self.handedOver = false;
        held.unlock();
        client->TakeConnection(self.slot, std::move(self.client), self.isLocal);
    }
}

}  // namespace

HandOverResult HandOverConnection(int slot, Socket client, bool isLocal) {
    WaitingThreads& threads = TheWaitingThreads();
    {
        std::lock_guard guard(threads.lock);
        if (!threads.waiting.empty()) {
            WaitingThread* waiting = threads.waiting.back();
            threads.waiting.pop_back();
            g_clientTable.Put(slot, std::move(waiting->kept));
            ++g_serverState.m_threadCount;
            waiting->handedOver = true;
            waiting->slot = slot;
            waiting->client = std::move(client);
            waiting->isLocal = isLocal;
            // Woken under the lock: once it is free, the thread may serve, wait again and end.
            waiting->wake.notify_one();
            return HandOverResult::HandedOver;
        }
    }

    std::unique_ptr<ProxyClient> parts(new (std::nothrow)
                                           ProxyClient(slot, std::move(client), isLocal));
    if (!parts) {
        return HandOverResult::NoMemory;
    }
    ProxyClient* started = parts.get();
    g_clientTable.Put(slot, std::move(parts));
    // Counted before it starts, so a thread that ends at once never lowers the count below
    // the threads still running.
    ++g_serverState.m_threadCount;
    if (!StartDetachedThread([started] { ServeConnections(started); })) {
        --g_serverState.m_threadCount;
        g_clientTable.Take(slot).reset();
        return HandOverResult::NoThread;
    }
    return HandOverResult::HandedOver;
}

}  // namespace pexom
