// SPDX-License-Identifier: MIT
// Cache file names from a URL's host, port and target: a name stays inside its folder, names no
// step "." or "..", holds no NUL, is valid UTF-8, and never grows past the longest path the
// cache may use.
#include <string>

#include "cache/cache_naming.h"
#include "fuzz_support.h"
#include "text/url_text.h"

using namespace pexom;
using pexom::fuzz::Check;

namespace {

// The longest name made: 248 bytes, an escape, a UTF-8 sequence or a '/' and "index.html",
// and a query's part.
constexpr size_t kLongestName = kCacheNameLimit + 1 + 10 + kQueryPartLimit;

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > s.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    uint8_t choice = input.Byte();
    std::string folder = (choice & 1) != 0 ? "/var/cache/pexom/" : "c/";
    uint16_t port = (choice & 2) != 0 ? 8080 : 80;
    std::string_view host = input.Field(300);
    std::string hostFolder = std::string(host) + (port == 80 ? "" : "+8080");
    std::string_view path = input.Rest();

    std::string name = "stale";
    CacheName result = BuildCacheName(folder, host, port, path, name);
    std::string url = std::string(host) + "|" + std::string(path);
    if (result != CacheName::Made) {
        Check(name.empty(), "a refused name is empty", url);
        return 0;
    }
    Check(name.size() <= kLongestName, "a name never exceeds the limit", url);
    Check(name.starts_with(folder), "a name begins with its folder", url);
    std::string_view inside = std::string_view(name).substr(folder.size());
    Check(inside.find('\0') == std::string_view::npos, "a name holds no NUL", url);
    Check(inside.starts_with(hostFolder + "/"), "the host and port are the first folder", url);
    Check(IsValidUtf8(inside), "a file manager shows no invalid bytes", url);
    size_t query = inside.find('?');
    Check(query == std::string_view::npos || inside.find('/', query) == std::string_view::npos,
          "only the file's own name holds a query", url);
    for (size_t at = 0; at <= inside.size();) {
        size_t end = std::min(inside.find('/', at), inside.size());
        std::string_view step = inside.substr(at, end - at);
        Check(!step.empty() && step != "." && step != "..",
              "a name never leaves its folder nor names an empty step", url);
        at = end + 1;
    }
    Check(!inside.ends_with('/'), "a directory URL names a file", url);

    std::string again;
    Check(BuildCacheName(folder, host, port, path, again) == CacheName::Made && again == name,
          "the same URL always names the same file", url);

    std::string key = CacheLookupKey(host, path);
    Check(key.starts_with(host), "the lookup key begins with the host", url);
    Check(key.find("//", host.size()) == std::string::npos || host.ends_with('/'),
          "runs of '/' count as one in the lookup key", url);
    return 0;
}
