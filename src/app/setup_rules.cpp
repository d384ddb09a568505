// SPDX-License-Identifier: MIT
#include "app/setup_rules.h"

#include <cstdlib>

#include "platform/files.h"
#include "text/url_text.h"

namespace pexom {

namespace {

bool StartsAlnum(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    char c = text.front();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool StartsWildcard(std::string_view text) {
    return text.substr(0, 2) == "*.";
}

}  // namespace

bool IsHostPattern(std::string_view text) {
    return text.find_first_of("/:") == std::string_view::npos &&
           (StartsAlnum(text) || StartsWildcard(text)) && text.back() != '.';
}

bool IsHostPortEntry(std::string_view text) {
    return (StartsAlnum(text) || IsBracketedLiteral(text.substr(0, text.rfind(':')))) &&
           ParseHostPort(text).has_value();
}

bool IsUrlPattern(std::string_view text) {
    return StartsAlnum(text) || StartsWildcard(text);
}

bool IsUrlEntry(std::string_view text) {
    return StartsAlnum(text);
}

std::string ExpandHomeFolder(std::string_view text) {
    const char* home = std::getenv("HOME");
    bool tilde = text == "~" || text.starts_with("~/");
    if (!tilde || home == nullptr || *home == '\0') {
        return std::string(text);
    }
    std::string folder(home);
    if (folder.back() == '/') {
        folder.pop_back();
    }
    return folder.append(text.substr(1));
}

std::optional<std::string> CheckCacheFolderText(std::string_view text) {
    std::string folder = ExpandHomeFolder(text);
    if (folder.empty()) {
        return folder;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    if (!IsDirectory(folder)) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace pexom
