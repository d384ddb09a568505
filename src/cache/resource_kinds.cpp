// SPDX-License-Identifier: MIT
#include "cache/resource_kinds.h"

#include "text/ascii_case.h"

namespace pexom {

namespace {

constexpr std::array<std::string_view, 6> kDynamicExtensions = {"cgi",  "pl",  "exe",
                                                                "php3", "nsf", "bbs"};

// The text after the last '.' of the part after the last '/'; false when either is missing.
bool ExtensionAfterLastSlash(std::string_view path, std::string_view& extension) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    std::string_view name = path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    extension = name.substr(dot + 1);
    return true;
}

}  // namespace

int ContentKindOfPath(std::string_view path) {
    std::string_view extension;
    if (!ExtensionAfterLastSlash(path, extension)) {
        return kDefaultResourceKind;
    }
    for (const auto& row : kResourceKinds) {
        if (EqualsNoCase(extension, row.extension)) {
            return row.kind;
        }
    }
    return kDefaultResourceKind;
}

bool IsDynamicFileName(std::string_view cachePath) {
    std::string_view extension;
    if (!ExtensionAfterLastSlash(cachePath, extension)) {
        return false;
    }
    for (auto dynamic : kDynamicExtensions) {
        if (EqualsNoCase(extension, dynamic)) {
            return true;
        }
    }
    return false;
}

}  // namespace pexom
