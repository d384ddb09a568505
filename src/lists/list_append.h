// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "lists/url_list.h"

namespace pexom {

// The seven lists that take new entries while pexom runs, by the numbers their callers use.
enum class ListType {
    CacheUrls1 = 1,
    CacheUrls2 = 2,
    CacheUrls3 = 3,
    CacheUrls4 = 4,
    Reject = 5,
    NonFiltering = 6,
    Filtering = 7,
};

UrlList& ListOfType(ListType type);
std::string_view ListFileOfType(ListType type);
// The name the log gives the list ("cache folder 1", "reject list", "filtering list"...).
std::string_view ListDisplayName(ListType type);

// Appends text as a new line of the list's file beside settingsPath and as an entry of the list
// in memory, then logs 5154. The file is not looked into first, so an entry already there is
// written once more. False, with neither file nor list changed and nothing logged, for a text
// that is empty or holds a line end, or when the file cannot be opened for appending.
bool AppendToList(std::string_view settingsPath, ListType type, std::string_view text);

}  // namespace pexom
