// SPDX-License-Identifier: MIT
#include "config/settings.h"

Settings g_settings;
RuntimeModes g_runtimeModes;

void ResetSettings() {
    g_settings = Settings{};
    g_runtimeModes.m_bOffline = false;
    g_runtimeModes.m_bNonCache = false;
    g_runtimeModes.m_bRandomize = false;
    g_runtimeModes.m_nUpstreamChoice = -1;
}
