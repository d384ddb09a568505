// SPDX-License-Identifier: MIT
#include "cache/cache_naming.h"

#include <array>
#include <vector>

#include "cache/cache_folders.h"
#include "config/settings.h"
#include "platform/files.h"
#include "text/url_text.h"

namespace pexom {

namespace {

constexpr char kSeparator = '/';
constexpr uint16_t kHttpPort = 80;
constexpr std::string_view kKeptCharacters = " !#$&'()+-.=@[]^_`~";
constexpr std::string_view kQueryCharacters = "!$%&'()+,-;=@_~";
constexpr std::string_view kHashMark = "?#";
constexpr std::string_view kDirectoryFile = "index.html";
constexpr size_t kExactQueryLimit = kQueryPartLimit - 1;
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::string_view kLowerHexDigits = "0123456789abcdef";

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDotStep(std::string_view segment) {
    return segment == "." || segment == "..";
}

void AppendHostFolder(std::string& name, std::string_view host, uint16_t port,
                      uint16_t defaultPort) {
    for (char c : host) {
        // An IPv6 literal's colon is written as in any other name: a file manager or a shared
        // folder would take it for something else.
        name.append(c == ':' ? "%3A" : std::string(1, c));
    }
    if (port != defaultPort) {
        name += '+';
        name += std::to_string(port);
    }
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of s (no overlong form, no
// surrogate, nothing past U+10FFFF); 0 when none starts there.
size_t Utf8SequenceLength(std::string_view s) {
    auto c = static_cast<unsigned char>(s[0]);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (s.size() < length) {
        return 0;
    }
    auto second = static_cast<unsigned char>(s[1]);
    if (second < low || second > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
            return 0;
        }
    }
    return length;
}

void AppendEscape(std::string& name, unsigned char c) {
    name += '%';
    name += kHexDigits[c >> 4];
    name += kHexDigits[c & 0x0F];
}

bool StartsWithHexPair(std::string_view s) {
    return s.size() >= 2 && HexDigitValue(s[0]) >= 0 && HexDigitValue(s[1]) >= 0;
}

// A path segment with its %XX escapes decoded; an escape that is not one becomes '_'.
std::string DecodeSegment(std::string_view segment) {
    std::string decoded;
    decoded.reserve(segment.size());
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            decoded += segment[i];
        } else if (StartsWithHexPair(segment.substr(i + 1))) {
            decoded += static_cast<char>(HexDigitValue(segment[i + 1]) * 16 +
                                         HexDigitValue(segment[i + 2]));
            i += 2;
        } else {
            decoded += '_';
            break;  // the rest of a broken escape is dropped
        }
    }
    return decoded;
}

// Appends the decoded segment as a file name; false once the name has grown past the limit.
bool AppendSegment(std::string& name, std::string_view decoded) {
    for (size_t i = 0; i < decoded.size();) {
        if (name.size() > kCacheNameLimit) {
            return false;
        }
        auto c = static_cast<unsigned char>(decoded[i]);
        if (c >= 0x80) {
            size_t length = Utf8SequenceLength(decoded.substr(i));
            if (length > 0) {
                name.append(decoded.substr(i, length));
                i += length;
            } else {
                AppendEscape(name, c);
                ++i;
            }
            continue;
        }
        bool kept = IsAsciiAlnum(c) || (c != 0 && kKeptCharacters.find(static_cast<char>(c)) !=
                                                      std::string_view::npos);
        // A '%' stays itself unless it would read as an escape.
        if (c == '%') {
            kept = !StartsWithHexPair(decoded.substr(i + 1));
        }
        if (kept) {
            name += static_cast<char>(c);
        } else {
            AppendEscape(name, c);
        }
        ++i;
    }
    return true;
}

std::string QueryPart(std::string_view query) {
    bool exact = query.size() <= kExactQueryLimit;
    for (size_t i = 1; exact && i < query.size(); ++i) {
        auto c = static_cast<unsigned char>(query[i]);
        exact = IsAsciiAlnum(c) || kQueryCharacters.find(query[i]) != std::string_view::npos;
    }
    if (exact) {
        return std::string(query);
    }
    std::string part(kHashMark);
    uint64_t hash = CacheNameHash(query);
    for (int shift = 60; shift >= 0; shift -= 4) {
        part += kLowerHexDigits[(hash >> shift) & 0x0F];
    }
    return part;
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

CacheName BuildCacheName(std::string_view folder, std::string_view host, uint16_t port,
                         std::string_view target, std::string& name, uint16_t defaultPort) {
    name.clear();
    // A host name has no separator nor anything else that could lead out of its folder; an
    // IPv6 literal has only its brackets, digits, dots and colons.
    bool literal = IsBracketedLiteral(host);
    for (char c : host) {
        if (!IsHostChar(c) && !literal) {
            return CacheName::None;
        }
    }
    if (host.empty() || IsDotStep(host) || !target.starts_with('/')) {
        return CacheName::None;
    }
    size_t queryStart = target.find('?');
    std::string_view path = target.substr(0, queryStart);
    std::string_view query =
        queryStart == std::string_view::npos ? std::string_view() : target.substr(queryStart);

    std::vector<std::string> segments;
    for (size_t start = 1; start <= path.size();) {
        size_t end = std::min(path.find(kSeparator, start), path.size());
        if (end > start) {
            segments.push_back(DecodeSegment(path.substr(start, end - start)));
            if (IsDotStep(segments.back())) {
                return CacheName::None;
            }
        }
        start = end + 1;
    }
    bool directory = path.ends_with(kSeparator);

    name.reserve(folder.size() + host.size() + target.size() + kDirectoryFile.size());
    name.append(folder);
    AppendHostFolder(name, host, port, defaultPort);
    for (const std::string& segment : segments) {
        if (name.size() > kCacheNameLimit) {
            name.clear();
            return CacheName::TooLong;
        }
        name += kSeparator;
        if (!AppendSegment(name, segment)) {
            name.clear();
            return CacheName::TooLong;
        }
    }
    if (directory) {
        if (name.size() > kCacheNameLimit) {
            name.clear();
            return CacheName::TooLong;
        }
        name += kSeparator;
        name += kDirectoryFile;
    }
    if (!query.empty()) {
        // Before the extension, so that the file still opens as what it is.
        size_t fileStart = name.rfind(kSeparator) + 1;
        size_t dot = name.rfind('.');
        size_t at = (dot == std::string::npos || dot <= fileStart) ? name.size() : dot;
        name.insert(at, QueryPart(query));
    }
    return CacheName::Made;
}

uint64_t CacheNameHash(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool IsHashedCacheName(std::string_view name) {
    return name.find(kHashMark) != std::string_view::npos;
}

std::string CacheUrlText(const CacheUrl& url) {
    std::string text = url.https ? "https://" : "http://";
    text.append(url.host);
    if (url.port != (url.https ? kHttpsPort : kHttpPort)) {
        text += ':';
        text += std::to_string(url.port);
    }
    text.append(url.path);
    text.append(url.query);
    return text;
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
    const std::string& folderPath = ServingSettings().m_cacheDir[static_cast<size_t>(folder)];
    if (folderPath.empty()) {
        noStore = true;
        return CacheName::None;
    }
    std::string target(url.path);
    target.append(url.query);
    std::string mirror = folderPath;
    if (url.https) {
        mirror.append(kHttpsMirror).append(1, kSeparator);
    }
    CacheName result = BuildCacheName(mirror, url.host, url.port, target, cachePath,
                                      url.https ? kHttpsPort : kHttpPort);
    if (result != CacheName::Made) {
        cachePath.clear();
        noStore = true;
    }
    return result;
}

bool HasHttpsMirror(std::string_view host, uint16_t port) {
    for (char c : host) {
        if (!IsHostChar(c)) {
            return false;
        }
    }
    if (host.empty() || IsDotStep(host)) {
        return false;
    }
    for (const std::string& folder : ServingSettings().m_cacheDir) {
        if (folder.empty()) {
            continue;
        }
        std::string name = folder;
        name.append(kHttpsMirror).append(1, kSeparator);
        AppendHostFolder(name, host, port, kHttpsPort);
        if (IsDirectory(name)) {
            return true;
        }
    }
    return false;
}

}  // namespace pexom
