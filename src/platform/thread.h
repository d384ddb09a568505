// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace pexom {

// Runs body on a new detached thread. False when the system could not start one; the body is
// then not run. Threads report their end through counters of their own, never by joining.
// SIGINT and SIGTERM are blocked in the new thread: they reach the program's first thread.
bool StartDetachedThread(std::function<void()> body);

// Lets all threads share a few memory arenas of the C library instead of one each: with one
// thread per connection, each arena would hold its own pages for a connection's few strings,
// and freed blocks scattered over a hundred heaps make the resident size creep up under steady
// load. Call it before any thread is started.
void ShareMemoryArenas();

}  // namespace pexom
