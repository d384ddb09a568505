// SPDX-License-Identifier: MIT
#include "platform/thread.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace pexom {

namespace {

void* RunBody(void* argument) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    // Stop signals are for the program's own thread, which owns the way out.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    (*body)();
    return nullptr;
}

}  // namespace

namespace {

constexpr auto kPooledThreadPatience = std::chrono::seconds(10);

// The bodies waiting for a pooled thread, and how many threads wait for a body. Never destroyed:
// a waiting thread may outlive the program's own globals.
struct ThreadPool {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> bodies;
    int idle = 0;
};

ThreadPool& ThePool() {
    static ThreadPool* pool = new ThreadPool;
    return *pool;
}

void ServePool(std::function<void()> first) {
    ThreadPool& pool = ThePool();
    std::function<void()> body = std::move(first);
    for (;;) {
        body();
        body = nullptr;  // what it holds goes now, not when the next body comes
        std::unique_lock held(pool.lock);
        ++pool.idle;
        bool given =
            pool.wake.wait_for(held, kPooledThreadPatience, [&] { return !pool.bodies.empty(); });
        --pool.idle;
        if (!given) {
            return;
        }
        body = std::move(pool.bodies.front());
        pool.bodies.pop_front();
    }
}

}  // namespace

bool StartPooledThread(std::function<void()> body) {
    ThreadPool& pool = ThePool();
    {
        std::lock_guard guard(pool.lock);
        // Only as many bodies wait as threads are idle, so every one is taken at once.
        if (pool.idle > static_cast<int>(pool.bodies.size())) {
            pool.bodies.push_back(std::move(body));
            pool.wake.notify_one();
            return true;
        }
    }
    return StartDetachedThread(
        [first = std::move(body)]() mutable { ServePool(std::move(first)); });
}

void ShareMemoryArenas() {
#if defined(__GLIBC__)
    constexpr int kArenas = 4;
    ::mallopt(M_ARENA_MAX, kArenas);
#endif
}

bool StartDetachedThread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int result = pthread_create(&thread, &attributes, RunBody, owned.get());
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        return false;
    }
    [[maybe_unused]] auto* started = owned.release();  // the thread owns it now
    return true;
}

}  // namespace pexom
