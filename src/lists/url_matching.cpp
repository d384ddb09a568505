// SPDX-License-Identifier: MIT
#include "lists/url_matching.h"

#include "text/ascii_case.h"

namespace pexom {

std::optional<ListEntry> FindRejectEntry(const UrlList& rejectList, std::string_view key) {
    size_t dot = key.size() > 1 ? key.find('.', 1) : std::string_view::npos;
    if (dot != std::string_view::npos && key.substr(0, dot).find('/') != std::string_view::npos) {
        dot = std::string_view::npos;  // the dot lies in the path: the host has none
    }
    if (key.starts_with('[')) {
        dot = std::string_view::npos;  // an IPv6 literal has no labels to stand for
    }
    if (auto entry = rejectList.MatchPrefix(key)) {
        return entry;
    }
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    // Appended piece by piece: GCC 12 sees a false overlap in "*" + std::string.
    std::string starred(1, '*');
    starred += key.substr(dot);
    return rejectList.MatchPrefix(starred);
}

std::string HostListForm(std::string_view host) {
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    std::string form(host);
    for (char& c : form) {
        c = LowerAscii(c);
    }
    return form;
}

bool IsHostListed(const UrlList& hostList, std::string_view host) {
    std::string name = HostListForm(host);
    if (name.empty()) {
        return false;
    }
    if (hostList.Contains(name)) {
        return true;
    }
    // The domain itself, then each one above it, as "*." and the domain.
    std::string starred = "*.";
    for (size_t from = 0; from < name.size();) {
        starred.resize(2);
        starred += std::string_view(name).substr(from);
        if (hostList.Contains(starred)) {
            return true;
        }
        size_t dot = name.find('.', from);
        if (dot == std::string::npos) {
            break;
        }
        from = dot + 1;
    }
    return false;
}

}  // namespace pexom
