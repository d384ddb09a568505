// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ini_file.h"

namespace pexom {

// Reads the settings key of cache folder index (0 the general folder, 1..4 the numbered ones)
// into g_settings.m_cacheDir: a missing key leaves the folder unused, an existing folder is
// logged and gets its trailing '/', anything else is reported and leaves it unused.
void ReadCacheFolder(const IniFile& file, int index);

}  // namespace pexom
