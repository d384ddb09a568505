// SPDX-License-Identifier: MIT
#include "cache/cache_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/files.h"
#include "recording_desktop.h"
#include "temp_dir.h"

namespace pexom {

namespace {

// A fresh folder per test with a cache folder "Cache" inside (its case matters: paths are
// never lowered) and a plain file "file".
class CacheFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectories(m_root + "/Cache"));
        ASSERT_TRUE(CreateEmptyFile(m_root + "/file"));
    }
    void Read(const std::string& keyLine, int index) {
        ReadCacheFolder(IniFile::FromText("[general]\r\n" + keyLine + "\r\n"), index);
    }

    RecordingDesktop m_desktop;
    TempDir m_dir;
    std::string m_root = m_dir.Path();
};

TEST_F(CacheFolderTest, MissingKeyLeavesTheFolderUnusedSilently) {
    for (std::string line : {"", "cachedir=*", "other=1"}) {
        g_settings.m_cacheDir[0] = "stale";
        Read(line, 0);
        EXPECT_EQ(g_settings.m_cacheDir[0], "") << line;
    }
    EXPECT_TRUE(m_desktop.lines.empty());
    EXPECT_TRUE(m_desktop.boxes.empty());
}

struct ExistingCase {
    const char* name;
    int index;
    std::string suffix;  // after the root folder, as written in the file
    std::string logged;  // the folder name part of the 5128 line
};

void PrintTo(const ExistingCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.suffix);
}

class ExistingFolderTest : public CacheFolderTest,
                           public ::testing::WithParamInterface<ExistingCase> {};

// The folder is logged as written and used with exactly one trailing '/'.
TEST_P(ExistingFolderTest, IsLoggedAndGetsItsSlash) {
    const ExistingCase& c = GetParam();
    std::string written = m_root + c.suffix;
    Read(std::string(kCacheFolderKeys[c.index]) + "=" + written, c.index);
    std::string expected = written.ends_with('/') ? written : written + "/";
    EXPECT_EQ(g_settings.m_cacheDir[c.index], expected);
    EXPECT_EQ(m_desktop.lines,
              std::vector<std::string>{"Cache directory" + c.logged + ": " + written});
    EXPECT_TRUE(m_desktop.boxes.empty());
    for (int other = 0; other < kCacheFolderCount; ++other) {
        if (other != c.index) {
            EXPECT_EQ(g_settings.m_cacheDir[other], "") << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ExistingFolderTest,
                         ::testing::Values(ExistingCase{"GeneralFolder", 0, "/Cache", " (etc)"},
                                           ExistingCase{"Folder1", 1, "/Cache", "1"},
                                           ExistingCase{"Folder2WithItsSlash", 2, "/Cache/", "2"},
                                           ExistingCase{"Folder3", 3, "/Cache", "3"},
                                           ExistingCase{"Folder4", 4, "/Cache", "4"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct BadCase {
    const char* name;
    std::string suffix;  // after the root folder; "<empty>" for an empty value
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.suffix);
}

class BadFolderTest : public CacheFolderTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFolderTest, IsReportedAndLeftUnused) {
    std::string written = GetParam().suffix == "<empty>" ? "" : m_root + GetParam().suffix;
    g_settings.m_cacheDir[2] = "stale/";
    Read("cachedir2=" + written, 2);
    EXPECT_EQ(g_settings.m_cacheDir[2], "");
    std::string message = "Cache directory '" + written + "' does not exist!";
    EXPECT_EQ(m_desktop.lines, std::vector<std::string>{"ERROR: " + message});
    ASSERT_EQ(m_desktop.boxes.size(), 1u);
    EXPECT_EQ(m_desktop.boxes[0].text, message);
}

INSTANTIATE_TEST_SUITE_P(Folders, BadFolderTest,
                         ::testing::Values(BadCase{"Missing", "/missing"},
                                           BadCase{"OtherCase", "/cache"},
                                           BadCase{"AFile", "/file"}, BadCase{"Empty", "<empty>"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CacheFolderTest, ValueIsCutTo259Characters) {
    // Cut to 259 characters the value no longer names the folder and is reported as cut.
    std::string written = m_root + "/Cache";
    written += "/" + std::string(300 - written.size(), 'x');
    Read("cachedir=" + written, 0);
    EXPECT_EQ(g_settings.m_cacheDir[0], "");
    ASSERT_EQ(m_desktop.boxes.size(), 1u);
    EXPECT_EQ(m_desktop.boxes[0].text,
              "Cache directory '" + written.substr(0, 259) + "' does not exist!");
}

TEST_F(CacheFolderTest, EachKeyFillsItsOwnEntry) {
    std::string text = "[general]\r\ncachedir=" + m_root + "/Cache/\r\ncachedir2=" + m_root +
                       "/missing\r\ncachedir3=" + m_root + "\r\n";
    IniFile file = IniFile::FromText(text);
    for (int index = 0; index < kCacheFolderCount; ++index) {
        ReadCacheFolder(file, index);
    }
    EXPECT_EQ(g_settings.m_cacheDir[0], m_root + "/Cache/");
    EXPECT_EQ(g_settings.m_cacheDir[1], "");
    EXPECT_EQ(g_settings.m_cacheDir[2], "");
    EXPECT_EQ(g_settings.m_cacheDir[3], m_root + "/");
    EXPECT_EQ(g_settings.m_cacheDir[4], "");
    EXPECT_EQ(
        m_desktop.lines,
        (std::vector<std::string>{"Cache directory (etc): " + m_root + "/Cache/",
                                  "ERROR: Cache directory '" + m_root + "/missing' does not exist!",
                                  "Cache directory3: " + m_root}));
}

}  // namespace

}  // namespace pexom
