// SPDX-License-Identifier: MIT
#include "platform/send_limit.h"

#include "platform/test_override.h"

namespace pexom {

int SendStallLimitMs() {
    static const int kLimit =
        static_cast<int>(TestOverrideMs(kSendLimitVariable, kSendStallLimitMs));
    return kLimit;
}

}  // namespace pexom
