// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ip_address.h"

namespace pexom {

// Test-only: the number of milliseconds the environment variable names, when it is set to one
// from 1 up to limit; otherwise limit. It lets the tests of a time limit run the same path in
// seconds; no user ever sets such a variable. The environment does not change under a running
// proxy, so each caller reads it once.
uint32_t TestOverrideMs(const char* variable, uint32_t limit);

// The test resolver: the variable that maps host names to addresses for tests, as
// "NAME=ADDRESS,ADDRESS;NAME=ADDRESS" (addresses as ParseIpAddress reads them, in the order the
// system resolver would give them). No user ever sets it.
inline constexpr const char* kTestHostsVariable = "PEXOM_TEST_HOSTS";

// The addresses the test resolver maps the name to (exact text); none when the variable is not
// set or does not name it, and the system resolver answers. An address that does not read is
// left out.
std::optional<std::vector<IpAddress>> TestHostAddresses(const std::string& name);

}  // namespace pexom
