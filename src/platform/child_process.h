// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pexom {

// Runs body in a forked copy of this process and waits for it: true when the copy ended
// normally with exit code 0. A body that aborts or crashes harms only the copy, so this is a
// safe way to try something that may end the process. Call it before any thread is started.
bool SucceedsInChild(const std::function<int()>& body);

// What one run of another program gave.
struct ProgramRun {
    bool started = false;   // false: the program was not found or could not be started
    bool timedOut = false;  // it ran past its time and was killed
    int exitCode = -1;      // its exit code when it ended by itself (-1 when by a signal)
    std::string output;     // its standard output and standard error, interleaved
    bool Succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs arguments[0] (looked up on PATH) with the arguments, standard input closed, up to
// timeoutMs; its output is collected.
ProgramRun RunProgram(const std::vector<std::string>& arguments, int timeoutMs);

}  // namespace pexom
