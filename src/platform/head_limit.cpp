// SPDX-License-Identifier: MIT
#include "platform/head_limit.h"

#include "platform/test_override.h"

namespace pexom {

uint32_t HeadTimeLimitMs() {
    static const uint32_t kLimit = TestOverrideMs(kHeadLimitVariable, kHeadTimeLimitMs);
    return kLimit;
}

}  // namespace pexom
