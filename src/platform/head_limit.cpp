// SPDX-License-Identifier: MIT
#include "platform/head_limit.h"

#include <cstdlib>
#include <optional>

#include "text/numbers.h"

namespace pexom {

namespace {

uint32_t ReadHeadTimeLimitMs() {
    const char* value = std::getenv(kHeadLimitVariable);
    if (value == nullptr) {
        return kHeadTimeLimitMs;
    }
    std::optional<uint32_t> ms = LeadingDecimal(value, kHeadTimeLimitMs);
    return ms && *ms > 0 ? *ms : kHeadTimeLimitMs;
}

}  // namespace

uint32_t HeadTimeLimitMs() {
    // Read once: the environment does not change under a running proxy.
    static const uint32_t kLimit = ReadHeadTimeLimitMs();
    return kLimit;
}

}  // namespace pexom
