// SPDX-License-Identifier: MIT
#include "cache/cache_naming.h"

#include "cache/cache_folders.h"
#include "config/settings.h"
#include "text/shift_jis.h"
#include "text/url_text.h"

namespace pexom {

namespace {

constexpr char kSeparator = '/';
constexpr std::string_view kKeptCharacters = " !#$%&'()+-.=@[]^_`~";
constexpr std::string_view kDirectoryFile = "index.html";

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsKept(unsigned char c) {
    return IsAsciiAlnum(c) || IsSingleByteKatakana(c) ||
           (c != 0 && kKeptCharacters.find(static_cast<char>(c)) != std::string_view::npos);
}

bool IsDotStep(std::string_view segment) {
    return segment == "." || segment == "..";
}

// True when a step of the converted path, from start on, is "." or "..".
bool HasDotStep(std::string_view name, size_t start) {
    while (start <= name.size()) {
        size_t end = name.find(kSeparator, start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        if (IsDotStep(name.substr(start, end - start))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string CacheLookupKey(std::string_view host, std::string_view path) {
    std::string decoded;
    decoded.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        std::string_view rest = path.substr(i);
        if (rest.starts_with("%20")) {
            decoded += ' ';
            i += 2;
        } else if (rest.starts_with("%7e") || rest.starts_with("%7E")) {
            decoded += '~';
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    std::string key(host);
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == '/' && i > 0 && decoded[i - 1] == '/') {
            continue;
        }
        key += decoded[i];
    }
    return key;
}

CacheName BuildCacheName(std::string_view folder, std::string_view host, std::string_view path,
                         std::string& name) {
    name.clear();
    // A host name has no separator nor anything else that could lead out of its folder.
    for (char c : host) {
        if (!IsHostChar(c)) {
            return CacheName::None;
        }
    }
    if (host.empty() || IsDotStep(host) || !path.starts_with('/')) {
        return CacheName::None;
    }
    name.reserve(folder.size() + host.size() + path.size() + kDirectoryFile.size());
    name.append(folder);
    name.append(host);
    size_t pathStart = name.size() + 1;

    int pendingLead = -1;
    bool endsWithSeparator = false;
    for (size_t i = 0; i < path.size(); ++i) {
        if (name.size() > kCacheNameLimit) {
            name.clear();
            return CacheName::TooLong;
        }
        auto c = static_cast<unsigned char>(path[i]);
        if (pendingLead >= 0) {
            auto lead = static_cast<char>(pendingLead);
            pendingLead = -1;
            if (IsTrailByte(c)) {
                name += lead;
                name += static_cast<char>(c);
                endsWithSeparator = false;
                continue;
            }
            c = '_';  // the broken pair becomes one '_'
        }
        if (c == '/') {
            if (i + 1 < path.size() && path[i + 1] == '/') {
                continue;
            }
            name += kSeparator;
            endsWithSeparator = true;
            continue;
        }
        if (c == '%') {
            if (path.size() - i - 1 < 2) {
                name += '_';
                endsWithSeparator = false;
                break;
            }
            int value = HexPairValue(path.substr(i + 1, 2));
            i += 2;
            c = value == 255 ? '_' : static_cast<unsigned char>(value);
            // What an escape decodes to is never a separator: it meets the table below.
        }
        if (IsLeadByte(c)) {
            pendingLead = c;
            continue;
        }
        name += IsKept(c) ? static_cast<char>(c) : '_';
        endsWithSeparator = false;
    }
    if (endsWithSeparator) {
        name += kDirectoryFile;
    }
    if (pathStart <= name.size() && HasDotStep(name, pathStart)) {
        name.clear();
        return CacheName::None;
    }
    return CacheName::Made;
}

CacheName MakeCachePath(const CacheUrl& url, std::string& cachePath, bool& noStore) {
    if (noStore) {
        return CacheName::None;
    }
    if (url.nonCache) {
        noStore = true;
        return CacheName::None;
    }
    if (!cachePath.empty()) {
        return CacheName::Made;
    }
    if (url.host.empty() || url.path.empty() || url.status != 200) {
        noStore = true;
        return CacheName::None;
    }
    int folder = CacheFolderFor(CacheLookupKey(url.host, url.path));
    const std::string& folderPath = g_settings.m_cacheDir[static_cast<size_t>(folder)];
    if (folderPath.empty()) {
        noStore = true;
        return CacheName::None;
    }
    CacheName result = BuildCacheName(folderPath, url.host, url.path, cachePath);
    if (result != CacheName::Made) {
        cachePath.clear();
        noStore = true;
    }
    return result;
}

}  // namespace pexom
