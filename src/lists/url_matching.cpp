// SPDX-License-Identifier: MIT
#include "lists/url_matching.h"

namespace pexom {

std::optional<std::string> FindRejectEntry(const UrlList& rejectList, std::string_view key) {
    size_t dot = key.size() > 1 ? key.find('.', 1) : std::string_view::npos;
    if (dot != std::string_view::npos && key.substr(0, dot).find('/') != std::string_view::npos) {
        dot = std::string_view::npos;  // the dot lies in the path: the host has none
    }
    if (auto entry = rejectList.FindPrefix(key)) {
        return entry;
    }
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    // Appended piece by piece: GCC 12 sees a false overlap in "*" + std::string.
    std::string starred(1, '*');
    starred += key.substr(dot);
    return rejectList.FindPrefix(starred);
}

}  // namespace pexom
