// SPDX-License-Identifier: MIT
// The local CA through the real binary: made on the first start with inspection on, guarded on
// disk, and refused with one ERROR line once others may read its key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "harness.h"

namespace pexom {

namespace {

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(HttpsCa, TheFirstStartWithInspectionMakesItGuardedAndAnOpenKeyTurnsInspectionOff) {
    TempDir data;
    TestSettings settings("inspect_https=true\n");
    StartOptions start{.environment = {{"XDG_DATA_HOME", data.Path()}}};
    std::string folder = data.Path() + "/pexom/ca";
    std::string fingerprint;
    {
        RunningPexom pexom(settings, start);
        ASSERT_TRUE(pexom.Started());
        EXPECT_TRUE(pexom.WaitForLine("HTTPS inspection: a new local CA was made in " + folder));
        EXPECT_TRUE(pexom.WaitForLine("HTTPS inspection: local CA "));
    }
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(folder + "/ca.key"), 0600u);
    EXPECT_EQ(ModeOf(folder + "/ca.pem"), 0644u);
    std::string key = ReadTextFile(folder + "/ca.key");
    {
        // A key log asked for is said at the start.
        StartOptions keyLog = start;
        keyLog.environment["SSLKEYLOGFILE"] = data.Path() + "/keys.log";
        RunningPexom pexom(settings, keyLog);
        ASSERT_TRUE(pexom.Started());
        EXPECT_TRUE(pexom.WaitForLine("HTTPS inspection: local CA "));
        EXPECT_EQ(pexom.CountLines("a new local CA"), 0u);
        EXPECT_TRUE(
            pexom.WaitForLine("WARNING: SSLKEYLOGFILE is set: the secrets of every "
                              "inspected session are written to " +
                              data.Path() + "/keys.log"));
    }
    ASSERT_EQ(::chmod((folder + "/ca.key").c_str(), 0644), 0);
    {
        RunningPexom pexom(settings, start);
        pexom.ExpectErrorLine("ERROR: HTTPS not inspected: " + folder +
                              "/ca.key is open to others (mode 0644, not 0600)");
        ASSERT_TRUE(pexom.Started());
        EXPECT_TRUE(pexom.WaitForLine("ERROR: HTTPS not inspected: "));
        EXPECT_EQ(pexom.CountLines("ERROR"), 1u);
        EXPECT_EQ(pexom.CountLines("HTTPS inspection: local CA"), 0u);
    }
    // The key is neither repaired nor replaced, and never reaches the log.
    EXPECT_EQ(ModeOf(folder + "/ca.key"), 0644u);
    EXPECT_EQ(ReadTextFile(folder + "/ca.key"), key);
}

TEST(HttpsCa, WithInspectionOffNoCaIsMade) {
    TempDir data;
    TestSettings settings;
    RunningPexom pexom(settings, {.environment = {{"XDG_DATA_HOME", data.Path()}}});
    ASSERT_TRUE(pexom.Started());
    pexom.Stop();
    // The start's hint says HTTPS passes unseen; no line is about a CA.
    EXPECT_EQ(pexom.CountLines("HTTPS inspection:"), 0u);
    EXPECT_EQ(pexom.CountLines("HTTPS not inspected"), 0u);
    EXPECT_EQ(pexom.CountLines("local CA"), 0u);
    EXPECT_FALSE(std::filesystem::exists(data.Path() + "/pexom"));
}

}  // namespace

}  // namespace pexom
