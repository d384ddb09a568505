// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace pexom {

// Runs body on a new detached thread. False when the system could not start one; the body is
// then not run. Threads report their end through counters of their own, never by joining.
// SIGINT and SIGTERM are blocked in the new thread: they reach the program's first thread.
bool StartDetachedThread(std::function<void()> body);

// With a thread per connection the allocator gives nearly every thread an arena of its own,
// and freed blocks scattered over a hundred heaps make the resident size creep up for hours
// under steady load; a few shared arenas keep it level. Called once, before any thread starts.
void ShareAllocatorArenas();

}  // namespace pexom
