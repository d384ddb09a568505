// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace pexom {

// How long a client's request head may take from its first byte to its blank line: a client
// that sends a line now and then would otherwise hold its slot for as long as it likes.
inline constexpr uint32_t kHeadTimeLimitMs = 30'000;

// Test-only: PEXOM_TEST_HEAD_LIMIT_MS, when set to a number of milliseconds up to the limit,
// takes its place, so that the tests of slow heads run in seconds. Never set it for use.
inline constexpr const char* kHeadLimitVariable = "PEXOM_TEST_HEAD_LIMIT_MS";

// The head time limit in force: kHeadTimeLimitMs unless the test-only variable names another.
uint32_t HeadTimeLimitMs();

}  // namespace pexom
