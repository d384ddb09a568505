// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pexom {

enum class CacheName {
    Made,     // the request has this cache file
    None,     // the request has no cache file
    TooLong,  // no cache file either: the name grew too long, which the caller warns about
};

// A name that already holds more bytes than this takes no further path character; a query
// adds at most kQueryPartLimit bytes more.
inline constexpr size_t kCacheNameLimit = 248;
inline constexpr size_t kQueryPartLimit = 65;

// The key that chooses a URL's cache folder: the host followed by the path, where "%20" counts
// as a blank and "%7e" (either case) as "~", and runs of "/" as one.
std::string CacheLookupKey(std::string_view host, std::string_view path);

// The folder of each cache folder that holds the mirror of HTTPS pages, apart from the HTTP
// mirror's host folders: no host folder can take its name.
inline constexpr std::string_view kHttpsMirror = "+https";
inline constexpr uint16_t kHttpsPort = 443;

// The cache file of a URL in folder (which ends with '/'), one name for one URL:
// - one folder per host, "HOST+PORT" on a port other than defaultPort, and one per path segment;
//   an IPv6 literal's folder is the literal as written with each ':' as "%3A"
//   ("[2001%3Adb8%3A%3A1]+8080");
// - %XX escapes are decoded; what decodes to valid UTF-8 and is safe in a file name is kept,
//   every other byte is written as %XX (so is a '%' that would read as an escape), so that a
//   file manager shows no invalid bytes and no two paths share a name;
// - a directory URL names "index.html";
// - a query (target from its first '?') goes before the extension of the file name: as it is
//   ("page?x=1.html") when it is short and made of letters, digits and "!$%&'()+,-;=@_~",
//   otherwise as '?', '#' and 16 hexadecimal digits of its hash ("page?#0123456789abcdef.html"),
//   a name that is served only once the URL kept with the file is found to be the request's.
// None for a host that is neither a host name nor an IPv6 literal in brackets, or a host or segment
// "." or ".." (a name never leaves its folder, nor names another URL's file).
CacheName BuildCacheName(std::string_view folder, std::string_view host, uint16_t port,
                         std::string_view target, std::string& name, uint16_t defaultPort = 80);

// FNV-1a (64 bits) of the text: the hash of a query in a cache name, never a secret's; a
// collision is caught by the URL kept with the file.
uint64_t CacheNameHash(std::string_view text);

// Whether a cache name stands for its URL only through a hash of its query.
bool IsHashedCacheName(std::string_view name);

// What the cache file name of a request is made from: the user information takes no part.
struct CacheUrl {
    std::string_view host;   // empty: none
    std::string_view path;   // beginning with '/'; empty: none
    std::string_view query;  // from the '?' (or '=') that ends the path; empty: none
    uint16_t port = 80;
    int status = 200;       // the response's status; 200 until one arrives
    bool nonCache = false;  // the non-cache mode is on
    bool https = false;  // a page of an inspected HTTPS session: its port is then 443 unless named
};

// The URL as it is kept with its cache file: "http://HOST[:PORT]PATH[QUERY]" (https://).
std::string CacheUrlText(const CacheUrl& url);

// The gate of every cache operation of a request, over its state: cachePath (empty until made)
// and noStore. The first call fixes the path (in the folder the cache URL lists choose);
// later calls return at once. A refusal sets noStore and leaves cachePath empty; once noStore
// is set, or in the non-cache mode, the result is None even with a path made earlier.
// An HTTPS URL's path is in the HTTPS mirror of its folder.
CacheName MakeCachePath(const CacheUrl& url, std::string& cachePath, bool& noStore);

// Whether a cache folder in use holds an HTTPS mirror of the host on port (some page of it was
// stored): what lets an inspected session be answered without its server.
bool HasHttpsMirror(std::string_view host, uint16_t port);

}  // namespace pexom
