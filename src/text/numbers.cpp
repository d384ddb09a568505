// SPDX-License-Identifier: MIT
#include "text/numbers.h"

#include <algorithm>

namespace pexom {

bool IsPortText(std::string_view text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    return i == text.size() || text[i] == '\t' || text[i] == ' ' || text[i] == '/';
}

std::optional<uint32_t> LeadingDecimal(std::string_view text, uint32_t limit) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= limit; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return static_cast<uint32_t>(std::min<uint64_t>(value, uint64_t{limit} + 1));
}

}  // namespace pexom
