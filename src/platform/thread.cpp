// SPDX-License-Identifier: MIT
#include "platform/thread.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <memory>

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
