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
#include "recording_desktop.h"
#include "report/message_catalogue.h"
#include "server/server_state.h"

namespace pexom {

namespace {

std::string Box(std::string_view title, int message) {
    return std::string(title) + ": " + std::string(MessageCatalogue::Template(message));
}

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

// The stop before the dialog, the dialog, and what follows it, over the real server state.
TEST(SetupCommand, StopsRunsTheDialogAndRestartsOrEnds) {
    struct Case {
        const char* name;
        int threadsBefore;    // threads counted before the command (never ending ones)
        int threadsThatStay;  // of them, how many outlive the stop
        BoxAnswer answer;     // to the question about active connections
        bool dialogChangesSetting;
        SetupEnd end;
        bool dialogRan;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"nothing changed: the listener starts again",
         0,
         0,
         BoxAnswer::Ok,
         false,
         SetupEnd::Restarted,
         true,
         {}},
        {"a changed setting ends pexom",
         0,
         0,
         BoxAnswer::Ok,
         true,
         SetupEnd::Exit,
         true,
         {Box(kNotificationTitle, 5161)}},
        {"a thread that never ends: warned after the stop, ended after the dialog",
         1,
         1,
         BoxAnswer::Ok,
         false,
         SetupEnd::Exit,
         true,
         {Box(kWarningTitle, 5163), Box(kWarningTitle, 5164)}},
        {"active connections kept: nothing stops and no dialog",
         2,
         0,
         BoxAnswer::Cancel,
         false,
         SetupEnd::KeptRunning,
         false,
         {Box(kConfirmationTitle, 5162)}},
        {"active connections dropped",
         2,
         0,
         BoxAnswer::Ok,
         false,
         SetupEnd::Restarted,
         true,
         {Box(kConfirmationTitle, 5162)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDesktop desktop;
        desktop.answers.push_back(c.answer);
        g_settings.m_port = FreeLoopbackPort();
        g_serverState.m_threadCount = c.threadsBefore;
        bool dialogRan = false;
        int passes = 0;
        SetupEnd end = RunSetupCommand(
            [&] {
                dialogRan = true;
                // A running server is stopped first; one without threads is left as it is.
                EXPECT_EQ(g_serverState.m_running, c.threadsBefore == 0);
                g_settings.m_dirty = c.dialogChangesSetting;
            },
            [&] {
                // The threads that end do so at the stop's first step.
                ++passes;
                g_serverState.m_threadCount = c.threadsThatStay;
            });
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(dialogRan, c.dialogRan);
        EXPECT_EQ(passes > 0, c.threadsBefore > 0 && c.end != SetupEnd::KeptRunning);
        std::vector<std::string> boxes;
        for (const RecordingDesktop::Box& box : desktop.boxes) {
            boxes.push_back(box.title + ": " + box.text);
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(g_appState.m_listenerStarts, c.end == SetupEnd::Restarted ? 1 : 0);
        if (c.end == SetupEnd::KeptRunning) {
            EXPECT_TRUE(g_serverState.m_running);
        }
        g_serverState.m_threadCount -= c.threadsThatStay;
        if (c.end == SetupEnd::Restarted) {
            EXPECT_TRUE(g_serverState.m_running);
            EXPECT_TRUE(WaitForListener());
            EXPECT_TRUE(StopServer(true, false));
            EXPECT_EQ(g_serverState.m_threadCount.load(), 0);
            // The listener's lines were written before it ended.
            EXPECT_NE(std::ranges::find(desktop.lines, "pexom is active."), desktop.lines.end());
        }
        g_serverState.m_threadCount = 0;
    }
}

}  // namespace

}  // namespace pexom
