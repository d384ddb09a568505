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
// program's own globals. Neither are the threads' records, so that the listener can wake a
// thread after it has let go of the lock (the woken thread then finds the lock free) even
// when that thread has meanwhile served the connection and ended.
struct WaitingThreads {
    WaitingThreads() {
        waiting.reserve(kClientSlots);
        unused.reserve(kClientSlots);
    }

    // A record for a thread that starts, made only when none is unused.
    WaitingThread* TakeRecord() {
        std::lock_guard guard(lock);
        if (unused.empty()) {
            return records.emplace_back(std::make_unique<WaitingThread>()).get();
        }
        WaitingThread* record = unused.back();
        unused.pop_back();
        return record;
    }

    std::mutex lock;
    std::vector<WaitingThread*> waiting;
    std::vector<std::unique_ptr<WaitingThread>> records;
    std::vector<WaitingThread*> unused;  // records of no running thread
};

WaitingThreads& TheWaitingThreads() {
    static auto* threads = new WaitingThreads;
    return *threads;
}

void ServeConnections(ProxyClient* client) {
    WaitingThreads& threads = TheWaitingThreads();
    WaitingThread& self = *threads.TakeRecord();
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
                std::unique_ptr<ProxyClient> parts = std::move(self.kept);
                threads.unused.push_back(&self);
                held.unlock();
                return;  // the kept parts go with it
            }
        }
        self.handedOver = false;
        held.unlock();
        client->TakeConnection(self.slot, std::move(self.client), self.isLocal);
    }
}

// The thread that waited least, handed the connection with its parts in the table already;
// none when no thread waits, and the connection is left in client.
WaitingThread* HandToWaitingThread(int slot, Socket& client, bool isLocal) {
    WaitingThreads& threads = TheWaitingThreads();
    std::lock_guard guard(threads.lock);
    if (threads.waiting.empty()) {
        return nullptr;
    }
    WaitingThread* waiting = threads.waiting.back();
    threads.waiting.pop_back();
    g_clientTable.Put(slot, std::move(waiting->kept));
    ++g_serverState.m_threadCount;
    waiting->handedOver = true;
    waiting->slot = slot;
    waiting->client = std::move(client);
    waiting->isLocal = isLocal;
    return waiting;
}

}  // namespace

HandOverResult HandOverConnection(int slot, Socket client, bool isLocal) {
    if (WaitingThread* waiting = HandToWaitingThread(slot, client, isLocal)) {
        // Woken once the lock is free; the record outlives the thread, which may have served,
        // waited again or ended by now (a wake it does not need only has it look again).
        waiting->wake.notify_one();
        return HandOverResult::HandedOver;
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
