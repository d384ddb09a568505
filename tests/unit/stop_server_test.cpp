// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "app/startup.h"
#include "recording_desktop.h"
#include "server/server_state.h"

namespace pexom {

namespace {

constexpr std::string_view kFailedToStop =
    "The server could not be stopped.\nNothing is served\nuntil the server starts again.";

// The step between the stop's waits lets a thread that waits on the front-end end in time;
// without it, a thread that never ends is reported after the eight waits.
TEST(StopServer, BetweenPassesLetsWaitingThreadsEnd) {
    struct Case {
        const char* name;
        bool threadEndsBetweenPasses;
        int expectedPasses;
        bool expectWarning;
    };
    for (const Case& c :
         {Case{"ends after the first pass", true, 1, false}, Case{"never ends", false, 8, true}}) {
        SCOPED_TRACE(c.name);
        RecordingDesktop desktop;
        g_serverState.m_threadCount = 1;  // stands for a client thread waiting on a question
        int passes = 0;
        EXPECT_TRUE(StopServer(false, false, [&] {
            ++passes;
            if (c.threadEndsBetweenPasses) {
                g_serverState.m_threadCount = 0;
            }
        }));
        g_serverState.m_threadCount = 0;
        EXPECT_EQ(passes, c.expectedPasses);
        bool warned = !desktop.boxes.empty() && desktop.boxes.back().text == kFailedToStop;
        EXPECT_EQ(warned, c.expectWarning);
        EXPECT_FALSE(g_serverState.m_running);
    }
}

}  // namespace

}  // namespace pexom
