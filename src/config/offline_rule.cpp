// SPDX-License-Identifier: MIT
#include "config/offline_rule.h"

#include "config/settings.h"
#include "platform/dialup_source.h"

namespace pexom {

bool IsOffline() {
    if (g_runtimeModes.m_offline) {
        return true;
    }
    return ServingSettings().m_viaPpp && IsDialupConnected() == 0;
}

}  // namespace pexom
