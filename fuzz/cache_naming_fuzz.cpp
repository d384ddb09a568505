// SPDX-License-Identifier: MIT
// Cache file names from a URL's host and path: a name stays inside its folder, names no step
// "." or "..", holds no NUL, and never grows past the longest path the cache may use.
#include <string>

#include "cache/cache_naming.h"
#include "fuzz_support.h"
#include "text/url_text.h"

using namespace pexom;
using pexom::fuzz::Check;

namespace {

// The longest name made: 248 bytes, a Shift JIS pair or a '/', and "index.html".
constexpr size_t kLongestName = kCacheNameLimit + 1 + 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pexom::fuzz::FuzzInput input(data, size);
    std::string folder = (input.Byte() & 1) != 0 ? "/var/cache/pexom/" : "c/";
    std::string_view host = input.Field(300);
    std::string_view path = input.Rest();

    std::string name = "stale";
    CacheName result = BuildCacheName(folder, host, path, name);
    std::string url = std::string(host) + "|" + std::string(path);
    if (result != CacheName::Made) {
        Check(name.empty(), "a refused name is empty", url);
        return 0;
    }
    Check(name.size() <= kLongestName, "a name never exceeds the limit", url);
    Check(name.starts_with(folder), "a name begins with its folder", url);
    std::string_view inside = std::string_view(name).substr(folder.size());
    Check(inside.find('\0') == std::string_view::npos, "a name holds no NUL", url);
    Check(inside.starts_with(std::string(host) + "/"), "the host is the first folder", url);
    for (size_t at = 0; at <= inside.size();) {
        size_t end = std::min(inside.find('/', at), inside.size());
        std::string_view step = inside.substr(at, end - at);
        Check(!step.empty() && step != "." && step != "..",
              "a name never leaves its folder nor names an empty step", url);
        at = end + 1;
    }
    Check(!inside.ends_with('/'), "a directory URL names a file", url);

    std::string again;
    Check(BuildCacheName(folder, host, path, again) == CacheName::Made && again == name,
          "the same URL always names the same file", url);

    std::string key = CacheLookupKey(host, path);
    Check(key.starts_with(host), "the lookup key begins with the host", url);
    Check(key.find("//", host.size()) == std::string::npos || host.ends_with('/'),
          "runs of '/' count as one in the lookup key", url);
    return 0;
}
