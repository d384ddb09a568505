// SPDX-License-Identifier: MIT
// The mode commands of the console and the lines they log.
#include <gtest/gtest.h>

#include "harness.h"
#include "origin_server.h"

namespace pexom {

namespace {

TEST(Commands, ModeCommandsSwitchAndLogTheirState) {
    TestSettings settings("via-proxy=true\nrelayproxyserver=relay.test\nrelayproxyport=3128\n");
    WriteTextFile(settings.folder.File("RandProxies.lst"), "# relays\r\none:8001\r\ntwo:8002\r\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());

    const std::vector<std::pair<std::string, std::string>> steps = {
        {"offline", "< Offline mode >"},
        {"offline", "< Online mode >"},
        {"noncache", "< Cache is temporarily disabled >"},
        {"upstream 2", "< Upstream proxy: two:8002 >"},
        {"randomize", "< Randomization is enabled >"},
        {"upstream -1", "< Randomization is disabled temporarily >"},
        {"upstream 0", "< Randomization is enabled >"},
        {"randomize", "< Upstream proxy: relay.test:3128 >"},
    };
    for (const auto& [command, line] : steps) {
        size_t seen = pexom.CountLines(line);
        pexom.SendInput(command);
        EXPECT_TRUE(pexom.WaitForLines(line, seen + 1, 5s)) << command;
    }
    EXPECT_EQ(pexom.CountLines("< Upstream proxy is disabled >"), 1u);

    pexom.SendInput("upstream 3");
    EXPECT_TRUE(pexom.WaitForStderr("upstream: no such choice; offered: -1, 0, 1, 2\n"));
    pexom.SendInput("fly");
    EXPECT_TRUE(pexom.WaitForStderr("unknown command 'fly'"));
    EXPECT_EQ(pexom.Stop(), 0);
    EXPECT_FALSE(HasSanitizerReport(pexom.Stderr()));
}

// The console's report: the state at a glance and what was decided since start.
TEST(Commands, ReportShowsStateAndCounters) {
    TestSettings settings("detect_activex=true\n");
    WriteTextFile(settings.folder.File("RejectUrls.lst"), "blocked.test/\n");
    RunningPexom pexom(settings);
    ASSERT_TRUE(pexom.Started());
    Exchange(settings.port, "GET http://blocked.test/x HTTP/1.0\r\n\r\n");
    pexom.SendInput("offline");
    EXPECT_TRUE(ReportShows(pexom, "state: off line, direct, detections on, 0 active connections"));
    // "errors: " ends each report.
    EXPECT_TRUE(pexom.WaitForLines("errors: ", pexom.CountLines("state: ")));
    for (const char* line : {"requests: 1", "refused by the reject list: 1",
                             "refused by the banner rule: 0", "answered from the cache: 0"}) {
        EXPECT_EQ(pexom.CountLines(line), pexom.CountLines("requests: ")) << line;
    }
    EXPECT_EQ(pexom.Stop(), 0);
    EXPECT_FALSE(HasSanitizerReport(pexom.Stderr()));
}

}  // namespace

}  // namespace pexom
