// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace pexom {

// The outcome of one system call: its name and errno when it failed, so that a log line reads
// "poll() failed: Interrupted system call" without hand-written text.
struct SysError {
    const char* call = nullptr;  // null when the call succeeded
    int code = 0;

    bool Failed() const { return call != nullptr; }
    std::string Text() const;

    static SysError Ok() { return {}; }
    static SysError FromErrno(const char* call);
};

}  // namespace pexom
