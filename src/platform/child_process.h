// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace pexom {

// Runs body in a forked copy of this process and waits for it: true when the copy ended
// normally with exit code 0. A body that aborts or crashes harms only the copy, so this is a
// safe way to try something that may end the process. Call it before any thread is started.
bool SucceedsInChild(const std::function<int()>& body);

}  // namespace pexom
