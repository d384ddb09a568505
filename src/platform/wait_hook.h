// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// What a thread does before a platform call that may wait: a send that must poll for a slow
// peer, a drain, a connect, a name lookup, a pause, a poll with a time-out. A layer above
// installs it to hand on what the thread holds for others meanwhile (its pending log lines), so
// nothing of a connection stays unseen while a peer keeps it waiting. One per thread; none
// unless installed.
using BeforeWaitHook = void (*)();

// Installs hook (nullptr: none) for the calling thread; returns the one it replaces.
BeforeWaitHook SetBeforeWaitHook(BeforeWaitHook hook);
// Runs the calling thread's hook, if any; a wait inside the hook does not run it again.
void BeforeWait();

}  // namespace pexom
