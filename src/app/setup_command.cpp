// SPDX-License-Identifier: MIT
#include "app/setup_command.h"

#include "app/live_settings.h"
#include "app/startup.h"
#include "config/settings.h"
#include "server/server_state.h"

namespace pexom {

SetupEnd RunSetupCommand(const std::function<void()>& runDialog) {
    Settings before = g_settings;
    runDialog();
    ApplySettings(before);
    if (g_serverState.m_listening.load()) {
        return SetupEnd::Applied;
    }
    g_serverState.m_running = true;
    return StartListener() ? SetupEnd::Restarted : SetupEnd::ExitWithoutAsking;
}

}  // namespace pexom
