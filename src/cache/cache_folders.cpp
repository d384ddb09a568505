// SPDX-License-Identifier: MIT
#include "cache/cache_folders.h"

#include "config/settings.h"
#include "config/settings_file.h"
#include "platform/files.h"
#include "report/log.h"

namespace pexom {

namespace {

constexpr size_t kFolderBuffer = 260;
constexpr std::string_view kFolderNames[kCacheFolderCount] = {" (etc)", "1", "2", "3", "4"};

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
    // The cache issue adds here: cache URL list `index` (1..4) loads from its file whatever
    // the folder's outcome.
}

}  // namespace pexom
