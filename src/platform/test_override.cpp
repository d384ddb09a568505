// SPDX-License-Identifier: MIT
#include "platform/test_override.h"

#include <cstdlib>
#include <optional>

#include "text/numbers.h"

namespace pexom {

uint32_t TestOverrideMs(const char* variable, uint32_t limit) {
    const char* value = std::getenv(variable);
    if (value == nullptr) {
        return limit;
    }
    std::optional<uint32_t> ms = LeadingDecimal(value, limit);
    return ms && *ms > 0 && *ms <= limit ? *ms : limit;
}

}  // namespace pexom
