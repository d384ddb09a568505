// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace pexom {

// Test-only: the number of milliseconds the environment variable names, when it is set to one
// from 1 up to limit; otherwise limit. It lets the tests of a time limit run the same path in
// seconds; no user ever sets such a variable. The environment does not change under a running
// proxy, so each caller reads it once.
uint32_t TestOverrideMs(const char* variable, uint32_t limit);

}  // namespace pexom
