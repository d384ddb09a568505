// SPDX-License-Identifier: MIT
#include "cache/cache_folders.h"

#include "config/settings.h"
#include "config/settings_file.h"
#include "config/settings_table.h"
#include "lists/list_files.h"
#include "platform/files.h"
#include "report/log.h"

namespace pexom {

namespace {

constexpr size_t kFolderBuffer = 260;
constexpr std::string_view kFolderNames[kCacheFolderCount] = {" (etc)", "1", "2", "3", "4"};

}  // namespace

void ReadCacheFolder(const IniFile& file, int index) {
    std::string& folder = g_settings.m_cacheDir[index];
    const SettingRow& row = CacheFolderRow(index);
    folder = file.GetString(kSettingsSection, row.m_key, row.m_default, kFolderBuffer);
    if (folder == row.m_default) {
        folder.clear();
    } else if (IsDirectory(folder)) {
        Log::Info(row.m_messages.m_value, {kFolderNames[index], folder});
        if (folder.back() != '/') {
            folder += '/';
        }
    } else {
        Log::Error(row.m_messages.m_invalid, {folder});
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
        if (ServingSettings().m_cacheDir[static_cast<size_t>(i)].empty()) {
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

}  // namespace pexom
