// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "platform/ini_file.h"

namespace pexom {

// Reads the settings key of cache folder index (0 the general folder, 1..4 the numbered ones)
// into g_settings.m_cacheDir: a missing key leaves the folder unused, an existing folder is
// logged and gets its trailing '/', anything else is reported and leaves it unused. For 1..4
// the folder's cache URL list then loads from its file beside the settings file, whatever
// became of the folder, so that the setup dialog still shows it.
void ReadCacheFolder(const IniFile& file, int index);

// The folder of a URL key (host followed by path): the highest numbered folder in use whose
// cache URL list has an entry for the key, else 0, the general folder. entry, when given,
// receives the entry found (empty for 0).
int CacheFolderFor(std::string_view key, std::string* entry = nullptr);

}  // namespace pexom
