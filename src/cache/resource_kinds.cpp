// SPDX-License-Identifier: MIT
#include "cache/resource_kinds.h"

#include "server/proxy_client.h"

namespace pexom {

namespace {

constexpr std::array<std::string_view, 6> kDynamicExtensions = {"cgi",  "pl",  "exe",
                                                                "php3", "nsf", "bbs"};

// ASCII only: the table's extensions are plain letters and digits, and a byte of a multibyte
// name must never compare equal to one of them by a locale's rules.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (LowerAscii(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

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
        if (EqualsIgnoringCase(extension, row.extension)) {
            return row.kind;
        }
    }
    return kDefaultResourceKind;
}

std::string_view MimeTypeOfKind(int kind) {
    for (const auto& row : kResourceKinds) {
        if (row.kind == kind) {
            return row.mimeType;
        }
    }
    return MimeTypeOfKind(kDefaultResourceKind);
}

bool IsDynamicFileName(std::string_view cachePath) {
    std::string_view extension;
    if (!ExtensionAfterLastSlash(cachePath, extension)) {
        return false;
    }
    for (auto dynamic : kDynamicExtensions) {
        if (EqualsIgnoringCase(extension, dynamic)) {
            return true;
        }
    }
    return false;
}

int ProxyClient::ContentKind() const {
    return ContentKindOfPath(m_path);
}

bool ProxyClient::IsDynamicCachePath() const {
    return !m_cachePath.empty() && IsDynamicFileName(m_cachePath);
}

}  // namespace pexom
