// SPDX-License-Identifier: MIT
#include "platform/wait_hook.h"

#include <utility>

namespace pexom {

namespace {

thread_local BeforeWaitHook g_beforeWait = nullptr;
thread_local bool g_inBeforeWait = false;

}  // namespace

BeforeWaitHook SetBeforeWaitHook(BeforeWaitHook hook) {
    return std::exchange(g_beforeWait, hook);
}

void BeforeWait() {
    if (g_beforeWait == nullptr || g_inBeforeWait) {
        return;
    }
    g_inBeforeWait = true;
    g_beforeWait();
    g_inBeforeWait = false;
}

}  // namespace pexom
