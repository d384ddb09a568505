// SPDX-License-Identifier: MIT
// The dial-up watch of the real binary, on an interface folder the test controls.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

namespace pexom {

namespace {

TEST(Dialup, WatchLogsALinkComingAndGoing) {
    TempDir net;
    TestSettings settings("watch_ppp=true\n");
    RunningPexom pexom(settings, {.environment = {{"PEXOM_SYSFS_NET", net.Path()}}});
    ASSERT_TRUE(pexom.Started());
    EXPECT_EQ(pexom.CountLines("The dial-up connection's state is not available."), 0u);

    std::filesystem::create_directory(net.File("ppp0"));
    WriteTextFile(net.File("ppp0/flags"), "0x1091\n");
    EXPECT_TRUE(pexom.WaitForLine("PPP connection detected", 5s));

    std::filesystem::remove_all(net.File("ppp0"));
    EXPECT_TRUE(pexom.WaitForLine("PPP disconnected", 5s));
    EXPECT_EQ(pexom.CountLines("PPP connection detected"), 1u);
    EXPECT_EQ(pexom.Stop(), 0);
    EXPECT_FALSE(HasSanitizerReport(pexom.Stderr()));
}

TEST(Dialup, MissingInterfaceFolderIsReportedWhenADialupSettingIsOn) {
    struct Case {
        const char* name;
        const char* lines;
        bool reported;
    };
    const Case cases[] = {
        {"ViaPpp", "via-ppp=true\n", true},
        {"WatchPpp", "watch_ppp=true\n", true},
        {"Neither", "", false},
    };
    TempDir net;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        TestSettings settings(each.lines);
        RunningPexom pexom(settings, {.environment = {{"PEXOM_SYSFS_NET", net.File("missing")}}});
        // The check comes before the listener starts.
        ASSERT_TRUE(pexom.Started());
        EXPECT_EQ(pexom.CountLines("The dial-up connection's state is not available."),
                  each.reported ? 1u : 0u);
        EXPECT_EQ(pexom.Stop(), 0);
    }
}

}  // namespace

}  // namespace pexom
