// SPDX-License-Identifier: MIT
#include "cache/cache_folders.h"

#include <array>

#include "config/settings.h"
#include "config/settings_file.h"
#include "lists/list_files.h"
#include "platform/files.h"
#include "report/log.h"

namespace pexom {

namespace {

constexpr size_t kFolderBuffer = 260;
constexpr std::string_view kFolderNames[kCacheFolderCount] = {" (etc)", "1", "2", "3", "4"};

struct NumberedList {
    std::string_view file;
    std::string_view displayName;
};

// By type number less one.
constexpr std::array<NumberedList, kLastListType> kNumberedLists = {{
    {kCacheUrlListFiles[0], "cache folder 1"},
    {kCacheUrlListFiles[1], "cache folder 2"},
    {kCacheUrlListFiles[2], "cache folder 3"},
    {kCacheUrlListFiles[3], "cache folder 4"},
    {kRejectListFile, "blacklist"},
    {kNonFilteringListFile, "non-filterling list"},
    {kFilteringListFile, "filterling list"},
}};

UrlList& ListOfType(int type) {
    switch (type) {
        case 5:
            return g_lists.m_reject;
        case 6:
            return g_lists.m_nonFiltering;
        case 7:
            return g_lists.m_filtering;
        default:
            return g_lists.m_cacheUrls[static_cast<size_t>(type - 1)];
    }
}

}  // namespace

void ReadCacheFolder(const IniFile& file, int index) {
    std::string& folder = g_settings.m_cacheDir[index];
    folder = file.GetString(kSettingsSection, kCacheFolderKeys[index], "*", kFolderBuffer);
    if (folder == "*") {
        folder.clear();
    } else if (IsDirectory(folder)) {
        Log::Info(5128, {kFolderNames[index], folder});
        if (folder.back() != '/') {
            folder += '/';
        }
    } else {
        Log::Error(5145, {folder});
        folder.clear();
    }
    if (index >= 1) {
        auto listIndex = static_cast<size_t>(index - 1);
        if (auto path = ListFilePath(g_settings.m_iniPath, kCacheUrlListFiles[listIndex])) {
            LoadUrlList(*path, g_lists.m_cacheUrls[listIndex]);
        }
    }
}

int CacheFolderFor(std::string_view key, std::string* entry) {
    for (int i = kCacheUrlLists; i >= 1; --i) {
        if (g_settings.m_cacheDir[static_cast<size_t>(i)].empty()) {
            continue;
        }
        if (auto found = g_lists.m_cacheUrls[static_cast<size_t>(i - 1)].FindPrefix(key)) {
            if (entry != nullptr) {
                *entry = std::move(*found);
            }
            return i;
        }
    }
    if (entry != nullptr) {
        entry->clear();
    }
    return 0;
}

bool AppendToList(int type, std::string_view text) {
    // A line end would put a second entry into the file that the list in memory lacks.
    if (type < kFirstListType || type > kLastListType || text.empty() ||
        text.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    const NumberedList& list = kNumberedLists[static_cast<size_t>(type - 1)];
    auto path = ListFilePath(g_settings.m_iniPath, list.file);
    if (!path || !AppendToFile(*path, std::string(text) + "\r\n")) {
        return false;
    }
    ListOfType(type).Insert(std::string(text));
    Log::InfoAndFile(5154, {text, list.displayName});
    return true;
}

}  // namespace pexom
