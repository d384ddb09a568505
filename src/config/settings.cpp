// SPDX-License-Identifier: MIT
#include "config/settings.h"

namespace pexom {

Settings g_settings;
RuntimeModes g_runtimeModes;

void ResetSettings() {
    g_settings = Settings{};
    g_runtimeModes.m_offline = false;
    g_runtimeModes.m_nonCache = false;
    g_runtimeModes.m_randomize = false;
    g_runtimeModes.m_upstreamChoice = -1;
}

}  // namespace pexom
