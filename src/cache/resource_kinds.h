// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string_view>

namespace pexom {

// The kind of a resource, told by the extension of its URL path alone: the numbers are compared
// with fixed thresholds elsewhere (scanning, gzip decoding, revalidation), so they are part of
// the behaviour, and the gaps (5, 9, 15, 20, 26, 34) are never produced.
struct ResourceKindRow {
    std::string_view extension;  // lower case; matched without regard to case
    int kind;
    std::string_view mimeType;  // the Content-Type of this kind when served from the cache
};

// The kind of a path without an extension, or with one the table does not know.
inline constexpr int kDefaultResourceKind = 2;
// The kind before a request's path is known: above every threshold.
inline constexpr int kUnsetResourceKind = 35;

// The thresholds the kinds are compared with.
constexpr bool IsScriptOrStyle(int kind) {
    return kind == 3;
}
// Pages, scripts and the like, which the script filter reads.
constexpr bool IsScannableKind(int kind) {
    return kind < 5;
}
// Documents, media and archives: a fresh cached copy is served without asking the server, and a
// gzip body passes through undecoded.
constexpr bool IsBinaryKind(int kind) {
    return kind > 5;
}
// Anything but the archive formats may come gzip-encoded.
constexpr bool AcceptsGzip(int kind) {
    return kind < 30;
}

// Searched in this order; the first matching row wins.
inline constexpr std::array<ResourceKindRow, 45> kResourceKinds = {{
    {"txt", 1, "text/plain"},
    {"doc", 1, "text/plain"},
    {"htm", 2, "text/html"},
    {"html", 2, "text/html"},
    {"shtml", 2, "text/html"},
    {"cgi", 2, "text/html"},
    {"pl", 2, "text/html"},
    {"asp", 2, "text/html"},
    // Style sheets and scripts are kind 3 so that they may be scanned like pages.
    {"css", 3, "text/html"},
    {"js", 3, "text/html"},
    {"class", 4, "application/octet-stream"},
    {"pdf", 6, "application/pdf"},
    {"dcr", 7, "application/x-director"},
    {"dir", 7, "application/x-director"},
    {"dxr", 7, "application/x-director"},
    {"swf", 8, "application/x-shockwave-flash"},
    {"bmp", 10, "image/x-MS-bmp"},
    {"gif", 11, "image/gif"},
    {"jpeg", 12, "image/jpeg"},
    {"jpg", 12, "image/jpeg"},
    {"png", 13, "image/png"},
    {"xbm", 14, "image/x-xbitmap"},
    {"mid", 16, "midi/mid"},
    {"rmi", 16, "midi/mid"},
    {"mp3", 17, "audio/mpeg"},
    {"au", 18, "audio/basic"},
    {"wav", 19, "audio/wav"},
    {"avi", 21, "video/avi"},
    {"mp2", 22, "video/mpeg"},
    {"mpe", 22, "video/mpeg"},
    {"mpeg", 22, "video/mpeg"},
    {"mpg", 22, "video/mpeg"},
    {"mov", 23, "video/quicktime"},
    {"ra", 24, "audio/vnd.rn-realaudio"},
    {"ram", 24, "audio/vnd.rn-realaudio"},
    {"rm", 25, "application/vnd.rn-realmedia"},
    {"wmv", 27, "application/octet-stream"},
    {"exe", 27, "application/octet-stream"},
    {"lzh", 28, "application/x-lzh"},
    {"lha", 28, "application/x-lzh"},
    {"zip", 29, "application/x-zip-compressed"},
    {"tar", 30, "application/x-tar"},
    {"gz", 31, "application/x-gzip"},
    {"tgz", 32, "application/x-compressed"},
    {"bz2", 33, "application/x-compressed"},
}};

// The kind of a URL path (without its query) by the extension of its last segment: the text
// after the last '.' that follows the last '/'. No extension, or an unknown one: 2.
int ContentKindOfPath(std::string_view path);

// The Content-Type for a kind. A number the table never produces gets the type of kind 2, the
// kind every unknown resource falls back to.
std::string_view MimeTypeOfKind(int kind);

// Whether a cache file name (a path with '/' separators) ends in the extension of a
// script-generated page. A name without a '/' or without a '.' in its last part is not.
bool IsDynamicFileName(std::string_view cachePath);

}  // namespace pexom
