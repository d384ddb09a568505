// SPDX-License-Identifier: MIT
#include "lists/list_append.h"

#include <string>

#include "lists/list_files.h"
#include "platform/files.h"
#include "report/log.h"

namespace pexom {

UrlList& ListOfType(ListType type) {
    switch (type) {
        case ListType::CacheUrls1:
        case ListType::CacheUrls2:
        case ListType::CacheUrls3:
        case ListType::CacheUrls4:
            return g_lists.m_cacheUrls[static_cast<size_t>(type) - 1];
        case ListType::Reject:
            return g_lists.m_reject;
        case ListType::NonFiltering:
            return g_lists.m_nonFiltering;
        case ListType::Filtering:
            break;
    }
    return g_lists.m_filtering;
}

std::string_view ListFileOfType(ListType type) {
    switch (type) {
        case ListType::CacheUrls1:
        case ListType::CacheUrls2:
        case ListType::CacheUrls3:
        case ListType::CacheUrls4:
            return kCacheUrlListFiles[static_cast<size_t>(type) - 1];
        case ListType::Reject:
            return kRejectListFile;
        case ListType::NonFiltering:
            return kNonFilteringListFile;
        case ListType::Filtering:
            break;
    }
    return kFilteringListFile;
}

std::string_view ListDisplayName(ListType type) {
    switch (type) {
        case ListType::CacheUrls1:
            return "cache folder 1";
        case ListType::CacheUrls2:
            return "cache folder 2";
        case ListType::CacheUrls3:
            return "cache folder 3";
        case ListType::CacheUrls4:
            return "cache folder 4";
        case ListType::Reject:
            return "reject list";
        case ListType::NonFiltering:
            return "non-filtering list";
        case ListType::Filtering:
            break;
    }
    return "filtering list";
}

bool AppendToList(std::string_view settingsPath, ListType type, std::string_view text) {
    // A line end would put a second entry into the file that the list in memory lacks.
    if (text.empty() || text.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    auto path = ListFilePath(settingsPath, ListFileOfType(type));
    if (!path || !AppendToFile(*path, std::string(text) + "\r\n")) {
        return false;
    }
    ListOfType(type).Insert(std::string(text));
    Log::InfoAndFile(5154, {text, ListDisplayName(type)});
    return true;
}

}  // namespace pexom
