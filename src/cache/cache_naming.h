// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pexom {

enum class CacheName {
    Made,     // the request has this cache file
    None,     // the request has no cache file
    TooLong,  // no cache file either: the name grew too long, which the caller warns about
};

// A name that already holds more bytes than this takes no further path character.
inline constexpr size_t kCacheNameLimit = 248;

// The key that chooses a URL's cache folder: the host followed by the path, where "%20" counts
// as a blank and "%7e" (either case) as "~", and runs of "/" as one.
std::string CacheLookupKey(std::string_view host, std::string_view path);

// The cache file of host and path in folder (which ends with '/'): one folder per host and per
// path segment; bytes unsafe in a file name, and any '/' or '\' an escape produces, become '_';
// %XX escapes are decoded and Shift JIS pairs kept whole; a directory URL names "index.html".
// None for a host that is not a host name, or a host or segment "." or ".." (a name never
// leaves its folder, nor names another URL's file).
CacheName BuildCacheName(std::string_view folder, std::string_view host, std::string_view path,
                         std::string& name);

// What the cache file name of a request is made from: the port, the user information and the
// query take no part, so URLs that differ only in them share one file.
struct CacheUrl {
    std::string_view host;  // empty: none
    std::string_view path;  // beginning with '/'; empty: none
    int status = 200;       // the response's status; 200 until one arrives
    bool nonCache = false;  // the non-cache mode is on
};

// The gate of every cache operation of a request, over its state: cachePath (empty until made)
// and noStore. The first call fixes the path (in the folder the cache URL lists choose);
// later calls return at once. A refusal sets noStore and leaves cachePath empty; once noStore
// is set, or in the non-cache mode, the result is None even with a path made earlier.
CacheName MakeCachePath(const CacheUrl& url, std::string& cachePath, bool& noStore);

}  // namespace pexom
