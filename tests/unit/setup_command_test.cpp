// SPDX-License-Identifier: MIT
#include "app/setup_command.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "config/settings.h"
#include "free_port.h"
#include "platform/files.h"
#include "recording_desktop.h"
#include "report/message_catalogue.h"
#include "server/server_state.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// The listener counts itself once it listens.
bool WaitForListener() {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_serverState.m_threadCount.load() == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The dialog runs while the server serves; what it changed is written, published for the
// threads that serve and logged, and nothing is stopped.
TEST(SetupCommand, AppliesTheDialogsChangesWhileServing) {
    RecordingDesktop desktop;
    TempDir folder;
    g_settings.m_iniPath = folder.File("pexom.ini");
    ASSERT_TRUE(CreateEmptyFile(g_settings.m_iniPath));
    g_settings.m_port = 8080;
    PublishSettings();
    g_serverState.m_listening = true;
    bool dialogRan = false;
    SetupEnd end = RunSetupCommand([&] {
        dialogRan = true;
        EXPECT_TRUE(g_serverState.m_running);
        g_settings.m_port = 8181;
        g_settings.m_dirty = true;
    });
    EXPECT_TRUE(dialogRan);
    EXPECT_EQ(end, SetupEnd::Applied);
    EXPECT_TRUE(g_serverState.m_running);
    EXPECT_EQ(g_appState.m_listenerStarts, 0);
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_NE(std::ranges::find(desktop.lines, "Setting changed: port=8181 (was 8080)."),
              desktop.lines.end());
    // A serving thread takes the new settings at its next request.
    std::thread([] {
        FollowSettings();
        EXPECT_EQ(ServingSettings().m_port, 8181);
    }).join();
    EXPECT_NE(ReadWholeFile(g_settings.m_iniPath).value_or("").find("port=8181\r\n"),
              std::string::npos);
    g_serverState.m_listening = false;
}

// A listener that could not listen (its port was taken at start) is started again with the
// dialog's settings.
TEST(SetupCommand, StartsAFailedListenerAgain) {
    RecordingDesktop desktop;
    g_settings.m_port = FreeLoopbackPort();
    SetupEnd end = RunSetupCommand([] {});
    EXPECT_EQ(end, SetupEnd::Restarted);
    EXPECT_EQ(g_appState.m_listenerStarts, 1);
    EXPECT_TRUE(WaitForListener());
    EXPECT_TRUE(StopServer(true, false));
    EXPECT_EQ(g_serverState.m_threadCount.load(), 0);
    EXPECT_NE(std::ranges::find(desktop.lines, "pexom is active."), desktop.lines.end());
    g_serverState.m_threadCount = 0;
}

}  // namespace

}  // namespace pexom
