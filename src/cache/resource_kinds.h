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
};

// The kind of a path without an extension, or with one the table does not know.
inline constexpr int kDefaultResourceKind = 2;
// The kind before a request's path is known: above every threshold.
inline constexpr int kUnsetResourceKind = 35;

// The thresholds the kinds are compared with.
constexpr bool IsScriptOrStyle(int kind) {
    return kind == 3;
}
// Pictures a page shows in its layout (bmp, gif, jpeg, png, xbm).
constexpr bool IsImageKind(int kind) {
    return kind >= 10 && kind <= 14;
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
    {"txt", 1},
    {"doc", 1},
    {"htm", 2},
    {"html", 2},
    {"shtml", 2},
    {"cgi", 2},
    {"pl", 2},
    {"asp", 2},
    // Style sheets and scripts are kind 3 so that they may be scanned like pages.
    {"css", 3},
    {"js", 3},
    {"class", 4},
    {"pdf", 6},
    {"dcr", 7},
    {"dir", 7},
    {"dxr", 7},
    {"swf", 8},
    {"bmp", 10},
    {"gif", 11},
    {"jpeg", 12},
    {"jpg", 12},
    {"png", 13},
    {"xbm", 14},
    {"mid", 16},
    {"rmi", 16},
    {"mp3", 17},
    {"au", 18},
    {"wav", 19},
    {"avi", 21},
    {"mp2", 22},
    {"mpe", 22},
    {"mpeg", 22},
    {"mpg", 22},
    {"mov", 23},
    {"ra", 24},
    {"ram", 24},
    {"rm", 25},
    {"wmv", 27},
    {"exe", 27},
    {"lzh", 28},
    {"lha", 28},
    {"zip", 29},
    {"tar", 30},
    {"gz", 31},
    {"tgz", 32},
    {"bz2", 33},
}};

// The kind of a URL path (without its query) by the extension of its last segment: the text
// after the last '.' that follows the last '/'. No extension, or an unknown one: 2.
int ContentKindOfPath(std::string_view path);

// Whether a cache file name (a path with '/' separators) ends in the extension of a
// script-generated page. A name without a '/' or without a '.' in its last part is not.
bool IsDynamicFileName(std::string_view cachePath);

}  // namespace pexom
