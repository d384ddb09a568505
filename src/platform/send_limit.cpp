// SPDX-License-Identifier: MIT
#include "platform/send_limit.h"

#include <cstdlib>
#include <string_view>

#include "text/numbers.h"

namespace pexom {

namespace {

int ReadSendStallLimitMs() {
    const char* value = std::getenv(kSendLimitVariable);
    if (value == nullptr) {
        return kSendStallLimitMs;
    }
    std::optional<uint32_t> ms = LeadingDecimal(value, kSendStallLimitMs);
    return ms && *ms > 0 && *ms <= kSendStallLimitMs ? static_cast<int>(*ms) : kSendStallLimitMs;
}

}  // namespace

int SendStallLimitMs() {
    // Read once: the environment does not change under a running proxy.
    static const int kLimit = ReadSendStallLimitMs();
    return kLimit;
}

}  // namespace pexom
