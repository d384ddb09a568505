// SPDX-License-Identifier: MIT
#include "app/setup_command.h"

#include "app/startup.h"
#include "config/settings.h"
#include "report/message_catalogue.h"
#include "server/server_state.h"

namespace pexom {

SetupEnd RunSetupCommand(const std::function<void()>& runDialog,
                         const std::function<void()>& betweenStopPasses) {
    if (g_serverState.m_threadCount.load() > 0 && !StopServer(false, true, betweenStopPasses)) {
        return SetupEnd::KeptRunning;
    }
    runDialog();
    // Changed settings take effect only through a fresh start, which the exit's save makes.
    if (g_settings.m_dirty) {
        MessageCatalogue::AskBox(5161, kNotificationTitle, BoxButtons::Ok, BoxIcon::Information);
        return SetupEnd::Exit;
    }
    if (g_serverState.m_threadCount.load() != 0) {
        MessageCatalogue::AskBox(5164, kWarningTitle, BoxButtons::Ok, BoxIcon::Error);
        return SetupEnd::Exit;
    }
    g_serverState.m_running = true;
    return StartListener() ? SetupEnd::Restarted : SetupEnd::ExitWithoutAsking;
}

}  // namespace pexom
