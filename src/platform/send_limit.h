// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// How long a send waits for a peer that takes no byte at all: the relay's own silence limit
// (2000 idle turns of 50 ms), so a client that stops reading frees its thread and slot.
inline constexpr int kSendStallLimitMs = 100'000;

// Test-only: PEXOM_TEST_SEND_LIMIT_MS, when set to a number of milliseconds, takes the place of
// the send limit, so that the tests of a stalled reader run the same path in seconds. Never
// set it for use: a slow but live client would be given up.
inline constexpr const char* kSendLimitVariable = "PEXOM_TEST_SEND_LIMIT_MS";

// The send limit in force: kSendStallLimitMs unless the test-only variable names another.
int SendStallLimitMs();

}  // namespace pexom
