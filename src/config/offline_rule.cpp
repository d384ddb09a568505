// SPDX-License-Identifier: MIT
#include "config/offline_rule.h"

#include "config/settings.h"
#include "platform/dialup_source.h"

bool IsOffline() {
    if (g_runtimeModes.m_bOffline) {
        return true;
    }
    return g_settings.m_bViaPpp && IsDialupConnected() == 0;
}
